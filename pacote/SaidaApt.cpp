#include "pacote/SaidaApt.h"

#include <vector>

#include "base/Texto.h"

namespace vantor {

namespace {

constexpr std::size_t kMaisLinhas = 5;

bool xlProgresso(const std::string& linha) {
  return linha.rfind("(Reading database", 0) == 0 || linha.rfind("Reading ", 0) == 0 ||
         linha.rfind("Building dependency tree", 0) == 0 || linha.rfind("Progress: [", 0) == 0 ||
         linha.rfind("Get:", 0) == 0 || linha.rfind("Hit:", 0) == 0;
}

std::string xaSemEspacos(const std::string& linha) {
  const std::size_t inicio = linha.find_first_not_of(" \t");
  if (inicio == std::string::npos) return {};
  return linha.substr(inicio, linha.find_last_not_of(" \t") + 1 - inicio);
}

}  // namespace

std::string xaErrosApt(const std::string& saida) {
  std::string texto = saida;
  for (char& c : texto) {
    if (c == '\r') c = '\n';
  }
  std::vector<std::string> erros;
  std::string ultima;
  for (const std::string& bruta : xoLinhasTexto(texto)) {
    const std::string linha = xaSemEspacos(bruta);
    if (linha.empty() || xlProgresso(linha)) continue;
    ultima = linha;
    if (linha.rfind("E: ", 0) == 0 || linha.rfind("dpkg: ", 0) == 0) erros.push_back(linha);
  }
  if (erros.empty()) return ultima;
  std::string juntas;
  for (std::size_t i = erros.size() > kMaisLinhas ? erros.size() - kMaisLinhas : 0;
       i < erros.size(); ++i) {
    juntas += (juntas.empty() ? "" : " / ") + erros[i];
  }
  return juntas;
}

}  // namespace vantor
