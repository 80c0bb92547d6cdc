/*
 * Checks the texts and button states the program derives from the state of the call and of the
 * server connection. Most tests fill an EntradaStatus by hand, pass it to xoTextosStatus and
 * compare fields of the TextosStatus it returns; the last two call small helpers that take their
 * values directly. No window or server is started, and the tests share no objects, so they can run
 * in any order.
 */
#include "app/sessao/TextosStatus.h"

#include <gtest/gtest.h>

namespace vantor {
namespace {

using E = EstadoChamado;
using W = EstadoWs;

// One table row: the fields up to `aviso` are fed into the input, the rest are the expected
// result.
struct CasoStatus {
  E estado;
  W ws;
  bool transmitindo;
  const char* transferida;
  const char* aviso;
  const char* titulo;
  const char* detalhe;
  bool limpaTransferida;
};

// Every call state against every connection state that has texts of its own.
TEST(TextosStatus, TabelaChamadoPorConexao) {
  // The rows fix which input wins. A refused activation overrides the call, even one in progress.
  // Without a connection, a call in attendance keeps the attendant's name in its title, while
  // other states show the connection's own text. The notice replaces the detail only when free and
  // authenticated: the rows passing "aviso" while calling or stopped expect it ignored. During
  // attendance the transferred name is to be cleared once the screen is transmitted, but a refused
  // activation keeps it.
  const CasoStatus casos[] = {
      {E::Livre, W::autenticado, false, "", "", "Pronto para receber o suporte",
       "Clique numa atendente para pedir ajuda.", true},
      {E::Livre, W::autenticado, false, "", "A atendente não respondeu. Tente chamar de novo.",
       "Pronto para receber o suporte", "A atendente não respondeu. Tente chamar de novo.", true},
      {E::Chamando, W::autenticado, false, "", "aviso", "Chamando a atendente...", "", true},
      {E::EmFila, W::autenticado, false, "", "", "Aguardando na fila (posição 3)",
       "Enquanto espera, você pode adiantar o assunto pelo chat com Ana.", true},
      {E::Livre, W::parado, false, "", "aviso", "Conectando ao servidor de suporte...",
       "Servidor: parado", true},
      {E::Chamando, W::conectando, false, "", "", "Conectando ao servidor de suporte...",
       "Servidor: conectando", true},
      {E::EmFila, W::autenticando, false, "", "", "Conectando ao servidor de suporte...",
       "Servidor: conectado (autenticando)", true},
      {E::Livre, W::desconectado, false, "", "", "Conectando ao servidor de suporte...",
       "Servidor: desconectado", true},
      {E::Livre, W::ativacaoRecusada, false, "", "", "A ativação deste computador não vale mais",
       "Peça uma chave nova ao suporte e clique em Ativar novamente.", true},
      {E::EmAtendimento, W::ativacaoRecusada, true, "Bia", "",
       "A ativação deste computador não vale mais",
       "Peça uma chave nova ao suporte e clique em Ativar novamente.", false},
      {E::EmAtendimento, W::desconectado, true, "", "",
       "Suporte: Ana (reconectando ao servidor...)",
       "A tela remota fica fechada até o servidor voltar.", true},
      {E::EmAtendimento, W::autenticado, true, "Bia", "", "Ana está acessando este computador",
       "Para encerrar o acesso a qualquer momento, clique em Desconectar.", true},
      {E::EmAtendimento, W::autenticado, false, "Bia", "", "Atendimento transferido para Bia",
       "Preparando a tela remota para Bia...", false},
      {E::EmAtendimento, W::autenticado, false, "", "", "Ana atendeu o chamado",
       "Preparando a tela remota...", false},
  };
  for (const CasoStatus& caso : casos) {
    // A fresh input for each row, so no value carries over from the row before.
    EntradaStatus entrada;
    entrada.estado = caso.estado;
    entrada.estadoWs = caso.ws;
    entrada.transmitindo = caso.transmitindo;
    entrada.chamadoId = 5;
    // The queue row expects this 3 in its title, "(posição 3)".
    entrada.posicao = 3;
    entrada.nomeAtendente = "Ana";
    entrada.atendenteTransferida = caso.transferida;
    entrada.avisoStatus = caso.aviso;
    entrada.atendenteChat = "Ana";
    const TextosStatus textos = xoTextosStatus(entrada);
    // Names the failing row by its two enum values, since several rows expect the same title.
    const std::string contexto = std::to_string(static_cast<int>(caso.estado)) + "/" +
                                 std::to_string(static_cast<int>(caso.ws));
    EXPECT_EQ(textos.titulo, caso.titulo) << contexto;
    EXPECT_EQ(textos.detalhe, caso.detalhe) << contexto;
    EXPECT_EQ(textos.limparTransferida, caso.limpaTransferida) << contexto;
  }
}

// A failed share says why in place of the wait for the screen; the other
// texts of the call stay.
TEST(TextosStatus, FalhaDoCompartilhamentoNoLugarDaEspera) {
  // Only the first two rows are waiting for the screen, so only their detail gives the reason; the
  // transfer title stays. With the screen already transmitted, or the server gone, the same
  // failure must not show.
  const CasoStatus casos[] = {
      {E::EmAtendimento, W::autenticado, false, "", "", "Ana atendeu o chamado",
       "A tela remota não pôde ser compartilhada: sem imagem", false},
      {E::EmAtendimento, W::autenticado, false, "Bia", "", "Atendimento transferido para Bia",
       "A tela remota não pôde ser compartilhada: sem imagem", false},
      {E::EmAtendimento, W::autenticado, true, "", "", "Ana está acessando este computador",
       "Para encerrar o acesso a qualquer momento, clique em Desconectar.", true},
      {E::EmAtendimento, W::desconectado, false, "", "",
       "Suporte: Ana (reconectando ao servidor...)",
       "A tela remota fica fechada até o servidor voltar.", false},
  };
  for (const CasoStatus& caso : casos) {
    EntradaStatus entrada;
    entrada.estado = caso.estado;
    entrada.estadoWs = caso.ws;
    entrada.transmitindo = caso.transmitindo;
    entrada.nomeAtendente = "Ana";
    entrada.atendenteTransferida = caso.transferida;
    // Set for all rows, including those that must ignore it.
    entrada.falhaTela = "sem imagem";
    const TextosStatus textos = xoTextosStatus(entrada);
    EXPECT_EQ(textos.titulo, caso.titulo);
    EXPECT_EQ(textos.detalhe, caso.detalhe) << caso.titulo;
  }
}

// The steps change one input in sequence, so each check also depends on the values set before it.
TEST(TextosStatus, ControlesConformeChamadoEEncerramento) {
  EntradaStatus entrada;
  entrada.estadoWs = W::desconectado;
  entrada.estado = E::EmAtendimento;
  entrada.chamadoId = 9;
  TextosStatus textos = xoTextosStatus(entrada);
  EXPECT_TRUE(textos.desconectarHabilitado);  // stays enabled while reconnecting
  EXPECT_FALSE(textos.reativarVisivel);

  // The call is still in attendance here: reactivation is offered without waiting for it to end.
  entrada.estadoWs = W::ativacaoRecusada;
  EXPECT_TRUE(xoTextosStatus(entrada).reativarVisivel);

  // Ending the call overrides both earlier results, although the refused activation and the
  // attendance are still set.
  entrada.encerrando = true;
  textos = xoTextosStatus(entrada);
  EXPECT_FALSE(textos.desconectarHabilitado);
  EXPECT_FALSE(textos.reativarVisivel);

  // Starts over, as `encerrando` left set would keep the disconnect button disabled in the queue
  // check below.
  entrada = {};
  entrada.estadoWs = W::autenticado;
  entrada.estado = E::Chamando;
  textos = xoTextosStatus(entrada);
  EXPECT_FALSE(textos.desconectarHabilitado);
  entrada.estado = E::EmFila;
  EXPECT_TRUE(xoTextosStatus(entrada).desconectarHabilitado);
}

// The clicked name wins in the queue, but whoever answered wins in attendance. An empty clicked
// name falls back to the other one, and with both empty the generic word is used.
TEST(TextosStatus, NomeDaAtendenteDoChat) {
  EXPECT_EQ(xaAtendenteChat(E::EmFila, "Clicada", "Da fila"), "Clicada");
  EXPECT_EQ(xaAtendenteChat(E::EmAtendimento, "Clicada", "Que atendeu"), "Que atendeu");
  EXPECT_EQ(xaAtendenteChat(E::EmFila, "", "Da fila"), "Da fila");
  EXPECT_EQ(xaAtendenteChat(E::Livre, "", ""), "atendente");
}

// The first call is the one accepted combination; each of the next four changes a single argument
// from it, so every condition is shown to block on its own.
TEST(TextosStatus, PodeChamarERotulos) {
  EXPECT_TRUE(xlPodeChamar(false, true, W::autenticado, E::Livre));
  EXPECT_FALSE(xlPodeChamar(true, true, W::autenticado, E::Livre));
  EXPECT_FALSE(xlPodeChamar(false, false, W::autenticado, E::Livre));
  EXPECT_FALSE(xlPodeChamar(false, true, W::autenticando, E::Livre));
  EXPECT_FALSE(xlPodeChamar(false, true, W::autenticado, E::EmFila));
  EXPECT_EQ(xaRotuloAtendente("Ana", false), "Ana — livre");
  EXPECT_EQ(xaRotuloAtendente("Bia", true), "Bia — ocupada (entra na fila)");
}

}  // namespace
}  // namespace vantor
