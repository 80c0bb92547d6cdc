#pragma once

// The client's WebSocket texts as the local support server recorded them,
// with the connection each came on, for whole-program tests that check what
// happened before and after a reconnection.

#include <string>
#include <utility>
#include <vector>

#include "testes/comum/ServidorTeste.h"

namespace vantor::testes {

// A text message of the client as the server recorded it: its connection
// (1 for the first) and its JSON.
struct TextoWs {
  int conexao = 0;
  nlohmann::json mensagem;
};

// Every text of the client over every connection, oldest first; only those
// of that "tipo" when it is not empty.
inline std::vector<TextoWs> xoTextosWs(ServidorTeste& servidor, const std::string& tipo = "") {
  std::vector<TextoWs> textos;
  for (const nlohmann::json& r : servidor.xoRecebidos()) {
    if (r.value("caminho", "") != "/ws" || r.value("ws", "") != "texto") continue;
    nlohmann::json mensagem = nlohmann::json::parse(r.value("texto", ""), nullptr, false);
    if (!tipo.empty() && !(mensagem.is_object() && mensagem.value("tipo", "") == tipo)) continue;
    textos.push_back({r.value("conexao", 0), std::move(mensagem)});
  }
  return textos;
}

}  // namespace vantor::testes
