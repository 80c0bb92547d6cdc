// The chat part's logic on the session's and the window's doubles and a
// double of the chat window, which shows what the part's conversation gives
// it: the session follows the call, an early history waits for it, the
// server's items and errors reach only the chat of their call, what the
// customer writes goes out as "enviarChat" only while it can, and the window
// hides and closes with the main window. The real chat window in the main
// window is in janelas/TesteComplementoChat.cpp.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/partes/ComplementoChat.h"
#include "base/Configuracao.h"
#include "servidor/ValidacaoMensagens.h"
#include "testes/app/AnfitriaoComplementosDuplo.h"
#include "testes/app/ItemChatTeste.h"
#include "testes/app/SessaoComplementosDupla.h"
#include "testes/app/VistaChatDupla.h"
#include "testes/comum/PastaTeste.h"

namespace vantor::testes {
namespace {

using json = nlohmann::json;

json xoMensagemChat(std::int64_t chamadoId, std::int64_t id, const char* texto) {
  json item = xoItemChatTeste(chamadoId, id, "atendente", texto);
  item["tipo"] = "mensagemChat";
  return item;
}

json xoHistorico(std::int64_t chamadoId, const char* texto) {
  return {{"tipo", "historicoChat"},
          {"chamadoId", chamadoId},
          {"mensagens", {xoItemChatTeste(chamadoId, 1, "atendente", texto)}}};
}

// The part on a session of its own (a router keeps its handlers for life).
struct ChatNaSessao {
  explicit ChatNaSessao(ConfiguracaoLocal& config) {
    sessao.config = &config;
    auto dupla = std::make_unique<VistaChatDupla>();
    chat = dupla.get();
    complemento = std::make_unique<ComplementoChat>(sessao, janela, std::move(dupla));
  }

  SessaoComplementosDupla sessao;
  AnfitriaoComplementosDuplo janela;
  VistaChatDupla* chat = nullptr;  // owned by the part
  std::unique_ptr<ComplementoChat> complemento;
};

class ChatLogica : public PastaTeste {
 protected:
  void SetUp() override {
    PastaTeste::SetUp();
    config = std::make_unique<ConfiguracaoLocal>(pasta / "suporte.ini", xoCatalogoCompilado());
  }
  void xCriar() {
    bancada.reset();
    bancada = std::make_unique<ChatNaSessao>(*config);
    chat = bancada->chat;
  }
  SessaoComplementosDupla& xoSessao() { return bancada->sessao; }
  ComplementoChat& xoComplemento() { return *bancada->complemento; }
  // The call as the session runs it: its change, then the window's refresh.
  void xChamado(EstadoChamado estado, std::int64_t chamadoId, const std::string& atendente = "Bia") {
    xoSessao().chamado.estado = estado;
    xoSessao().chamado.chamadoId = chamadoId;
    TextosStatus textos;
    textos.atendenteChat = atendente;
    xoComplemento().xAoMudarSessao(textos);
    xoComplemento().xAtualizar(textos);
  }
  // A server's text through the checks every text passes, then the router:
  // false when no part handles it.
  bool xlEntregar(const json& mensagem) {
    const ResultadoValidacao lida =
        xoValidarMensagemServidor(mensagem.dump(), xoCatalogoCompilado());
    EXPECT_TRUE(lida.valida) << lida.erro << ": " << mensagem.dump();
    return lida.valida && xoSessao().roteador.xlEntregar(lida.mensagem);
  }
  std::vector<std::string> xoTextosHistorico() const {
    std::vector<std::string> textos;
    for (const MensagemChat& item : chat->janela.itens) textos.push_back(item.texto);
    return textos;
  }

