// One whole support session with the real program, from the first start to
// "Sair": the test plays the attendant through the local support server and
// the customer through the program's windows (testes/app/programa/CenarioPrograma.h).

#include <gtest/gtest.h>

#include "testes/app/programa/CenarioPrograma.h"

namespace vantor::testes {
namespace {

TEST_F(CenarioPrograma, AtendimentoDoPrimeiroInicioAoSair) {
  ASSERT_NO_FATAL_FAILURE(xLigarAtendentes());
  ASSERT_NO_FATAL_FAILURE(xPrepararSom());
  ASSERT_NO_FATAL_FAILURE(xIniciarEAtivar());
  ASSERT_NO_FATAL_FAILURE(xPrepararPastaSistema());
  ASSERT_NO_FATAL_FAILURE(xEnviarAtendentes());
  ASSERT_NO_FATAL_FAILURE(xChamar("Bia — ocupada (entra na fila)", 12));
  ASSERT_NO_FATAL_FAILURE(xNaFila(501, 1));
  ASSERT_NO_FATAL_FAILURE(xAceito(501, "Bia"));

  ASSERT_NO_FATAL_FAILURE(xAbrirChat());
  ASSERT_NO_FATAL_FAILURE(xChatDoCliente("Bom dia, o sistema não abre"));
  ASSERT_NO_FATAL_FAILURE(xChatDaAtendente("Bom dia! Vou olhar agora."));
  ASSERT_NO_FATAL_FAILURE(xAnexoDoCliente("erro-ao-abrir.txt", "Falha ao abrir o banco\n"));

  ASSERT_NO_FATAL_FAILURE(xTelaRemota());
  ASSERT_NO_FATAL_FAILURE(xVoz());

  ASSERT_NO_FATAL_FAILURE(xBackupAutorizado(5, 77));

  ASSERT_NO_FATAL_FAILURE(xEncerradoPelaAtendente());
  ASSERT_NO_FATAL_FAILURE(xAvaliar(4, "Resolveu rápido"));
  ASSERT_NO_FATAL_FAILURE(xSair());
}

// Consecutive calls with the screen changing, on the program's Xvfb; only
// when asked for, beside a load (scripts/chamadas-tela-carga.sh).
TEST_F(CenarioPrograma, ChamadasSeguidasSobCarga) { xChamadasSeguidasSobCarga(xoTelaCargaX11()); }

}  // namespace
}  // namespace vantor::testes
