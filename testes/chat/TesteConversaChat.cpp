// The chat's session with no window: the wait for the server's echo of what
// was sent and how it ends, the refusals of sending, the history of one call,
// and the transfers whose results an ended session no longer takes.

#include "chat/ConversaChat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "testes/chat/VistaConversaChatDupla.h"
#include "testes/comum/AgendaTeste.h"
#include "testes/comum/Espera.h"
#include "testes/comum/LogTeste.h"
#include "testes/comum/RelogioTeste.h"
#include "testes/comum/SoqueteSemAceite.h"

namespace vantor {
namespace {

using testes::VistaConversaChatDupla;

MensagemChat xoItem(std::int64_t id, std::int64_t chamadoId, bool daAtendente) {
  MensagemChat item;
  item.id = id;
  item.chamadoId = chamadoId;
  item.daAtendente = daAtendente;
  item.texto = "item " + std::to_string(id);
  return item;
}

class Conversa : public ::testing::Test {
 protected:
  Conversa() {
    vista.enviar = [this](std::int64_t chamadoId, const std::string& texto,
                          std::int64_t anexoId) {
      enviados.emplace_back(chamadoId, texto, anexoId);
      return aceitar;
    };
    // Nothing listens there: a transfer fails at once, without leaving loopback.
    xCriar("http://127.0.0.1:1/api/chat/anexo");
  }
  // A new conversation whose transfers go to `url`.
  void xCriar(const std::string& url) {
    conversa.reset();
    ConfigAnexosChat anexos(relogio);
    anexos.url = url;
    anexos.token = [] { return std::string("t"); };
    conversa = std::make_unique<ConversaChat>(
        vista, agenda, anexos,
        [this](std::function<void()> acao) {
          std::lock_guard<std::mutex> guarda(trava);
          postados.push_back(std::move(acao));
        });
  }
  // Forgets what the view was given; its send function stays.
  void xLimparVista() {
    FuncaoEnviarChat enviar = std::move(vista.enviar);
    vista = VistaConversaChatDupla();
    vista.enviar = std::move(enviar);
  }
  ~Conversa() override {
    // What it posted and has not run yet does nothing after this.
    conversa.reset();
  }

  // Runs what was posted so far.
  void xRodarPostados() {
    std::vector<std::function<void()>> lote;
    {
      std::lock_guard<std::mutex> guarda(trava);
      lote.swap(postados);
    }
    for (auto& acao : lote) acao();
  }
  std::size_t xnPostados() {
    std::lock_guard<std::mutex> guarda(trava);
    return postados.size();
  }
  // A session of call 7 with Bia, connected, an item of the customer's in
  // its history, and "olá" sent.
  void xEnviarOla() {
    conversa->xIniciarSessao(7, "Bia");
    conversa->xDefinirConexao(true);
    conversa->xAoHistorico({xoItem(2, 7, false)});
    ASSERT_TRUE(conversa->xlEnviar("olá"));
    ASSERT_TRUE(conversa->xlAguardandoEco());
    EXPECT_EQ(vista.aviso, "Enviando...");
  }