  std::unique_ptr<ConfiguracaoLocal> config;
  std::unique_ptr<ChatNaSessao> bancada;
  VistaChatDupla* chat = nullptr;
};

// One refresh after another: the session the chat holds after each, and
// whether "Chat com a atendente" shows.
TEST_F(ChatLogica, SessaoSegueOChamado) {
  xCriar();
  EXPECT_EQ(chat->janela.estado.chamadoId, 0);
  struct Passo {
    const char* caso;
    EstadoChamado estado;
    std::int64_t chamadoId;
    bool conectada;
    bool encerrando;
    std::int64_t sessaoEsperada;
    int sessoesEsperadas;  // sessions started so far
    bool botao;
  };
  const Passo passos[] = {
      {"chamando: sem número, sem chat", EstadoChamado::Chamando, 0, true, false, 0, 0, false},
      {"na fila: a sessão abre", EstadoChamado::EmFila, 501, true, false, 501, 1, true},
      {"a conexão cai: a mesma sessão", EstadoChamado::EmFila, 501, false, false, 501, 1, true},
      {"atendido: a mesma sessão", EstadoChamado::EmAtendimento, 501, true, false, 501, 1, true},
      {"outro chamado: outra sessão", EstadoChamado::EmFila, 502, true, false, 502, 2, true},
      {"livre: a sessão acaba", EstadoChamado::Livre, 0, true, false, 0, 2, false},
      {"no encerramento: nenhuma", EstadoChamado::EmAtendimento, 503, true, true, 0, 2, false},
  };
  for (const Passo& passo : passos) {
    SCOPED_TRACE(passo.caso);
    xoSessao().xDefinirConexao(passo.conectada);
    xoSessao().encerrando = passo.encerrando;
    xChamado(passo.estado, passo.chamadoId);
    EXPECT_EQ(chat->janela.estado.chamadoId, passo.sessaoEsperada);
    EXPECT_EQ(chat->janela.sessoes.size(), static_cast<std::size_t>(passo.sessoesEsperadas));
    EXPECT_EQ(chat->botaoVisivel, passo.botao);
    if (passo.sessaoEsperada != 0) {
      EXPECT_EQ(chat->janela.estado.nomeAtendente, "Bia");
      EXPECT_EQ(chat->janela.titulo, "Chat com Bia");
      EXPECT_EQ(chat->janela.estado.conectado, passo.conectada);
    }
  }
}

// A refresh shows the chat as it is and changes none of it, however often
// it comes: the session follows the call only when the session says it
// changed.
TEST_F(ChatLogica, RefrescoSoMostraSemMudarNada) {
  xCriar();
  xoSessao().xDefinirConexao(true);
  xChamado(EstadoChamado::EmFila, 501);
  ASSERT_TRUE(xlEntregar(xoMensagemChat(501, 2, "Olá")));
  const std::size_t enviados = xoSessao().xoEnviados().size();
  xoSessao().chamado.estado = EstadoChamado::Livre;
  xoSessao().chamado.chamadoId = 0;
  xoSessao().xDefinirConexao(false);
  for (int vez = 0; vez < 3; ++vez) xoComplemento().xAtualizar(TextosStatus{});
  EXPECT_EQ(chat->janela.estado.chamadoId, 501);
  EXPECT_TRUE(chat->janela.estado.conectado);
  EXPECT_EQ(chat->janela.sessoes.size(), 1u);
  EXPECT_EQ(xoTextosHistorico(), std::vector<std::string>{"Olá"});
  EXPECT_EQ(chat->janela.aviso, "");
  EXPECT_EQ(xoSessao().xoEnviados().size(), enviados);
  // The button shows the call as it is now.
  EXPECT_FALSE(chat->botaoVisivel);

  xoComplemento().xAoMudarSessao(TextosStatus{});
  EXPECT_EQ(chat->janela.estado.chamadoId, 0);
  EXPECT_TRUE(chat->janela.itens.empty());
}

// A history that comes before the call is queued waits for its session;
// one of another call, of no call or of a call that ended does not.
TEST_F(ChatLogica, HistoricoAntecipadoSoParaOChamadoQueAbre) {
  struct Caso {
    const char* caso;
    EstadoChamado estadoAntes;
    std::int64_t chamadoHistorico;
    bool terminaAntes;  // the call ends (and another request goes) before it is queued
    std::vector<std::string> esperado;
  };
  const Caso casos[] = {
      {"antes da fila, do chamado", EstadoChamado::Chamando, 501, false, {"cedo"}},
      {"antes da fila, de outro chamado", EstadoChamado::Chamando, 777, false, {}},
      {"sem chamado nenhum", EstadoChamado::Livre, 501, false, {}},
      {"de um pedido que acabou", EstadoChamado::Chamando, 501, true, {}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.caso);
    xCriar();
    xChamado(caso.estadoAntes, 0);
    EXPECT_TRUE(xlEntregar(xoHistorico(caso.chamadoHistorico, "cedo")));
    if (caso.terminaAntes) {
      xChamado(EstadoChamado::Livre, 0);
      xChamado(EstadoChamado::Chamando, 0);
    }
    xChamado(EstadoChamado::EmFila, 501);
    ASSERT_EQ(chat->janela.estado.chamadoId, 501);
    EXPECT_EQ(xoTextosHistorico(), caso.esperado);
    // Handed over once: a later session of the same call starts empty.
    xChamado(EstadoChamado::Livre, 0);
    xChamado(EstadoChamado::EmFila, 501);
    EXPECT_TRUE(chat->janela.itens.empty());
  }

  // With the session open the history replaces what it shows.
  EXPECT_TRUE(xlEntregar(xoHistorico(501, "agora")));
  EXPECT_EQ(xoTextosHistorico(), std::vector<std::string>{"agora"});
}

TEST_F(ChatLogica, ItensEErrosDoServidorSoNoChatDoChamado) {
  xCriar();
  // No session yet: an item is dropped, an error has no chat to show in.
  EXPECT_TRUE(xlEntregar(xoMensagemChat(501, 1, "cedo demais")));
  xChamado(EstadoChamado::EmFila, 501);
  EXPECT_TRUE(chat->janela.itens.empty());

  EXPECT_TRUE(xlEntregar(xoMensagemChat(501, 2, "Olá")));
  EXPECT_TRUE(xlEntregar(xoMensagemChat(502, 3, "engano")));
  EXPECT_EQ(xoTextosHistorico(), std::vector<std::string>{"Olá"});

  // The server's chat errors, in the words the customer reads.
  EXPECT_TRUE(xlEntregar({{"tipo", "erro"}, {"codigo", "chatLimite"}, {"mensagem", "devagar"}}));
  EXPECT_EQ(chat->janela.aviso,
            "Muitas mensagens seguidas. Aguarde alguns segundos e envie de novo.");
  EXPECT_TRUE(chat->janela.avisoErro);
  EXPECT_TRUE(
      xlEntregar({{"tipo", "erro"}, {"codigo", "chatTextoInvalido"}, {"mensagem", "vazio"}}));
  EXPECT_EQ(chat->janela.aviso, "O servidor recusou a mensagem: vazio");
  // Another part's error is not the chat's.
  EXPECT_FALSE(xlEntregar({{"tipo", "erro"}, {"codigo", "backupRecusado"}, {"mensagem", "x"}}));
  EXPECT_EQ(chat->janela.aviso, "O servidor recusou a mensagem: vazio");
}

// What the chat sends: "enviarChat" only for the chat's call while the link
// is authenticated; a refusal sends nothing.
TEST_F(ChatLogica, EnvioSoDoChamadoDoChatComConexao) {
  struct Caso {
    const char* caso;
    bool conectada;
    bool encerrando;
    std::int64_t chamadoId;
    std::string texto;
    std::int64_t anexoId;
    json esperado;  // null: refused
  };
  const Caso casos[] = {
      {"texto", true, false, 501, "preciso de ajuda", 0,
       {{"tipo", "enviarChat"}, {"chamadoId", 501}, {"texto", "preciso de ajuda"}}},
      {"anexo sem texto", true, false, 501, "", 9,
       {{"tipo", "enviarChat"}, {"chamadoId", 501}, {"texto", ""}, {"anexoId", 9}}},
      {"outro chamado", true, false, 502, "oi", 0, nullptr},
      {"sem conexão", false, false, 501, "oi", 0, nullptr},
      {"no encerramento", true, true, 501, "oi", 0, nullptr},
      {"texto vazio sem anexo", true, false, 501, "", 0, nullptr},
  };
  xCriar();
  xChamado(EstadoChamado::EmAtendimento, 501);
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.caso);
    xoSessao().xDefinirConexao(caso.conectada);
    xoSessao().encerrando = caso.encerrando;
    const std::size_t antes = xoSessao().xoEnviados().size();
    EXPECT_EQ(xoComplemento().xlEnviarChat(caso.chamadoId, caso.texto, caso.anexoId),
              !caso.esperado.is_null());
    const std::vector<std::string> enviados = xoSessao().xoEnviados();
    if (caso.esperado.is_null()) {
      EXPECT_EQ(enviados.size(), antes);
    } else {
      ASSERT_EQ(enviados.size(), antes + 1);
      EXPECT_EQ(json::parse(enviados.back()), caso.esperado);
    }
  }

