#include "contratante/AtualizacaoVantor.h"

#include "base/Comum.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace vantor::contratante {

namespace {

using json = nlohmann::json;

struct Componente {
  const char* id;
  const char* nome;
  bool quorvaneParado;
};

constexpr Componente kComponentes[] = {
    {"pirel", "Pirel", false},
    {"ferlo", "Ferlo", false},
    {"quiso", "Quiso", false},
    {"nodra", "Nodra", true},
};

const Componente* xoComponente(const std::string& id) {
  for (const auto& c : kComponentes) {
    if (id == c.id) return &c;
  }
  return nullptr;
}

bool xlLetraOuDigito(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool xlIdArquivoValido(const std::string& id) {
  if (id.empty() || id.size() > 40) return false;
  return std::all_of(id.begin(), id.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

bool xlSha256Minusculo(const std::string& texto) {
  if (texto.size() != 64) return false;
  return std::all_of(texto.begin(), texto.end(), [](unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
}

// Reads an optional string key: absent gives "", another JSON type gives false.
bool xlTextoOpcional(const json& objeto, const char* chave, std::string& valor) {
  valor.clear();
  const auto it = objeto.find(chave);
  if (it == objeto.end()) return true;
  if (!it->is_string()) return false;
  valor = it->get<std::string>();
  return true;
}

// The first `maximo` bytes of a valid UTF-8 text, shortened further so that no
// character is split.
std::string xaCortarUtf8(const std::string& texto, std::size_t maximo) {
  if (texto.size() <= maximo) return texto;
  std::size_t fim = maximo;
  while (fim > 0 && (static_cast<unsigned char>(texto[fim]) & 0xC0) == 0x80) --fim;
  return texto.substr(0, fim);
}

// The version text ends up in messages and in the copy manifest, one line per
// field: no control characters.
bool xlVersaoExibivel(const std::string& versao) {
  for (std::size_t i = 0; i < versao.size(); ++i) {
    const auto c = static_cast<unsigned char>(versao[i]);
    if (c < 0x20 || c == 0x7F) return false;
    // C1 controls U+0080..U+009F are encoded as C2 80..C2 9F.
    if (c == 0xC2 && i + 1 < versao.size()) {
      const auto d = static_cast<unsigned char>(versao[i + 1]);
      if (d >= 0x80 && d <= 0x9F) return false;
    }
  }
  return true;
}

}  // namespace

bool xlComponenteValido(const std::string& componente) { return xoComponente(componente) != nullptr; }

std::string xaNomeComponente(const std::string& componente) {
  const Componente* c = xoComponente(componente);
  return c ? c->nome : componente;
}

bool xlPrecisaQuorvaneParado(const std::string& componente) {
  const Componente* c = xoComponente(componente);
  return c && c->quorvaneParado;
}

bool xlDestinoValido(const std::string& componente, const std::string& destino) {
  return xlComponenteValido(componente) && destino == componente;
}

bool xlNomeArquivoVersaoValido(const std::string& nome) {
  if (nome.empty() || nome.size() > 100) return false;
  for (std::size_t i = 0; i < nome.size(); ++i) {
    const auto c = static_cast<unsigned char>(nome[i]);
    if (xlLetraOuDigito(c) || c == '_') continue;
    if (i > 0 && (c == '-' || c == '.')) continue;
    return false;
  }
  return nome.find("..") == std::string::npos;
}

bool xlLerPacote(const std::string& texto, const std::string& componente, PacoteVersao& pacote,
                 std::string& erro) {
  pacote = PacoteVersao{};
  const std::string kInvalida = "lista de arquivos da versão inválida";

  // Strict JSON, no comments, no exceptions: a syntax error gives a discarded value.
  const json raiz = json::parse(texto, nullptr, false, false);
  if (!raiz.is_object()) {
    erro = kInvalida;
    return false;
  }
  const auto lista = raiz.find("arquivos");
  std::string sistema, versao;
  if (lista == raiz.end() || !lista->is_array() || !xlTextoOpcional(raiz, "sistema", sistema) ||
      sistema != componente || !xlTextoOpcional(raiz, "versao", versao)) {
    erro = kInvalida;
    return false;
  }
  pacote.sistema = componente;
  pacote.versao = xaCortarUtf8(versao, 200);
  if (!xlVersaoExibivel(pacote.versao)) {
    erro = kInvalida;
    return false;
  }

  std::set<std::string> ids;
  std::uint64_t total = 0;
  for (const json& elemento : *lista) {
    if (!elemento.is_object()) {
      erro = kInvalida;
      return false;
    }
    const auto tamanho = elemento.find("tamanho");
    // Only a JSON number written without sign, fraction or exponent that fits
    // 64 bits unsigned is parsed as an unsigned integer.
    if (tamanho == elemento.end() || !tamanho->is_number_unsigned()) {
      erro = kInvalida;
      return false;
    }

    ArquivoPacote arquivo;
    arquivo.tamanho = tamanho->get<std::uint64_t>();
    const bool nomeTexto = xlTextoOpcional(elemento, "nome", arquivo.nome);
    bool tiposCertos = nomeTexto && xlTextoOpcional(elemento, "id", arquivo.id) &&
                       xlTextoOpcional(elemento, "destino", arquivo.destino) &&
                       xlTextoOpcional(elemento, "sha256", arquivo.sha256);
    const auto zip = elemento.find("zip");
    if (zip != elemento.end()) {
      if (zip->is_boolean()) {
        arquivo.zip = zip->get<bool>();
      } else {
        tiposCertos = false;
      }
    }

    const bool valido = tiposCertos && xlIdArquivoValido(arquivo.id) && !ids.count(arquivo.id) &&
                        xlDestinoValido(componente, arquivo.destino) &&
                        xlNomeArquivoVersaoValido(arquivo.nome) && xlSha256Minusculo(arquivo.sha256) &&
                        arquivo.tamanho != 0;
    if (!valido) {
      erro = kInvalida + " (" + (nomeTexto ? arquivo.nome : std::string()) + ")";
      return false;
    }
    ids.insert(arquivo.id);
    // Saturating sum: once above the limit it stays above it.
    total = arquivo.tamanho > kMaximoBytesPacote - std::min(total, kMaximoBytesPacote)
                ? kMaximoBytesPacote + 1
                : total + arquivo.tamanho;
    pacote.arquivos.push_back(std::move(arquivo));
  }

  if (pacote.arquivos.empty()) {
    erro = "a versão nova veio sem arquivos";
    return false;
  }
  if (total > kMaximoBytesPacote) {
    erro = "versão nova grande demais";
    return false;
  }
  return true;
}

}  // namespace vantor::contratante
