/*
 * Reads screen pixels through an X connection opened for each capture, turns them into 24-bit RGB
 * and writes a PNG. A given window is first raised and the toolkit's events pumped, because the
 * pixels come from the root window and would otherwise show whatever covered it. Failures along
 * the way leave the path empty instead of throwing.
 */
#include "testes/comum/gui/CapturaTela.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <wx/image.h>
#include <wx/window.h>

#include <algorithm>
#include <filesystem>

#include "testes/comum/gui/EsperaGui.h"

namespace vantor::testes {

namespace {

// The channel's 8-bit value from a pixel and its mask.
unsigned char xnCanal(unsigned long pixel, unsigned long mascara) {
  // A zero mask would leave the loop below without a set bit to find, and the division without a
  // divisor.
  if (mascara == 0) return 0;
  int deslocamento = 0;
  while (((mascara >> deslocamento) & 1UL) == 0) ++deslocamento;
  const unsigned long valor = (pixel & mascara) >> deslocamento;
  const unsigned long maximo = mascara >> deslocamento;
  // Scales to the full range: mask 0xF800 gives shift 11 and maximum 31, so a stored 16 becomes 16
  // * 255 / 31 = 131.
  return static_cast<unsigned char>(valor * 255 / maximo);
}

// Works byte by byte, so "é" in UTF-8 becomes "__"; names differing only in replaced bytes share
// one file.
std::string xaNomeArquivo(const std::string& nome) {
  std::string limpo;
  for (char c : nome) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == '_';
    limpo.push_back(ok ? c : '_');
  }
  return limpo.empty() ? "captura" : limpo;
}

}  // namespace

std::string xaPastaCapturas() {
  std::error_code erro;
  std::filesystem::create_directories(SUPORTE_PASTA_CAPTURAS, erro);
  return SUPORTE_PASTA_CAPTURAS;
}

std::string xaSalvarCaptura(const std::string& nome, wxWindow* janela) {
  if (janela != nullptr) {
    janela->Raise();
    janela->Update();
    xBombearEventos();
  }
  Display* tela = XOpenDisplay(nullptr);
  if (tela == nullptr) return "";
  const int numeroTela = DefaultScreen(tela);
  const int larguraTela = DisplayWidth(tela, numeroTela);
  const int alturaTela = DisplayHeight(tela, numeroTela);
  int x = 0, y = 0, largura = larguraTela, altura = alturaTela;
  if (janela != nullptr) {
    const wxRect area = janela->GetScreenRect();
    // XGetImage fails on an area outside the root. A window at x = -20, 100 wide, gives x = 0 and
    // width 80; one wholly off screen gives no positive size and is skipped.
    x = std::clamp(area.x, 0, larguraTela);
    y = std::clamp(area.y, 0, alturaTela);
    largura = std::min(area.x + area.width, larguraTela) - x;
    altura = std::min(area.y + area.height, alturaTela) - y;
  }
  std::string caminho;
  if (largura > 0 && altura > 0) {
    XImage* imagem =
        XGetImage(tela, RootWindow(tela, numeroTela), x, y, static_cast<unsigned>(largura),
                  static_cast<unsigned>(altura), AllPlanes, ZPixmap);
    if (imagem != nullptr) {
      wxImage figura(largura, altura, false);
      unsigned char* rgb = figura.GetData();
      for (int linha = 0; linha < altura; ++linha) {
        for (int coluna = 0; coluna < largura; ++coluna) {
          const unsigned long pixel = XGetPixel(imagem, coluna, linha);
          unsigned char* p = rgb + (static_cast<std::size_t>(linha) * largura + coluna) * 3;
          p[0] = xnCanal(pixel, imagem->red_mask);
          p[1] = xnCanal(pixel, imagem->green_mask);
          p[2] = xnCanal(pixel, imagem->blue_mask);
        }
      }
      XDestroyImage(imagem);
      if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
      const std::string alvo = xaPastaCapturas() + "/" + xaNomeArquivo(nome) + ".png";
      if (figura.SaveFile(wxString::FromUTF8(alvo), wxBITMAP_TYPE_PNG)) caminho = alvo;
    }
  }
  XCloseDisplay(tela);
  return caminho;
}

}  // namespace vantor::testes
