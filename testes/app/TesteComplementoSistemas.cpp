// The maker's systems part's logic on the session's, the window's and the
// view's doubles, with the services scripted: the tab's buttons, the opening
// checks, "sistemasCliente", actions on the task worker and their
// follow-ups, the reports for the attendant, support's component update
// requests and the shut-down. The same part in the real window is in
// janelas/TesteComplementoSistemas.cpp and janelas/TesteSistemasNaPasta.cpp.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "app/partes/ComplementoSistemas.h"
#include "base/Catalogo.h"
#include "base/Configuracao.h"
#include "testes/app/AnfitriaoComplementosDuplo.h"
#include "testes/app/ServicosSistemasRoteiro.h"
#include "testes/app/SessaoComplementosDupla.h"
#include "testes/app/VistaSistemasDupla.h"
#include "testes/comum/Espera.h"
#include "testes/comum/PastaTeste.h"

namespace vantor::testes {
namespace {

using json = nlohmann::json;

// Fixture for the part on doubles. A test scripts the services and sets the session, calls xCriar,
// waits with xAcoesAoAbrir, then acts and waits with xTarefas. Background work only hands its
// results over; they take effect when the test runs the session's posted calls, so each check sees
// a settled state. Dialogs are answered from the fields below and recorded as strings joined with
// "|".
class SistemasLogica : public PastaTeste {
 protected:
  // The lambdas read the fixture's fields when they are called, so a test can change an answer
  // such as pastaEscolhida after the part exists. The session needs its configuration before
  // xCriar, as the part stores the client's systems through it.
  void SetUp() override {
    PastaTeste::SetUp();
    xGravar(pasta / "suporte.ini", "");
    config = std::make_unique<ConfiguracaoLocal>(pasta / "suporte.ini", catalogo);
    sessao.config = config.get();
    // A box is recorded as title, text and kind, for example "Sistemas|feito\n\n3 arquivos|info".
    dialogos.avisar = [this](const std::string& titulo, const std::string& texto, bool alerta) {
      avisos.push_back(titulo + "|" + texto + "|" + (alerta ? "aviso" : "info"));
    };
    // aoEscolherPasta runs while the chooser counts as open, so a test can change the session
    // under it. An empty pastaEscolhida means the user cancelled.
    dialogos.escolherPasta = [this](const std::string& mensagem, std::string& escolhida) {
      escolhasPasta.push_back(mensagem);
      if (aoEscolherPasta) aoEscolherPasta();
      escolhida = pastaEscolhida;
      return !pastaEscolhida.empty();
    };
    // The index goes back unchecked: -1 stands for a cancelled choice, and a test may give one
    // past the end of the list. Only the number of options is recorded.
    dialogos.escolherOpcao = [this](const std::string& pergunta, const std::string& titulo,
                                    const std::vector<std::string>& opcoes) {
      escolhasOpcao.push_back(pergunta + "|" + titulo + "|" + std::to_string(opcoes.size()));
      return opcaoEscolhida;
    };
    // The two paths are filled in even when the dialog is refused, so a part that looked at the
    // list and ignored the answer would delete them and fail the test.
    dialogos.escolherParaExcluir = [this](const ListaParaExcluir&,
                                          std::vector<std::string>& escolhidos) {
      ++dialogosExcluir;
      escolhidos = {"/srv/melvo/2020", "/srv/melvo/2021"};
      return confirmarExclusao;
    };
  }
  // The worker is joined before the part is destroyed, so no task can still be using the part. The
  // session and the window, which the part was built on, outlive it.
  void TearDown() override {
    sessao.tarefa.xJuntar();
    complemento.reset();
  }

  // Builds the part once per test: vistaPropria is moved away, and vista stays as a plain pointer
  // that is valid only while the part lives. Whatever creation reads, such as semServicos,
  // vista->existe or the results of the opening checks, must be set before this call.
  void xCriar() {
    vista->dialogos = dialogos;
    complemento = std::make_unique<ComplementoSistemas>(
        sessao, janela, std::move(vistaPropria),
        semServicos ? ServicosSistemas{} : servicos.xoServicos(),
        [this](const std::string& sistema, const std::string& modalidade) {
          // An empty modality leaves a trailing space, so the backup of a system without
          // modalities is recorded as "arq ".
          backups.push_back(sistema + " " + modalidade);
        });
    // The window hands its rebuild of the tabs to the part; the composition
    // root asks for the first once the parts exist.
    janela.montarAbas = [this] { complemento->xlMontarAbasDosSistemas(); };
    // Comes after the assignments above because the callback goes through complemento. It counts
    // as the window's first rebuild, so montagensAbas is 1 when xCriar returns.
    janela.xMontarAbasDosSistemas();
  }
  // The opening checks are over and their results handled.
  void xAcoesAoAbrir() {
    // The wait covers the checks' own thread and xRodarPostados then handles their results on the
    // test's thread. A failed ASSERT leaves only this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(xlEsperar([&] { return !complemento->xlAcoesAoAbrirOcupadas(); }));
    sessao.xRodarPostados();
  }
  // Every task is over, follow-ups included, its end handled.
  void xTarefas() {
    // A task stays in progress until its posted end is handled, and that end may start another.
    // Confirmed old backups take two rounds: the listing, whose end opens the dialog, then the
    // deletion. A test that marks a task in progress by hand must clear the mark before calling
    // this, since no posted end would stop the loop.
    while (sessao.tarefa.xlEmAndamento()) {
      ASSERT_TRUE(xlEsperar([&] { return !sessao.tarefa.xlOcupada(); }));
      sessao.xRodarPostados();
    }
  }
  // Changes the session only. The part learns that a call is in service when the test calls its
  // own xEmAtendimento.
  void xEmAtendimento(std::int64_t chamadoId) {
    sessao.chamado.estado = EstadoChamado::EmAtendimento;
    sessao.chamado.chamadoId = chamadoId;
  }
  // Messages go to the router already typed, without the JSON checks; one that no handler takes
  // fails the test.
  void xEntregar(const MensagemServidor& msg) { ASSERT_TRUE(sessao.roteador.xlEntregar(msg)); }
  // With restrito false the client has every system and ids does not matter. With restrito true
  // only the ids count, and an empty list means no system at all.
  void xSistemasCliente(bool restrito, std::vector<std::string> ids) {
    MensagemServidor msg;
    msg.tipo = TipoMensagem::sistemasCliente;
    msg.temSistemas = restrito;
    msg.sistemas = std::move(ids);
    xEntregar(msg);
  }
  // The request number 91 and the system "pirel" are fixed; acao is "atualizar" or "voltar".
  void xPedidoVersao(std::int64_t chamadoId, const std::string& acao) {
    MensagemServidor msg;
    msg.tipo = TipoMensagem::atualizarVersao;
    msg.chamadoId = chamadoId;
    msg.pedidoId = 91;
    msg.sistema = "pirel";
    msg.acao = acao;
    xEntregar(msg);
  }
  // Gives the messages of one type in the order sent. The session's record is not cleared during a
  // test, so later checks compare with an earlier count or look at the last item.
  std::vector<json> xoEnviados(const std::string& tipo) {
    std::vector<json> lista;
    for (const std::string& texto : sessao.xoEnviados()) {
      json msg = json::parse(texto);
      if (msg["tipo"] == tipo) lista.push_back(std::move(msg));
    }
    return lista;
  }
  // The update's steps as the attendant got them: "etapa percentual mensagem".
  std::vector<std::string> xoAndamentos() {
    std::vector<std::string> lista;
    for (const json& m : xoEnviados("andamentoAtualizacao")) {
      lista.push_back(m["etapa"].get<std::string>() + " " +
                      std::to_string(m["percentual"].get<int>()) + " " +
                      m["mensagem"].get<std::string>());
    }
    return lista;
  }

