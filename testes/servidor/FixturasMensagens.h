#pragma once

// Accepted examples of every server message type, one file per type under
// testes/servidor/mensagens (also the seeds of the fuzz target), and the means
// to derive refused variants from them.

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "testes/comum/TextoTeste.h"

namespace vantor::testes {

using nlohmann::json;

inline std::string xaFixtura(const std::string& nome) {
  std::ifstream arquivo(std::string(SUPORTE_PASTA_MENSAGENS) + "/" + nome + ".json",
                        std::ios::binary);
  std::string texto((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
  while (!texto.empty() && (texto.back() == '\n' || texto.back() == '\r')) texto.pop_back();
  return texto;
}

inline json xoFixtura(const std::string& nome) { return json::parse(xaFixtura(nome)); }

// The fixture changed by `mudar`, written compactly.
inline std::string xaVariante(const std::string& nome, const std::function<void(json&)>& mudar) {
  json j = xoFixtura(nome);
  mudar(j);
  return j.dump();
}

}  // namespace vantor::testes
