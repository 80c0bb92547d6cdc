// The backup part's logic on the session's and the window's doubles, with
// no frame: "gerarBackup" refused or started, what a run is handed and how
// its end is shown, one authorisation window per batch and the answers it
// sends, and the shut-down. The windows and the runs against the local
// server are in janelas/TesteComplementoBackup.cpp.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <future>
#include <mutex>

#include "app/partes/ComplementoBackup.h"
#include "base/Configuracao.h"
#include "servidor/ValidacaoMensagens.h"
#include "testes/app/AnfitriaoComplementosDuplo.h"
#include "testes/app/SessaoComplementosDupla.h"
#include "testes/app/VistaBackupDupla.h"
#include "testes/comum/Espera.h"
#include "testes/comum/PastaTeste.h"

namespace vantor::testes {
namespace {

using json = nlohmann::json;

class BackupLogica : public ::testing::Test {
 protected:
  void SetUp() override {
    config = std::make_unique<ConfiguracaoLocal>(
        pasta / "suporte.ini",
        Catalogo({{"pirel", "Pirel", "madrugada:Madrugada|agora:Agora"}, {"arq", "Arquivos", ""}}));
    sessao.config = config.get();
    sessao.pastaTemporaria = pasta / "tmp";
  }
  void TearDown() override {
    // A run still on the worker posts to the part: it ends first (a test
    // that stopped early has not given it its outcome yet).
    try {
      fimExecucao.set_value(ResultadoBackup{});
    } catch (const std::future_error&) {
    }
    sessao.tarefa.xJuntar();
    complemento.reset();
  }

  // The part with the window double, and the run double unless `real`.
  void xCriar(bool real = false) {
    ComplementoBackup::ExecutarBackup executar;
    if (!real) {
      executar = [this](const TarefaBackup& tarefa, Relogio&) {
        {
          std::lock_guard<std::mutex> guarda(trava);
          tarefas.push_back(tarefa);
        }
        if (tarefa.aoProgresso) tarefa.aoProgresso(40, "Compactando");
        return resultado.get();
      };
    }
    complemento = std::make_unique<ComplementoBackup>(sessao, janela,
                                                      std::make_unique<VistaBackupDupla>(visto),
                                                      ColetorBackup{}, tempos, executar);
  }
  // The outcome the run double returns (it waits for it).
  void xTerminarExecucao(const ResultadoBackup& fim) { fimExecucao.set_value(fim); }
  // The worker returned and what it posted ran on the "UI thread".
  void xEsperarFimDaTarefa() {
    ASSERT_TRUE(xlEsperar([&] { return !sessao.tarefa.xlOcupada(); }));
    sessao.xRodarPostados();
  }
  std::vector<TarefaBackup> xoTarefas() {
    std::lock_guard<std::mutex> guarda(trava);
    return tarefas;
  }
  std::vector<json> xoEnviados() {
    std::vector<json> lista;
    for (const std::string& texto : sessao.xoEnviados()) lista.push_back(json::parse(texto));
    return lista;
  }
  // The server's text as the session reads it, to the part.
  void xEntregar(const json& texto) {
    const ResultadoValidacao lida = xoValidarMensagemServidor(texto.dump(), config->xoCatalogo());
    ASSERT_TRUE(lida.valida) << lida.erro;
    ASSERT_TRUE(sessao.roteador.xlEntregar(lida.mensagem));
  }
  static json xoGerar(std::int64_t pedidoId, const std::string& sistema,
                      const std::string& modalidade) {
    return {{"tipo", "gerarBackup"},
            {"pedidoId", pedidoId},
            {"sistema", sistema},
            {"modalidade", modalidade}};
  }
  static json xoConfirmar(std::int64_t lote) {
    return {
        {"tipo", "confirmarBackup"},
        {"lote", lote},
        {"atendenteNome", "Ana"},
        {"segundos", 600},
        {"itens", json::array({{{"pedidoId", 101}, {"sistema", "pirel"}, {"modalidade", "agora"}},
                               {{"pedidoId", 102}, {"sistema", "arq"}, {"modalidade", ""}}})}};
  }
  static json xoEncerrada(std::int64_t lote) {
    return {{"tipo", "confirmacaoBackupEncerrada"}, {"lote", lote}, {"motivo", "expirado"}};
  }
  static json xoResposta(std::int64_t lote, bool autorizado) {
    return {{"tipo", "respostaBackup"}, {"lote", lote}, {"autorizado", autorizado}};
  }