  // The two systems cover both layouts: "pirel" has three modalities and gets a backup button for
  // each, while "arq" has none and gets a single button.
  Catalogo catalogo{
      {{"pirel", "Pirel", "madrugada:Madrugada|agora:Agora|img:Imagens"}, {"arq", "Arquivos", ""}}};
  std::unique_ptr<ConfiguracaoLocal> config;
  ServicosSistemasRoteiro servicos;
  SessaoComplementosDupla sessao;
  AnfitriaoComplementosDuplo janela;
  std::unique_ptr<VistaSistemasDupla> vistaPropria = std::make_unique<VistaSistemasDupla>();
  // Must stay declared after vistaPropria, because members are initialised in declaration order
  // and this one reads it.
  VistaSistemasDupla* vista = vistaPropria.get();
  VistaSistemasDupla::Caixas dialogos;
  std::vector<std::string> backups;
  std::vector<std::string> avisos;
  std::vector<std::string> escolhasPasta;
  std::function<void()> aoEscolherPasta;
  std::string pastaEscolhida;
  std::vector<std::string> escolhasOpcao;
  int opcaoEscolhida = -1;
  int dialogosExcluir = 0;
  bool confirmarExclusao = true;
  bool semServicos = false;
  std::unique_ptr<ComplementoSistemas> complemento;
};

// Follows the page from its first layout to its clicks: labels and order, the line of the opening
// checks with one success and one failure, then what backup and action buttons start.
TEST_F(SistemasLogica, BotoesDaAbaEConferenciasAoAbrir) {
  // Scripted before xCriar because the opening checks run without waiting for the test.
  servicos.resultados["conferirMadrugadaAoAbrir"] =
      xoResultadoAcao(false, "madrugada atrasada", "");
  xCriar();
  // The general actions in a row, then a tab per system: its backup
  // buttons (one per modality) and its tools.
  using Rotulos = std::vector<std::string>;
  EXPECT_EQ(VistaSistemasDupla::xoRotulos(vista->gerais),
            (Rotulos{"Conferir o servidor de aplicações", "Conferir backup da madrugada",
                     "Procurar a pasta do sistema", "Escolher a pasta do sistema...",
                     "Backups antigos (Melvo)..."}));
  ASSERT_EQ(vista->xoNomesAbas(), (Rotulos{"Pirel", "Arquivos"}));
  Rotulos modalidades;
  for (const char* modalidade : {"madrugada", "agora", "img"}) {
    modalidades.push_back(xoTextoModalidade(catalogo, "pirel", modalidade).first);
  }
  EXPECT_EQ(VistaSistemasDupla::xoRotulos(vista->abas[0].backup), modalidades);
  EXPECT_EQ(VistaSistemasDupla::xoRotulos(vista->abas[1].backup),
            Rotulos{"Enviar backup do Arquivos"});
  for (const auto& aba : vista->abas) {
    EXPECT_EQ(VistaSistemasDupla::xoRotulos(aba.ferramentas),
              (Rotulos{"Limpar temporários de relatórios", "Criar atalho na área de trabalho"}));
  }
  EXPECT_EQ(vista->gerais[0].descricao, "O quorvane está rodando?");
  EXPECT_EQ(vista->abas[0].backup[0].descricao,
            xoTextoModalidade(catalogo, "pirel", "madrugada").second);
  EXPECT_TRUE(vista->habilitados);

  // The checks run once, in table order, beside the UI: "Conferindo..." in
  // grey until their results come back; one failed makes the line red.
  EXPECT_EQ(vista->conferencias, "Conferindo...");
  EXPECT_EQ(vista->corConferencias, kCorDiscreta);
  ASSERT_NO_FATAL_FAILURE(xAcoesAoAbrir());
  EXPECT_FALSE(complemento->xlOcupado());
  // The double records a call as action, system and parameter separated by spaces, so an action
  // with neither of the last two ends in two spaces.
  EXPECT_EQ(servicos.xoChamadas(),
            (std::vector<std::string>{"conferirQuorvaneAoAbrir  ", "conferirMadrugadaAoAbrir  "}));
  // An action without a scripted result succeeds with its own name as summary, which explains the
  // first line. The second is the scripted failure, and it alone turns the whole line red.
  EXPECT_EQ(vista->conferencias, "conferirQuorvaneAoAbrir\nmadrugada atrasada");
  EXPECT_EQ(vista->corConferencias, kCorFalha);
  // Kept for the line only: nothing for the attendant.
  xEmAtendimento(501);
  complemento->xEmAtendimento();
  EXPECT_TRUE(sessao.xoEnviados().empty());

  // A backup button starts that backup, unless a task runs.
  vista->xClicar("Enviar backup do Arquivos");
  // The mark makes the part see a running task, so the click on "madrugada" is lost and the list
  // below holds only the clicks before and after it.
  sessao.tarefa.xDefinirEmAndamento(true);
  vista->xClicar(xoTextoModalidade(catalogo, "pirel", "madrugada").first);
  sessao.tarefa.xDefinirEmAndamento(false);
  vista->xClicar(xoTextoModalidade(catalogo, "pirel", "agora").first);
  EXPECT_EQ(backups, (std::vector<std::string>{"arq ", "pirel agora"}));

  // An action button acts after the click's own handling, for its system.
  servicos.xLimpar();
  // Both tabs have a button with this label, so the second argument names the tab. The recorded
  // call must then carry "arq".
  vista->xClicar("Limpar temporários de relatórios", "Arquivos");
  // The click has only posted the action; the task starts when the posted calls run.
  EXPECT_FALSE(sessao.tarefa.xlEmAndamento());
  sessao.xRodarPostados();
  ASSERT_NO_FATAL_FAILURE(xTarefas());
  vista->xClicar("Conferir o servidor de aplicações");
  sessao.xRodarPostados();
  ASSERT_NO_FATAL_FAILURE(xTarefas());
  EXPECT_EQ(servicos.xoChamadas(),
            (std::vector<std::string>{"limparTemporarios arq ", "conferirQuorvane  "}));
}

// While an action runs the page shows it as busy, its buttons are disabled and a second action is
// ignored rather than queued.
TEST_F(SistemasLogica, AcaoNaTarefaUmaDeCadaVez) {
  xCriar();
  ASSERT_NO_FATAL_FAILURE(xAcoesAoAbrir());
  servicos.xLimpar();
  // Creating the part may already have asked for refreshes, so only the growth from here counts.
  const int atualizacoes = janela.atualizacoes;
  // Holds the service until xSoltar, so the second request below is sure to arrive while the first
  // is still running.
  servicos.xSegurar("conferirQuorvane");
  // The third argument asks for a folder before the task starts and the last one makes it a
  // listing of old backups with its deletion dialog. With both false the named service runs
  // directly.
  complemento->xAoAcaoContratante("conferirQuorvane", "", false, "", false);
  EXPECT_TRUE(sessao.tarefa.xlEmAndamento());
  EXPECT_EQ(vista->andamento, "Aguarde...");
  EXPECT_GT(janela.atualizacoes, atualizacoes);
  complemento->xAtualizarSistemas();
  EXPECT_FALSE(vista->habilitados);
  // Another request while it runs does nothing.
  complemento->xAoAcaoContratante("procurarPasta", "", false, "", false);
  servicos.xSoltar();
  ASSERT_NO_FATAL_FAILURE(xTarefas());
  EXPECT_EQ(servicos.xoChamadas(), std::vector<std::string>{"conferirQuorvane  "});
  EXPECT_EQ(vista->andamento, "conferirQuorvane");
  EXPECT_EQ(vista->corAndamento, kCorSucesso);
  EXPECT_EQ(vista->barra, 100);
  complemento->xAtualizarSistemas();
  EXPECT_TRUE(vista->habilitados);
}

// The end of an action: what the box shows, the box that opens and the
// follow-up it proposes, for each kind of result.
TEST_F(SistemasLogica, FimDaAcaoESeguimentos) {
  // One row gives the first action's outcome, the user's answers and all that must follow. When
  // falha is set the service throws and resultado plays no part; sim answers a yes or no question
  // and opcao a list.
  struct Caso {
    const char* nome;
    ResultadoAcaoContratante resultado;
    const char* falha;  // the service throws this instead
    bool sim;
    int opcao;
    std::vector<std::string> chamadas;
    std::vector<std::string> avisos;
    std::vector<std::string> perguntas;  // "pergunta|detalhe" or "pergunta|titulo|n"
    std::string andamento;
    CorTexto cor;
  };
  // The defaults leave the follow-up empty, so a case that names only the first three values ends
  // with its own result.
  const auto resultado = [](bool ok, const char* resumo, const char* detalhe,
                            const char* seguinte = "", const char* pergunta = "",
                            const char* parametro = "", std::vector<std::string> opcoes = {}) {
    ResultadoAcaoContratante r = xoResultadoAcao(ok, resumo, detalhe);
    r.acaoSeguinte = seguinte;
    r.pergunta = pergunta;
    r.parametro = parametro;
    r.opcoes = std::move(opcoes);
    return r;
  };
  // Every case begins with this call. The trailing space is the empty parameter.
  const std::string primeira = "limparTemporarios pirel ";
  const std::vector<std::string> opcoes = {"/srv/a", "/srv/b"};
  // A result without a question opens a box only if it has a detail. With a question the detail
  // goes into the question instead, and no box opens. Options turn the question into a list, where
  // index 1 runs the follow-up with "/srv/b" as parameter, while -1 and 2 run nothing and leave
  // the first result on the page.
  const std::vector<Caso> casos = {
      {"ok sem detalhe",
       resultado(true, "feito", ""),
       nullptr,
       false,
       -1,
       {primeira},
       {},
       {},
       "feito",
       kCorSucesso},
      {"ok com detalhe",
       resultado(true, "feito", "3 arquivos"),
       nullptr,
       false,
       -1,
       {primeira},
       {"Sistemas|feito\n\n3 arquivos|info"},
       {},
       "feito",
       kCorSucesso},
      {"falha com detalhe",
       resultado(false, "sem pasta", "veja"),
       nullptr,
       false,
       -1,
       {primeira},
       {"Sistemas|sem pasta\n\nveja|aviso"},
       {},
       "sem pasta",
       kCorFalha},
      {"exceção do serviço",
       {},
       "disco cheio",
       false,
       -1,
       {primeira},
       {},
       {},
       "erro inesperado: disco cheio",
       kCorFalha},
      {"sim",
       resultado(true, "temporários", "12 arquivos", "limparTemporariosConfirmado", "Apagar?",
                 "12"),
       nullptr,
       true,
       -1,
       {primeira, "limparTemporariosConfirmado pirel 12"},
       {},
       {"Apagar?|temporários\n\n12 arquivos"},
       "limparTemporariosConfirmado",
       kCorSucesso},
      {"não, sem detalhe",
       resultado(false, "temporários", "", "limparTemporariosConfirmado", "Apagar?", "12"),
       nullptr,
       false,
       -1,
       {primeira},
       {},
       {"Apagar?|temporários"},
       "temporários",
       kCorFalha},
      {"opção escolhida",
       resultado(true, "duas pastas", "", "escolherPasta", "Qual pasta?", "", opcoes),
       nullptr,
       false,
       1,
       {primeira, "escolherPasta pirel /srv/b"},
       {},
       {"Qual pasta?|Sistemas|2"},
       "escolherPasta",
       kCorSucesso},
      {"opção cancelada",
       resultado(true, "duas pastas", "", "escolherPasta", "Qual pasta?", "", opcoes),
       nullptr,
       false,
       -1,
       {primeira},
       {},
       {"Qual pasta?|Sistemas|2"},
       "duas pastas",
       kCorSucesso},
      {"opção fora da lista",
       resultado(true, "duas pastas", "", "escolherPasta", "Qual pasta?", "", opcoes),
       nullptr,
       false,
       2,
       {primeira},
       {},
       {"Qual pasta?|Sistemas|2"},
       "duas pastas",
       kCorSucesso},
  };
  xCriar();
  ASSERT_NO_FATAL_FAILURE(xAcoesAoAbrir());
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // The part lives through all the cases, so the records are emptied each time. Clearing falhas
    // matters too: otherwise the exception of one case would also replace the results of the later
    // ones.
    servicos.xLimpar();
    servicos.resultados["limparTemporarios"] = caso.resultado;
    servicos.falhas.clear();
    if (caso.falha != nullptr) servicos.falhas["limparTemporarios"] = caso.falha;
    avisos.clear();
    escolhasOpcao.clear();
    vista->perguntas.clear();
    opcaoEscolhida = caso.opcao;
    // Follow-up questions do not preselect "Não", unlike the request to change a version, which
    // does.
    vista->responder = [&](const VistaSistemasDupla::Pergunta& p) {
      EXPECT_EQ(p.sim, "Sim");
      EXPECT_EQ(p.nao, "Não");
      EXPECT_FALSE(p.naoPadrao);
      return caso.sim;
    };
    complemento->xAoAcaoContratante("limparTemporarios", "pirel", false, "", false);
    ASSERT_NO_FATAL_FAILURE(xTarefas());
    EXPECT_EQ(servicos.xoChamadas(), caso.chamadas);
    EXPECT_EQ(avisos, caso.avisos);
    // Lists and yes or no questions are recorded apart and joined here. No case asks both, so the
    // joined order carries no meaning.
    std::vector<std::string> perguntas = escolhasOpcao;
    for (const auto& p : vista->perguntas) perguntas.push_back(p.pergunta + "|" + p.detalhe);
    EXPECT_EQ(perguntas, caso.perguntas);
    EXPECT_EQ(vista->andamento, caso.andamento);
    EXPECT_EQ(vista->corAndamento, caso.cor);
    // The bar and the colour come from the last action that ran. Cancelling the list keeps the
    // first success at 100, while answering "não" after a failed result leaves 0 and red.
    EXPECT_EQ(vista->barra, caso.cor == kCorSucesso ? 100 : 0);
  }
}

// Covers the two actions that need a dialog: the folder is chosen before the task starts, the old
// backups after a first task has listed them.
TEST_F(SistemasLogica, PastaEscolhidaEBackupsAntigos) {
  xCriar();
  ASSERT_NO_FATAL_FAILURE(xAcoesAoAbrir());
  servicos.xLimpar();
  // The chooser closed without a folder: nothing runs.
  complemento->xAoAcaoContratante("escolherPasta", "", true, "", false);
  EXPECT_EQ(escolhasPasta, std::vector<std::string>{"Escolha a pasta"});
  EXPECT_FALSE(sessao.tarefa.xlEmAndamento());
  // Another task began while the chooser was open: nothing runs either.
  pastaEscolhida = "/srv/escolhida";
  // Puts the start of the other task inside the open chooser, so the part has to look again after
  // the chooser returns, not only before it opens.
  aoEscolherPasta = [&] { sessao.tarefa.xDefinirEmAndamento(true); };
  complemento->xAoAcaoContratante("escolherPasta", "", true, "", false);
  sessao.tarefa.xDefinirEmAndamento(false);
  aoEscolherPasta = nullptr;
  // Covers both attempts above: neither the cancelled chooser nor the folder chosen too late
  // reached a service.
  EXPECT_TRUE(servicos.xoChamadas().empty());
  // The folder chosen is the parameter.
  complemento->xAoAcaoContratante("escolherPasta", "", true, "", false);
  ASSERT_NO_FATAL_FAILURE(xTarefas());
  EXPECT_EQ(servicos.xoChamadas(), std::vector<std::string>{"escolherPasta  /srv/escolhida"});

  // Old backups: a listing that failed shows its error and opens no dialog.
  servicos.xLimpar();
  servicos.lista.erro = "melvo não encontrado";
  complemento->xAoAcaoContratante("backupsAntigos", "", false, "", true);
  // Read before any posted call runs, so this is the text set at the start. A listing says
  // "Listando..." where other actions say "Aguarde...".
  EXPECT_EQ(vista->andamento, "Listando...");
  ASSERT_NO_FATAL_FAILURE(xTarefas());
  EXPECT_EQ(vista->andamento, "melvo não encontrado");
  EXPECT_EQ(vista->corAndamento, kCorFalha);
  EXPECT_EQ(dialogosExcluir, 0);
  // Listed: the dialog cancelled deletes nothing; confirmed, what it chose.
  servicos.lista.ok = true;
  // The error text from the failed listing is still set, so it is the ok flag that decides whether
  // the dialog opens.
  confirmarExclusao = false;
  complemento->xAoAcaoContratante("backupsAntigos", "", false, "", true);
  ASSERT_NO_FATAL_FAILURE(xTarefas());
  EXPECT_EQ(dialogosExcluir, 1);
  EXPECT_FALSE(sessao.tarefa.xlEmAndamento());
  confirmarExclusao = true;
  complemento->xAoAcaoContratante("backupsAntigos", "", false, "", true);
  ASSERT_NO_FATAL_FAILURE(xTarefas());
  // Three listings, one each for the failure, the refusal and the confirmation, and a single
  // deletion, recorded with the number of paths it received.
  EXPECT_EQ(servicos.xoChamadas(),
            (std::vector<std::string>{"listar backupsAntigos ", "listar backupsAntigos ",
                                      "listar backupsAntigos ", "excluir backupsAntigos 2"}));
  EXPECT_EQ(servicos.excluidos, (std::vector<std::string>{"/srv/melvo/2020", "/srv/melvo/2021"}));
  EXPECT_EQ(vista->andamento, "excluídos 2");
  EXPECT_EQ(vista->corAndamento, kCorSucesso);
}

// A part given no services fails each task with the worker's text for a
// missing one, as any other failure (the box, its colour, the task over).
TEST_F(SistemasLogica, SemServicoCadaTarefaFalhaDizendoPorque) {
  // Read by xCriar, which then passes empty functions. Calling an empty std::function throws
  // std::bad_function_call, and the opening checks must also come to an end in that state.
  semServicos = true;
  xCriar();
  ASSERT_NO_FATAL_FAILURE(xAcoesAoAbrir());
  complemento->xAoAcaoContratante("conferirQuorvane", "", false, "", false);
  ASSERT_NO_FATAL_FAILURE(xTarefas());
  // The last word is the exception's what(), whose wording belongs to the standard library in use.
  EXPECT_EQ(vista->andamento, "erro inesperado: bad_function_call");
  EXPECT_EQ(vista->corAndamento, kCorFalha);
  // Emptied so that the same text expected below has to come from the second task.
  vista->andamento.clear();
  complemento->xAoAcaoContratante("backupsAntigos", "", false, "", true);
  ASSERT_NO_FATAL_FAILURE(xTarefas());
  EXPECT_EQ(vista->andamento, "erro inesperado: bad_function_call");
  EXPECT_EQ(dialogosExcluir, 0);
  EXPECT_FALSE(sessao.tarefa.xlEmAndamento());
}

// A report to keep reaches each call in service once, when the connection
// lets it; kept again, it is due again.
TEST_F(SistemasLogica, RelatoriosGuardadosParaAAtendente) {
  // This result carries a report to keep, with "porta 9034" as its details. The other scripted
  // services return none.
  servicos.resultados["conferirQuorvane"] = xoConferenciaGuardada("porta 9034");
  xCriar();
  ASSERT_NO_FATAL_FAILURE(xAcoesAoAbrir());
  const auto conferir = [&] {
    complemento->xAoAcaoContratante("conferirQuorvane", "", false, "", false);
    ASSERT_NO_FATAL_FAILURE(xTarefas());
  };
  // Each comparison adds 1 or 0, which gives the number of reports sent to that call since the
  // test began.
  const auto enviadosA = [&](std::int64_t chamadoId) {
    int n = 0;
    for (const json& m : xoEnviados("resultadoConferencia")) n += m["chamadoId"] == chamadoId;
    return n;
  };

  conferir();  // no call in service: kept
  EXPECT_TRUE(sessao.xoEnviados().empty());
  // A kept report also adds its summary to the line of the opening checks, after their two
  // results.
  EXPECT_EQ(vista->conferencias,
            "conferirQuorvaneAoAbrir\nconferirMadrugadaAoAbrir\nquorvane respondendo");
  xEmAtendimento(501);
  complemento->xEmAtendimento();
  ASSERT_EQ(xoEnviados("resultadoConferencia").size(), 1u);
  EXPECT_EQ(xoEnviados("resultadoConferencia")[0], (json{{"tipo", "resultadoConferencia"},
                                                         {"chamadoId", 501},
                                                         {"ok", true},
                                                         {"titulo", "Servidor de aplicações"},
                                                         {"resumo", "quorvane respondendo"},
                                                         {"detalhes", "porta 9034"},
                                                         {"reservado", ""}}));
  complemento->xEmAtendimento();
  // Telling the part again about the same call sends nothing, because this report has already gone
  // to 501.
  EXPECT_EQ(enviadosA(501), 1);
  // Kept again during the call: out at once.
  conferir();
  EXPECT_EQ(enviadosA(501), 2);
  // Kept while the connection is down: out when the call is in service again.
  sessao.xDefinirConexao(false);
  conferir();
  sessao.xDefinirConexao(true);
  // The connection coming back does not send the report by itself; the next notice that the call
  // is in service does.
  EXPECT_EQ(enviadosA(501), 2);
  complemento->xEmAtendimento();
  EXPECT_EQ(enviadosA(501), 3);
  // The next call gets it too; none once the shut-down began.
  xEmAtendimento(502);
  complemento->xEmAtendimento();
  EXPECT_EQ(enviadosA(502), 1);
  xEmAtendimento(503);
  sessao.encerrando = true;
  complemento->xEmAtendimento();
  EXPECT_EQ(enviadosA(503), 0);
}

// Opening checks may propose a follow-up as actions do, but a question is dropped if a task is
// running when its result arrives. The two checks are handled one at a time to show both outcomes.
TEST_F(SistemasLogica, ConferenciaAoAbrirPropoeSeguimento) {
  ResultadoAcaoContratante parado = xoResultadoAcao(false, "quorvane parado", "porta fechada");
  parado.acaoSeguinte = "iniciarQuorvane";
  parado.pergunta = "Iniciar o servidor de aplicações?";
  servicos.resultados["conferirQuorvaneAoAbrir"] = parado;
  ResultadoAcaoContratante atrasado = xoResultadoAcao(false, "madrugada atrasada", "");
  atrasado.acaoSeguinte = "procurarPasta";
  atrasado.pergunta = "Procurar a pasta?";
  atrasado.parametro = "p";
  servicos.resultados["conferirMadrugadaAoAbrir"] = atrasado;
  // Keeps the second result back, so the first can be handled alone while a task is marked as
  // running.
  servicos.xSegurar("conferirMadrugadaAoAbrir");
  // Would accept any question, so if the first check did ask, "iniciarQuorvane" would run and
  // there would be two questions below.
  vista->responder = [](const VistaSistemasDupla::Pergunta&) { return true; };
  xCriar();
  // The first result comes while a task runs: no question.
  ASSERT_TRUE(xlEsperar([&] { return servicos.xoChamadas().size() == 2u; }));
  // The second check has been called, so the first is over. The mark lasts only while its result
  // is handled.
  sessao.tarefa.xDefinirEmAndamento(true);
  sessao.xRodarPostados();
  sessao.tarefa.xDefinirEmAndamento(false);
  EXPECT_TRUE(vista->perguntas.empty());
  // Only the question is dropped; the result still replaces "Conferindo..." on the line.
  EXPECT_EQ(vista->conferencias, "quorvane parado");
  // The second asks, and "Sim" runs the follow-up with its parameter.
  servicos.xSoltar();
  ASSERT_NO_FATAL_FAILURE(xAcoesAoAbrir());
  ASSERT_EQ(vista->perguntas.size(), 1u);
  EXPECT_EQ(vista->perguntas[0].pergunta, "Procurar a pasta?");
  EXPECT_EQ(vista->perguntas[0].detalhe, "madrugada atrasada");
  EXPECT_EQ(vista->perguntas[0].sim, "Sim");
  ASSERT_NO_FATAL_FAILURE(xTarefas());
  EXPECT_EQ(servicos.xoChamadas().back(), "procurarPasta  p");
  // A result without a report title is not kept.
  EXPECT_EQ(vista->conferencias, "quorvane parado\nmadrugada atrasada");
}

TEST_F(SistemasLogica, SistemasDoClienteRemontamAsAbas) {
  // Restricted with no ids means no system, so there are neither tabs nor opening checks until a
  // list arrives.
  sessao.sistemasCliente.restrito = true;  // none at the start
  xCriar();
  EXPECT_TRUE(vista->abas.empty());
  EXPECT_EQ(vista->conferencias, "");
  EXPECT_FALSE(complemento->xlAcoesAoAbrirOcupadas());
  EXPECT_TRUE(servicos.xoChamadas().empty());

  // The list comes: stored, the tabs rebuilt through the window's rebuild,
  // the opening checks run now.
  const int atualizacoes = janela.atualizacoes;
  EXPECT_EQ(janela.montagensAbas, 1);
  xSistemasCliente(true, {"pirel"});
  EXPECT_EQ(janela.montagensAbas, 2);
  EXPECT_EQ(xaTextoSistemasCliente(sessao.sistemasCliente), "pirel");
  EXPECT_EQ(config->xoSistemasClienteGravados().ids, std::vector<std::string>{"pirel"});
  EXPECT_EQ(vista->xoNomesAbas(), std::vector<std::string>{"Pirel"});
  EXPECT_GT(janela.atualizacoes, atualizacoes);
  ASSERT_NO_FATAL_FAILURE(xAcoesAoAbrir());
  EXPECT_EQ(servicos.xoChamadas().size(), 2u);

  // The same list touches nothing.
  const int montagens = vista->montagens;
  xSistemasCliente(true, {"pirel"});
  EXPECT_EQ(vista->montagens, montagens);

  // During a task the rebuild waits for the first tick after it.
  sessao.tarefa.xDefinirEmAndamento(true);
  // The new list is accepted during the task, but the buttons on the page stay as they were. A
  // tick with the task still running keeps the rebuild pending, and the first one after it shows
  // "Arquivos".
  xSistemasCliente(true, {"arq"});
  EXPECT_TRUE(complemento->xlRemontagemPendente());
  complemento->xTique(0, false);
  EXPECT_EQ(vista->xoNomesAbas(), std::vector<std::string>{"Pirel"});
  sessao.tarefa.xDefinirEmAndamento(false);
  complemento->xTique(0, false);
  EXPECT_FALSE(complemento->xlRemontagemPendente());
  EXPECT_EQ(vista->xoNomesAbas(), std::vector<std::string>{"Arquivos"});

  // No restriction: every system; an empty list: none. The checks ran once.
  xSistemasCliente(false, {});
  EXPECT_EQ(vista->xoNomesAbas(), (std::vector<std::string>{"Pirel", "Arquivos"}));
  xSistemasCliente(true, {});
  EXPECT_TRUE(vista->abas.empty());
  EXPECT_FALSE(complemento->xlAcoesAoAbrirOcupadas());
  // Still the two calls of the first run: later rebuilds change the tabs without repeating the
  // checks.
  EXPECT_EQ(servicos.xoChamadas().size(), 2u);
}

TEST_F(SistemasLogica, SemPaginaNadaSeMostraNemConfere) {
  // Without a page the list is still stored in the session, but nothing is built or checked and
  // the rebuild stays pending.
  vista->existe = false;
  xCriar();
  EXPECT_TRUE(vista->gerais.empty());
  EXPECT_EQ(vista->montagens, 0);
  EXPECT_FALSE(complemento->xlAcoesAoAbrirOcupadas());
  xSistemasCliente(true, {"arq"});
  EXPECT_EQ(xaTextoSistemasCliente(sessao.sistemasCliente), "arq");
  EXPECT_EQ(vista->montagens, 0);
  EXPECT_TRUE(complemento->xlRemontagemPendente());
  EXPECT_TRUE(servicos.xoChamadas().empty());
}

// A version request that cannot be served is answered at once with an error step at 0 percent,
// before any task starts, so the attendant is not left waiting. Each case breaks one condition.
TEST_F(SistemasLogica, PedidoDeVersaoRecusadoDeCara) {
  const std::string foraDoAtendimento = "erro 0 o cliente não está neste atendimento";
  struct Caso {
    const char* nome;
    std::function<void()> preparar;
    std::string andamento;
  };
  const std::vector<Caso> casos = {
      {"sem chamado em atendimento", [&] { sessao.chamado.estado = EstadoChamado::EmFila; },
       foraDoAtendimento},
      {"de outro chamado", [&] { sessao.chamado.chamadoId = 502; }, foraDoAtendimento},
      {"no encerramento", [&] { sessao.encerrando = true; }, foraDoAtendimento},
      {"com tarefa em andamento", [&] { sessao.tarefa.xDefinirEmAndamento(true); },
       "erro 0 o cliente já está com um backup ou outro serviço em andamento"},
      {"sem sistemas no computador",
       [&] {
         sessao.sistemasCliente.restrito = true;
         sessao.sistemasCliente.ids.clear();
       },
       "erro 0 este computador usa o sistema pela web (cadastro do cliente): não há versão para "
       "atualizar"},
  };
  xCriar();
  ASSERT_NO_FATAL_FAILURE(xAcoesAoAbrir());
  servicos.xLimpar();
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // Restores a state in which the request would be accepted, so that the refusal comes from the
    // one thing preparar changes and not from an earlier case.
    xEmAtendimento(501);
    sessao.encerrando = false;
    sessao.tarefa.xDefinirEmAndamento(false);
    sessao.sistemasCliente = {};
    caso.preparar();
    const std::size_t antes = xoAndamentos().size();
    // The request always names call 501, so moving the session to 502 is what makes it another
    // call's. No wait follows, as the answer must already have been sent.
    xPedidoVersao(501, "atualizar");
    const std::vector<std::string> andamentos = xoAndamentos();
    ASSERT_EQ(andamentos.size(), antes + 1);
    EXPECT_EQ(andamentos.back(), caso.andamento);
  }
  EXPECT_TRUE(servicos.xoChamadas().empty());
}

