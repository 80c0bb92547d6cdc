// Ratings through the main window against the local support server: the
// dialog after a call the attendant ended, delivery when the connection is
// back, the end on "avaliacaoRegistrada", and the 24-hour limit.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "app/ComplementoAvaliacoes.h"
#include "chat/janela/DialogoAvaliacao.h"
#include "testes/app/janelas/JanelaTeste.h"
#include "testes/comum/gui/EsperaGui.h"

namespace vantor::testes {
namespace {

using json = nlohmann::json;

class ComplementoAvaliacoesTeste : public JanelaTeste {
 protected:
  void xCriar(ComplementoAvaliacoes::FuncaoAvaliar avaliar) {
    criarComplementos = [this, avaliar](AnfitriaoComplementos& principal) {
      auto parte = std::make_unique<ComplementoAvaliacoes>(principal, avaliar);
      complemento = parte.get();
      return parte;
    };
    xCriarJanela();
    janela->Show();
    xEsperarAutenticado();
  }
  // Bia accepted call 501.
  void xEmAtendimento() {
    xEnviar(
        {{"tipo", "listaAtendentes"},
         {"atendentes", {{{"id", 12}, {"nome", "Bia"}, {"online", true}, {"ocupada", false}}}}});
    ASSERT_TRUE(xlClicar(xoAcharPorRotulo(janela, wxString::FromUTF8("Bia — livre"))));
    xBombearEventos();
    xoProxima("chamarAtendente");
    xEnviar({{"tipo", "chamadoAceito"},
             {"chamadoId", 501},
             {"atendenteNome", "Bia"},
             {"iceServers", json::array()}});
  }
  // The "avaliarAtendimento" texts the server received so far.
  std::vector<json> xoAvaliacoesRecebidas() {
    xEnviar({{"tipo", "ping"}});
    std::vector<json> recebidas;
    for (const json& m : servidor->xoMensagensCliente()) {
      if (m.is_object() && m.value("tipo", "") == "avaliarAtendimento") recebidas.push_back(m);
    }
    return recebidas;
  }
  void xQueda() { janela->xAoEstadoWs(EstadoWs::desconectado, ""); }
  void xVolta() { janela->xAoEstadoWs(EstadoWs::autenticado, ""); }

  ComplementoAvaliacoes* complemento = nullptr;
};

TEST_F(ComplementoAvaliacoesTeste, SessaoEncerradaAbreODialogoEAAvaliacaoSai) {
  xCriar({});
  xEmAtendimento();
  // The user answers the real dialog: five stars, a comment, "Enviar".
  std::string titulo;
  wxTimer usuario;
  usuario.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    for (wxWindow* janelaTopo : wxTopLevelWindows) {
      auto* dialogo = dynamic_cast<DialogoAvaliacao*>(janelaTopo);
      if (dialogo == nullptr || !dialogo->IsModal()) continue;
      usuario.Stop();
      titulo = dialogo->GetTitle().utf8_string();
      xlClicar(dialogo->xoEstrela(5));
      dialogo->xoCampoComentario()->SetValue(wxString::FromUTF8("  muito bom\r\n"));
      xlClicar(dialogo->xoBotaoEnviar());
    }
  });
  usuario.Start(50);
  xEnviar({{"tipo", "sessaoEncerrada"}, {"chamadoId", 501}});
  ASSERT_TRUE(xlEsperarAte([&] { return !titulo.empty() && !complemento->xlAvaliacaoAberta(); }));
  EXPECT_EQ(titulo, "Avaliar o atendimento");
  EXPECT_EQ(xoProxima("avaliarAtendimento"), (json{{"tipo", "avaliarAtendimento"},
                                                   {"chamadoId", 501},
                                                   {"nota", 5},
                                                   {"comentario", "muito bom"}}));
  xEnviar({{"tipo", "avaliacaoRegistrada"}, {"chamadoId", 501}});
  EXPECT_EQ(janela->xaAvisoStatus(), "Obrigado pela avaliação!");
}

TEST_F(ComplementoAvaliacoesTeste, AvaliacaoSemConexaoSaiNaVoltaAteSerRegistrada) {
  xCriar([](wxWindow*, const std::string&, std::string& comentario) {
    comentario = " \n ";
    return 4;
  });
  xQueda();
  complemento->xPedirAvaliacao(501, "Bia", xnAgora());
  EXPECT_EQ(janela->xaAvisoStatus(),
            "A avaliação será enviada quando a conexão com o servidor voltar.");
  EXPECT_TRUE(xoAvaliacoesRecebidas().empty());

  xVolta();
  // A blank comment goes as no comment.
  const json esperado = {{"tipo", "avaliarAtendimento"}, {"chamadoId", 501}, {"nota", 4}};
  EXPECT_EQ(xoAvaliacoesRecebidas(), std::vector<json>{esperado});
  // Not confirmed: sent again at the next authentication.
  xQueda();
  xVolta();
  EXPECT_EQ(xoAvaliacoesRecebidas().size(), 2u);
  xEnviar({{"tipo", "avaliacaoRegistrada"}, {"chamadoId", 501}});
  xQueda();
  xVolta();
  EXPECT_EQ(xoAvaliacoesRecebidas().size(), 2u);
  // A second confirmation finds nothing pending.
  EXPECT_FALSE(complemento->xlRemoverAvaliacao(501));
}

TEST_F(ComplementoAvaliacoesTeste, AvaliacaoDeMaisDe24HorasNuncaSai) {
  xCriar([](wxWindow*, const std::string&, std::string&) { return 2; });
  xQueda();
  complemento->xPedirAvaliacao(601, "Bia", xnAgora());
  xAvancar(86400000);
  complemento->xPedirAvaliacao(602, "Bia", xnAgora());
  xAvancar(1);
  xVolta();
  const std::vector<json> recebidas = xoAvaliacoesRecebidas();
  ASSERT_EQ(recebidas.size(), 1u);
  EXPECT_EQ(recebidas[0]["chamadoId"], 602);
  // The expired one left the queue for good.
  EXPECT_FALSE(complemento->xlRemoverAvaliacao(601));
}

TEST_F(ComplementoAvaliacoesTeste, AgoraNaoNaoGuardaNada) {
  xCriar([](wxWindow*, const std::string&, std::string&) { return 0; });
  complemento->xPedirAvaliacao(501, "Bia", xnAgora());
  EXPECT_TRUE(xoAvaliacoesRecebidas().empty());
  EXPECT_FALSE(complemento->xlRemoverAvaliacao(501));
}

}  // namespace
}  // namespace vantor::testes