  PastaTemporaria pasta{"backup-logica"};
  std::unique_ptr<ConfiguracaoLocal> config;
  SessaoComplementosDupla sessao;
  AnfitriaoComplementosDuplo janela;
  std::shared_ptr<VistoBackup> visto = std::make_shared<VistoBackup>();
  TemposBackup tempos;
  std::mutex trava;
  std::vector<TarefaBackup> tarefas;
  std::promise<ResultadoBackup> fimExecucao;
  std::shared_future<ResultadoBackup> resultado = fimExecucao.get_future().share();
  std::unique_ptr<ComplementoBackup> complemento;
};

// Support's order is refused for a system the customer's list lacks and
// while a task runs, and started otherwise; the list unknown lets every
// system of the catalogue through.
TEST_F(BackupLogica, GerarBackupRecusadoOuIniciado) {
  const struct {
    const char* caso;
    SistemasCliente cliente;
    bool tarefaEmAndamento;
    std::string sistema;
    std::string modalidade;
    std::string recusa;  // empty: started
  } casos[] = {
      {"lista desconhecida", {false, {}}, false, "pirel", "agora", ""},
      {"sistema na lista", {true, {"arq"}}, false, "arq", "", ""},
      {"fora da lista",
       {true, {"arq"}},
       false,
       "pirel",
       "agora",
       "o Pirel não está instalado neste computador (cadastro do cliente)"},
      {"lista vazia",
       {true, {}},
       false,
       "arq",
       "",
       "o Arquivos não está instalado neste computador (cadastro do cliente)"},
      {"tarefa em andamento",
       {false, {}},
       true,
       "arq",
       "",
       "já existe um backup em andamento neste computador"},
  };
  xCriar();
  xTerminarExecucao(ResultadoBackup{true, false, false, "Backup enviado e conferido", "", 0});
  std::size_t iniciadas = 0;
  std::int64_t pedidoId = 70;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    sessao.sistemasCliente = caso.cliente;
    sessao.tarefa.xDefinirEmAndamento(caso.tarefaEmAndamento);
    const std::size_t enviados = sessao.xoEnviados().size();
    const int atualizacoes = janela.atualizacoes;
    xEntregar(xoGerar(++pedidoId, caso.sistema, caso.modalidade));
    EXPECT_GT(janela.atualizacoes, atualizacoes);
    if (!caso.recusa.empty()) {
      ASSERT_EQ(sessao.xoEnviados().size(), enviados + 1);
      EXPECT_EQ(xoEnviados().back(),
                (json{{"tipo", "erroBackup"}, {"pedidoId", pedidoId}, {"mensagem", caso.recusa}}));
      EXPECT_EQ(sessao.tarefa.xlEmAndamento(), caso.tarefaEmAndamento);
      sessao.tarefa.xDefinirEmAndamento(false);
      continue;
    }
    EXPECT_TRUE(sessao.tarefa.xlEmAndamento());
    xEsperarFimDaTarefa();
    EXPECT_FALSE(sessao.tarefa.xlEmAndamento());
    const std::vector<TarefaBackup> vistas = xoTarefas();
    ASSERT_EQ(vistas.size(), ++iniciadas);
    EXPECT_EQ(vistas.back().pedido.pedidoId, pedidoId);
    EXPECT_EQ(vistas.back().pedido.sistema, caso.sistema);
    EXPECT_EQ(vistas.back().pedido.modalidade, caso.modalidade);
    EXPECT_EQ(sessao.xoEnviados().size(), enviados);
  }
  EXPECT_TRUE(visto->avisos.empty());
}

// What a run started by the user is handed, that its end comes back to the
// UI thread, and that nothing else starts meanwhile.
TEST_F(BackupLogica, ExecucaoRecebeOPedidoEDevolveOFimAThreadDaInterface) {
  config->token = std::string(64, 'a');
  tempos.conferencia.prazoMs = 1234;
  xCriar();
  complemento->xIniciarBackup(0, "pirel", "agora");
  ASSERT_TRUE(xlEsperar([&] { return !xoTarefas().empty(); }));
  const TarefaBackup tarefa = xoTarefas()[0];
  EXPECT_EQ(tarefa.pedido.pedidoId, 0);
  EXPECT_EQ(tarefa.pedido.sistema, "pirel");
  EXPECT_EQ(tarefa.pedido.modalidade, "agora");
  EXPECT_EQ(tarefa.token, std::string(64, 'a'));
  EXPECT_EQ(tarefa.configuracao, config.get());
  EXPECT_EQ(tarefa.pastaTemporaria, sessao.pastaTemporaria);
  EXPECT_EQ(tarefa.tempos.conferencia.prazoMs, 1234);
  EXPECT_EQ(tarefa.cancelar, sessao.tarefa.xoCancelar());
  // The run's messages go out through the session.
  ASSERT_TRUE(tarefa.enviar);
  EXPECT_TRUE(tarefa.enviar(R"({"tipo":"progressoBackup"})"));
  EXPECT_EQ(sessao.xoEnviados(), std::vector<std::string>{R"({"tipo":"progressoBackup"})"});

  // Neither the user's second start nor support's order start a second run.
  complemento->xIniciarBackup(0, "arq", "");
  xEntregar(xoGerar(88, "arq", ""));
  EXPECT_EQ(xoEnviados().back()["mensagem"], "já existe um backup em andamento neste computador");

  xTerminarExecucao(ResultadoBackup{true, false, false, "Backup enviado e conferido", "", 0});
  ASSERT_TRUE(xlEsperar([&] { return !sessao.tarefa.xlOcupada(); }));
  // The worker is done, but the task ends only on the UI thread.
  EXPECT_TRUE(sessao.tarefa.xlEmAndamento());
  const int atualizacoes = janela.atualizacoes;
  sessao.xRodarPostados();
  EXPECT_FALSE(sessao.tarefa.xlEmAndamento());
  EXPECT_GT(janela.atualizacoes, atualizacoes);
  EXPECT_EQ(xoTarefas().size(), 1u);
  EXPECT_TRUE(visto->avisos.empty());
}

// A system or modality the catalogue does not have starts nothing.
TEST_F(BackupLogica, PedidoForaDoCatalogoNaoIniciaNada) {
  const struct {
    std::string sistema;
    std::string modalidade;
  } casos[] = {{"xyz", ""}, {"pirel", "mensal"}, {"pirel", ""}, {"arq", "agora"}};
  xCriar();
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.sistema + "/" + caso.modalidade);
    complemento->xIniciarBackup(0, caso.sistema, caso.modalidade);
    EXPECT_FALSE(sessao.tarefa.xlEmAndamento());
    EXPECT_FALSE(sessao.tarefa.xlOcupada());
  }
  EXPECT_TRUE(xoTarefas().empty());
  EXPECT_EQ(janela.atualizacoes, 0);
}

