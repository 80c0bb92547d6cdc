// Writes the program's picture (app/janelas/IconeBandeja.h) as a PNG file of the
// given size, for the icon theme of an installation. Run by the build:
//
//   GerarIcone <lado> <arquivo.png>

#include <wx/image.h>

#include <cstdio>
#include <string>

#include "app/janelas/IconeBandeja.h"
#include "base/Fabrica.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "uso: GerarIcone <lado> <arquivo.png>\n");
    return 2;
  }
  const std::string textoLado = argv[1];
  int lado = 0;
  for (char c : textoLado) {
    if (c < '0' || c > '9' || lado > 4096) {
      lado = 0;
      break;
    }
    lado = lado * 10 + (c - '0');
  }
  if (lado < 8 || lado > 1024) {
    std::fprintf(stderr, "GerarIcone: lado inválido: %s\n", argv[1]);
    return 2;
  }
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  const wxImage imagem = vantor::xoImagemIconeRgb(vantor::xoConfigFabrica(), lado);
  if (!imagem.IsOk() || !imagem.SaveFile(wxString::FromUTF8(argv[2]), wxBITMAP_TYPE_PNG)) {
    std::fprintf(stderr, "GerarIcone: não foi possível gravar %s\n", argv[2]);
    return 1;
  }
  return 0;
}
