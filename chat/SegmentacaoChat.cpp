/*
 * Splits a chat text into plain text, links, inline code and code blocks, in three passes that
 * each hand on what they leave over. xoSegmentarTextoChat takes out fenced blocks by whole lines
 * and gathers the other lines in pendente; xSegmentarEmLinha cuts inline code from those;
 * xSegmentarLinks looks for addresses in the rest, so code never yields a link. The pieces go into
 * one resultado in the order of the text, which is why pending text must be flushed before a block
 * is added.
 */
#include "chat/SegmentacaoChat.h"

#include <algorithm>
#include <string_view>

#include "base/Texto.h"
#include "base/Validacao.h"
#include "chat/UrlChat.h"

namespace vantor {

namespace {

using Tipo = TrechoChat::Tipo;

void xAcrescentarTexto(std::vector<TrechoChat>& resultado, std::string_view texto, Tipo tipo) {
  if (texto.empty()) return;
  // Plain text joins a plain piece before it, so two of them never stand side by side.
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
    const bool www = !xlComecaComSemCaixa(resto, "http://") &&
                     !xlComecaComSemCaixa(resto, "https://") && xlComecaComSemCaixa(resto, "www.");
    if (!www && !xlComecaComSemCaixa(resto, "http://") && !xlComecaComSemCaixa(resto, "https://")) {
      ++p;
      continue;
    }
    if (p > 0 && xlColadoAntes(static_cast<unsigned char>(trecho[p - 1]))) {
      ++p;
      continue;
    }
    std::size_t fim = p;
    while (fim < trecho.size() && !xlFimDeLink(static_cast<unsigned char>(trecho[fim]))) ++fim;
    std::string_view candidato = trecho.substr(p, fim - p);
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
      xAcrescentarTexto(resultado, trecho.substr(inicio, p - inicio), Tipo::texto);
      resultado.push_back(TrechoChat{Tipo::link, std::string(candidato), endereco});
      p += candidato.size();
      inicio = p;
    } else {
      // inicio stays, so the refused candidate goes out with the plain text around it, and its
      // inside is not searched for another link.
      p += candidato.size();
    }
  }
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
    // Stopping at LF keeps a lone backtick from pairing with one on a later line.
    const std::size_t par = trecho.find_first_of("`\n", p + 1);
    // An empty pair is no code: "``a``" stays text, its backticks included.
    if (par != std::string_view::npos && trecho[par] == '`' && par > p + 1) {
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
  for (std::size_t i = 3; i < aparada.size(); ++i) {
    const auto c = static_cast<unsigned char>(aparada[i]);
    if (!xlAlfanumerico(c) &&
        std::string_view("#+-._").find(static_cast<char>(c)) == std::string_view::npos) {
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
    if (lf == std::string_view::npos) {
      linhas.push_back(resto);
      break;
    }
    linhas.push_back(resto.substr(0, lf));
    resto.remove_prefix(lf + 1);
  }

  std::vector<TrechoChat> resultado;
  std::string pendente;
  // Kept apart from pendente being empty: a blank first line adds no characters, yet the next line
  // still needs its LF.
  bool temPendente = false;
  const auto xDescarregar = [&] {
    if (temPendente) xSegmentarEmLinha(resultado, pendente);
    pendente.clear();
    temPendente = false;
  };

  std::size_t i = 0;
  while (i < linhas.size()) {
    const std::string aparada = xaAparar(std::string(linhas[i]));
    // A fence on the last line has nothing to open and stays text.
    if (i + 1 < linhas.size() && xlCercaDeAbertura(aparada)) {
      xDescarregar();
      std::string conteudo;
      std::size_t j = i + 1;
      for (; j < linhas.size(); ++j) {
        // Without a closing line the block runs to the end of the text.
        if (xaAparar(std::string(linhas[j])) == "```") break;
        if (j > i + 1) conteudo += '\n';
        conteudo.append(linhas[j]);
      }
      // Added even when empty; the LFs beside the fences go to neither side.
      resultado.push_back(TrechoChat{Tipo::bloco, conteudo, ""});
      i = j + 1;  // past the closing fence, or past the end
      continue;
    }
    if (temPendente) pendente += '\n';
    pendente.append(linhas[i]);
    temPendente = true;
    ++i;
  }
  xDescarregar();
  return resultado;
}

}  // namespace vantor