// A run's end in the "Andamento" box: green when confirmed, amber when only
// sent, red when not sent; one that did not end confirmed opens a box only
// when the user started it and no support call is in service.
TEST_F(BackupLogica, DesfechoAbreCaixaSoParaOClienteForaDeAtendimento) {
  const ResultadoBackup conferido{true, false, false, "Backup enviado e conferido", "", 0};
  const ResultadoBackup enviado{false, true, false, "Backup enviado", "", 0};
  const ResultadoBackup falhou{false, false, true, "sem espaço em disco", "", 0};
  const std::string textoEnviado = "Backup enviado. Confirme com o suporte se o backup chegou.";
  const std::string textoFalha = "Backup não enviado: sem espaço em disco";
  const struct {
    const char* caso;
    ResultadoBackup resultado;
    std::int64_t pedidoId;
    EstadoChamado estado;
    std::string caixa;  // empty: none
    std::string andamento;
    CorTexto cor;
    int barra;
  } casos[] = {
      {"conferido", conferido, 0, EstadoChamado::Livre, "", "Backup enviado e conferido",
       kCorSucesso, 100},
      {"enviado sem conferência", enviado, 0, EstadoChamado::Livre,
       "Backup enviado.\n\nConfirme com o suporte se o backup foi recebido.", textoEnviado,
       kCorAlerta, 0},
      {"falha", falhou, 0, EstadoChamado::Livre, "O backup não foi enviado:\n\nsem espaço em disco",
       textoFalha, kCorFalha, 0},
      {"falha na fila", falhou, 0, EstadoChamado::EmFila,
       "O backup não foi enviado:\n\nsem espaço em disco", textoFalha, kCorFalha, 0},
      {"falha em atendimento", falhou, 0, EstadoChamado::EmAtendimento, "", textoFalha, kCorFalha,
       0},
      {"enviado em atendimento", enviado, 0, EstadoChamado::EmAtendimento, "", textoEnviado,
       kCorAlerta, 0},
      {"falha de um pedido do suporte", falhou, 55, EstadoChamado::Livre, "", textoFalha, kCorFalha,
       0},
  };
  xCriar();
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    fimExecucao = {};
    resultado = fimExecucao.get_future().share();
    visto->avisos.clear();
    sessao.chamado.estado = caso.estado;
    const int mostrado = visto->andamentoMostrado;
    const int situacoes = visto->situacoes;
    complemento->xIniciarBackup(caso.pedidoId, "arq", "");
    EXPECT_EQ(visto->andamentoMostrado, mostrado + 1);
    EXPECT_EQ(visto->andamento, "Preparando backup do Arquivos...");
    EXPECT_EQ(visto->corAndamento, CorTexto());
    EXPECT_EQ(visto->barra, 0);
    xTerminarExecucao(caso.resultado);
    xEsperarFimDaTarefa();
    EXPECT_FALSE(sessao.tarefa.xlEmAndamento());
    ASSERT_FALSE(visto->progresso.empty());
    EXPECT_EQ(visto->progresso.back(), (std::pair<int, std::string>(40, "Compactando")));
    EXPECT_EQ(visto->andamento, caso.andamento);
    EXPECT_EQ(visto->corAndamento, caso.cor);
    EXPECT_EQ(visto->barra, caso.barra);
    EXPECT_EQ(visto->situacoes, situacoes + 1);
    if (caso.caixa.empty()) {
      EXPECT_TRUE(visto->avisos.empty());
      continue;
    }
    ASSERT_EQ(visto->avisos.size(), 1u);
    EXPECT_EQ(visto->avisos[0].titulo, "Backup");
    EXPECT_EQ(visto->avisos[0].texto, caso.caixa);
    EXPECT_TRUE(visto->avisos[0].alerta);
  }
}

