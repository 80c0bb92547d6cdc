/*
 * Starts the toolkit with an AppSuporte instance, whose OnInit shows the top frame and returns
 * true so that the event loop runs.
 */
#include "app/AppSuporte.h"

#include <wx/frame.h>

namespace vantor {

bool AppSuporte::OnInit() {
  auto* janela = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8("Suporte Sistemas Vantor"),
                             wxDefaultPosition, wxSize(520, 640));
  janela->Show();
  SetTopWindow(janela);
  return true;
}

int xnExecutarApp(int argc, char** argv) {
  wxApp::SetInstance(new AppSuporte());
  return wxEntry(argc, argv);
}

}  // namespace vantor
