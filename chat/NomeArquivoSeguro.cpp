#include "chat/NomeArquivoSeguro.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "base/Texto.h"
#include "base/Validacao.h"
#include "base/ValidacaoSinal.h"

namespace vantor {

namespace {

using Pontos = std::vector<uint32_t>;

constexpr std::size_t kMaxPontosNome = 120;
// The longest name a Linux file system takes, in bytes of UTF-8: 120 code
// points of three or four bytes each would exceed it.
constexpr std::size_t kMaxBytesNome = 255;
constexpr std::size_t kMaxPontosExtensao = 17;  // the dot included

// Extensions under which a file looks like, or acts as, a program, a script,
// a shortcut or a disk image. ".desktop" is this desktop's shortcut file.
constexpr std::string_view kExtensoesPerigosas[] = {
    ".exe",        ".com",    ".bat",  ".cmd",  ".scr",  ".pif",     ".msi",
    ".msp",        ".msc",    ".cpl",  ".lnk",  ".url",  ".hta",     ".js",
    ".jse",        ".vbs",    ".vbe",  ".wsf",  ".wsh",  ".ps1",     ".psm1",
    ".reg",        ".jar",    ".dll",  ".sys",  ".inf",  ".scf",     ".application",
    ".appref-ms",  ".gadget", ".chm",  ".iso",  ".img",  ".vhd",     ".vhdx",
    ".library-ms", ".xll",    ".docm", ".xlsm", ".pptm", ".desktop",
};
// Longer than any extension that is split off, so tested on the whole name.
constexpr std::string_view kExtensaoPerigosaLonga = ".settingcontent-ms";

// Controls, zero-width space, direction marks and embeddings, byte-order mark.
bool xlPontoInvisivel(uint32_t p) {
  return p <= 0x1F || (p >= 0x7F && p <= 0x9F) || p == 0x200B || xlPontoBidiOuBom(p);
}

// ASCII text for comparisons: letters lowered (or raised), anything above
// U+007F written as "?".
std::string xaAsciiComparavel(Pontos::const_iterator inicio, Pontos::const_iterator fim,
                              bool maiusculas) {
  std::string texto;
  for (auto it = inicio; it != fim; ++it) {
    uint32_t p = *it;
    if (p > 0x7F) {
      p = '?';
    } else if (maiusculas && p >= 'a' && p <= 'z') {
      p -= 'a' - 'A';
    } else if (!maiusculas && p >= 'A' && p <= 'Z') {
      p += 'a' - 'A';
    }
    texto += static_cast<char>(p);
  }
  return texto;
}

bool xlNomeReservado(const Pontos& radical) {
  const auto fim = std::find(radical.begin(), radical.end(), static_cast<uint32_t>('.'));
  std::string nome = xaAsciiComparavel(radical.begin(), fim, true);
  while (!nome.empty() && nome.back() == ' ') nome.pop_back();
  if (nome == "CON" || nome == "PRN" || nome == "AUX" || nome == "NUL") return true;
  return nome.size() == 4 && (nome.starts_with("COM") || nome.starts_with("LPT")) &&
         nome[3] >= '0' && nome[3] <= '9';
}

// Bytes of the code points in UTF-8.
std::size_t xnBytesUtf8(uint32_t p) { return p < 0x80 ? 1 : p < 0x800 ? 2 : p < 0x10000 ? 3 : 4; }

std::size_t xnBytesUtf8(const Pontos& pontos) {
  std::size_t bytes = 0;
  for (const uint32_t p : pontos) bytes += xnBytesUtf8(p);
  return bytes;
}

// How many code points of `pontos` fit in `maximoPontos` code points and in
// `maximoBytes` bytes of UTF-8 (a cut there falls between two code points).
std::size_t xnPontosQueCabem(const Pontos& pontos, std::size_t maximoPontos,
                             std::size_t maximoBytes) {
  std::size_t n = 0;
  std::size_t bytes = 0;
  while (n < pontos.size() && n < maximoPontos) {
    bytes += xnBytesUtf8(pontos[n]);
    if (bytes > maximoBytes) break;
    ++n;
  }
  return n;
}

void xTirarBrancosEPontosDoFim(Pontos& pontos) {
  while (!pontos.empty() && (pontos.back() == ' ' || pontos.back() == '.')) pontos.pop_back();
}

// Splits the extension off (from the last dot, unless the dot is first or the
// part is longer than kMaxPontosExtensao) and tells whether it is dangerous.
bool xlSepararExtensao(const Pontos& nome, Pontos& radical, Pontos& extensao) {
  radical = nome;
  extensao.clear();
  const auto ponto = std::find(nome.rbegin(), nome.rend(), static_cast<uint32_t>('.'));
  if (ponto != nome.rend()) {
    const auto inicioExtensao = std::prev(ponto.base());
    if (inicioExtensao != nome.begin() &&
        static_cast<std::size_t>(nome.end() - inicioExtensao) <= kMaxPontosExtensao) {
      radical.assign(nome.begin(), inicioExtensao);
      extensao.assign(inicioExtensao, nome.end());
    }
  }
  if (!extensao.empty()) {
    const std::string comparavel = xaAsciiComparavel(extensao.begin(), extensao.end(), false);
    return std::find(std::begin(kExtensoesPerigosas), std::end(kExtensoesPerigosas), comparavel) !=
           std::end(kExtensoesPerigosas);
  }
  return nome.size() > kExtensaoPerigosaLonga.size() &&
         xlTerminaCom(xaAsciiComparavel(nome.begin(), nome.end(), false),
                      std::string(kExtensaoPerigosaLonga));
}

// A cleaned, non-empty name: reserved device names get "_" in front, a
// dangerous extension gets "_" after it, and the stem is cut so that the
// whole stays within kMaxPontosNome code points and kMaxBytesNome bytes.
Pontos xoNomeFinal(const Pontos& nome) {
  Pontos radical;
  Pontos extensao;
  const bool perigoso = xlSepararExtensao(nome, radical, extensao);
  if (xlNomeReservado(radical)) radical.insert(radical.begin(), '_');

  const std::size_t sufixo = perigoso ? 1 : 0;
  const std::size_t cabem = xnPontosQueCabem(radical, kMaxPontosNome - extensao.size() - sufixo,
                                             kMaxBytesNome - xnBytesUtf8(extensao) - sufixo);
  const bool cortado = cabem < radical.size();
  if (cortado) {
    radical.resize(cabem);
    xTirarBrancosEPontosDoFim(radical);
  }
  if (radical.empty()) radical = {'a', 'n', 'e', 'x', 'o'};

  radical.insert(radical.end(), extensao.begin(), extensao.end());
  if (perigoso) radical.push_back('_');
  // The cut can leave what the rules treat otherwise: a reserved device name
  // ("CON" and blanks, then the cut tail) or a dangerous extension
  // ("....exe.and-a-long-tail"). The cut name goes through the rules again;
  // it is within the limit now, so only a "_" put in front can cut it once
  // more, and a name that starts with "_" is never reserved: this ends.
  if (cortado) return xoNomeFinal(radical);
  return radical;
}

}  // namespace

std::string xaNomeArquivoSeguro(const std::string& nome) {
  const std::string kReserva = "anexo";
  Pontos pontos;
  if (nome.size() > 4096 || !xlPontosUtf8(nome, pontos)) return kReserva;

  // Only the last path component, in either separator.
  const auto barra = std::find_if(pontos.rbegin(), pontos.rend(),
                                  [](uint32_t p) { return p == '/' || p == '\\'; });
  Pontos limpo;
  for (auto it = barra.base(); it != pontos.end(); ++it) {
    const uint32_t p = *it;
    if (xlPontoInvisivel(p)) continue;
    const bool recusado =
        p == '"' || p == '*' || p == ':' || p == '<' || p == '>' || p == '?' || p == '|';
    limpo.push_back(recusado ? static_cast<uint32_t>('_') : p);
  }
  xTirarBrancosEPontosDoFim(limpo);
  const auto primeiro =
      std::find_if(limpo.begin(), limpo.end(), [](uint32_t p) { return p != ' '; });
  limpo.erase(limpo.begin(), primeiro);
  if (limpo.empty()) return kReserva;

  return xaTextoDePontos(xoNomeFinal(limpo));
}

}  // namespace vantor
