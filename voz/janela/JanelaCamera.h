#pragma once

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <memory>

#include "voz/RetanguloQuadro.h"

namespace vantor {

struct ImagemRgb;

// The attendant's camera during a voice call: a small resizable frame that
// floats over its parent and paints the latest picture scaled to fit, with
// black bars, or a waiting text until the first picture. Built hidden; the
// user's close only hides it (its owner shows it again or destroys it). UI
// thread only.
class JanelaCamera : public wxFrame {
 public:
  JanelaCamera(wxWindow* pai, const wxString& titulo);
  ~JanelaCamera() override;

  // Shows a decoded picture; ignored unless it is set, both sides are above
  // 0 and it holds exactly width x height x 3 bytes (the previous picture
  // then stays).
  void xMostrarQuadro(std::shared_ptr<const ImagemRgb> imagem);

  wxPanel* xoPainel() const { return painel_; }
  // The size of the picture shown (0 x 0 before the first).
  wxSize xoTamanhoQuadro() const { return quadro_.IsOk() ? quadro_.GetSize() : wxSize(); }

 private:
  void xAoPintar(wxPaintEvent& evento);
  void xAoFechar(wxCloseEvent& evento);

  wxPanel* painel_ = nullptr;
  wxBitmap quadro_;
};

}  // namespace vantor
