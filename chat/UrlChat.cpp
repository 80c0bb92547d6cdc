#include "chat/UrlChat.h"

#include <string_view>

#include "base/Texto.h"
#include "base/Validacao.h"

namespace vantor {

namespace {

// The authority of an address: no user information, a dotted host of ASCII
// labels and an optional port 1..65535. Fills *host with the host lowered.
bool xlAutoridadeValida(std::string_view autoridade, std::string* host) {
  if (autoridade.empty() || autoridade.find('@') != std::string_view::npos) return false;
  std::string_view nome = autoridade;
  const std::size_t doisPontos = autoridade.find(':');
  if (doisPontos != std::string_view::npos) {
    nome = autoridade.substr(0, doisPontos);
    const std::string_view porta = autoridade.substr(doisPontos + 1);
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
  if (nome.find('.') == std::string_view::npos) return false;
  std::size_t inicio = 0;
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
  const std::size_t inicio = endereco.find("://") + 3;
  const std::size_t fim = endereco.find_first_of("/?#", inicio);
  return endereco.substr(inicio,
                         fim == std::string_view::npos ? std::string_view::npos : fim - inicio);
}

}  // namespace

bool xlUrlAbrivel(const std::string& endereco) {
  if (endereco.size() > 2048) return false;
  if (!xlComecaComSemCaixa(endereco, "https://") && !xlComecaComSemCaixa(endereco, "http://"))
    return false;
  for (char c : endereco) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7F) return false;
  }
  return xlAutoridadeValida(xaAutoridade(endereco), nullptr);
}

std::string xaDominioUrl(const std::string& endereco) {
  if (!xlUrlAbrivel(endereco)) return "";
  std::string host;
  if (!xlAutoridadeValida(xaAutoridade(endereco), &host)) return "";
  return host;
}

}  // namespace vantor
