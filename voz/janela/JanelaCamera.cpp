/*
 * Keeps the latest picture as a bitmap and draws it fitted and centred on a black panel.
 * xMostrarQuadro only stores the picture and requests a repaint; xAoPintar does the drawing, so
 * pictures arriving between two paints replace one another. The original size is kept in quadro_
 * and scaling happens at paint time, which lets a resize start again from the full picture.
 */
#include "voz/janela/JanelaCamera.h"

#include <wx/dcbuffer.h>
#include <wx/image.h>

#include <cstring>

#include "dialogos/ThreadUi.h"
#include "midia/Vp8.h"

namespace vantor {

JanelaCamera::JanelaCamera(wxWindow* pai, const wxString& titulo)
    : wxFrame(pai, wxID_ANY, titulo, wxDefaultPosition, wxSize(400, 260),
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT, "frame") {
  xExigirThreadUi("JanelaCamera::JanelaCamera");
  painel_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                        wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
  // Required by wxAutoBufferedPaintDC; it also stops the background from being erased separately,
  // which would flicker.
  painel_->SetBackgroundStyle(wxBG_STYLE_PAINT);
  painel_->Bind(wxEVT_PAINT, &JanelaCamera::xAoPintar, this);
  painel_->Bind(wxEVT_SIZE, [this](wxSizeEvent& evento) {
    // A new size moves and rescales the whole picture, so the newly exposed strip alone is not
    // enough.
    painel_->Refresh(false);
    evento.Skip();
  });
  Bind(wxEVT_CLOSE_WINDOW, &JanelaCamera::xAoFechar, this);
  SetMinSize(wxSize(200, 140));
}

JanelaCamera::~JanelaCamera() = default;

void JanelaCamera::xMostrarQuadro(std::shared_ptr<const ImagemRgb> imagem) {
  xExigirThreadUi("JanelaCamera::xMostrarQuadro");
  // The exact size check is what keeps the memcpy below within both buffers; the cast makes the
  // product std::size_t instead of int.
  if (!imagem || imagem->largura <= 0 || imagem->altura <= 0 ||
      imagem->pixels.size() != static_cast<std::size_t>(imagem->largura) * imagem->altura * 3)
    return;
  // False skips clearing the pixels, since all of them are overwritten next.
  wxImage figura(imagem->largura, imagem->altura, false);
  std::memcpy(figura.GetData(), imagem->pixels.data(), imagem->pixels.size());
  quadro_ = wxBitmap(figura);
  painel_->Refresh(false);
}

void JanelaCamera::xAoPintar(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(painel_);
  dc.SetBackground(*wxBLACK_BRUSH);
  dc.Clear();
  const wxSize cliente = painel_->GetClientSize();
  if (!quadro_.IsOk()) {
    dc.SetTextForeground(*wxWHITE);
    dc.DrawLabel("Aguardando a imagem...", wxRect(cliente),
                 wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL);
    return;
  }
  // Each side is at least 1 even in a 0 x 0 client area, as Scale needs a positive size.
  const RetanguloQuadro r = xoRetanguloQuadro(cliente.GetWidth(), cliente.GetHeight(),
                                              quadro_.GetWidth(), quadro_.GetHeight());
  if (r.largura == quadro_.GetWidth() && r.altura == quadro_.GetHeight()) {
    dc.DrawBitmap(quadro_, r.x, r.y, false);
  } else {
    const wxBitmap escalado(
        quadro_.ConvertToImage().Scale(r.largura, r.altura, wxIMAGE_QUALITY_BILINEAR));
    dc.DrawBitmap(escalado, r.x, r.y, false);
  }
}

void JanelaCamera::xAoFechar(wxCloseEvent& evento) {
  // A close that can't be refused, such as Close(true), destroys the window instead of hiding it.
  if (evento.CanVeto()) {
    evento.Veto();
    Hide();
  } else {
    Destroy();
  }
}

}  // namespace vantor
