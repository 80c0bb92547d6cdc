#include "midia/SdpRtc.h"

#include <cstdlib>
#include <sstream>

#include "base/Texto.h"

namespace vantor {

namespace {

// The lines of an SDP text without their line ends (CRLF or LF).
std::vector<std::string> xoLinhas(const std::string& sdp) {
  std::vector<std::string> linhas = xoLinhasTexto(sdp);
  for (std::string& linha : linhas) {
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
  }
  return linhas;
}

std::vector<std::string> xoCampos(const std::string& texto) {
  std::vector<std::string> campos;
  std::istringstream fluxo(texto);
  std::string campo;
  while (fluxo >> campo) campos.push_back(campo);
  return campos;
}

bool xlNumero(const std::string& texto, unsigned long long maximo) {
  if (texto.empty() || texto.size() > 10) return false;
  for (char c : texto) {
    if (c < '0' || c > '9') return false;
  }
  return std::strtoull(texto.c_str(), nullptr, 10) <= maximo;
}

bool xlComeca(const std::string& texto, const std::string& prefixo) {
  return texto.compare(0, prefixo.size(), prefixo) == 0;
}

}  // namespace

std::vector<std::string> xoMidsSdp(const std::string& sdp) {
  std::vector<std::string> mids;
  for (const std::string& linha : xoLinhas(sdp)) {
    if (xlComeca(linha, "m=")) {
      mids.emplace_back();
    } else if (xlComeca(linha, "a=mid:") && !mids.empty()) {
      mids.back() = linha.substr(6);
    }
  }
  return mids;
}

std::string xaTrocarImpressaoDigitalSdp(const std::string& sdp, const std::string& impressao) {
  std::string saida;
  bool posta = false;  // in the current section (or the session part)
  for (const std::string& linha : xoLinhas(sdp)) {
    if (linha.empty()) continue;
    if (xlComeca(linha, "m=")) posta = false;
    if (xlComeca(linha, "a=fingerprint:")) {
      if (posta) continue;
      posta = true;
      saida += "a=fingerprint:sha-256 " + impressao + "\r\n";
      continue;
    }
    saida += linha + "\r\n";
  }
  return saida;
}

std::string xaAjustarAudioSdp(const std::string& sdp, const OpcoesAudioRtc& opcoes) {
  const std::vector<std::string> linhas = xoLinhas(sdp);
  // Find the first audio section and its old mid.
  std::size_t inicio = linhas.size(), fim = linhas.size();
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    if (!xlComeca(linhas[i], "m=")) continue;
    if (inicio < linhas.size()) {
      fim = i;
      break;
    }
    if (xlComeca(linhas[i], "m=audio ")) inicio = i;
  }
  if (inicio == linhas.size()) return "";
  std::string midAntigo;
  for (std::size_t i = inicio; i < fim; ++i) {
    if (xlComeca(linhas[i], "a=mid:")) midAntigo = linhas[i].substr(6);
  }

  const std::string tipo = std::to_string(opcoes.tipoCarga);
  const std::string ssrc = std::to_string(opcoes.ssrc);
  std::vector<std::string> saida;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    const std::string& linha = linhas[i];
    if (i < inicio && xlComeca(linha, "a=group:BUNDLE") && !midAntigo.empty()) {
      std::vector<std::string> campos = xoCampos(linha.substr(2));
      std::string nova = "a=" + campos[0];
      for (std::size_t c = 1; c < campos.size(); ++c) {
        nova += " " + (campos[c] == midAntigo ? opcoes.mid : campos[c]);
      }
      saida.push_back(nova);
      continue;
    }
    if (i > inicio && i < fim) {
      if (xlComeca(linha, "a=mid:") || xlComeca(linha, "a=ssrc:") || xlComeca(linha, "a=msid:") ||
          xlComeca(linha, "a=ssrc-group:") || xlComeca(linha, "a=fmtp:" + tipo + " ")) {
        continue;
      }
    }
    if (linha.empty() && i + 1 == linhas.size()) continue;
    saida.push_back(linha);
    if (i == inicio) {
      // Our lines right after the m= line; the section's own attributes follow.
      saida.push_back("a=mid:" + opcoes.mid);
      saida.push_back("a=msid:" + opcoes.fluxo + " " + opcoes.faixa);
      saida.push_back("a=fmtp:" + tipo + " " + opcoes.fmtp);
      saida.push_back("a=ssrc:" + ssrc + " cname:" + opcoes.cname);
      saida.push_back("a=ssrc:" + ssrc + " msid:" + opcoes.fluxo + " " + opcoes.faixa);
    }
  }
  std::string texto;
  for (const std::string& linha : saida) texto += linha + "\r\n";
  return texto;
}

bool xlCandidatoRtcValido(const std::string& candidato, std::string& erro) {
  if (!xlComeca(candidato, "candidate:")) {
    erro = "o candidato não começa com \"candidate:\"";
    return false;
  }
  for (unsigned char c : candidato) {
    if (c < 0x20 || c > 0x7E) {
      erro = "caractere inválido no candidato";
      return false;
    }
  }
  const std::vector<std::string> campos = xoCampos(candidato.substr(10));
  if (campos.size() < 8) {
    erro = "candidato incompleto";
    return false;
  }
  const std::string& fundacao = campos[0];
  if (fundacao.empty() || fundacao.size() > 32) {
    erro = "fundação inválida";
    return false;
  }
  if (!xlNumero(campos[1], 256) || campos[1] == "0") {
    erro = "componente inválido";
    return false;
  }
  if (!xlNumero(campos[3], 0xFFFFFFFFull)) {
    erro = "prioridade inválida";
    return false;
  }
  const std::string& endereco = campos[4];
  if (endereco.empty() || endereco.size() > 255) {
    erro = "endereço inválido";
    return false;
  }
  if (!xlNumero(campos[5], 65535)) {
    erro = "porta inválida";
    return false;
  }
  if (campos[6] != "typ") {
    erro = "tipo ausente";
    return false;
  }
  const std::string& tipo = campos[7];
  if (tipo != "host" && tipo != "srflx" && tipo != "prflx" && tipo != "relay") {
    erro = "tipo de candidato desconhecido: " + tipo;
    return false;
  }
  if ((campos.size() - 8) % 2 != 0) {
    erro = "atributo sem valor";
    return false;
  }
  return true;
}

}  // namespace vantor