// Support's order through the real run with no frame: a computer not
// enrolled tells support why, from the worker, and opens no box.
TEST_F(BackupLogica, ExecucaoRealSemJanelaInformaAFalhaAoSuporte) {
  xCriar(true);
  xEntregar(xoGerar(66, "arq", ""));
  xEsperarFimDaTarefa();
  const json erro = {{"tipo", "erroBackup"}, {"pedidoId", 66}, {"mensagem", "app não ativado"}};
  EXPECT_EQ(xoEnviados(), std::vector<json>{erro});
  EXPECT_FALSE(sessao.tarefa.xlEmAndamento());
  EXPECT_TRUE(visto->avisos.empty());
}

// One window per batch: the same batch again brings it forward, the user's
// answer goes to the server (and is kept when there is no connection), an
// answered batch asked again opens a new window, the server's end closes it
// without an answer.
TEST_F(BackupLogica, UmaJanelaPorLoteRespostaEEncerramentoPeloServidor) {
  xCriar();
  xEntregar(xoConfirmar(5));
  ASSERT_EQ(visto->abertos.size(), 1u);
  const PedidoBackupVisto& primeira = *visto->abertos[0];
  EXPECT_EQ(primeira.lote, 5);
  EXPECT_EQ(primeira.atendente, "Ana");
  EXPECT_EQ(primeira.segundos, 600);
  EXPECT_EQ(primeira.itens,
            (std::vector<ItemPedidoBackup>{{101, "pirel", "agora"}, {102, "arq", ""}}));
  EXPECT_TRUE(complemento->xlPedidoBackupAberto());
  EXPECT_GT(janela.atualizacoes, 0);

  xEntregar(xoConfirmar(5));
  EXPECT_EQ(visto->abertos.size(), 1u);
  EXPECT_EQ(primeira.chamadasAtencao, 1);

  // No connection: the window stays, nothing went out.
  sessao.xDefinirConexao(false);
  EXPECT_FALSE(visto->xlResponder(0, true));
  EXPECT_TRUE(primeira.aberta);
  sessao.xDefinirConexao(true);
  EXPECT_TRUE(visto->xlResponder(0, true));
  EXPECT_EQ(xoEnviados(), std::vector<json>{xoResposta(5, true)});
  EXPECT_FALSE(complemento->xlPedidoBackupAberto());
  EXPECT_EQ(complemento->xoJanelaPedido(5), nullptr);

  xEntregar(xoConfirmar(5));
  ASSERT_EQ(visto->abertos.size(), 2u);
  xEntregar(xoConfirmar(6));
  ASSERT_EQ(visto->abertos.size(), 3u);
  EXPECT_TRUE(visto->xlResponder(2, false));
  xEntregar(xoEncerrada(5));
  EXPECT_TRUE(visto->abertos[1]->encerrada);
  EXPECT_EQ(complemento->xoJanelaPedido(5), nullptr);
  EXPECT_FALSE(complemento->xlPedidoBackupAberto());
  // The end of a batch with no window, and of one already answered.
  xEntregar(xoEncerrada(77));
  xEntregar(xoEncerrada(6));
  EXPECT_FALSE(visto->abertos[2]->encerrada);
  EXPECT_EQ(xoEnviados(), (std::vector<json>{xoResposta(5, true), xoResposta(6, false)}));
}

