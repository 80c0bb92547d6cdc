/*
 * Draws the program's square icon from the maker's settings and delivers it as an image, a bitmap,
 * a window icon bundle or PNG bytes. All these forms start from xoImagemIconeRgb, which paints the
 * colour and blends the logo over it, so they look alike at each size. A missing or unreadable
 * logo still gives a plain coloured square.
 */
#include "app/janelas/IconeBandeja.h"

#include <wx/image.h>
#include <wx/mstream.h>

#include <algorithm>

#include "app/janelas/Cor.h"

namespace vantor {

std::string xaDicaIconeBandeja(const ConfigFabrica& fabrica) {
  return "Suporte " + fabrica.nomeMarca + " — pronto";
}

wxImage xoImagemIconeRgb(const ConfigFabrica& fabrica, int lado) {
  wxImage imagem(lado, lado);
  const wxColour cor = xoCor(fabrica.corPrimaria, wxColour(0, 70, 140));
  imagem.SetRGB(wxRect(0, 0, lado, lado), cor.Red(), cor.Green(), cor.Blue());
  if (fabrica.logoPng == nullptr || fabrica.tamanhoLogoPng == 0) return imagem;
  wxMemoryInputStream fluxo(fabrica.logoPng, fabrica.tamanhoLogoPng);
  wxImage logo;
  // LoadFile can read a PNG only with its handler registered; the check avoids adding it twice.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  if (!logo.LoadFile(fluxo, wxBITMAP_TYPE_PNG) || !logo.IsOk()) return imagem;
  // The logo fits inside the square, keeping its proportions.
  const int margem = lado / 8;
  const int maximo = lado - 2 * margem;
  int largura = maximo;
  // Fits by width first, then by height if that is too tall. With lado 32 the margin is 4 and
  // maximo 24: a 200x100 logo becomes 24x12, while a 100x200 one gives height 48 and is redone as
  // 12x24.
  int altura = logo.GetHeight() * maximo / std::max(1, logo.GetWidth());
  if (altura > maximo) {
    altura = maximo;
    largura = logo.GetWidth() * maximo / std::max(1, logo.GetHeight());
  }
  logo.Rescale(std::max(1, largura), std::max(1, altura), wxIMAGE_QUALITY_HIGH);
  // GetAlpha below needs an alpha channel; an opaque logo gets one here.
  if (!logo.HasAlpha()) logo.InitAlpha();
  // Laid over the colour by its alpha.
  const int x0 = (lado - logo.GetWidth()) / 2;
  const int y0 = (lado - logo.GetHeight()) / 2;
  for (int y = 0; y < logo.GetHeight(); ++y) {
    for (int x = 0; x < logo.GetWidth(); ++x) {
      const int a = logo.GetAlpha(x, y);
      const auto misturar = [a](int em_cima, int embaixo) {
        // Adding 127 rounds to the nearest value: 100 over 0 at alpha 2 is 0.78 and gives 327 /
        // 255 = 1, where plain division would give 0.
        return static_cast<unsigned char>((em_cima * a + embaixo * (255 - a) + 127) / 255);
      };
      imagem.SetRGB(x0 + x, y0 + y, misturar(logo.GetRed(x, y), imagem.GetRed(x0 + x, y0 + y)),
                    misturar(logo.GetGreen(x, y), imagem.GetGreen(x0 + x, y0 + y)),
                    misturar(logo.GetBlue(x, y), imagem.GetBlue(x0 + x, y0 + y)));
    }
  }
  return imagem;
}

wxBitmap xoImagemIcone(const ConfigFabrica& fabrica, int lado) {
  return wxBitmap(xoImagemIconeRgb(fabrica, lado));
}

wxIconBundle xoIconesJanela(const ConfigFabrica& fabrica) {
  wxIconBundle icones;
  for (int lado : {16, 32, 48, 128}) {
    wxIcon icone;
    icone.CopyFromBitmap(xoImagemIcone(fabrica, lado));
    icones.AddIcon(icone);
  }
  return icones;
}

std::string xaPngIcone(const ConfigFabrica& fabrica, int lado) {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  const wxImage imagem = xoImagemIcone(fabrica, lado).ConvertToImage();
  wxMemoryOutputStream saida;
  if (!imagem.IsOk() || !imagem.SaveFile(saida, wxBITMAP_TYPE_PNG)) return {};
  std::string bytes(saida.GetSize(), '\0');
  saida.CopyTo(bytes.data(), bytes.size());
  return bytes;
}

std::vector<ImagemIconeApp> xoImagensIconeApp(const ConfigFabrica& fabrica) {
  std::vector<ImagemIconeApp> imagens;
  for (int lado : {48, 128}) {
    std::string png = xaPngIcone(fabrica, lado);
    // A size that could not be encoded is left out, so the list may be shorter or empty.
    if (!png.empty()) imagens.push_back({lado, std::move(png)});
  }
  return imagens;
}

}  // namespace vantor
