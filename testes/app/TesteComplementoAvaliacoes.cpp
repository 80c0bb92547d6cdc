// The ratings part's logic on the session's and the window's doubles:
// delivery when the connection is back, the end on "avaliacaoRegistrada",
// the 24-hour limit and "Agora não". The rating dialog over the real window
// is in janelas/TesteComplementoAvaliacoes.cpp.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/partes/ComplementoAvaliacoes.h"
#include "testes/app/AnfitriaoComplementosDuplo.h"
#include "testes/app/SessaoComplementosDupla.h"
#include "testes/app/VistaAvaliacoesDupla.h"

namespace vantor::testes {
namespace {

using json = nlohmann::json;

class AvaliacoesLogica : public ::testing::Test {
 protected:
  void xCriar(VistaAvaliacoesDupla::Resposta avaliar) {
    complemento = std::make_unique<ComplementoAvaliacoes>(
        sessao, janela, std::make_unique<VistaAvaliacoesDupla>(std::move(avaliar)));
  }
  // The connection falls, or comes back (the session tells the parts).
  void xQueda() { sessao.xDefinirConexao(false); }
  void xVolta() {
    sessao.xDefinirConexao(true);
    complemento->xAoAutenticar();
  }
  std::vector<json> xoAvaliacoesEnviadas() {
    std::vector<json> lista;
    for (const std::string& texto : sessao.xoEnviados()) lista.push_back(json::parse(texto));
    return lista;
  }
  void xRegistrada(std::int64_t chamadoId) {
    MensagemServidor msg;
    msg.tipo = TipoMensagem::avaliacaoRegistrada;
    msg.chamadoId = chamadoId;
    ASSERT_TRUE(sessao.roteador.xlEntregar(msg));
  }

  SessaoComplementosDupla sessao;
  AnfitriaoComplementosDuplo janela;
  std::unique_ptr<ComplementoAvaliacoes> complemento;
};

TEST_F(AvaliacoesLogica, AvaliacaoSemConexaoSaiNaVoltaAteSerRegistrada) {
  xCriar([](const std::string&, std::string& comentario) {
    comentario = " \n ";
    return 4;
  });
  xQueda();
  complemento->xPedirAvaliacao(501, "Bia", sessao.xnAgora());
  EXPECT_EQ(janela.avisoStatus, "A avaliação será enviada quando a conexão com o servidor voltar.");
  EXPECT_TRUE(xoAvaliacoesEnviadas().empty());

  xVolta();
  // A blank comment goes as no comment.
  const json esperado = {{"tipo", "avaliarAtendimento"}, {"chamadoId", 501}, {"nota", 4}};
  EXPECT_EQ(xoAvaliacoesEnviadas(), std::vector<json>{esperado});
  // Not confirmed: sent again at the next authentication.
  xQueda();
  xVolta();
  EXPECT_EQ(xoAvaliacoesEnviadas().size(), 2u);
  xRegistrada(501);
  EXPECT_EQ(janela.avisoStatus, "Obrigado pela avaliação!");
  xQueda();
  xVolta();
  EXPECT_EQ(xoAvaliacoesEnviadas().size(), 2u);
  // A second confirmation finds nothing pending.
  EXPECT_FALSE(complemento->xlRemoverAvaliacao(501));
}

TEST_F(AvaliacoesLogica, AvaliacaoDeMaisDe24HorasNuncaSai) {
  xCriar([](const std::string&, std::string&) { return 2; });
  xQueda();
  complemento->xPedirAvaliacao(601, "Bia", sessao.xnAgora());
  sessao.relogio.xAvancar(86400000);
  complemento->xPedirAvaliacao(602, "Bia", sessao.xnAgora());
  sessao.relogio.xAvancar(1);
  xVolta();
  const std::vector<json> enviadas = xoAvaliacoesEnviadas();
  ASSERT_EQ(enviadas.size(), 1u);
  EXPECT_EQ(enviadas[0]["chamadoId"], 602);
  // The expired one left the queue for good.
  EXPECT_FALSE(complemento->xlRemoverAvaliacao(601));
}

// The dialog is modal: the end of the call only posts it, and it opens on
// the UI thread's next turn, outside the session's round over the parts; a
// shut-down begun by then opens nothing.
TEST_F(AvaliacoesLogica, DialogoAbreForaDaRodadaDasPartes) {
  std::vector<std::string> perguntas;
  xCriar([&](const std::string& atendente, std::string&) {
    perguntas.push_back(atendente);
    return 0;
  });
  complemento->xAoFimAtendimento(501, "Bia", sessao.xnAgora());
  EXPECT_TRUE(perguntas.empty());
  sessao.xRodarPostados();
  EXPECT_EQ(perguntas, std::vector<std::string>{"Bia"});
  complemento->xAoFimAtendimento(502, "Ana", sessao.xnAgora());
  sessao.encerrando = true;
  sessao.xRodarPostados();
  EXPECT_EQ(perguntas.size(), 1u);
}

// The window closes with the dialog's call still posted: it never runs.
TEST_F(AvaliacoesLogica, ChamadaPostadaNaoRodaDepoisDoFimDaParte) {
  std::vector<std::string> perguntas;
  xCriar([&](const std::string& atendente, std::string&) {
    perguntas.push_back(atendente);
    return 5;
  });
  complemento->xAoFimAtendimento(501, "Bia", sessao.xnAgora());
  complemento.reset();
  sessao.xRodarPostados();
  EXPECT_TRUE(perguntas.empty());
  EXPECT_TRUE(xoAvaliacoesEnviadas().empty());
}

TEST_F(AvaliacoesLogica, AgoraNaoNaoGuardaNada) {
  xCriar([](const std::string&, std::string&) { return 0; });
  complemento->xPedirAvaliacao(501, "Bia", sessao.xnAgora());
  EXPECT_TRUE(xoAvaliacoesEnviadas().empty());
  EXPECT_FALSE(complemento->xlRemoverAvaliacao(501));
}

}  // namespace
}  // namespace vantor::testes
