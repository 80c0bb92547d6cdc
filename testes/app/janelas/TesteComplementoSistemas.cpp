// The "Sistemas" tab under Xvfb against the local support server, with the
// services of the maker's systems replaced by a recording double, for what
// the program's services on a real folder cannot be made to do on cue (hold
// an action, give any result or follow-up, send progress faster than the
// attendant's limit): the buttons, actions on the task worker with their
// follow-ups, the opening actions and the component update requests. The
// same window with the program's services is in TesteSistemasNaPasta.cpp.

#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/statbox.h>

#include "app/janelas/TextoAjustavel.h"
#include "app/janelas/VistaSistemasJanela.h"
#include "app/partes/ComplementoSistemas.h"
#include "base/Catalogo.h"
#include "dialogos/Pergunta.h"
#include "testes/app/AvisosGravados.h"
#include "testes/app/ServicosSistemasRoteiro.h"
#include "testes/app/janelas/JanelaTeste.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/comum/gui/RespostasPerguntas.h"

namespace vantor::testes {
namespace {

using json = nlohmann::json;

class SistemasNaJanela : public JanelaTeste {
 protected:
  void SetUp() override {
    catalogo = Catalogo({{"pirel", "Pirel", "madrugada:Madrugada|agora:Agora|img:Imagens"},
                         {"arq", "Arquivos", ""}});
    JanelaTeste::SetUp();
    criarComplementos = [this](SessaoComplementos& s, AnfitriaoComplementos& j,
                               AnfitriaoVistas& v) {
      DialogosJanela d = xoDialogosGravandoAvisos(avisos);
      d.escolherPasta = [this](const std::string&, std::string& p) {
        p = pastaEscolhida;
        return !pastaEscolhida.empty();
      };
      d.escolherOpcao = [this](const std::string& pergunta, const std::string&,
                               const std::vector<std::string>& opcoes) {
        escolhas.push_back(pergunta + ": " + std::to_string(opcoes.size()));
        return opcaoEscolhida;
      };
      d.escolherParaExcluir = [this](const ListaParaExcluir&, std::vector<std::string>& e) {
        ++dialogosExcluir;
        e = {"/srv/melvo/2020"};
        return true;
      };
      auto propria = std::make_unique<VistaSistemasJanela>(v, xoPaginaSistemas(s, v), d);
      vista = propria.get();
      auto parte =
          std::make_unique<ComplementoSistemas>(s, j, std::move(propria), servicos.xoServicos());
      sistemas = parte.get();
      return parte;
    };
  }

  std::vector<std::string> xoPaginas() const {
    std::vector<std::string> titulos;
    wxNotebook* abas = paginaSistemas->xoAbasSistemas();
    for (std::size_t i = 0; i < abas->GetPageCount(); ++i) {
      titulos.push_back(abas->GetPageText(i).utf8_string());
    }
    return titulos;
  }
  std::vector<std::string> xoRotulos() const {
    std::vector<std::string> rotulos;
    for (wxButton* b : vista->xoBotoes()) {
      rotulos.push_back(b->GetLabel().utf8_string() + (b->IsEnabled() ? "" : " [x]"));
    }
    return rotulos;
  }
  bool xlSistemasNoCaderno() const {
    return janela->xoAbas()->FindPage(paginaSistemas->xoPagina()) != wxNOT_FOUND;
  }
  void xEsperarFimDaTarefa() {
    ASSERT_TRUE(xlEsperarAte([&] {
      return !janela->xoSessao().xoTarefa().xlEmAndamento() &&
             !janela->xoSessao().xoTarefa().xlOcupada();
    }));
    xBombearEventos();
  }
  void xEsperarAcoesAoAbrir() {
    ASSERT_TRUE(xlEsperarAte([&] { return !sistemas->xlAcoesAoAbrirOcupadas(); }));
    xBombearEventos();
  }
  std::string xaAndamento() const {
    return paginaSistemas->xoTextoAndamento()->texto.utf8_string();
  }
  std::string xaConferencias() const {
    return paginaSistemas->xoTextoConferencias()->texto.utf8_string();
  }
  // The call 501 in service with Ana, from the attendants' tab.
  void xEmAtendimento() {
    janela->Show();
    janela->xoAbas()->SetSelection(0);
    xBombearEventos();
    ASSERT_NO_FATAL_FAILURE(xEmAtendimentoComAna());
  }