// Sends the same request path twice, refused and then authorised. Each time the preparation runs
// as a task, then the user is asked, and only a yes leads to the execution.
TEST_F(SistemasLogica, PedidoDeVersaoAutorizadoOuNao) {
  servicos.preparo.ok = true;
  servicos.preparo.titulo = "Atualizar o Pirel?";
  servicos.preparo.pergunta = "Versão 5 para 6.";
  // The steps on the session's clock: only a new percent at least 700 ms
  // after the last one sent reaches the attendant.
  servicos.versao = [&](const std::function<void(int, const std::string&)>& progresso) {
    // Each pair is the time to advance and the percent reported. 10 goes out at 0 ms; 20 at 100 ms
    // is too soon; 30 at 800 ms goes out; 30 again at 1600 ms is not new; 40 at the same 1600 ms
    // is new and 800 ms after the last one sent, so it goes out.
    for (const auto& [ms, percentual] :
         std::vector<std::pair<int, int>>{{0, 10}, {100, 20}, {700, 30}, {800, 30}, {0, 40}}) {
      sessao.relogio.xAvancar(ms);
      progresso(percentual, "copiando");
    }
    return xoResultadoAcao(true, "Pirel atualizado.", "");
  };
  bool reservadaNaPergunta = false;
  bool autorizar = false;
  vista->responder = [&](const VistaSistemasDupla::Pergunta&) {
    // Taken while the question is open: the task must stay reserved between the preparation and
    // the execution, or another could start in between.
    reservadaNaPergunta = sessao.tarefa.xlEmAndamento();
    return autorizar;
  };
  xCriar();
  ASSERT_NO_FATAL_FAILURE(xAcoesAoAbrir());
  servicos.xLimpar();
  xEmAtendimento(501);

  // Refused.
  xPedidoVersao(501, "voltar");
  EXPECT_EQ(vista->andamento, "Preparando a volta da versão do Pirel...");
  ASSERT_NO_FATAL_FAILURE(xTarefas());
  ASSERT_EQ(vista->perguntas.size(), 1u);
  EXPECT_EQ(vista->perguntas[0].pergunta, "Atualizar o Pirel?");
  EXPECT_EQ(vista->perguntas[0].detalhe, "Versão 5 para 6.");
  EXPECT_EQ(vista->perguntas[0].sim, "Autorizar");
  EXPECT_EQ(vista->perguntas[0].nao, "Recusar");
  // "Recusar" is the preselected answer, so a hasty key press does not authorise the change.
  EXPECT_TRUE(vista->perguntas[0].naoPadrao);
  EXPECT_TRUE(reservadaNaPergunta) << "no other task may start during the question";
  EXPECT_EQ(vista->atencoes, 1);
  EXPECT_FALSE(sessao.tarefa.xlEmAndamento());
  EXPECT_EQ(vista->andamento, "Você não autorizou.");
  EXPECT_EQ(xoEnviados("andamentoAtualizacao")[0],
            (json{{"tipo", "andamentoAtualizacao"},
                  {"chamadoId", 501},
                  {"pedidoId", 91},
                  {"sistema", "pirel"},
                  {"acao", "voltar"},
                  {"etapa", "aguardando"},
                  {"percentual", 0},
                  {"mensagem", "aguardando o cliente autorizar"}}));

  // Authorised: the run with its progress on the page, throttled for the
  // attendant; the end says it can be undone today.
  autorizar = true;
  xPedidoVersao(501, "atualizar");
  EXPECT_EQ(vista->andamento, "Preparando a atualização do Pirel...");
  ASSERT_NO_FATAL_FAILURE(xTarefas());
  // The refused request stopped after its preparation; only the second one reached the execution.
  EXPECT_EQ(servicos.xoChamadas(),
            (std::vector<std::string>{"preparar voltar pirel", "preparar atualizar pirel",
                                      "executar atualizar pirel"}));
  // The page gets all five steps, the repeated 30 included, as the limit applies only to what is
  // sent to the attendant.
  EXPECT_EQ(vista->progresso, (std::vector<std::pair<int, std::string>>{{10, "copiando"},
                                                                        {20, "copiando"},
                                                                        {30, "copiando"},
                                                                        {30, "copiando"},
                                                                        {40, "copiando"}}));
  // Holds both requests in order: two steps for the refusal, then the authorised run. The step
  // sent on authorisation does not delay the 10 percent that follows it at once.
  EXPECT_EQ(xoAndamentos(),
            (std::vector<std::string>{
                "aguardando 0 aguardando o cliente autorizar", "recusado 0 o cliente não autorizou",
                "aguardando 0 aguardando o cliente autorizar", "andamento 0 o cliente autorizou",
                "andamento 10 copiando", "andamento 30 copiando", "andamento 40 copiando",
                "concluido 100 Pirel atualizado."}));
  // The service returned no detail; the sentence about going back to the earlier version is added
  // by the part after a success.
  EXPECT_EQ(avisos, std::vector<std::string>{
                        "Sistemas|Pirel atualizado.\n\nO suporte pode voltar para a versão "
                        "anterior hoje, se precisar.|info"});
  EXPECT_EQ(vista->andamento, "Pirel atualizado.");
  EXPECT_EQ(vista->corAndamento, kCorSucesso);
}

