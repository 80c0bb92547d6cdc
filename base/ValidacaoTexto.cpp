/*
 * Handles free text as code points: it decodes strictly, tests or filters the points, and encodes
 * the result again. The validators only judge, while the preparing functions clean what they can
 * and drop forbidden points. Chat preparation passes its own output through the chat validator,
 * and rating comments go through chat preparation under a tighter limit, so a change to the chat
 * rules reaches both.
 */
#include "base/Texto.h"
#include "base/Validacao.h"

namespace vantor {

namespace {

using Pontos = std::vector<std::uint32_t>;

constexpr std::uint32_t kBranco = 0x20;
constexpr std::uint32_t kTab = 0x09;
constexpr std::uint32_t kLf = 0x0A;
constexpr std::uint32_t kCr = 0x0D;

// TAB, LF and CR count as forbidden here, so a caller that allows or converts them must handle
// them before asking.
bool xlPontoProibido(std::uint32_t p) {
  return p <= 0x1F || (p >= 0x7F && p <= 0x9F) || xlPontoBidiOuBom(p);
}

// Removes the code points accepted by `aparar` from the end, then the start.
template <typename Teste>
void xAparar(Pontos& pontos, Teste aparar) {
  while (!pontos.empty() && aparar(pontos.back())) pontos.pop_back();
  std::size_t inicio = 0;
  while (inicio < pontos.size() && aparar(pontos[inicio])) ++inicio;
  pontos.erase(pontos.begin(), pontos.begin() + static_cast<std::ptrdiff_t>(inicio));
}

}  // namespace

bool xlPontoBidiOuBom(std::uint32_t p) {
  return p == 0x200E || p == 0x200F || (p >= 0x202A && p <= 0x202E) ||
         (p >= 0x2066 && p <= 0x2069) || p == 0xFEFF;
}

// Stops at the first invalid sequence, leaving the points decoded so far in `pontos`. New points
// go after whatever the vector already held.
bool xlPontosUtf8(const std::string& texto, std::vector<std::uint32_t>& pontos) {
  std::size_t i = 0;
  while (i < texto.size()) {
    char32_t ponto = 0;
    bool valido = false;
    i += xnDecodificarUtf8(texto, i, ponto, valido);
    if (!valido) return false;
    pontos.push_back(ponto);
  }
  return true;
}

std::string xaTextoDePontos(const std::vector<std::uint32_t>& pontos) {
  std::string saida;
  saida.reserve(pontos.size());
  for (std::uint32_t p : pontos) xAcrescentarUtf8(saida, p);
  return saida;
}

unsigned xnCaracteresUtf8(const std::string& texto) {
  Pontos pontos;
  if (!xlPontosUtf8(texto, pontos)) return 0;
  return static_cast<unsigned>(pontos.size());
}

bool xlTextoExibivelValido(const std::string& texto, unsigned maximo) {
  if (texto.empty()) return false;
  // A code point takes at most 4 bytes, so a longer text cannot fit and is refused without
  // decoding.
  if (texto.size() > 4 * static_cast<std::size_t>(maximo)) return false;
  Pontos pontos;
  if (!xlPontosUtf8(texto, pontos)) return false;
  if (pontos.empty() || pontos.size() > maximo) return false;
  for (std::uint32_t p : pontos) {
    if (xlPontoProibido(p)) return false;
  }
  return true;
}

bool xlTextoChatValido(const std::string& texto) {
  if (texto.empty() || texto.size() > 8000) return false;
  Pontos pontos;
  if (!xlPontosUtf8(texto, pontos) || pontos.size() > 2000) return false;
  bool temConteudo = false;
  for (std::uint32_t p : pontos) {
    if (p == kLf) continue;
    if (xlPontoProibido(p)) return false;
    // Only U+0020 and LF count as empty; another blank, such as U+00A0, is content.
    if (p != kBranco) temConteudo = true;
  }
  return temConteudo;
}

std::string xaPrepararTextoChat(const std::string& texto) {
  // The raw text may exceed the final 8000 bytes, because folding CR LF, dropping points and
  // trimming can shorten it.
  if (texto.size() > 16000) return {};
  Pontos entrada;
  if (!xlPontosUtf8(texto, entrada)) return {};
  Pontos saida;
  saida.reserve(entrada.size());
  for (std::size_t i = 0; i < entrada.size(); ++i) {
    const std::uint32_t p = entrada[i];
    if (p == kTab) {
      saida.push_back(kBranco);
    } else if (p == kLf || p == 0x0B || p == 0x0C) {
      saida.push_back(kLf);
    } else if (p == kCr) {
      saida.push_back(kLf);
      // CR LF becomes one LF, so its LF is skipped; a lone CR also gives one.
      if (i + 1 < entrada.size() && entrada[i + 1] == kLf) ++i;
    } else if (!xlPontoProibido(p)) {
      saida.push_back(p);
    }
  }
  xAparar(saida, [](std::uint32_t p) { return p == kBranco || p == kLf; });
  // A text that is too long is refused whole, whereas xaTextoInformativoLimpo cuts it.
  if (saida.empty() || saida.size() > 2000) return {};
  std::string resultado = xaTextoDePontos(saida);
  if (!xlTextoChatValido(resultado)) return {};
  return resultado;
}

std::string xaTextoInformativoLimpo(const std::string& texto, unsigned maximo) {
  if (texto.size() > 4096) return {};
  Pontos entrada;
  if (!xlPontosUtf8(texto, entrada)) return {};
  Pontos saida;
  saida.reserve(entrada.size());
  for (std::uint32_t p : entrada) {
    if (p == kTab || p == kLf || p == kCr)
      saida.push_back(kBranco);
    else if (!xlPontoProibido(p))
      saida.push_back(p);
  }
  const auto branco = [](std::uint32_t p) { return p == kBranco; };
  xAparar(saida, branco);
  if (saida.size() > maximo) {
    saida.resize(maximo);
    // The cut can expose a blank at the new end: "ab cd" cut to 3 is "ab ", trimmed again to "ab".
    xAparar(saida, branco);
  }
  return xaTextoDePontos(saida);
}

bool xlPrepararComentarioAvaliacao(const std::string& entrada, std::string& saida) {
  // `entrada` and `saida` must be different strings, or this would erase the input.
  saida.clear();
  // Blanks alone mean no comment and succeed. A text emptied only by the cleaning, such as a lone
  // byte-order mark, gets past this test and is refused below.
  if (xaAparar(entrada).empty()) return true;
  std::string preparado = xaPrepararTextoChat(entrada);
  if (preparado.empty() || xnCaracteresUtf8(preparado) > 500) return false;
  saida = std::move(preparado);
  return true;
}

int xnTamanhoFonteChatValido(int percentual) {
  for (int tamanho : TamanhosFonteChat) {
    if (tamanho == percentual) return percentual;
  }
  return 100;
}

}  // namespace vantor
