/*
 * Keeps a sorted, bounded message list and turns chat data into texts, file names and pieces for
 * display. A chat text passes through three stages that append to one result in text order:
 * xoSegmentarTextoChat separates fenced blocks from the rest, xSegmentarEmLinha takes inline code
 * out of that rest, and xSegmentarLinks looks for links in what is left. Links are accepted by the
 * same xlUrlAbrivel that callers can ask before opening an address. File names are decoded and
 * cleaned first, and only then checked for reserved names, extensions and length.
 */
#include "chat/Chat.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "base/Texto.h"
#include "base/Validacao.h"
#include "base/ValidacaoSinal.h"

namespace vantor {

// ---------------------------------------------------------------- history

bool HistoricoChat::xlAdicionar(const MensagemChat& item, bool* noFim) {
  // Finds the first item whose id is not below the new one: among 10, 20, 30, id 25 goes in before
  // 30 and id 20 meets its duplicate.
  auto lugar = std::lower_bound(itens.begin(), itens.end(), item.id,
                                [](const MensagemChat& m, int64_t id) { return m.id < id; });
  if (lugar != itens.end() && lugar->id == item.id) return false;
  // Has to be read before the insertion, which invalidates the iterator.
  const bool fim = lugar == itens.end();
  itens.insert(lugar, item);
  if (itens.size() > kLimite) itens.erase(itens.begin(), itens.end() - kLimite);
  if (noFim) *noFim = fim;
  return true;
}

void HistoricoChat::xSubstituir(const std::vector<MensagemChat>& lista) {
  std::vector<MensagemChat> antigos;
  // The old items are set aside so that the list is built from empty by xlAdicionar, under the
  // same order, duplicate and limit rules as single messages.
  antigos.swap(itens);
  // With an empty list this stays 0, so old items with positive ids are all put back.
  int64_t maiorId = 0;
  for (const MensagemChat& m : lista) {
    xlAdicionar(m);
    maiorId = std::max(maiorId, m.id);
  }
  for (const MensagemChat& m : antigos) {
    if (m.id > maiorId) xlAdicionar(m);
  }
}

// ------------------------------------------------------------ small texts

std::string xaTamanhoLegivel(int64_t bytes) {
  if (bytes < 0) return "0 bytes";
  if (bytes == 1) return "1 byte";
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  // Rounds to the nearest KB: 1536 gives "2 KB", and 1048575, the last value handled here, gives
  // "1024 KB".
  if (bytes < 1048576) return std::to_string((bytes + 512) / 1024) + " KB";
  double m = static_cast<double>(bytes) / 1048576.0;
  const char* unidade = "MB";
  if (m >= 1024.0) {
    m /= 1024.0;
    unidade = "GB";
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f %s", m, unidade);
  std::string texto = buffer;
  // The only dot in the buffer is the decimal one; under a locale that already prints a comma
  // there is nothing to replace.
  std::replace(texto.begin(), texto.end(), '.', ',');
  return texto;
}

std::string xaDescricaoAnexo(const AnexoChat& anexo) {
  std::string texto = "Anexo: " + anexo.nome + " (" + xaTamanhoLegivel(anexo.tamanho) + ")";
  if (anexo.imagem && anexo.largura > 0 && anexo.altura > 0) {
    texto += " \u2014 imagem " + std::to_string(anexo.largura) + "\u00D7" + std::to_string(anexo.altura);
  }
  return texto;
}

std::string xaTipoImagemPorConteudo(const std::string& bytes) {
  const auto comeca = [&](std::size_t deslocamento, std::string_view assinatura) {
    // The size is tested first because substr throws when the offset lies past the end.
    return bytes.size() >= deslocamento + assinatura.size() &&
           std::string_view(bytes).substr(deslocamento, assinatura.size()) == assinatura;
  };
  using namespace std::string_view_literals;
  if (comeca(0, "\x89PNG\r\n\x1A\n"sv)) return "png";
  if (comeca(0, "\xFF\xD8\xFF"sv)) return "jpg";
  if (comeca(0, "GIF87a"sv) || comeca(0, "GIF89a"sv)) return "gif";
  // RIFF is a container for other formats too, so the type at offset 8 must match as well; the
  // four bytes between hold a size and are not compared.
  if (bytes.size() >= 12 && comeca(0, "RIFF"sv) && comeca(8, "WEBP"sv)) return "webp";
  return "";
}

namespace {

// A remainder that is never negative, so that odd inputs still give digits.
int xnResto(int valor, int modulo) {
  // C++ gives the remainder the sign of the dividend: -5 % 60 is -5, and adding 60 makes it 55.
  const int r = valor % modulo;
  return r < 0 ? r + modulo : r;
}

}  // namespace

std::string xaHoraChat(const DataIso& data) {
  int hora = data.hora;
  int minuto = data.minuto;
  if (data.temFuso) {
    const auto instante = static_cast<std::time_t>(xnSegundosUtc(data));
    std::tm local{};
    // When the conversion fails, the hour and minute stay as received.
    if (localtime_r(&instante, &local)) {
      hora = local.tm_hour;
      minuto = local.tm_min;
    }
  }
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d", xnResto(hora, 24), xnResto(minuto, 60));
  return buffer;
}

std::string xaNomePrint(int ano, int mes, int dia, int hora, int minuto, int segundo) {
  char buffer[64];
  // The remainders bound the width of each field, so odd arguments can neither add a minus sign
  // nor lengthen the name.
  std::snprintf(buffer, sizeof buffer, "print-%04d%02d%02d-%02d%02d%02d.png", xnResto(ano, 10000),
                xnResto(mes, 100), xnResto(dia, 100), xnResto(hora, 100), xnResto(minuto, 100),
                xnResto(segundo, 100));
  return buffer;
}

int xnProximoTamanhoFonteChat(int atual, int direcao) {
  constexpr int kUltimo = static_cast<int>(TamanhosFonteChat.size()) - 1;
  int indice = 1;
  for (int i = 0; i <= kUltimo; ++i) {
    if (TamanhosFonteChat[i] == atual) indice = i;
  }
  if (direcao > 0) ++indice;
  if (direcao < 0) --indice;
  return TamanhosFonteChat[std::clamp(indice, 0, kUltimo)];
}

// --------------------------------------------------------- safe file names

namespace {

using Pontos = std::vector<uint32_t>;

constexpr std::size_t kMaxPontosNome = 120;
constexpr std::size_t kMaxPontosExtensao = 17;  // the dot included

// Extensions under which a file looks like, or acts as, a program, a script,
// a shortcut or a disk image. ".desktop" is this desktop's shortcut file.
constexpr std::string_view kExtensoesPerigosas[] = {
    ".exe",         ".com",      ".bat",      ".cmd",   ".scr",  ".pif",        ".msi",
    ".msp",         ".msc",      ".cpl",      ".lnk",   ".url",  ".hta",        ".js",
    ".jse",         ".vbs",      ".vbe",      ".wsf",   ".wsh",  ".ps1",        ".psm1",
    ".reg",         ".jar",      ".dll",      ".sys",   ".inf",  ".scf",        ".application",
    ".appref-ms",   ".gadget",   ".chm",      ".iso",   ".img",  ".vhd",        ".vhdx",
    ".library-ms",  ".xll",      ".docm",     ".xlsm",  ".pptm", ".desktop",
};
// Longer than any extension that is split off, so tested on the whole name.
constexpr std::string_view kExtensaoPerigosaLonga = ".settingcontent-ms";

// Controls, zero-width space, direction marks and embeddings, byte-order mark.
bool xlPontoInvisivel(uint32_t p) {
  return p <= 0x1F || (p >= 0x7F && p <= 0x9F) || p == 0x200B || xlPontoBidiOuBom(p);
}

// ASCII text for comparisons: letters lowered (or raised), anything above
// U+007F written as "?".
std::string xaAsciiComparavel(Pontos::const_iterator inicio, Pontos::const_iterator fim, bool maiusculas) {
  std::string texto;
  for (auto it = inicio; it != fim; ++it) {
    uint32_t p = *it;
    if (p > 0x7F) {
      // None of the names compared against contains "?", so a character above U+007F cannot cause
      // a false match.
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
  // Only the part before the first dot counts, without its trailing blanks: "con .tar" is treated
  // like "CON".
  const auto fim = std::find(radical.begin(), radical.end(), static_cast<uint32_t>('.'));
  std::string nome = xaAsciiComparavel(radical.begin(), fim, true);
  while (!nome.empty() && nome.back() == ' ') nome.pop_back();
  if (nome == "CON" || nome == "PRN" || nome == "AUX" || nome == "NUL") return true;
  return nome.size() == 4 && (nome.starts_with("COM") || nome.starts_with("LPT")) && nome[3] >= '0' &&
         nome[3] <= '9';
}

void xTirarBrancosEPontosDoFim(Pontos& pontos) {
  while (!pontos.empty() && (pontos.back() == ' ' || pontos.back() == '.')) pontos.pop_back();
}

// Splits the extension off (from the last dot, unless the dot is first or the
// part is longer than kMaxPontosExtensao) and tells whether it is dangerous.
bool xlSepararExtensao(const Pontos& nome, Pontos& radical, Pontos& extensao) {
  // The whole name counts as the stem until a usable dot is found; callers rely on an empty
  // extensao to tell that nothing was split off.
  radical = nome;
  extensao.clear();
  const auto ponto = std::find(nome.rbegin(), nome.rend(), static_cast<uint32_t>('.'));
  if (ponto != nome.rend()) {
    // The base of a reverse iterator is one past its element, so one step back lands on the dot,
    // which stays with the extension.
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
  // Here the name remains unsplit in the stem, so the caller's "_" lands after the full name:
  // "a.settingcontent-ms" becomes "a.settingcontent-ms_".
  return nome.size() > kExtensaoPerigosaLonga.size() &&
         xlTerminaCom(xaAsciiComparavel(nome.begin(), nome.end(), false), std::string(kExtensaoPerigosaLonga));
}

// A cleaned, non-empty name: reserved device names get "_" in front, a
// dangerous extension gets "_" after it, and the stem is cut so that the
// whole stays within kMaxPontosNome.
Pontos xoNomeFinal(const Pontos& nome) {
  Pontos radical;
  Pontos extensao;
  const bool perigoso = xlSepararExtensao(nome, radical, extensao);
  // Done before the length is measured, so that the added "_" counts towards the limit.
  if (xlNomeReservado(radical)) radical.insert(radical.begin(), '_');

  // Room is kept for the extension and the closing "_": with ".exe" the stem may have 120 - 4 - 1
  // = 115 code points. An extension has at most 17, so the subtraction cannot wrap.
  const std::size_t maximo = kMaxPontosNome - extensao.size() - (perigoso ? 1 : 0);
  if (radical.size() > maximo) {
    radical.resize(maximo);
    // The cut can leave a blank or dot at the end that was in the middle before.
    xTirarBrancosEPontosDoFim(radical);
    // A long name without an extension can end in a dangerous one once cut
    // ("....exe.and-a-long-tail"): the cut name goes through the rules again.
    // It is shorter each time, so this ends.
    Pontos r;
    Pontos e;
    // Only the verdict matters here; r and e are dropped because the recursive call splits the
    // name again.
    if (extensao.empty() && !radical.empty() && xlSepararExtensao(radical, r, e)) return xoNomeFinal(radical);
  }
  // The cut and the trimming can use up the whole stem: 130 dots followed by "exe" leave only
  // ".exe", which becomes "anexo.exe_".
  if (radical.empty()) radical = {'a', 'n', 'e', 'x', 'o'};

  radical.insert(radical.end(), extensao.begin(), extensao.end());
  if (perigoso) radical.push_back('_');
  return radical;
}

}  // namespace

std::string xaNomeArquivoSeguro(const std::string& nome) {
  const std::string kReserva = "anexo";
  Pontos pontos;
  // The byte limit is tested first, so an oversized name is never decoded.
  if (nome.size() > 4096 || !xlPontosUtf8(nome, pontos)) return kReserva;

  // Only the last path component, in either separator.
  const auto barra = std::find_if(pontos.rbegin(), pontos.rend(), [](uint32_t p) { return p == '/' || p == '\\'; });
  Pontos limpo;
  // Without a separator barra is rend() and its base is begin(), so the whole name is read;
  // "a/b\c" leaves "c", and a name that ends in a separator leaves nothing.
  for (auto it = barra.base(); it != pontos.end(); ++it) {
    const uint32_t p = *it;
    if (xlPontoInvisivel(p)) continue;
    const bool recusado = p == '"' || p == '*' || p == ':' || p == '<' || p == '>' || p == '?' || p == '|';
    limpo.push_back(recusado ? static_cast<uint32_t>('_') : p);
  }
  // Runs after the invisible characters are gone; otherwise one at the very end would shield the
  // dots and blanks before it from the trimming.
  xTirarBrancosEPontosDoFim(limpo);
  const auto primeiro = std::find_if(limpo.begin(), limpo.end(), [](uint32_t p) { return p != ' '; });
  // Only blanks are taken from the front; a leading dot stays part of the name.
  limpo.erase(limpo.begin(), primeiro);
  if (limpo.empty()) return kReserva;

  return xaTextoDePontos(xoNomeFinal(limpo));
}

// ------------------------------------------------------------------ links

namespace {

bool xlComecaSemCaixa(std::string_view texto, std::string_view prefixo) {
  if (texto.size() < prefixo.size()) return false;
  for (std::size_t i = 0; i < prefixo.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(texto[i]);
    // Only the text is lowered, so prefixo must be given in lower case.
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if (c != static_cast<unsigned char>(prefixo[i])) return false;
  }
  return true;
}

// The authority of an address: no user information, a dotted host of ASCII
// labels and an optional port 1..65535. Fills *host with the host lowered.
bool xlAutoridadeValida(std::string_view autoridade, std::string* host) {
  // Text before an "@" is user information that can look like a host, while the real host comes
  // after it.
  if (autoridade.empty() || autoridade.find('@') != std::string_view::npos) return false;
  std::string_view nome = autoridade;
  // Splits at the first colon; a second one ends up in the port and fails the digit test, which
  // also shuts out bracketed IPv6 addresses.
  const std::size_t doisPontos = autoridade.find(':');
  if (doisPontos != std::string_view::npos) {
    nome = autoridade.substr(0, doisPontos);
    const std::string_view porta = autoridade.substr(doisPontos + 1);
    // Five digits keep the value at 99999 or less, so the sum cannot overflow before the range is
    // checked.
    if (porta.empty() || porta.size() > 5) return false;
    long valor = 0;
    for (char c : porta) {
      if (c < '0' || c > '9') return false;
      valor = valor * 10 + (c - '0');
    }
    if (valor < 1 || valor > 65535) return false;
  }
  if (nome.empty() || nome.size() > 253) return false;
  if (nome.front() == '.' || nome.back() == '.') return false;
  // A host of a single label, such as "localhost", is refused.
  if (nome.find('.') == std::string_view::npos) return false;
  std::size_t inicio = 0;
  // Visits each label once: for "ab.cd" inicio goes 0, 3, 6, and 6 is past the size of 5. Since
  // inicio never exceeds the size inside the loop, substr cannot throw.
  while (inicio <= nome.size()) {
    std::size_t fim = nome.find('.', inicio);
    if (fim == std::string_view::npos) fim = nome.size();
    const std::string_view rotulo = nome.substr(inicio, fim - inicio);
    if (rotulo.empty() || rotulo.size() > 63) return false;  // empty: two dots in a row
    if (rotulo.front() == '-' || rotulo.back() == '-') return false;
    for (char c : rotulo) {
      if (!xlAlfanumerico(static_cast<unsigned char>(c)) && c != '-') return false;
    }
    inicio = fim + 1;
  }
  if (host) *host = xaMinusculas(std::string(nome));
  return true;
}

// The authority after the scheme of an address that begins with "http://"
// or "https://" (any case): up to the first "/", "?" or "#".
std::string_view xaAutoridade(std::string_view endereco) {
  // Needs "://" to be present, as npos + 3 would wrap round to 2; both callers have the scheme
  // checked before they get here.
  const std::size_t inicio = endereco.find("://") + 3;
  const std::size_t fim = endereco.find_first_of("/?#", inicio);
  return endereco.substr(inicio, fim == std::string_view::npos ? std::string_view::npos : fim - inicio);
}

}  // namespace

bool xlUrlAbrivel(const std::string& endereco) {
  if (endereco.size() > 2048) return false;
  if (!xlComecaSemCaixa(endereco, "https://") && !xlComecaSemCaixa(endereco, "http://")) return false;
  for (char c : endereco) {
    const auto b = static_cast<unsigned char>(c);
    // Applies to the whole address, path and query included. Bytes from 0x80 up pass this test, so
    // a path may hold raw UTF-8.
    if (b <= 0x20 || b == 0x7F) return false;
  }
  return xlAutoridadeValida(xaAutoridade(endereco), nullptr);
}

std::string xaDominioUrl(const std::string& endereco) {
  if (!xlUrlAbrivel(endereco)) return "";
  std::string host;
  // The authority is parsed a second time because xlUrlAbrivel gives only a verdict and not the
  // host.
  if (!xlAutoridadeValida(xaAutoridade(endereco), &host)) return "";
  return host;
}

// ----------------------------------------------------------- segmentation

namespace {

using Tipo = TrechoChat::Tipo;

void xAcrescentarTexto(std::vector<TrechoChat>& resultado, std::string_view texto, Tipo tipo) {
  if (texto.empty()) return;
  // Only plain text is merged; two code spans side by side remain two pieces.
  if (tipo == Tipo::texto && !resultado.empty() && resultado.back().tipo == Tipo::texto) {
    resultado.back().texto.append(texto);
    return;
  }
  resultado.push_back(TrechoChat{tipo, std::string(texto), ""});
}

// A byte that ends a link candidate.
bool xlFimDeLink(unsigned char c) {
  return c <= 0x20 || c == 0x7F || c == '<' || c == '>' || c == '"' || c == '`';
}

// A byte after which no link may start (the link would be inside a word,
// an e-mail address or another address).
bool xlColadoAntes(unsigned char c) {
  return xlAlfanumerico(c) || c == '@' || c == '.' || c == '/' || c == ':' || c == '-' || c == '_';
}

void xSegmentarLinks(std::vector<TrechoChat>& resultado, std::string_view trecho) {
  std::size_t inicio = 0;
  std::size_t p = 0;
  while (p < trecho.size()) {
    const std::string_view resto = trecho.substr(p);
    const bool www = !xlComecaSemCaixa(resto, "http://") && !xlComecaSemCaixa(resto, "https://") &&
                     xlComecaSemCaixa(resto, "www.");
    if (!www && !xlComecaSemCaixa(resto, "http://") && !xlComecaSemCaixa(resto, "https://")) {
      ++p;
      continue;
    }
    // Advances by one byte only, so a later prefix in the same word is still tested against the
    // byte before it.
    if (p > 0 && xlColadoAntes(static_cast<unsigned char>(trecho[p - 1]))) {
      ++p;
      continue;
    }
    std::size_t fim = p;
    while (fim < trecho.size() && !xlFimDeLink(static_cast<unsigned char>(trecho[fim]))) ++fim;
    std::string_view candidato = trecho.substr(p, fim - p);
    // Punctuation that closes the sentence is left out of the link, and a ")" is left out only
    // while it has no partner inside: a candidate ending in "_(c))." loses the dot and one
    // parenthesis and ends in "_(c)".
    for (;;) {
      const char ultimo = candidato.back();
      if (std::string_view(".,;:!?").find(ultimo) != std::string_view::npos) {
        candidato.remove_suffix(1);
        continue;
      }
      if (ultimo == ')' && std::count(candidato.begin(), candidato.end(), ')') >
                               std::count(candidato.begin(), candidato.end(), '(')) {
        candidato.remove_suffix(1);
        continue;
      }
      break;
    }
    // The prefix ends in a letter, "." or "/", so at least "www" remains.
    bool link;
    std::string endereco;
    if (www) {
      endereco = "https://" + std::string(candidato);
      const std::string dominio = xaDominioUrl(endereco);
      link = dominio.find('.', 4) != std::string::npos;  // not "www.com" alone
    } else {
      endereco = std::string(candidato);
      link = true;
    }
    link = link && xlUrlAbrivel(endereco);
    if (link) {
      // The text since the last link goes out first, which keeps the pieces in text order.
      xAcrescentarTexto(resultado, trecho.substr(inicio, p - inicio), Tipo::texto);
      resultado.push_back(TrechoChat{Tipo::link, std::string(candidato), endereco});
      p += candidato.size();
      inicio = p;
    } else {
      // Jumps over the whole refused candidate, so no link is looked for inside it; inicio stays
      // put, and these characters go out later as plain text.
      p += candidato.size();
    }
  }
  // When a link ends the text, inicio equals its size: substr then gives an empty view, which is
  // dropped.
  xAcrescentarTexto(resultado, trecho.substr(inicio), Tipo::texto);
}

void xSegmentarEmLinha(std::vector<TrechoChat>& resultado, std::string_view trecho) {
  std::size_t inicio = 0;
  std::size_t p = 0;
  while (p < trecho.size()) {
    if (trecho[p] != '`') {
      ++p;
      continue;
    }
    // Looking for the line feed as well keeps a code span on one line: a backtick left open there
    // cannot pair with one further down.
    const std::size_t par = trecho.find_first_of("`\n", p + 1);
    // An empty pair is not code. In that case, as without a partner, the whole run of backticks is
    // skipped and remains text, so "``x``" comes out unchanged.
    if (par != std::string_view::npos && trecho[par] == '`' && par > p + 1) {
      // Only the text outside the backticks is searched for links; an address written as code is
      // not clickable.
      xSegmentarLinks(resultado, trecho.substr(inicio, p - inicio));
      xAcrescentarTexto(resultado, trecho.substr(p + 1, par - p - 1), Tipo::codigo);
      p = par + 1;
      inicio = p;
      continue;
    }
    while (p < trecho.size() && trecho[p] == '`') ++p;
  }
  xSegmentarLinks(resultado, trecho.substr(inicio));
}

// "```" followed only by a language name (letters, digits, "#+-._").
bool xlCercaDeAbertura(const std::string& aparada) {
  if (!xlComecaCom(aparada, "```")) return false;
  // A blank or a further backtick disqualifies the line, so "```x```" is left to the inline rules
  // while "```c++" opens a block.
  for (std::size_t i = 3; i < aparada.size(); ++i) {
    const auto c = static_cast<unsigned char>(aparada[i]);
    if (!xlAlfanumerico(c) && std::string_view("#+-._").find(static_cast<char>(c)) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::vector<TrechoChat> xoSegmentarTextoChat(const std::string& texto) {
  std::vector<std::string_view> linhas;
  std::string_view resto = texto;
  for (;;) {
    const std::size_t lf = resto.find('\n');
    // The last line has no line feed after it, so even an empty text yields one line. The views
    // point into texto, which outlives them.
    if (lf == std::string_view::npos) {
      linhas.push_back(resto);
      break;
    }
    linhas.push_back(resto.substr(0, lf));
    resto.remove_prefix(lf + 1);
  }

  std::vector<TrechoChat> resultado;
  std::string pendente;
  // Kept apart from pendente because a blank first line is an empty string and still needs a "\n"
  // before the line that follows.
  bool temPendente = false;
  const auto xDescarregar = [&] {
    // The pieces hold copies of the text, so pendente can be cleared and filled again.
    if (temPendente) xSegmentarEmLinha(resultado, pendente);
    pendente.clear();
    temPendente = false;
  };

  std::size_t i = 0;
  // Line feeds next to a fence line are not passed on: "a", "```", "x", "```", "b" on five lines
  // give the text "a", the block "x" and the text "b".
  while (i < linhas.size()) {
    const std::string aparada = xaAparar(std::string(linhas[i]));
    // A fence on the last line has nothing to enclose and stays plain text.
    if (i + 1 < linhas.size() && xlCercaDeAbertura(aparada)) {
      // The lines gathered so far must go out before the block to keep the order.
      xDescarregar();
      std::string conteudo;
      std::size_t j = i + 1;
      // Without a closing fence the loop runs out of lines, and the block takes the rest of the
      // text.
      for (; j < linhas.size(); ++j) {
        if (xaAparar(std::string(linhas[j])) == "```") break;
        // The separator goes before every line but the first, so the content has no line feed
        // added at its end; the lines go in untrimmed and keep their indentation.
        if (j > i + 1) conteudo += '\n';
        conteudo.append(linhas[j]);
      }
      resultado.push_back(TrechoChat{Tipo::bloco, conteudo, ""});
      i = j + 1;  // past the closing fence, or past the end
      continue;
    }
    if (temPendente) pendente += '\n';
    pendente.append(linhas[i]);
    temPendente = true;
    ++i;
  }
  // Text after the last block, or a text without blocks, is still waiting here.
  xDescarregar();
  return resultado;
}

}  // namespace vantor