// Three ways a request ends without success: the execution fails, the preparation fails, or the
// shut-down begins while the user is being asked.
TEST_F(SistemasLogica, PedidoDeVersaoQueFalha) {
  servicos.preparo.ok = true;
  vista->responder = [](const VistaSistemasDupla::Pergunta&) { return true; };
  servicos.versao = [](const std::function<void(int, const std::string&)>&) {
    return xoResultadoAcao(false, "cópia interrompida", "");
  };
  xCriar();
  ASSERT_NO_FATAL_FAILURE(xAcoesAoAbrir());
  xEmAtendimento(501);
  // The run fails: the attendant gets the summary, the user a warning box.
  xPedidoVersao(501, "atualizar");
  ASSERT_NO_FATAL_FAILURE(xTarefas());
  EXPECT_EQ(xoAndamentos().back(), "erro 0 cópia interrompida");
  // With no detail from the service, a single space stands in its place after the blank line.
  EXPECT_EQ(avisos, std::vector<std::string>{"Sistemas|cópia interrompida\n\n |aviso"});
  EXPECT_EQ(vista->corAndamento, kCorFalha);

  // The preparation fails: no question.
  servicos.preparo.ok = false;
  servicos.preparo.erro = "sem espaço em disco";
  // The first request already asked its question, so the record is emptied to show that a failed
  // preparation asks none.
  vista->perguntas.clear();
  xPedidoVersao(501, "atualizar");
  ASSERT_NO_FATAL_FAILURE(xTarefas());
  EXPECT_TRUE(vista->perguntas.empty());
  EXPECT_EQ(xoAndamentos().back(), "erro 0 sem espaço em disco");
  EXPECT_EQ(vista->andamento, "sem espaço em disco");
  EXPECT_EQ(vista->corAndamento, kCorFalha);

  // The shut-down begins during the question: nothing more happens.
  servicos.preparo.ok = true;
  servicos.xLimpar();
  // The answer is yes, but the shut-down began before it was given, so the part has to check again
  // after the question closes.
  vista->responder = [&](const VistaSistemasDupla::Pergunta&) {
    sessao.encerrando = true;
    return true;
  };
  const std::size_t antes = xoAndamentos().size();
  xPedidoVersao(501, "atualizar");
  ASSERT_NO_FATAL_FAILURE(xTarefas());
  EXPECT_EQ(xoAndamentos().size(), antes + 1);  // "aguardando" only
  EXPECT_EQ(servicos.xoChamadas(), std::vector<std::string>{"preparar atualizar pirel"});
}

