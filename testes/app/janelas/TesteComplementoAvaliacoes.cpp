// Ratings through the main window against the local support server: the
// dialog after a call the attendant ended, the rating sent and its
// registration shown. The part's logic on doubles is in
// testes/app/TesteComplementoAvaliacoes.cpp.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "app/janelas/VistaAvaliacoesJanela.h"
#include "app/partes/ComplementoAvaliacoes.h"
#include "chat/janela/DialogoAvaliacao.h"
#include "testes/app/VistaAvaliacoesDupla.h"
#include "testes/app/janelas/JanelaTeste.h"
#include "testes/comum/gui/EsperaGui.h"

namespace vantor::testes {
namespace {

using json = nlohmann::json;

// Builds the main window with the ratings part as its complement, on a view chosen per test, and
// drives it through the local server. xCriar installs the factory, opens the window and waits for
// the login; xEmAtendimento then brings a call to the accepted state. One test ends that call and
// answers the real dialog from a timer, while the other feeds connection states to the session by
// hand and rates through a double.
class ComplementoAvaliacoesTeste : public JanelaTeste {
 protected:
  // `avaliar` empty: the real dialog.
  void xCriar(VistaAvaliacoesDupla::Resposta avaliar) {
    // Must be set before xCriarJanela, since the tests use `complemento` as soon as xCriar
    // returns. `avaliar` is captured by copy, so the factory does not depend on the parameter's
    // lifetime.
    criarComplementos = [this, avaliar](SessaoComplementos& sessao,
                                        AnfitriaoComplementos& principal, AnfitriaoVistas& vistas) {
      std::unique_ptr<VistaAvaliacoes> vista;
      if (avaliar) {
        vista = std::make_unique<VistaAvaliacoesDupla>(avaliar);
      } else {
        vista = std::make_unique<VistaAvaliacoesJanela>(vistas);
      }
      auto parte = std::make_unique<ComplementoAvaliacoes>(sessao, principal, std::move(vista));
      // The raw pointer is taken before ownership goes to the caller, so it is valid only while
      // that owner keeps the part.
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

  ComplementoAvaliacoes* complemento = nullptr;
};

TEST_F(ComplementoAvaliacoesTeste, SessaoEncerradaAbreODialogoEAAvaliacaoSai) {
  xCriar({});
  xEmAtendimento();
  // The user answers the real dialog: five stars, a comment, "Enviar".
  std::string titulo;
  // A modal dialog runs its own event loop, so the answer has to come from an event; the timer is
  // started before the message that ends the call.
  wxTimer usuario;
  usuario.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    for (wxWindow* janelaTopo : wxTopLevelWindows) {
      auto* dialogo = dynamic_cast<DialogoAvaliacao*>(janelaTopo);
      // A tick may come before the dialog is up and modal; it then does nothing and the next one,
      // 50 ms later, looks again.
      if (dialogo == nullptr || !dialogo->IsModal()) continue;
      usuario.Stop();
      titulo = dialogo->GetTitle().utf8_string();
      xlClicar(dialogo->xoEstrela(5));
      // The blanks and line break around the text must be gone from the "comentario" expected
      // below.
      dialogo->xoCampoComentario()->SetValue(wxString::FromUTF8("  muito bom\r\n"));
      xlClicar(dialogo->xoBotaoEnviar());
    }
  });
  usuario.Start(50);
  xEnviar({{"tipo", "sessaoEncerrada"}, {"chamadoId", 501}});
  // The title stays empty until a tick finds the dialog, so the wait cannot end before it has
  // opened.
  ASSERT_TRUE(xlEsperarAte([&] { return !titulo.empty() && !complemento->xlAvaliacaoAberta(); }));
  EXPECT_EQ(titulo, "Avaliar o atendimento");
  EXPECT_EQ(xoProxima("avaliarAtendimento"), (json{{"tipo", "avaliarAtendimento"},
                                                   {"chamadoId", 501},
                                                   {"nota", 5},
                                                   {"comentario", "muito bom"}}));
  xEnviar({{"tipo", "avaliacaoRegistrada"}, {"chamadoId", 501}});
  EXPECT_EQ(janela->xoSessao().xaAvisoStatus(), "Obrigado pela avaliação!");
}

TEST_F(ComplementoAvaliacoesTeste, AvaliacaoPendenteSaiQuandoASessaoAutenticaDeNovo) {
  // Four stars with the comment left untouched, hence no "comentario" key in the message expected
  // at the end.
  xCriar([](const std::string&, std::string&) { return 4; });
  SessaoSuporte& sessao = janela->xoSessao();
  sessao.xAoEstadoWs(EstadoWs::desconectado, "");
  complemento->xPedirAvaliacao(501, "Bia", xnAgora());
  EXPECT_EQ(sessao.xaAvisoStatus(),
            "A avaliação será enviada quando a conexão com o servidor voltar.");
  sessao.xAoEstadoWs(EstadoWs::autenticado, "");
  EXPECT_EQ(xoProxima("avaliarAtendimento"),
            (json{{"tipo", "avaliarAtendimento"}, {"chamadoId", 501}, {"nota", 4}}));
}

}  // namespace
}  // namespace vantor::testes