  // What the customer types in the window reaches the server through the
  // part's conversation, and waits for its echo there.
  xoSessao().xDefinirConexao(true);
  xoSessao().encerrando = false;
  xChamado(EstadoChamado::EmAtendimento, 501);
  ASSERT_NE(chat->janela.conversa, nullptr);
  EXPECT_TRUE(chat->janela.conversa->xlEnviar("  digitado  "));
  EXPECT_EQ(json::parse(xoSessao().xoEnviados().back()),
            (json{{"tipo", "enviarChat"}, {"chamadoId", 501}, {"texto", "digitado"}}));
  EXPECT_TRUE(chat->janela.estado.aguardandoEco);
  EXPECT_EQ(chat->janela.aviso, "Enviando...");
}

TEST_F(ChatLogica, TransferenciaTrocaAAtendenteSoDoChamadoDoChat) {
  xCriar();
  xChamado(EstadoChamado::EmAtendimento, 501);
  xoComplemento().xAoAceitarChamado(501, "Carla", false);  // accepted, not moved
  EXPECT_EQ(chat->janela.titulo, "Chat com Bia");
  xoComplemento().xAoAceitarChamado(502, "Dora", true);
  EXPECT_EQ(chat->janela.titulo, "Chat com Bia");
  xoComplemento().xAoAceitarChamado(501, "Carla", true);
  EXPECT_EQ(chat->janela.titulo, "Chat com Carla");
  EXPECT_EQ(chat->janela.estado.nomeAtendente, "Carla");
  EXPECT_EQ(chat->janela.aviso, "Atendimento transferido para Carla.");
  EXPECT_EQ(chat->janela.sessoes.size(), 1u);
}

