/*
 * Reduces package tool output to a short text and detects a held lock, both by matching fixed
 * English phrases. The tools must therefore run untranslated, which the installer's main arranges
 * with LC_ALL. xaErrosApt walks the lines once, carrying the last useful line as a fallback and
 * whether a dpkg line is still being explained.
 */
#include "pacote/SaidaApt.h"

#include <vector>

#include "base/Texto.h"

namespace vantor {

namespace {

constexpr std::size_t kMaisLinhas = 5;

bool xlProgresso(const std::string& linha) {
  for (const char* inicio : {"(Reading database", "Reading ", "Building dependency tree",
                             "Progress: [", "Get:", "Hit:"}) {
    if (xlComecaCom(linha, inicio)) return true;
  }
  return false;
}

}  // namespace

std::string xaErrosApt(const std::string& saida) {
  std::string texto = saida;
  for (char& c : texto) {
    if (c == '\r') c = '\n';
  }
  std::vector<std::string> erros;
  std::string ultima;
  bool depoisDeDpkg = false;
  for (const std::string& bruta : xoLinhasTexto(texto)) {
    const std::string linha = xaAparar(bruta);
    if (linha.empty() || xlProgresso(linha)) continue;
    ultima = linha;
    // dpkg says why on the lines under its own, indented.
    const bool razao = depoisDeDpkg && (bruta[0] == ' ' || bruta[0] == '\t');
    // Staying true through indented lines lets one reason span several; an unindented line ends it
    // unless it starts with "dpkg: ".
    depoisDeDpkg = xlComecaCom(linha, "dpkg: ") || razao;
    if (xlComecaCom(linha, "E: ") || xlComecaCom(linha, "dpkg: ") || razao) {
      erros.push_back(linha);
    }
  }
  if (erros.empty()) return ultima;
  std::string juntas;
  // With seven errors the loop starts at index 2.
  for (std::size_t i = erros.size() > kMaisLinhas ? erros.size() - kMaisLinhas : 0;
       i < erros.size(); ++i) {
    juntas += (juntas.empty() ? "" : " / ") + erros[i];
  }
  return juntas;
}

bool xlSistemaPacotesOcupado(const std::string& saida) {
  for (const char* trecho :
       {"Could not get lock", "Unable to acquire the dpkg frontend lock",
        "Unable to lock the administration directory", "lock was locked by another process",
        "is locked by another process"}) {
    if (saida.find(trecho) != std::string::npos) return true;
  }
  return false;
}

}  // namespace vantor
