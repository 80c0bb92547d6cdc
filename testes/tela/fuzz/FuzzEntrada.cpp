// libFuzzer target for the attendant's input commands: any byte string must
// be either refused or turned into a command whose every field is in range.
#include "tela/ComandoEntrada.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Feeds arbitrary bytes to the command parser and to the bare-text filter, and aborts when an
// accepted result breaks a rule, which libFuzzer reports as a crash. Refused input passes
// silently. Accepted commands go through xConferir, which checks the fields its type uses and
// leaves text to xConferirTexto.
void xExigir(bool condicao) {
  if (!condicao) std::abort();
}

// Whole surrogate pairs only, no C0/C1 control, no DEL, 1..limite units.
void xConferirTexto(const std::u16string& t, std::size_t limite) {
  xExigir(!t.empty() && t.size() <= limite);
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char16_t u = t[i];
    xExigir(u >= 0x20 && !(u >= 0x7F && u <= 0x9F));
    // The pair D83D DE00 passes and the extra step skips its second half; DE00 alone would reach
    // the else branch and abort.
    if (u >= 0xD800 && u <= 0xDBFF) {
      xExigir(i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF);
      ++i;
    } else {
      xExigir(!(u >= 0xDC00 && u <= 0xDFFF));
    }
  }
}

void xConferir(const vantor::ComandoEntrada& c) {
  using namespace vantor;
  switch (c.tipo) {
    case kEntradaMover:
    case kEntradaBotao:
      xExigir(c.x >= 0 && c.x <= 1 && c.y >= 0 && c.y <= 1);
      if (c.tipo == kEntradaBotao) xExigir(c.botao >= 0 && c.botao <= 2);
      break;
    case kEntradaRoda:
      xExigir(c.dy >= -10 && c.dy <= 10 && c.dy != 0);
      break;
    case kEntradaTecla:
      xExigir(c.tecla >= 8 && c.tecla <= 254);
      break;
    case kEntradaTexto:
      xConferirTexto(c.texto, 8);
      break;
    case kEntradaSoltar:
    case kEntradaChave:
      break;
    case kEntradaMonitor:
      xExigir(c.monitor >= -1 && c.monitor <= 15);
      break;
    case kEntradaDesenho: {
      // Leaves before the id, colour and point checks, which do not apply to this action.
      if (c.acao == 'l') break;
      xExigir(c.acao == 'p' || c.acao == 's' || c.acao == 'r' || c.acao == 'x');
      xExigir(c.id >= 1 && c.id <= 65535 && c.cor >= 0 && c.cor <= 5);
      const std::size_t n = c.pontos.size();
      // n counts numbers, not points: 32 is sixteen pairs.
      if (c.acao == 'p') xExigir(n >= 2 && n <= 32 && n % 2 == 0);
      if (c.acao == 's' || c.acao == 'r') xExigir(n == 4);
      if (c.acao == 'x') {
        xExigir(n == 2);
        xConferirTexto(c.textoDesenho, 40);
      }
      for (int p : c.pontos) xExigir(p >= 0 && p <= 10000);
      break;
    }
    // A command type added to the parser needs a case here, or its first accepted input aborts.
    default:
      xExigir(false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  // The explicit length keeps zero bytes inside the text.
  const std::string texto(reinterpret_cast<const char*>(dados), tamanho);
  vantor::ComandoEntrada comando;
  if (vantor::xlInterpretarEntrada(texto, comando)) {
    xExigir(tamanho >= 1 && tamanho <= 256);
    xConferir(comando);
  }
  // The same bytes as a bare text to type.
  std::u16string saida;
  if (vantor::xlTextoSemControle(texto, saida, 8)) xConferirTexto(saida, 8);
  return 0;
}
