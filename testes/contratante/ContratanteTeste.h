#pragma once

// Shared pieces of the tests of the maker's systems: a temporary folder with a
// suporte.ini, the log's lines since the test began, and builders of system
// folders.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "PlataformaDupla.h"
#include "base/Arquivos.h"
#include "base/Catalogo.h"
#include "base/Configuracao.h"
#include "contratante/Plataforma.h"
#include "testes/comum/LogTeste.h"
#include "testes/comum/PastaTeste.h"

namespace vantor::testes {

class ContratanteTeste : public PastaTeste {
 protected:
  void SetUp() override {
    PastaTeste::SetUp();
    xGravar(pasta / "suporte.ini", xaModeloSuporteIni());
    local = std::make_unique<ConfiguracaoLocal>(pasta / "suporte.ini", catalogo);
    marcaLog.xMarcar();
  }

  // A system folder with nodra and the given systems' folders.
  std::filesystem::path xoSistema(const std::string& nome,
                                  std::initializer_list<const char*> sistemas = {"pirel"}) {
    const std::filesystem::path raiz = pasta / nome;
    std::filesystem::create_directories(raiz / "nodra");
    for (const char* s : sistemas) std::filesystem::create_directories(raiz / s);
    return raiz;
  }
  void xArquivo(const std::filesystem::path& caminho, const std::string& conteudo = "x") {
    std::filesystem::create_directories(caminho.parent_path());
    xGravar(caminho, conteudo);
  }
  std::string xaLog() { return marcaLog.xaTexto(); }

  PlataformaDupla plataforma;
  // The catalogue `local` carries; a fixture may set another before SetUp.
  Catalogo catalogo = xoCatalogoCompilado();
  std::unique_ptr<ConfiguracaoLocal> local;
  MarcaLog marcaLog;
};

}  // namespace vantor::testes
