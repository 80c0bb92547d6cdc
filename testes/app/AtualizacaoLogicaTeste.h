#pragma once

// The self-update part's logic on the session's and the window's doubles, a
// double of what it shows and the local support server, for the tests of
// the published version's query and offer (TesteOfertaVersaoNova.cpp), the
// download and the shut-down (TesteDownloadAtualizacao.cpp) and a packaged
// install (TesteAtualizacaoPorPacote.cpp). The offer and the "Andamento" box
// in the real window are in janelas/TesteOfertaAtualizacao.cpp; the swap of
// the program and the restart, in the whole program's tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/partes/ComplementoAtualizacao.h"
#include "testes/app/AnfitriaoComplementosDuplo.h"
#include "testes/app/SessaoComplementosDupla.h"
#include "testes/app/VersaoPublicadaTeste.h"
#include "testes/app/VistaAtualizacaoDupla.h"
#include "testes/comum/Espera.h"
#include "testes/comum/PastaTeste.h"
#include "testes/comum/ServidorTeste.h"

namespace vantor::testes {

class AtualizacaoLogica : public PastaTeste {
 protected:
  void SetUp() override {
    PastaTeste::SetUp();
    servidor = std::make_unique<ServidorTeste>();
    ASSERT_TRUE(servidor->xlAtivo()) << servidor->xaErro();
    sessao.fabrica.urlServidor = servidor->xaUrl();
    sessao.pastaTemporaria = pasta;  // where the download goes
    // The queries of the schedule only where a test connects: the others
    // move the clock by hours and query when they say.
    sessao.xDefinirConexao(false);
    auto dupla = std::make_unique<VistaAtualizacaoDupla>();
    vista = dupla.get();
    parte = std::make_unique<ComplementoAtualizacao>(sessao, janela, std::move(dupla),
                                                     [this] { return pedidoAberto; });
  }
  void TearDown() override {
    // The download's worker posts to the session: over before it goes.
    sessao.xoTarefa().xJuntar();
  }

  void xPublicar(const std::string& versao) { xPublicarVersao(*servidor, versao); }
  // Posted calls run on this thread (the UI thread's part) until `condicao`.
  bool xlAte(const std::function<bool()>& condicao) {
    return xlEsperar([&] {
      sessao.xRodarPostados();
      return condicao();
    });
  }
  // A query now, and its result back.
  void xConsultar() {
    parte->xConsultarVersaoApp();
    ASSERT_TRUE(xlAte([&] { return !parte->xlConsultandoVersao(); }));
  }
  // A tick, then the UI thread's next turn (where the offer's question opens).
  void xTique(bool aninhado = false) {
    parte->xTique(sessao.xnAgora(), aninhado);
    sessao.xRodarPostadosAgora();
  }
  // The offer held exactly `ms` from now: no question before, one then
  // (answered "Depois").
  void xAdiadaPor(std::int64_t ms) {
    const std::size_t antes = xnPerguntas();
    sessao.relogio.xAvancar(ms - 1);
    xTique();
    EXPECT_EQ(xnPerguntas(), antes);
    sessao.relogio.xAvancar(1);
    vista->respostas = {false};
    xTique();
    EXPECT_EQ(xnPerguntas(), antes + 1);
  }
  std::size_t xnPerguntas() const { return vista->feitas.size(); }

  std::unique_ptr<ServidorTeste> servidor;
  SessaoComplementosDupla sessao;
  AnfitriaoComplementosDuplo janela;
  bool pedidoAberto = false;
  VistaAtualizacaoDupla* vista = nullptr;  // owned by the part
  std::unique_ptr<ComplementoAtualizacao> parte;
};

}  // namespace vantor::testes
