#pragma once

// Properties that must hold for any input of the chat's text rules. Shared by
// the random-input test of the normal suite and the libFuzzer target; each
// check returns the first broken property as a sentence, empty when all hold.

#include <string>
#include <string_view>

#include "base/Validacao.h"
#include "chat/NomeArquivoSeguro.h"
#include "chat/SegmentacaoChat.h"
#include "chat/UrlChat.h"

namespace vantor::testes {

inline std::string xaMinusculasAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return r;
}

// The authority as a browser reads it: after "://" up to the first "/",
// "\", "?" or "#" (a browser takes "\" for "/" in web addresses).
inline std::string xaAutoridadeNavegador(const std::string& endereco) {
  const std::size_t inicio = endereco.find("://");
  if (inicio == std::string::npos) return "";
  const std::size_t fim = endereco.find_first_of("/\\?#", inicio + 3);
  return endereco.substr(inicio + 3,
                         fim == std::string::npos ? std::string::npos : fim - inicio - 3);
}

inline std::string xaConferirUrl(const std::string& endereco) {
  const bool abrivel = xlUrlAbrivel(endereco);
  const std::string dominio = xaDominioUrl(endereco);
  if (abrivel != !dominio.empty()) return "xlUrlAbrivel e xaDominioUrl discordam";
  if (!abrivel) return "";
  if (endereco.size() > 2048) return "endereço aberto com mais de 2048 bytes";
  const std::string minusculo = xaMinusculasAscii(endereco);
  if (minusculo.rfind("https://", 0) != 0 && minusculo.rfind("http://", 0) != 0) {
    return "endereço aberto sem http:// nem https://";
  }
  for (char c : endereco) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7F) return "endereço aberto com byte de controle ou branco";
  }
  if (dominio.size() > 253 || dominio.find('.') == std::string::npos)
    return "domínio fora da forma";
  for (char c : dominio) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-')) {
      return "domínio com caractere não permitido";
    }
  }
  // The site shown must be the one the browser goes to: the browser's
  // authority is the domain, with at most a port after it.
  const std::string autoridade = xaAutoridadeNavegador(minusculo);
  if (autoridade.rfind(dominio, 0) != 0) return "o navegador iria a outro host que o mostrado";
  const std::string_view resto = std::string_view(autoridade).substr(dominio.size());
  if (!resto.empty()) {
    if (resto[0] != ':' || resto.size() < 2 || resto.size() > 6) return "sobra depois do host";
    for (char c : resto.substr(1)) {
      if (c < '0' || c > '9') return "porta com não dígito";
    }
  }
  return "";
}

inline std::string xaConferirSegmentacao(const std::string& texto) {
  using Tipo = TrechoChat::Tipo;
  const std::vector<TrechoChat> trechos = xoSegmentarTextoChat(texto);
  std::size_t total = 0;
  for (std::size_t i = 0; i < trechos.size(); ++i) {
    const TrechoChat& t = trechos[i];
    total += t.texto.size();
    if (t.tipo != Tipo::link && !t.endereco.empty()) return "endereço fora de um link";
    switch (t.tipo) {
      case Tipo::texto:
        if (t.texto.empty()) return "pedaço de texto vazio";
        if (i > 0 && trechos[i - 1].tipo == Tipo::texto) return "dois pedaços de texto seguidos";
        break;
      case Tipo::codigo:
        if (t.texto.empty()) return "código vazio";
        if (t.texto.find_first_of("`\n") != std::string::npos)
          return "código com crase ou quebra de linha";
        if (texto.find("`" + t.texto + "`") == std::string::npos)
          return "código que não está no texto";
        break;
      case Tipo::link: {
        if (!xlUrlAbrivel(t.endereco)) return "link que não pode ser aberto";
        const std::string erro = xaConferirUrl(t.endereco);
        if (!erro.empty()) return erro;
        if (t.endereco != t.texto) {
          if (t.endereco != "https://" + t.texto ||
              xaMinusculasAscii(t.texto).rfind("www.", 0) != 0) {
            return "endereço de link diferente do texto";
          }
          if (xaDominioUrl(t.endereco).find('.', 4) == std::string::npos)
            return "link www. sem domínio";
        }
        if (std::string_view(".,;:!?").find(t.texto.back()) != std::string_view::npos) {
          return "link termina em pontuação";
        }
        if (texto.find(t.texto) == std::string::npos) return "link que não está no texto";
        break;
      }
      case Tipo::bloco:
        break;
    }
  }
  if (total > texto.size()) return "pedaços maiores que o texto";
  return "";
}

inline std::string xaConferirNomeArquivo(const std::string& nome) {
  const std::string seguro = xaNomeArquivoSeguro(nome);
  std::vector<std::uint32_t> pontos;
  if (seguro.empty()) return "nome seguro vazio";
  if (!xlPontosUtf8(seguro, pontos)) return "nome seguro não é UTF-8 válido";
  if (pontos.size() > 120) return "nome seguro com mais de 120 pontos de código";
  if (seguro.size() > 255) return "nome seguro com mais de 255 bytes";
  for (std::uint32_t p : pontos) {
    if (p <= 0x1F || (p >= 0x7F && p <= 0x9F) || p == 0x200B || xlPontoBidiOuBom(p)) {
      return "nome seguro com caractere invisível";
    }
    if (p == '/' || p == '\\' || p == '"' || p == '*' || p == ':' || p == '<' || p == '>' ||
        p == '?' || p == '|') {
      return "nome seguro com caractere recusado";
    }
  }
  if (pontos.back() == ' ' || pontos.back() == '.' || pontos.front() == ' ')
    return "nome seguro com branco ou ponto na ponta";
  // Made safe again it stays the same: no dangerous extension, reserved name
  // or excess length is left in it.
  if (xaNomeArquivoSeguro(seguro) != seguro) return "nome seguro muda ao ser tratado de novo";
  return "";
}

// Everything for one input: the text as it is, and as the rest of an address;
// the same bytes as a file name.
inline std::string xaConferirTudo(const std::string& entrada) {
  for (const std::string& endereco : {entrada, "https://" + entrada, "http://" + entrada}) {
    const std::string erro = xaConferirUrl(endereco);
    if (!erro.empty()) return erro;
  }
  const std::string erro = xaConferirSegmentacao(entrada);
  if (!erro.empty()) return erro;
  return xaConferirNomeArquivo(entrada);
}

}  // namespace vantor::testes
