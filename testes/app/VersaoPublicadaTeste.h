#pragma once

// The local support server publishes a build of this program at version
// `versao` ("/baixar/info"), after forgetting every answer scripted before:
// a size and SHA-256 that no download matches, so a download the test lets
// run fails its check and never swaps the running program.

#include <gtest/gtest.h>

#include <string>

#include "base/Fabrica.h"
#include "testes/comum/ServidorTeste.h"

namespace vantor::testes {

// The version after this program's (kVersaoApp "a.b.c": "a.b.c+1"), for the
// tests that publish a newer build whatever the version is.
inline std::string xaVersaoSeguinte() {
  const std::string versao = kVersaoApp;
  const std::size_t ponto = versao.rfind('.');
  return versao.substr(0, ponto + 1) + std::to_string(std::stoi(versao.substr(ponto + 1)) + 1);
}

inline void xPublicarVersao(ServidorTeste& servidor, const std::string& versao) {
  ASSERT_TRUE(servidor.xoComando({{"cmd", "limpar"}}).value("ok", false));
  ASSERT_TRUE(servidor.xlResponderJson("/baixar/info", 200,
                                       {{"arquivo", "SuporteVantor"},
                                        {"tamanho", 4096},
                                        {"sha256", std::string(64, 'a')},
                                        {"versao", versao}}));
}

}  // namespace vantor::testes