// The shut-down closes every window without an answer; once it began no
// window opens and no answer goes out; the part's end closes what is left.
TEST_F(BackupLogica, EncerramentoFechaAsJanelasSemResposta) {
  xCriar();
  xEntregar(xoConfirmar(5));
  xEntregar(xoConfirmar(6));
  sessao.encerrando = true;
  complemento->xAoIniciarEncerramento(sessao.xnAgora());
  ASSERT_EQ(visto->abertos.size(), 2u);
  EXPECT_TRUE(visto->abertos[0]->encerrada);
  EXPECT_TRUE(visto->abertos[1]->encerrada);
  EXPECT_FALSE(complemento->xlPedidoBackupAberto());
  // A click that was already on its way.
  EXPECT_FALSE(visto->abertos[0]->responder(5, true));
  xEntregar(xoConfirmar(7));
  EXPECT_EQ(visto->abertos.size(), 2u);
  EXPECT_TRUE(sessao.xoEnviados().empty());

  sessao.encerrando = false;
  xEntregar(xoConfirmar(8));
  ASSERT_EQ(visto->abertos.size(), 3u);
  complemento.reset();
  EXPECT_TRUE(visto->abertos[2]->encerrada);
}

// A run that ends after the shut-down began frees the task (the shut-down
// waits for it) and shows nothing.
TEST_F(BackupLogica, FimDeExecucaoDuranteOEncerramento) {
  xCriar();
  complemento->xIniciarBackup(0, "arq", "");
  ASSERT_TRUE(xlEsperar([&] { return !xoTarefas().empty(); }));
  sessao.encerrando = true;
  complemento->xAoIniciarEncerramento(sessao.xnAgora());
  const int atualizacoes = janela.atualizacoes;
  xTerminarExecucao(ResultadoBackup{false, false, true, "cancelado", "", 0});
  xEsperarFimDaTarefa();
  EXPECT_FALSE(sessao.tarefa.xlEmAndamento());
  EXPECT_TRUE(visto->avisos.empty());
  EXPECT_EQ(janela.atualizacoes, atualizacoes);
}

// The window closes while a run is under way: its progress already posted
// and its end, posted after the part went, never run.
TEST_F(BackupLogica, ExecucaoQueTerminaDepoisDoFimDaParteNaoAlcancaAParte) {
  xCriar();
  complemento->xIniciarBackup(0, "arq", "");
  ASSERT_TRUE(xlEsperar([&] { return !xoTarefas().empty(); }));
  const int situacoes = visto->situacoes;
  complemento.reset();
  xTerminarExecucao(ResultadoBackup{true, false, false, "Backup enviado e conferido", "", 0});
  xEsperarFimDaTarefa();
  EXPECT_TRUE(visto->progresso.empty());
  EXPECT_EQ(visto->situacoes, situacoes);
  EXPECT_TRUE(visto->avisos.empty());
}

}  // namespace
}  // namespace vantor::testes