TEST_F(SistemasLogica, EncerramentoCancelaEJuntaAsConferencias) {
  // Holds the first check so that the shut-down begins in the middle of it.
  servicos.xSegurar("conferirQuorvaneAoAbrir");
  xCriar();
  // Waits until the check has really started; otherwise the shut-down could come first and there
  // would be no running check to cancel.
  ASSERT_TRUE(xlEsperar([&] { return servicos.xoChamadas().size() == 1u; }));
  EXPECT_TRUE(complemento->xlOcupado());
  // The order of these three steps matters. The cancel flag must be set before the check is
  // released, or it could finish uncancelled. The release must come before xFinalizar, which waits
  // for the checks' thread and would not return while one is held.
  complemento->xAoIniciarEncerramento(0);
  servicos.xSoltar();
  complemento->xFinalizar(EtapaFinal::trabalhadores);
  EXPECT_FALSE(complemento->xlOcupado());
  EXPECT_TRUE(servicos.xlCancelada()) << "the check got the shut-down's flag";
  // The cancelled check's result is dropped and the next one never runs.
  sessao.xRodarPostados();
  // One call only: "conferirMadrugadaAoAbrir" was next in the table and was not started.
  EXPECT_EQ(servicos.xoChamadas().size(), 1u);
  EXPECT_EQ(vista->conferencias, "Conferindo...");

  // Once it began, nothing starts and the buttons are disabled.
  sessao.encerrando = true;
  // From here the session itself says it is shutting down, and that is enough to refuse an action,
  // a rebuild of the tabs and enabled buttons.
  complemento->xAoAcaoContratante("procurarPasta", "", false, "", false);
  EXPECT_FALSE(sessao.tarefa.xlEmAndamento());
  const int montagens = vista->montagens;
  xSistemasCliente(true, {"arq"});
  EXPECT_EQ(vista->montagens, montagens);
  complemento->xAtualizarSistemas();
  EXPECT_FALSE(vista->habilitados);
}

}  // namespace
}  // namespace vantor::testes
