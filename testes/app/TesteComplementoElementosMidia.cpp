// The start's check of the calls' media elements in the status line: nothing
// until the check is done, a missing element shown once with its package,
// nothing when all are installed.

#include <gtest/gtest.h>

#include <future>

#include "app/partes/ComplementoElementosMidia.h"
#include "testes/app/AnfitriaoComplementosDuplo.h"

namespace vantor::testes {
namespace {

TEST(ComplementoElementosMidia, FaltandoApareceUmaVezComOPacote) {
  AnfitriaoComplementosDuplo janela;
  std::promise<std::string> conferencia;
  ComplementoElementosMidia parte(janela, conferencia.get_future().share());
  parte.xTique(0, false);  // the check still runs
  EXPECT_EQ(janela.avisoStatus, "");
  EXPECT_EQ(janela.atualizacoes, 0);

  conferencia.set_value(
      "faltam elementos do GStreamer: nicesrc, nicesink (pacote gstreamer1.0-nice)");
  parte.xTique(1000, true);
  EXPECT_EQ(janela.avisoStatus,
            "As chamadas não vão funcionar neste computador: faltam elementos do GStreamer: "
            "nicesrc, nicesink (pacote gstreamer1.0-nice). Peça ao administrador para instalar.");
  EXPECT_EQ(janela.atualizacoes, 1);
  // Once: a notice the window replaced later is not put back.
  janela.avisoStatus.clear();
  parte.xTique(2000, false);
  EXPECT_EQ(janela.avisoStatus, "");
  EXPECT_EQ(janela.atualizacoes, 1);
}

TEST(ComplementoElementosMidia, NadaQuandoTudoEstaInstalado) {
  AnfitriaoComplementosDuplo janela;
  std::promise<std::string> conferencia;
  conferencia.set_value("");
  ComplementoElementosMidia parte(janela, conferencia.get_future().share());
  parte.xTique(0, false);
  parte.xTique(1000, false);
  EXPECT_EQ(janela.avisoStatus, "");
  EXPECT_EQ(janela.atualizacoes, 0);
  // Without any check (an empty future) nothing either.
  ComplementoElementosMidia semConferencia(janela, {});
  semConferencia.xTique(0, false);
  EXPECT_EQ(janela.atualizacoes, 0);
}

}  // namespace
}  // namespace vantor::testes
