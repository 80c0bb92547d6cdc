#pragma once

#include <wx/app.h>

namespace vantor {

class AppSuporte : public wxApp {
 public:
  bool OnInit() override;
};

// Runs the toolkit's application with AppSuporte; returns the exit code.
int xnExecutarApp(int argc, char** argv);

}  // namespace vantor