  ServicosSistemasRoteiro servicos;
  ComplementoSistemas* sistemas = nullptr;
  VistaSistemasJanela* vista = nullptr;
  RespostasPerguntas perguntas;
  std::vector<Aviso> avisos;
  std::vector<std::string> escolhas;
  std::string pastaEscolhida;
  int opcaoEscolhida = -1;
  int dialogosExcluir = 0;
};

const std::vector<std::string> kGerais = {
    "Conferir o servidor de aplicações", "Conferir backup da madrugada",
    "Procurar a pasta do sistema", "Escolher a pasta do sistema...", "Backups antigos (Melvo)..."};

TEST_F(SistemasNaJanela, PaginasEBotoes) {
  xCriarJanela();
  xEsperarAutenticado();
  xEsperarAcoesAoAbrir();
  EXPECT_EQ(xoPaginas(), (std::vector<std::string>{"Pirel", "Arquivos"}));
  std::vector<std::string> esperados = kGerais;
  for (const char* modalidade : {"madrugada", "agora", "img"}) {
    esperados.push_back(xoTextoModalidade(catalogo, "pirel", modalidade).first);
  }
  esperados.insert(esperados.end(),
                   {"Limpar temporários de relatórios", "Criar atalho na área de trabalho",
                    "Enviar backup do Arquivos", "Limpar temporários de relatórios",
                    "Criar atalho na área de trabalho"});
  EXPECT_EQ(xoRotulos(), esperados);
  // The opening actions ran once, in table order, and fill the checks line.
  EXPECT_EQ(servicos.xoChamadas(),
            (std::vector<std::string>{"conferirQuorvaneAoAbrir  ", "conferirMadrugadaAoAbrir  "}));
  EXPECT_EQ(xaConferencias(), "conferirQuorvaneAoAbrir\nconferirMadrugadaAoAbrir");
  EXPECT_EQ(paginaSistemas->xoTextoConferencias()->GetForegroundColour(), wxColour(0, 110, 0));
}

TEST_F(SistemasNaJanela, SemSistemasNaAberturaAsAcoesDeAberturaEsperamALista) {
  SistemasCliente nenhum;
  nenhum.restrito = true;
  std::string erro;
  ASSERT_TRUE(config->xlGravarSistemasCliente(nenhum, erro)) << erro;  // read by the window
  xCriarJanela();
  xEsperarAutenticado();
  EXPECT_FALSE(xlSistemasNoCaderno());
  EXPECT_FALSE(paginaSistemas->xoTextoConferencias()->IsShown());
  EXPECT_TRUE(servicos.xoChamadas().empty());
  xEnviar({{"tipo", "sistemasCliente"}, {"sistemas", {"pirel"}}});
  xEsperarAcoesAoAbrir();
  EXPECT_TRUE(xlSistemasNoCaderno());
  EXPECT_EQ(servicos.xoChamadas().size(), 2u);
}

TEST_F(SistemasNaJanela, AcaoNaTarefa) {
  servicos.resultados["conferirQuorvane"] = xoConferenciaGuardada("");
  xCriarJanela();
  xEsperarAutenticado();
  xEsperarAcoesAoAbrir();
  janela->Show();
  janela->xoAbas()->SetSelection(
      static_cast<std::size_t>(janela->xoAbas()->FindPage(paginaSistemas->xoPagina())));
  xBombearEventos();
  servicos.xSegurar("conferirQuorvane");
  ASSERT_TRUE(xlClicar(xoAcharPorRotulo(paginaSistemas->xoPagina(),
                                        wxString::FromUTF8("Conferir o servidor de aplicações"))));
  ASSERT_TRUE(xlEsperarAte([&] { return janela->xoSessao().xoTarefa().xlEmAndamento(); }));
  EXPECT_EQ(xaAndamento(), "Aguarde...");
  for (const std::string& rotulo : xoRotulos()) EXPECT_NE(rotulo.find(" [x]"), std::string::npos);
  // A second request while it runs does nothing.
  sistemas->xAoAcaoContratante("procurarPasta", "", false, "", false);
  servicos.xSoltar();
  xEsperarFimDaTarefa();
  EXPECT_EQ(servicos.xoChamadas().back(), "conferirQuorvane  ");
  EXPECT_EQ(servicos.xoChamadas().size(), 3u);
  EXPECT_EQ(xaAndamento(), "quorvane respondendo");
  EXPECT_EQ(paginaSistemas->xoTextoAndamento()->GetForegroundColour(), wxColour(0, 110, 0));
  EXPECT_EQ(xoRotulos().front(), kGerais.front());  // enabled again
  EXPECT_EQ(xaConferencias(),
            "conferirQuorvaneAoAbrir\nconferirMadrugadaAoAbrir\nquorvane respondendo");
  EXPECT_TRUE(avisos.empty());  // no detail, no follow-up: only the box's text
}

TEST_F(SistemasNaJanela, SeguimentosPastaEBackupsAntigos) {
  ResultadoAcaoContratante escolha = xoResultadoAcao(true, "duas pastas", "");
  escolha.acaoSeguinte = "escolherPasta";
  escolha.pergunta = "Qual pasta?";
  escolha.opcoes = {"/srv/a", "/srv/b"};
  servicos.resultados["procurarPasta"] = escolha;
  ResultadoAcaoContratante pergunta = xoResultadoAcao(true, "temporários", "12 arquivos");
  pergunta.acaoSeguinte = "limparTemporariosConfirmado";
  pergunta.pergunta = "Apagar?";
  pergunta.parametro = "12";
  servicos.resultados["limparTemporarios"] = pergunta;
  servicos.resultados["escolherPasta"] = xoResultadoAcao(false, "pasta sem nodra", "detalhe");
  xCriarJanela();
  xEsperarAutenticado();
  xEsperarAcoesAoAbrir();
  const std::size_t antes = servicos.xoChamadas().size();

  // A choice among options: the chosen one is the follow-up's parameter.
  opcaoEscolhida = 1;
  sistemas->xAoAcaoContratante("procurarPasta", "", false, "", false);
  xEsperarFimDaTarefa();
  xEsperarFimDaTarefa();
  EXPECT_EQ(escolhas, std::vector<std::string>{"Qual pasta?: 2"});
  // A failure with a detail and no follow-up: red text and a warning box.
  EXPECT_EQ(xaAndamento(), "pasta sem nodra");
  EXPECT_EQ(paginaSistemas->xoTextoAndamento()->GetForegroundColour(), wxColour(180, 0, 0));
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_EQ(avisos[0].titulo, "Sistemas");
  EXPECT_EQ(avisos[0].texto, "pasta sem nodra\n\ndetalhe");
  EXPECT_EQ(avisos[0].icone, wxICON_WARNING);

  // A yes/no follow-up runs for the same system with the result's parameter.
  perguntas.xResponder(true);
  sistemas->xAoAcaoContratante("limparTemporarios", "pirel", false, "", false);
  xEsperarFimDaTarefa();
  xEsperarFimDaTarefa();
  ASSERT_EQ(perguntas.xoFeitas().size(), 1u);
  EXPECT_EQ(perguntas.xoFeitas()[0].pergunta, "Apagar?");
  EXPECT_EQ(perguntas.xoFeitas()[0].detalhe, "temporários\n\n12 arquivos");

  // The folder chooser cancelled: nothing runs.
  sistemas->xAoAcaoContratante("escolherPasta", "", true, "", false);
  EXPECT_FALSE(janela->xoSessao().xoTarefa().xlEmAndamento());
  pastaEscolhida = "/srv/escolhida";
  sistemas->xAoAcaoContratante("escolherPasta", "", true, "", false);
  xEsperarFimDaTarefa();

  const std::vector<std::string> chamadas = servicos.xoChamadas();
  EXPECT_EQ(std::vector<std::string>(chamadas.begin() + static_cast<long>(antes), chamadas.end()),
            (std::vector<std::string>{
                "procurarPasta  ", "escolherPasta  /srv/b", "limparTemporarios pirel ",
                "limparTemporariosConfirmado pirel 12", "escolherPasta  /srv/escolhida"}));

  // Old backups: a failed listing shows its error and opens no dialog; a
  // listing deletes what the dialog chose.
  servicos.lista.erro = "melvo não encontrado";
  sistemas->xAoAcaoContratante("backupsAntigos", "", false, "", true);
  xEsperarFimDaTarefa();
  EXPECT_EQ(xaAndamento(), "melvo não encontrado");
  EXPECT_EQ(dialogosExcluir, 0);
  servicos.lista.ok = true;
  sistemas->xAoAcaoContratante("backupsAntigos", "", false, "", true);
  xEsperarFimDaTarefa();
  xEsperarFimDaTarefa();
  EXPECT_EQ(dialogosExcluir, 1);
  EXPECT_EQ(servicos.excluidos, std::vector<std::string>{"/srv/melvo/2020"});
  EXPECT_EQ(xaAndamento(), "excluídos 1");
}

TEST_F(SistemasNaJanela, PedidosDeVersaoDaAtendente) {
  servicos.preparo.ok = true;
  servicos.preparo.titulo = "Atualizar o Pirel?";
  servicos.preparo.pergunta = "Versão 5 para 6.";
  for (int p = 10; p <= 60; p += 10) servicos.passos.push_back({p, "copiando"});
  xCriarJanela();
  xEsperarAutenticado();
  xEsperarAcoesAoAbrir();
  const auto pedido = [](std::int64_t chamadoId, const std::string& acao) {
    return json{{"tipo", "atualizarVersao"},
                {"chamadoId", chamadoId},
                {"pedidoId", 91},
                {"sistema", "pirel"},
                {"acao", acao}};
  };
  xEnviar(pedido(501, "atualizar"));  // no call in service
  xEmAtendimento();
  xEnviar(pedido(502, "atualizar"));  // another call

  // Refused (Enter gives "Recusar").
  perguntas.xResponder(false);
  servicos.xSegurar("preparar");
  xEnviar(pedido(501, "voltar"));
  EXPECT_EQ(xaAndamento(), "Preparando a volta da versão do Pirel...");
  servicos.xSoltar();
  ASSERT_TRUE(xlEsperarAte([&] { return perguntas.xoFeitas().size() == 1; }));
  xBombearEventos();
  EXPECT_EQ(perguntas.xoFeitas()[0].pergunta, "Atualizar o Pirel?");
  EXPECT_EQ(perguntas.xoFeitas()[0].sim, "Autorizar");
  EXPECT_TRUE(perguntas.xoFeitas()[0].naoPadrao);
  EXPECT_EQ(xaAndamento(), "Você não autorizou.");

  // Authorised: the steps come faster than 700 ms, so only the first one
  // reaches the attendant; the end says it can be undone today.
  perguntas.xResponder(true);
  xEnviar(pedido(501, "atualizar"));
  ASSERT_TRUE(xlEsperarAte([&] { return perguntas.xoFeitas().size() == 2; }));
  xEsperarFimDaTarefa();
  // The end reaches the server a moment after the task's end.
  const std::vector<std::string> esperados{"erro 0 o cliente não está neste atendimento",
                                           "erro 0 o cliente não está neste atendimento",
                                           "aguardando 0 aguardando o cliente autorizar",
                                           "recusado 0 o cliente não autorizou",
                                           "aguardando 0 aguardando o cliente autorizar",
                                           "andamento 0 o cliente autorizou",
                                           "andamento 10 copiando",
                                           "concluido 100 Pirel atualizado."};
  xlEsperarAte([&] { return xoAndamentos() == esperados; });
  EXPECT_EQ(xoAndamentos(), esperados);
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_EQ(avisos[0].texto,
            "Pirel atualizado.\n\nO suporte pode voltar para a versão anterior hoje, se precisar.");
  EXPECT_EQ(avisos[0].icone, wxICON_INFORMATION);

  // A request while a task runs is refused at once (the refusal, too, may
  // reach the server a moment later).
  const std::size_t antes = xoAndamentos().size();
  janela->xoSessao().xoTarefa().xDefinirEmAndamento(true);
  xEnviar(pedido(501, "atualizar"));
  janela->xoSessao().xoTarefa().xDefinirEmAndamento(false);
  ASSERT_TRUE(xlEsperarAte([&] { return xoAndamentos().size() > antes; }));
  EXPECT_EQ(xoAndamentos().back(),
            "erro 0 o cliente já está com um backup ou outro serviço em andamento");
}

}  // namespace
}  // namespace vantor::testes