// "Chat com a atendente" opens the chat only while it has a session; the
// chat hides with the main window and closes for good in the chat's final
// step, after which nothing reaches it.
TEST_F(ChatLogica, AbrirEsconderEFecharDeVez) {
  xCriar();
  xoComplemento().xAbrirChat();
  EXPECT_FALSE(chat->mostrada);
  xChamado(EstadoChamado::EmFila, 501);
  // The click on "Chat com a atendente".
  ASSERT_TRUE(chat->abrir);
  chat->abrir();
  EXPECT_TRUE(chat->mostrada);
  xoComplemento().xAoEsconderJanela();
  EXPECT_FALSE(chat->mostrada);

  for (const EtapaFinal etapa :
       {EtapaFinal::avisosDispositivos, EtapaFinal::motores, EtapaFinal::trabalhadores}) {
    xoComplemento().xFinalizar(etapa);
  }
  EXPECT_FALSE(chat->fechada);
  EXPECT_EQ(chat->janela.estado.chamadoId, 501);
  // The session ends with the window still there, which then closes and
  // hears the user no more.
  xoComplemento().xFinalizar(EtapaFinal::janelas);
  EXPECT_TRUE(chat->fechada);
  EXPECT_EQ(chat->janela.estado.chamadoId, 0);
  EXPECT_EQ(chat->janela.titulo, "Chat com a atendente");
  EXPECT_EQ(chat->janela.conversa, nullptr);

  xChamado(EstadoChamado::EmFila, 502);
  EXPECT_TRUE(xlEntregar(xoMensagemChat(502, 1, "tarde")));
  EXPECT_TRUE(xlEntregar({{"tipo", "erro"}, {"codigo", "chatLimite"}, {"mensagem", "x"}}));
  xoComplemento().xAbrirChat();
  EXPECT_EQ(chat->janela.sessoes.size(), 1u);
  EXPECT_TRUE(chat->janela.itens.empty());
  EXPECT_EQ(chat->janela.aviso, "");
  EXPECT_FALSE(chat->mostrada);
}

TEST_F(ChatLogica, TamanhoDoTextoVemDoSuporteIniEVolta) {
  std::string erro;
  RespostaAtivacao ativacao;  // the file exists once the computer is enrolled
  ativacao.token = std::string(64, 'b');
  ativacao.clienteId = 7;
  ativacao.nomeCliente = "Cliente de Teste";
  ativacao.senhaZip = "senha-do-zip";
  ASSERT_TRUE(config->xlGravarAtivacao(ativacao, erro)) << erro;
  ASSERT_TRUE(config->xlGravarTamanhoFonteChat(135, erro)) << erro;
  xCriar();
  EXPECT_EQ(chat->tamanhoFonte, 135);
  ASSERT_TRUE(chat->gravarFonte);
  chat->gravarFonte(85);
  EXPECT_EQ(ConfiguracaoLocal(pasta / "suporte.ini", xoCatalogoCompilado()).xnTamanhoFonteChat(),
            85);
}

}  // namespace
}  // namespace vantor::testes
