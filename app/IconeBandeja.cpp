/*
 * Draws the notification-area picture, shows it with a tooltip and turns clicks and menu choices
 * into calls on the main window. The icon holds that window by reference, so it must not outlive
 * it. Two ids join the menu, built anew for each request, to the handlers bound once in the
 * constructor.
 */
#include "app/IconeBandeja.h"

#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/notifmsg.h>

#include "app/JanelaPrincipal.h"

namespace vantor {

namespace {

wxString xoTexto(const std::string& utf8) { return wxString::FromUTF8(utf8); }

}  // namespace

bool xlBandejaDisponivel() { return wxTaskBarIcon::IsAvailable(); }

wxBitmap xoImagemIcone(const ConfigFabrica& fabrica, int lado) {
  wxImage fundo(lado, lado);
  const wxColour cor = xoCor(fabrica.corPrimaria, wxColour(0, 70, 140));
  fundo.SetRGB(wxRect(0, 0, lado, lado), cor.Red(), cor.Green(), cor.Blue());
  wxBitmap imagem(fundo);
  if (fabrica.logoPng == nullptr || fabrica.tamanhoLogoPng == 0) return imagem;
  wxMemoryInputStream fluxo(fabrica.logoPng, fabrica.tamanhoLogoPng);
  wxImage logo;
  if (!logo.LoadFile(fluxo, wxBITMAP_TYPE_PNG) || !logo.IsOk()) return imagem;
  // The logo fits inside the square, keeping its proportions.
  const int margem = lado / 8;
  // For lado 32 the margin is 4 and the logo gets 24: a 200 by 100 logo becomes 24 by 12, drawn at
  // (4, 10). A 100 by 200 one first gives a height of 48, over the limit, so the height becomes 24
  // and the width 12.
  const int maximo = lado - 2 * margem;
  int largura = maximo;
  int altura = logo.GetHeight() * maximo / std::max(1, logo.GetWidth());
  if (altura > maximo) {
    altura = maximo;
    largura = logo.GetWidth() * maximo / std::max(1, logo.GetHeight());
  }
  // A very long or thin logo can round to 0 on one side, and Rescale needs at least 1.
  logo.Rescale(std::max(1, largura), std::max(1, altura), wxIMAGE_QUALITY_HIGH);
  wxMemoryDC dc(imagem);
  dc.DrawBitmap(wxBitmap(logo), (lado - logo.GetWidth()) / 2, (lado - logo.GetHeight()) / 2, true);
  // The bitmap is released from the device context before it is returned for use elsewhere.
  dc.SelectObject(wxNullBitmap);
  return imagem;
}

IconeBandeja::IconeBandeja(JanelaPrincipal& janela, const ConfigFabrica& fabrica) : janela(janela) {
  visivel = SetIcon(wxBitmapBundle::FromBitmap(xoImagemIcone(fabrica, 32)),
                    xoTexto("Suporte " + fabrica.nomeMarca + " — pronto"));
  Bind(wxEVT_TASKBAR_LEFT_UP, [this](wxTaskBarIconEvent&) { this->janela.xAbrirDaBandeja(); });
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { this->janela.xAbrirDaBandeja(); }, kIdAbrir);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { this->janela.xSairDeVez(); }, kIdSair);
}

IconeBandeja::~IconeBandeja() { RemoveIcon(); }

wxMenu* IconeBandeja::CreatePopupMenu() {
  auto* menu = new wxMenu;
  menu->Append(kIdAbrir, xoTexto("Abrir o Suporte"));
  menu->AppendSeparator();
  menu->Append(kIdSair, xoTexto("Sair (o suporte não consegue mais pedir backup)"));
  return menu;
}

void IconeBandeja::xMostrarBalao(const std::string& titulo, const std::string& texto) {
  ultimoBalao = titulo + "\n" + texto;
  wxNotificationMessage aviso(xoTexto(titulo), xoTexto(texto), &janela, wxICON_INFORMATION);
  aviso.Show(8);
}

}  // namespace vantor
