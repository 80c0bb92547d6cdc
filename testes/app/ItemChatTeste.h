#pragma once

// One chat item as the server writes it (in "mensagemChat" and in the list of
// "historicoChat"), for the chat part's tests.

#include <nlohmann/json.hpp>

#include <cstdint>

namespace vantor::testes {

inline nlohmann::json xoItemChatTeste(std::int64_t chamadoId, std::int64_t id, const char* autor,
                                      const char* texto) {
  return {{"chamadoId", chamadoId}, {"id", id},       {"autor", autor},
          {"nomeAutor", ""},        {"texto", texto}, {"criadoEm", "2026-05-04T09:01:00"}};
}

}  // namespace vantor::testes