  VistaConversaChatDupla vista;
  testes::RelogioTeste relogio;
  testes::AgendaTeste agenda{relogio};
  bool aceitar = true;
  std::vector<std::tuple<std::int64_t, std::string, std::int64_t>> enviados;
  std::mutex trava;
  std::vector<std::function<void()>> postados;
  std::unique_ptr<ConversaChat> conversa;
};

TEST_F(Conversa, EcoQueChegaEncerraAEsperaSemDevolverOTexto) {
  EXPECT_EQ(vista.conversa, conversa.get());
  xEnviarOla();
  // The view's controls follow the state it is given.
  EXPECT_EQ(vista.estado.chamadoId, 7);
  EXPECT_EQ(vista.estado.nomeAtendente, "Bia");
  EXPECT_TRUE(vista.estado.conectado);
  EXPECT_TRUE(vista.estado.aguardandoEco);
  EXPECT_EQ(enviados,
            (std::vector<std::tuple<std::int64_t, std::string, std::int64_t>>{{7, "olá", 0}}));
  // A text can wait for one echo at a time.
  EXPECT_FALSE(conversa->xlEnviar("de novo"));
  conversa->xAoMensagem(xoItem(3, 7, false));
  EXPECT_FALSE(conversa->xlAguardandoEco());
  EXPECT_FALSE(vista.estado.aguardandoEco);
  EXPECT_EQ(vista.aviso, "");
  EXPECT_EQ(agenda.xnPendentes(), 0u);
  agenda.xAvancar(60000);
  EXPECT_TRUE(vista.devolvidos.empty());
}

// Every way the wait ends without the echo gives the text back, once, with
// the reason shown in red.
TEST_F(Conversa, EsperaSemEcoDevolveOTexto) {
  struct Caso {
    const char* nome;
    std::function<void(ConversaChat&, testes::AgendaTeste&)> acontece;
    const char* aviso;
  };
  const Caso casos[] = {
      {"prazo", [](ConversaChat&, testes::AgendaTeste& a) { a.xAvancar(10000); },
       "O servidor não confirmou a mensagem. Tente enviar de novo."},
      {"queda", [](ConversaChat& c, testes::AgendaTeste&) { c.xDefinirConexao(false); },
       "Sem conexão com o servidor: a mensagem pode não ter sido enviada."},
      {"recusa", [](ConversaChat& c, testes::AgendaTeste&) { c.xAoErroServidor("Chat fechado."); },
       "Chat fechado."},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    xLimparVista();
    testes::MarcaLog log;
    xEnviarOla();
    // A copy of an older item of the customer's is no echo of this one.
    conversa->xAoMensagem(xoItem(2, 7, false));
    agenda.xAvancar(9999);
    ASSERT_TRUE(conversa->xlAguardandoEco());
    caso.acontece(*conversa, agenda);
    EXPECT_FALSE(conversa->xlAguardandoEco());
    EXPECT_EQ(vista.devolvidos, std::vector<std::string>{"olá"});
    EXPECT_EQ(vista.aviso, caso.aviso);
    EXPECT_TRUE(vista.avisoErro);
    EXPECT_EQ(agenda.xnPendentes(), 0u);
    EXPECT_EQ(log.xaTexto().find("não confirmou a mensagem em 10 s") != std::string::npos,
              std::string(caso.nome) == "prazo");
    conversa->xEncerrarSessao();
  }
}

TEST_F(Conversa, EnvioRecusadoNaoEsperaEco) {
  struct Caso {
    const char* nome;
    bool sessao, conectado, aceito;
    std::string texto;
    const char* aviso;
  };
  const Caso casos[] = {
      {"sem sessão", false, true, true, "oi", ""},
      {"desconectado", true, false, true, "oi",
       "Sem conexão com o servidor: a mensagem não foi enviada."},
      {"só espaços", true, true, true, " \n ", ""},
      {"longa demais", true, true, true, std::string(2001, 'a'),
       "Mensagem longa demais (máximo de 2000 caracteres)."},
      {"fila recusou", true, true, false, "oi",
       "Sem conexão com o servidor: a mensagem não foi enviada."},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    xLimparVista();
    if (caso.sessao) conversa->xIniciarSessao(7, "Bia");
    conversa->xDefinirConexao(caso.conectado);
    vista.aviso.clear();
    aceitar = caso.aceito;
    enviados.clear();
    EXPECT_FALSE(conversa->xlEnviar(caso.texto));
    EXPECT_FALSE(conversa->xlAguardandoEco());
    EXPECT_EQ(vista.aviso, caso.aviso);
    EXPECT_EQ(agenda.xnPendentes(), 0u);
    EXPECT_EQ(enviados.size(), caso.aceito ? 0u : 1u);
    conversa->xEncerrarSessao();
  }
}

TEST_F(Conversa, HistoricoSoDaSessaoEDoSeuChamado) {
  conversa->xAoHistorico({xoItem(1, 7, true)});  // no session yet: ignored
  conversa->xAoMensagem(xoItem(2, 7, true));
  EXPECT_TRUE(conversa->xoHistorico().xoItens().empty());

  conversa->xIniciarSessao(7, "Bia");
  EXPECT_EQ(vista.titulo, "Chat com Bia");
  conversa->xAoHistorico({xoItem(1, 7, false), xoItem(4, 7, true)});
  EXPECT_EQ(vista.renderizacoes, 1);
  conversa->xAoMensagem(xoItem(9, 8, true));   // another call
  conversa->xAoMensagem(xoItem(5, 7, true));   // after the last: added at the end
  conversa->xAoMensagem(xoItem(3, 7, false));  // in between: drawn again
  EXPECT_EQ(vista.acrescentados, std::vector<std::int64_t>{5});
  EXPECT_EQ(vista.renderizacoes, 2);
  EXPECT_EQ(vista.mostradas, 1);
  ASSERT_EQ(conversa->xoHistorico().xoItens().size(), 4u);

  conversa->xTrocarAtendente("Caio");
  EXPECT_EQ(vista.titulo, "Chat com Caio");
  EXPECT_EQ(vista.aviso, "Atendimento transferido para Caio.");

  conversa->xEncerrarSessao();
  EXPECT_EQ(conversa->xnChamadoId(), 0);
  EXPECT_TRUE(conversa->xoHistorico().xoItens().empty());
  EXPECT_EQ(vista.titulo, "Chat com a atendente");
  EXPECT_GE(vista.limpezas, 1);
}

TEST_F(Conversa, ImagemDaAtendenteAbreDepoisSoNaMesmaSessao) {
  MensagemChat imagem = xoItem(5, 7, true);
  imagem.temAnexo = true;
  imagem.anexo.id = 40;
  imagem.anexo.imagem = true;
  conversa->xIniciarSessao(7, "Bia");
  conversa->xAoMensagem(imagem);
  EXPECT_TRUE(vista.imagens.empty());  // deferred
  xRodarPostados();
  EXPECT_EQ(vista.imagens, std::vector<std::int64_t>{40});

  imagem.id = 6;
  imagem.anexo.id = 41;
  conversa->xAoMensagem(imagem);
  conversa->xEncerrarSessao();
  xRodarPostados();
  EXPECT_EQ(vista.imagens, std::vector<std::int64_t>{40});
}

TEST_F(Conversa, ResultadoDeTransferenciaSoNaGeracaoEmQueComecou) {
  conversa->xIniciarSessao(7, "Bia");
  conversa->xDefinirConexao(true);
  auto bytes = std::make_shared<const std::string>("conteúdo");
  ASSERT_TRUE(conversa->xlEnviarAnexo("a.txt", "text/plain", bytes, {}));
  EXPECT_TRUE(conversa->xlOcupado());
  EXPECT_TRUE(vista.estado.ocupado);
  EXPECT_EQ(conversa->xaMotivoSemAnexo(), "Aguarde o envio em andamento terminar.");
  // Nothing listens: the worker's result comes back as an error.
  ASSERT_TRUE(testes::xlEsperar([&] { return xnPostados() > 0; }));
  xRodarPostados();
  EXPECT_FALSE(conversa->xlOcupado());
  EXPECT_TRUE(vista.avisoErro);
  EXPECT_EQ(vista.aviso.rfind("O anexo não foi enviado: ", 0), 0u) << vista.aviso;
  EXPECT_TRUE(enviados.empty());

  // A session that ends meanwhile takes no result of the transfer.
  ASSERT_TRUE(conversa->xlEnviarAnexo("b.txt", "text/plain", bytes, {}));
  ASSERT_TRUE(testes::xlEsperar([&] { return xnPostados() > 0; }));
  const std::uint32_t antes = conversa->xnGeracao();
  conversa->xEncerrarSessao();
  EXPECT_EQ(conversa->xnGeracao(), antes + 1);
  EXPECT_FALSE(conversa->xlOcupado());
  xRodarPostados();
  EXPECT_EQ(vista.aviso, "");
  EXPECT_EQ(conversa->xaMotivoSemAnexo(), "O chat só funciona durante o atendimento.");
}

// What a transfer posts back holds the conversation's life: a result still
// waiting for the UI thread when the conversation goes (with the chat part
// that owns it) does nothing.
TEST_F(Conversa, ResultadoPostadoDepoisDoFimDaConversaNaoRoda) {
  conversa->xIniciarSessao(7, "Bia");
  conversa->xDefinirConexao(true);
  ASSERT_TRUE(
      conversa->xlEnviarAnexo("a.txt", "text/plain", std::make_shared<const std::string>("x"), {}));
  // Nothing listens: the result comes at once.
  ASSERT_TRUE(testes::xlEsperar([&] { return xnPostados() > 0; }));
  conversa.reset();
  xLimparVista();
  xRodarPostados();
  EXPECT_EQ(vista.aviso, "");
  EXPECT_FALSE(vista.estado.ocupado);
}

// An upload that arrives is cited in the chat and waits for its echo like a
// text; the attachment's citation has no text to give back.
TEST_F(Conversa, AnexoEnviadoECitadoEsperaOEco) {
  conversa->xIniciarSessao(7, "Bia");
  conversa->xDefinirConexao(true);
  AnexoChat anexo;
  anexo.id = 77;
  anexo.tamanho = 9;
  conversa->xIniciarTarefaAnexo([] {});
  conversa->xAoFimEnvioAnexo(conversa->xnGeracao(), true, "", anexo);
  EXPECT_EQ(enviados,
            (std::vector<std::tuple<std::int64_t, std::string, std::int64_t>>{{7, "", 77}}));
  EXPECT_TRUE(conversa->xlAguardandoEco());
  agenda.xAvancar(10000);
  EXPECT_TRUE(vista.devolvidos.empty());
  EXPECT_EQ(vista.aviso, "O servidor não confirmou a mensagem. Tente enviar de novo.");
}

// One transfer at a time, whoever asks (the window asks only when idle): a
// second one started while one runs is refused and leaves nothing of itself;
// the one under way keeps its cancel flag, so the conversation's end stops it
// at once instead of waiting for its time limit.
TEST_F(Conversa, SegundaTransferenciaEnquantoUmaCorreERecusada) {
  AnexoChat anexo;
  anexo.id = 40;
  anexo.nome = "b.txt";
  anexo.tamanho = 1;
  auto bytes = std::make_shared<const std::string>("conteúdo");
  for (const bool segundaBaixa : {false, true}) {
    SCOPED_TRACE(segundaBaixa ? "download" : "envio");
    // Holds the first transfer: connected, its TLS handshake never answered
    // (for up to the connection's limit, 20 s).
    std::optional<testes::SoqueteSemAceite> servidor;
    servidor.emplace();
    ASSERT_NE(servidor->xnPorta(), 0);
    xCriar("https://127.0.0.1:" + std::to_string(servidor->xnPorta()) + "/api/chat/anexo");
    conversa->xIniciarSessao(7, "Bia");
    conversa->xDefinirConexao(true);
    const testes::MarcaLog marca;
    ASSERT_TRUE(conversa->xlEnviarAnexo("a.txt", "text/plain", bytes, {}));
    ASSERT_TRUE(conversa->xlOcupado());
    const std::uint32_t geracao = conversa->xnGeracao();
    if (segundaBaixa) {
      EXPECT_FALSE(conversa->xlBaixarAnexo(anexo, true, {}));
    } else {
      EXPECT_FALSE(conversa->xlEnviarAnexo("b.txt", "text/plain", bytes, {}));
    }
    EXPECT_EQ(vista.aviso, "Enviando anexo a.txt...");
    EXPECT_EQ(marca.xnVezes("chat: enviando anexo"), 1u);
    EXPECT_TRUE(conversa->xlOcupado());
    EXPECT_EQ(conversa->xnGeracao(), geracao);

    std::atomic<bool> terminou{false};
    std::thread fim([&] {
      conversa.reset();
      terminou = true;
    });
    EXPECT_TRUE(testes::xlEsperar([&] { return terminou.load(); }, 10000));
    // (When it did not stop: the server's end fails the transfer.)
    servidor.reset();
    fim.join();
    xLimparVista();
    xRodarPostados();
  }
}

}  // namespace
}  // namespace vantor
