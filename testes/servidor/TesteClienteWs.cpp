#include "servidor/ClienteWs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TransporteWsTeste.h"
#include "servidor/Http.h"
#include "testes/comum/LogTeste.h"
#include "testes/comum/RelogioTeste.h"
#include "testes/comum/ServidorTeste.h"
#include "testes/comum/SoqueteSemAceite.h"

namespace vantor {

// Reaches the token the client holds, to see what becomes of its bytes.
class AcessoTesteClienteWs {
 public:
  static const std::string& xaToken(const ClienteWs& cliente) { return cliente.token; }
};

namespace {

using testes::CanalWsTeste;
using testes::RelogioTeste;
using testes::ServidorTeste;
using testes::TransporteWsTeste;
using testes::xaCabecalho;
using json = nlohmann::json;
using Relogio = std::chrono::steady_clock;

const std::string kTokenWs(64, 'a');

#define INICIAR_SERVIDOR(servidor) ASSERT_TRUE((servidor).xlAtivo()) << (servidor).xaErro()

// Short times for the tests: waits between attempts of 50 ms units, at most 4.
TemposWs xoTemposCurtos() {
  TemposWs tempos;
  tempos.unidadeEsperaMs = 50;
  tempos.esperaMaxima = 4;
  return tempos;
}

// What the client reported through its callbacks, with the time of each state
// (and the test clock's time, when there is one).
class Registro {
 public:
  Registro() = default;
  explicit Registro(RelogioTeste& relogio) : relogio_(&relogio) {}

  ClienteWs::Eventos xoEventos() {
    ClienteWs::Eventos eventos;
    eventos.aoReceberMensagem = [this](const MensagemServidor& mensagem) {
      // The extra step runs first, so a waiter that sees the message sees its effects.
      std::function<void(const MensagemServidor&)> extra;
      {
        std::lock_guard<std::mutex> guarda(trava_);
        extra = aoMensagem;
      }
      if (extra) extra(mensagem);
      {
        std::lock_guard<std::mutex> guarda(trava_);
        mensagens_.push_back(mensagem);
      }
      sinal_.notify_all();
    };
    eventos.aoMudarEstado = [this](EstadoWs estado, const std::string& texto) {
      {
        std::lock_guard<std::mutex> guarda(trava_);
        estados_.push_back({estado, texto, Relogio::now(), relogio_ ? relogio_->xnAgoraMs() : 0});
      }
      sinal_.notify_all();
    };
    return eventos;
  }

  struct Mudanca {
    EstadoWs estado;
    std::string texto;
    Relogio::time_point quando;
    std::int64_t relogioMs;  // on the test clock
  };

  // Waits until the predicate holds on what was recorded (at most 30 s: on a
  // loaded machine one TLS handshake can take seconds).
  bool xlEsperar(const std::function<bool(const std::vector<Mudanca>&,
                                          const std::vector<MensagemServidor>&)>& teste,
                 int milissegundos = 30000) {
    std::unique_lock<std::mutex> trava(trava_);
    return sinal_.wait_for(trava, std::chrono::milliseconds(milissegundos),
                           [&] { return teste(estados_, mensagens_); });
  }
  bool xlEsperarEstado(EstadoWs estado, int milissegundos = 30000) {
    return xlEsperar(
        [estado](const auto& estados, const auto&) {
          return !estados.empty() && estados.back().estado == estado;
        },
        milissegundos);
  }
  std::vector<Mudanca> xoEstados() {
    std::lock_guard<std::mutex> guarda(trava_);
    return estados_;
  }
  std::vector<MensagemServidor> xoMensagens() {
    std::lock_guard<std::mutex> guarda(trava_);
    return mensagens_;
  }

  // Runs on the connection thread after each message is recorded.
  std::function<void(const MensagemServidor&)> aoMensagem;

 private:
  RelogioTeste* relogio_ = nullptr;
  std::mutex trava_;
  std::condition_variable sinal_;
  std::vector<Mudanca> estados_;
  std::vector<MensagemServidor> mensagens_;
};

// The log of one test: the lines since it was made.
class LogTeste {
 public:
  std::string xaTexto() const { return marca_.xaTexto(); }
  bool xlContem(const std::string& trecho) const {
    return xaTexto().find(trecho) != std::string::npos;
  }

 private:
  testes::MarcaLog marca_;
};

std::string xaUrlWs(const ServidorTeste& servidor) {
  return "wss://localhost:" + std::to_string(servidor.xnPorta()) + "/ws";
}

bool xlOk(const json& resposta) { return resposta.value("ok", false); }

// The WebSocket records of the server of one kind ("texto", "binario", ...).
std::vector<json> xoRegistrosWs(ServidorTeste& servidor, const std::string& tipo) {
  std::vector<json> lista;
  for (const json& item : servidor.xoRecebidos()) {
    if (item.value("caminho", "") == "/ws" && item.value("ws", "") == tipo) lista.push_back(item);
  }
  return lista;
}

// Waits until the server has recorded at least `quantidade` such records.
std::vector<json> xoEsperarRegistrosWs(ServidorTeste& servidor, const std::string& tipo,
                                       std::size_t quantidade, int milissegundos = 30000) {
  const auto limite = Relogio::now() + std::chrono::milliseconds(milissegundos);
  for (;;) {
    auto lista = xoRegistrosWs(servidor, tipo);
    if (lista.size() >= quantidade || Relogio::now() > limite) return lista;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The texts the client sent (after the login), in the order received.
std::vector<std::string> xoTextosRecebidos(ServidorTeste& servidor) {
  std::vector<std::string> textos;
  for (const json& item : xoRegistrosWs(servidor, "texto"))
    textos.push_back(item.value("texto", ""));
  return textos;
}

const char* const kAutenticado =
    R"({"tipo":"autenticado","clienteId":7,"nomeCliente":"Cliente de Teste"})";

// The texts of the `desconectado` states, in order.
std::vector<std::string> xoTextosDesconectado(Registro& registro) {
  std::vector<std::string> textos;
  for (const auto& mudanca : registro.xoEstados()) {
    if (mudanca.estado == EstadoWs::desconectado) textos.push_back(mudanca.texto);
  }
  return textos;
}

std::size_t xnContar(const std::vector<Registro::Mudanca>& estados, EstadoWs estado) {
  return static_cast<std::size_t>(std::count_if(
      estados.begin(), estados.end(), [estado](const auto& m) { return m.estado == estado; }));
}

// A client over the transport double, on a test clock.
struct ClienteDuble {
  explicit ClienteDuble(TemposWs tempos, const std::string& token = kTokenWs) : registro(relogio) {
    auto transporte = std::make_unique<TransporteWsTeste>(relogio);
    plano = transporte->xoPlano();
    cliente =
        std::make_unique<ClienteWs>("wss://servidor.teste/ws", token, xoCatalogoCompilado(),
                                    registro.xoEventos(), tempos, std::move(transporte), relogio);
  }
  RelogioTeste relogio;
  Registro registro;
  std::shared_ptr<TransporteWsTeste::Plano> plano;
  std::unique_ptr<ClienteWs> cliente;
};

TEST(ClienteWs, TextosDosEstadosEPong) {
  EXPECT_EQ(xaTextoEstadoWs(EstadoWs::parado), "parado");
  EXPECT_EQ(xaTextoEstadoWs(EstadoWs::autenticando), "conectado (autenticando)");
  EXPECT_EQ(xaTextoEstadoWs(EstadoWs::autenticado), "conectado e autenticado");
  EXPECT_EQ(xaTextoEstadoWs(EstadoWs::ativacaoRecusada), "ativação recusada pelo servidor");
  EXPECT_EQ(xaTextoEstadoWs(static_cast<EstadoWs>(6)), "?");
  EXPECT_EQ(xaMsgPong(), R"({"tipo":"pong"})");
}

TEST(ClienteWs, CredencialRecusadaSoAntesDaAutenticacao) {
  MensagemServidor erro;
  erro.tipo = TipoMensagem::erro;
  erro.codigo = "autenticacaoFalhou";
  EXPECT_TRUE(xlErroCredencialRecusada(erro, false));
  EXPECT_FALSE(xlErroCredencialRecusada(erro, true));
  erro.codigo = "autenticacaoFalhouX";
  EXPECT_FALSE(xlErroCredencialRecusada(erro, false));
  MensagemServidor outro;
  outro.tipo = TipoMensagem::sessaoEncerrada;
  outro.codigo = "autenticacaoFalhou";
  EXPECT_FALSE(xlErroCredencialRecusada(outro, false));
}

TEST(ClienteWs, LoginAceitoEMensagensNosDoisSentidos) {
  ServidorTeste servidor;
  INICIAR_SERVIDOR(servidor);
  Registro registro;
  ClienteWs cliente(xaUrlWs(servidor), kTokenWs, xoCatalogoCompilado(), registro.xoEventos(),
                    xoTemposCurtos(), nullptr, xoRelogioSistema());
  EXPECT_FALSE(cliente.xlEnviar(R"({"tipo":"x"})")) << "nada entra na fila antes de autenticar";
  cliente.xIniciar();
  ASSERT_TRUE(
      registro.xlEsperar([](const auto&, const auto& mensagens) { return mensagens.size() == 1; }));
  EXPECT_EQ(cliente.xoEstado(), EstadoWs::autenticado);

  const auto estados = registro.xoEstados();
  ASSERT_EQ(estados.size(), 3u);
  EXPECT_EQ(estados[0].estado, EstadoWs::conectando);
  EXPECT_EQ(estados[1].estado, EstadoWs::autenticando);
  EXPECT_EQ(estados[2].estado, EstadoWs::autenticado);
  for (const auto& mudanca : estados) EXPECT_EQ(mudanca.texto, "");
  const auto mensagens = registro.xoMensagens();
  ASSERT_EQ(mensagens.size(), 1u);
  EXPECT_EQ(mensagens[0].tipo, TipoMensagem::autenticado);
  EXPECT_EQ(mensagens[0].clienteId, 7);
  EXPECT_EQ(mensagens[0].nomeCliente, "Cliente de Teste");

  // The upgrade carries our User-Agent and no credential; the login is the
  // first message, with the token.
  const auto upgrades = xoRegistrosWs(servidor, "upgrade");
  ASSERT_EQ(upgrades.size(), 1u);
  EXPECT_EQ(xaCabecalho(upgrades[0], "User-Agent"), "SuporteVantor/1.2.1");
  bool autorizacao = true;
  xaCabecalho(upgrades[0], "Authorization", &autorizacao);
  EXPECT_FALSE(autorizacao);
  const auto textos = xoTextosRecebidos(servidor);
  ASSERT_GE(textos.size(), 1u);
  const json login = json::parse(textos[0]);
  EXPECT_EQ(login["tipo"], "autenticarCliente");
  EXPECT_EQ(login["token"], kTokenWs);
  EXPECT_EQ(login["versaoApp"], "1.2.1");

  // Queued texts and binary frames reach the server.
  EXPECT_TRUE(cliente.xlEnviar(R"({"tipo":"cancelarChamado","chamadoId":5})"));
  EXPECT_TRUE(cliente.xlEnviarBinario(std::string(1000, 'b')));
  EXPECT_FALSE(cliente.xlEnviar(""));
  EXPECT_FALSE(cliente.xlEnviarBinario(std::string()));
  const auto binarios = xoEsperarRegistrosWs(servidor, "binario", 1);
  ASSERT_EQ(binarios.size(), 1u);
  EXPECT_EQ(binarios[0]["tamanho"], 1000);
  const auto depois = xoTextosRecebidos(servidor);
  ASSERT_EQ(depois.size(), 2u);
  EXPECT_EQ(depois[1], R"({"tipo":"cancelarChamado","chamadoId":5})");
  EXPECT_EQ(cliente.pendentesBinario.load(), 0u);

  // A server message after the login reaches the owner.
  ASSERT_TRUE(xlOk(servidor.xoComando(
      {{"cmd", "ws_enviar"}, {"texto", R"({"tipo":"sessaoEncerrada","chamadoId":9})"}})));
  ASSERT_TRUE(
      registro.xlEsperar([](const auto&, const auto& mensagens) { return mensagens.size() == 2; }));
  EXPECT_EQ(registro.xoMensagens()[1].tipo, TipoMensagem::sessaoEncerrada);
  EXPECT_EQ(registro.xoMensagens()[1].chamadoId, 9);

  cliente.xParar();
  EXPECT_EQ(cliente.xoEstado(), EstadoWs::parado);
  EXPECT_EQ(registro.xoEstados().back().estado, EstadoWs::parado) << "a thread avisa que parou";
  EXPECT_FALSE(cliente.xlEnviar(R"({"tipo":"x"})"));
}

TEST(ClienteWs, LoginRecusadoEncerraAteNovoToken) {
  LogTeste log;
  ServidorTeste servidor;
  INICIAR_SERVIDOR(servidor);
  ASSERT_TRUE(xlOk(servidor.xoComando({{"cmd", "ws_configurar"}, {"login", "recusar"}})));
  Registro registro;
  ClienteWs cliente(xaUrlWs(servidor), kTokenWs, xoCatalogoCompilado(), registro.xoEventos(),
                    xoTemposCurtos(), nullptr, xoRelogioSistema());
  cliente.xIniciar();
  ASSERT_TRUE(registro.xlEsperarEstado(EstadoWs::ativacaoRecusada));
  EXPECT_TRUE(registro.xoMensagens().empty()) << "a recusa não chega ao dono";
  EXPECT_TRUE(log.xlContem(
      "[erro] WebSocket: o servidor recusou a ativação deste computador (autenticacaoFalhou)"));

  // No further attempt, and xIniciar does nothing while the ended run is not joined.
  cliente.xIniciar();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(servidor.xoComando({{"cmd", "ws_estado"}})["conexoes"], 1);
  EXPECT_EQ(cliente.xoEstado(), EstadoWs::ativacaoRecusada);

  // A new token connects again.
  ASSERT_TRUE(xlOk(servidor.xoComando({{"cmd", "ws_configurar"}, {"login", "aceitar"}})));
  const std::string novo(64, 'B');
  cliente.xReconectarComToken(novo);
  ASSERT_TRUE(registro.xlEsperarEstado(EstadoWs::autenticado));
  const auto textos = xoTextosRecebidos(servidor);
  ASSERT_EQ(textos.size(), 2u);
  EXPECT_EQ(json::parse(textos[1])["token"], novo);
}

TEST(ClienteWs, PingDoServidorRespondido) {
  ServidorTeste servidor;
  INICIAR_SERVIDOR(servidor);
  // The JSON "ping" is answered even before the login is accepted, and never
  // reaches the owner.
  ASSERT_TRUE(xlOk(servidor.xoComando({{"cmd", "ws_configurar"}, {"login", "ignorar"}})));
  Registro registro;
  ClienteWs cliente(xaUrlWs(servidor), kTokenWs, xoCatalogoCompilado(), registro.xoEventos(),
                    xoTemposCurtos(), nullptr, xoRelogioSistema());
  cliente.xIniciar();
  ASSERT_TRUE(registro.xlEsperarEstado(EstadoWs::autenticando));
  ASSERT_EQ(xoEsperarRegistrosWs(servidor, "texto", 1).size(), 1u);
  ASSERT_TRUE(xlOk(servidor.xoComando({{"cmd", "ws_enviar"}, {"texto", R"({"tipo":"ping"})"}})));
  const auto textos = xoEsperarRegistrosWs(servidor, "texto", 2);
  ASSERT_EQ(textos.size(), 2u);
  EXPECT_EQ(textos[1]["texto"], R"({"tipo":"pong"})");

  // The protocol ping is answered with a pong frame carrying its data.
  ASSERT_TRUE(xlOk(servidor.xoComando({{"cmd", "ws_enviar"}, {"ping", "oi"}})));
  const auto pongs = xoEsperarRegistrosWs(servidor, "pong", 1);
  ASSERT_EQ(pongs.size(), 1u);
  EXPECT_EQ(pongs[0]["dados_hex"], "6f69");
  EXPECT_TRUE(registro.xoMensagens().empty());
  EXPECT_EQ(cliente.xoEstado(), EstadoWs::autenticando);
}

TEST(ClienteWs, SoAutenticadoEErroValemAntesDoLogin) {
  LogTeste log;
  ServidorTeste servidor;
  INICIAR_SERVIDOR(servidor);
  ASSERT_TRUE(xlOk(servidor.xoComando({{"cmd", "ws_configurar"}, {"login", "ignorar"}})));
  Registro registro;
  ClienteWs cliente(xaUrlWs(servidor), kTokenWs, xoCatalogoCompilado(), registro.xoEventos(),
                    xoTemposCurtos(), nullptr, xoRelogioSistema());
  cliente.xIniciar();
  ASSERT_TRUE(registro.xlEsperarEstado(EstadoWs::autenticando));
  ASSERT_EQ(xoEsperarRegistrosWs(servidor, "texto", 1).size(), 1u);
  const auto enviar = [&](const std::string& texto) {
    ASSERT_TRUE(xlOk(servidor.xoComando({{"cmd", "ws_enviar"}, {"texto", texto}})));
  };
  // Before the login is accepted: other types are dropped, an "erro" passes,
  // an invalid message is only logged.
  enviar(R"({"tipo":"listaAtendentes","atendentes":[]})");
  enviar(R"({"tipo":"erro","codigo":"chatLimite","mensagem":"limite"})");
  enviar(R"({"tipo":"sessaoEncerrada","chamadoId":0})");
  enviar(R"({"tipo":"autenticado","clienteId":12,"nomeCliente":"Loja"})");
  // After it, every valid message reaches the owner, a refused-credential "erro" included.
  enviar(R"({"tipo":"listaAtendentes","atendentes":[]})");
  enviar(R"({"tipo":"erro","codigo":"autenticacaoFalhou","mensagem":"de novo"})");
  ASSERT_TRUE(
      registro.xlEsperar([](const auto&, const auto& mensagens) { return mensagens.size() == 4; }));
  const auto mensagens = registro.xoMensagens();
  EXPECT_EQ(mensagens[0].tipo, TipoMensagem::erro);
  EXPECT_EQ(mensagens[0].codigo, "chatLimite");
  EXPECT_EQ(mensagens[1].tipo, TipoMensagem::autenticado);
  EXPECT_EQ(mensagens[2].tipo, TipoMensagem::listaAtendentes);
  EXPECT_EQ(mensagens[3].codigo, "autenticacaoFalhou");
  EXPECT_EQ(cliente.xoEstado(), EstadoWs::autenticado);
  const std::string texto = log.xaTexto();
  EXPECT_NE(
      texto.find("[aviso] WebSocket: mensagem 'listaAtendentes' antes da autenticação ignorada"),
      std::string::npos);
  EXPECT_NE(
      texto.find(
          "[aviso] WebSocket: mensagem ignorada (tipo 'sessaoEncerrada'): chamadoId inválido"),
      std::string::npos);
  EXPECT_NE(texto.find("[info] WebSocket: autenticado como cliente 12"), std::string::npos);
}

TEST(ClienteWs, TokenRecusadoPeloConstrutorDoLogin) {
  LogTeste log;
  ClienteDuble duble(xoTemposCurtos(), std::string(63, 'a'));
  const auto canal = duble.plano->xoAbrir();
  duble.plano->xoAbrir();
  duble.cliente->xIniciar();
  ASSERT_TRUE(duble.registro.xlEsperar([](const auto& estados, const auto&) {
    return xnContar(estados, EstadoWs::desconectado) >= 2;
  }));
  EXPECT_TRUE(log.xlContem("[erro] WebSocket: não foi possível enviar autenticarCliente"));
  EXPECT_TRUE(canal->xoEnviados().empty());
  const auto textos = xoTextosDesconectado(duble.registro);
  ASSERT_GE(textos.size(), 2u);
  EXPECT_EQ(textos[1], "nova tentativa em 2 s") << "sem autenticar, as esperas continuam crescendo";
}

TEST(ClienteWs, MensagemEmFragmentosChegaInteira) {
  ServidorTeste servidor;
  INICIAR_SERVIDOR(servidor);
  Registro registro;
  ClienteWs cliente(xaUrlWs(servidor), kTokenWs, xoCatalogoCompilado(), registro.xoEventos(),
                    xoTemposCurtos(), nullptr, xoRelogioSistema());
  cliente.xIniciar();
  ASSERT_TRUE(registro.xlEsperarEstado(EstadoWs::autenticado));

  json atendentes = json::array();
  for (int i = 1; i <= 150; ++i) {
    atendentes.push_back({{"id", i},
                          {"nome", "Atendente " + std::string(100, 'x') + std::to_string(i)},
                          {"online", i % 2 == 0},
                          {"ocupada", false}});
  }
  const std::string texto = json{{"tipo", "listaAtendentes"}, {"atendentes", atendentes}}.dump();
  ASSERT_GT(texto.size(), 16384u);
  ASSERT_TRUE(xlOk(servidor.xoComando({{"cmd", "ws_enviar"}, {"texto", texto}, {"pedacos", 3}})));
  ASSERT_TRUE(
      registro.xlEsperar([](const auto&, const auto& mensagens) { return mensagens.size() == 2; }));
  const MensagemServidor lista = registro.xoMensagens()[1];
  EXPECT_EQ(lista.tipo, TipoMensagem::listaAtendentes);
  ASSERT_EQ(lista.atendentes.size(), 150u);
  EXPECT_EQ(lista.atendentes[149].id, 150);
  EXPECT_TRUE(lista.atendentes[149].online);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(registro.xoMensagens().size(), 2u) << "despachada uma só vez";
}

TEST(ClienteWs, MensagemAcimaDoLimiteFechaAConexao) {
  LogTeste log;
  ServidorTeste servidor;
  INICIAR_SERVIDOR(servidor);
  Registro registro;
  ClienteWs cliente(xaUrlWs(servidor), kTokenWs, xoCatalogoCompilado(), registro.xoEventos(),
                    xoTemposCurtos(), nullptr, xoRelogioSistema());
  cliente.xIniciar();
  ASSERT_TRUE(registro.xlEsperarEstado(EstadoWs::autenticado));

  // Exactly 8 MiB is assembled and handed to validation, which refuses it by
  // its own size rule; the connection stays.
  ASSERT_TRUE(
      xlOk(servidor.xoComando({{"cmd", "ws_enviar"}, {"texto_tamanho", 8388608}, {"pedacos", 4}})));
  ASSERT_TRUE(xlOk(servidor.xoComando(
      {{"cmd", "ws_enviar"}, {"texto", R"({"tipo":"sessaoEncerrada","chamadoId":3})"}})));
  ASSERT_TRUE(registro.xlEsperar(
      [](const auto&, const auto& mensagens) { return mensagens.size() == 2; }, 30000));
  EXPECT_TRUE(
      log.xlContem("WebSocket: mensagem ignorada (tipo 'ping'): tamanho fora do permitido"));
  EXPECT_EQ(cliente.xoEstado(), EstadoWs::autenticado);

  // One byte more closes the connection with 1009, and a new one follows.
  ASSERT_TRUE(
      xlOk(servidor.xoComando({{"cmd", "ws_enviar"}, {"texto_tamanho", 8388609}, {"pedacos", 4}})));
  ASSERT_TRUE(registro.xlEsperarEstado(EstadoWs::desconectado, 30000));
  EXPECT_EQ(registro.xoEstados().back().texto, "nova tentativa em 1 s");
  EXPECT_TRUE(log.xlContem("[aviso] WebSocket: mensagem acima do limite; conexão reiniciada"))
      << log.xaTexto();
  const auto fechamentos = xoEsperarRegistrosWs(servidor, "fechamento", 1);
  ASSERT_EQ(fechamentos.size(), 1u);
  EXPECT_EQ(fechamentos[0]["codigo"], 1009);
  EXPECT_TRUE(registro.xlEsperarEstado(EstadoWs::autenticado));
}

TEST(ClienteWs, ReconexaoComEsperasCrescentes) {
  LogTeste log;
  TemposWs tempos = xoTemposCurtos();
  tempos.unidadeEsperaMs = 1000;
  ClienteDuble duble(tempos);
  for (int i = 0; i < 5; ++i) duble.plano->xFalhar("o servidor não aceitou o WebSocket (HTTP 403)");
  // Authenticated, then dropped: the next wait starts again from one unit.
  const auto primeiro = duble.plano->xoAbrir();
  primeiro->xPlanejarTexto(kAutenticado);
  primeiro->xPlanejarQueda("o servidor encerrou a conexão");
  duble.plano->xoAbrir()->xPlanejarTexto(kAutenticado);
  duble.cliente->xIniciar();
  ASSERT_TRUE(duble.registro.xlEsperar([](const auto& estados, const auto&) {
    return xnContar(estados, EstadoWs::autenticado) >= 2;
  }));
  duble.cliente->xParar();
  EXPECT_TRUE(
      log.xlContem("WebSocket: falha ao conectar: o servidor não aceitou o WebSocket (HTTP 403)"));
  EXPECT_TRUE(log.xlContem("[aviso] WebSocket: conexão encerrada: o servidor encerrou a conexão"));

  // Each wait is announced, then lasts N units plus less than one unit of jitter.
  const std::vector<int> esperadas = {1, 2, 4, 4, 4, 1};
  const auto textos = xoTextosDesconectado(duble.registro);
  const auto esperas = duble.relogio.xoEsperas();
  ASSERT_GE(textos.size(), esperadas.size());
  ASSERT_GE(esperas.size(), esperadas.size());
  for (std::size_t n = 0; n < esperadas.size(); ++n) {
    EXPECT_EQ(textos[n], "nova tentativa em " + std::to_string(esperadas[n]) + " s") << n;
    EXPECT_GE(esperas[n], esperadas[n] * tempos.unidadeEsperaMs) << n;
    EXPECT_LT(esperas[n], (esperadas[n] + 1) * tempos.unidadeEsperaMs) << n;
  }
  EXPECT_EQ(duble.plano->feitas, 7);
}

TEST(ClienteWs, LimitesDeAutenticacaoESilencio) {
  LogTeste log;
  TemposWs tempos = xoTemposCurtos();
  tempos.autenticacaoMs = 300;
  tempos.silencioMs = 600;
  ClienteDuble duble(tempos);
  // A server that never answers the login: dropped after the limit, and the
  // waits keep growing.
  const auto mudo = duble.plano->xoAbrir();
  duble.plano->xoAbrir();
  // Authenticated, then protocol pings only: traffic that keeps the
  // connection; after the last one, silence drops it.
  const auto canal = duble.plano->xoAbrir();
  canal->xPlanejarTexto(kAutenticado);
  for (int ms : {300, 600, 900, 1200}) canal->xPlanejarQuadro(ms);
  duble.cliente->xIniciar();
  ASSERT_TRUE(duble.registro.xlEsperar([](const auto& estados, const auto&) {
    return xnContar(estados, EstadoWs::desconectado) >= 3;
  }));
  duble.cliente->xParar();

  EXPECT_TRUE(log.xlContem("[aviso] WebSocket: servidor não confirmou a autenticação"));
  ASSERT_EQ(mudo->xoEnviados().size(), 1u) << "só o login";
  EXPECT_EQ(json::parse(mudo->xoEnviados()[0])["tipo"], "autenticarCliente");
  const auto estados = duble.registro.xoEstados();
  std::vector<std::int64_t> duracoes;  // from each `autenticando` or `autenticado` to the drop
  std::int64_t inicio = 0;
  std::vector<std::string> textos;
  for (const auto& mudanca : estados) {
    if (mudanca.estado == EstadoWs::autenticando || mudanca.estado == EstadoWs::autenticado) {
      inicio = mudanca.relogioMs;
    } else if (mudanca.estado == EstadoWs::desconectado) {
      duracoes.push_back(mudanca.relogioMs - inicio);
      textos.push_back(mudanca.texto);
    }
  }
  ASSERT_GE(textos.size(), 3u);
  EXPECT_EQ(textos[0], "nova tentativa em 1 s");
  EXPECT_EQ(textos[1], "nova tentativa em 2 s");
  EXPECT_EQ(textos[2], "nova tentativa em 1 s") << "depois de autenticar, de novo uma unidade";
  // The login limit is passed by less than one turn of 100 ms.
  EXPECT_GT(duracoes[0], 300);
  EXPECT_LE(duracoes[0], 400);
  // The last ping came at 1200 ms: the silence limit counts from there.
  EXPECT_GT(duracoes[2], 1800);
  EXPECT_LE(duracoes[2], 1900);
  EXPECT_TRUE(log.xlContem("[aviso] WebSocket: sem dados do servidor; reconectando"));
}

TEST(ClienteWs, UpgradeComAceiteErradoFalha) {
  LogTeste log;
  ServidorTeste servidor;
  INICIAR_SERVIDOR(servidor);
  ASSERT_TRUE(xlOk(servidor.xoComando({{"cmd", "ws_configurar"}, {"upgrade", "aceite_errado"}})));
  Registro registro;
  ClienteWs cliente(xaUrlWs(servidor), kTokenWs, xoCatalogoCompilado(), registro.xoEventos(),
                    xoTemposCurtos(), nullptr, xoRelogioSistema());
  cliente.xIniciar();
  ASSERT_TRUE(registro.xlEsperarEstado(EstadoWs::desconectado));
  EXPECT_TRUE(log.xlContem("[aviso] WebSocket: falha ao conectar: Sec-WebSocket-Accept inválido"));
  EXPECT_TRUE(xoRegistrosWs(servidor, "texto").empty()) << "o login não sai sem upgrade válido";
}

TEST(ClienteWs, PararDuranteAConexaoVoltaLogo) {
  // A listening socket that never accepts: TCP connects, TLS never starts.
  testes::SoqueteSemAceite escuta;
  ASSERT_NE(escuta.xnPorta(), 0);
  const std::string url = "wss://127.0.0.1:" + std::to_string(escuta.xnPorta()) + "/ws";

  Registro registro;
  ClienteWs cliente(url, kTokenWs, xoCatalogoCompilado(), registro.xoEventos(), xoTemposCurtos(),
                    nullptr, xoRelogioSistema());
  cliente.xIniciar();
  ASSERT_TRUE(registro.xlEsperarEstado(EstadoWs::conectando));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto inicio = Relogio::now();
  cliente.xParar();
  // libcurl looks at the stop flag about once a second during the connect;
  // without it the stop would wait for the 20 s connect time-out. The margin
  // is for a loaded machine.
  EXPECT_LT(Relogio::now() - inicio, std::chrono::milliseconds(10000));
  EXPECT_EQ(cliente.xoEstado(), EstadoWs::parado);
}

TEST(ClienteWs, TresThreadsEnfileiramSeiscentasMensagens) {
  ServidorTeste servidor;
  INICIAR_SERVIDOR(servidor);
  Registro registro;
  ClienteWs cliente(xaUrlWs(servidor), kTokenWs, xoCatalogoCompilado(), registro.xoEventos(),
                    xoTemposCurtos(), nullptr, xoRelogioSistema());
  cliente.xIniciar();
  ASSERT_TRUE(registro.xlEsperarEstado(EstadoWs::autenticado));

  std::vector<std::thread> threads;
  std::atomic<int> recusas{0};
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&cliente, &recusas, t] {
      for (int i = 0; i < 200; ++i) {
        const std::string texto = json{{"tipo", "teste"}, {"fio", t}, {"n", i}}.dump();
        // A full queue is back-pressure: try the same text again.
        while (!cliente.xlEnviar(texto)) {
          ++recusas;
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const auto textos = xoEsperarRegistrosWs(servidor, "texto", 601);
  ASSERT_EQ(textos.size(), 601u) << "login e 600 mensagens";
  std::map<int, int> proximo;
  for (std::size_t i = 1; i < textos.size(); ++i) {
    const json mensagem = json::parse(textos[i]["texto"].get<std::string>());
    const int fio = mensagem["fio"];
    EXPECT_EQ(mensagem["n"], proximo[fio]) << "ordem do fio " << fio;
    proximo[fio] = mensagem["n"].get<int>() + 1;
  }
  EXPECT_EQ(proximo, (std::map<int, int>{{0, 200}, {1, 200}, {2, 200}}));
  EXPECT_EQ(servidor.xoComando({{"cmd", "ws_estado"}})["conexoes"], 1);
}

TEST(ClienteWs, LimitesDasFilas) {
  ServidorTeste servidor;
  INICIAR_SERVIDOR(servidor);
  Registro registro;
  ClienteWs cliente(xaUrlWs(servidor), kTokenWs, xoCatalogoCompilado(), registro.xoEventos(),
                    xoTemposCurtos(), nullptr, xoRelogioSistema());
  // Inside the callback the connection thread sends nothing, so the queues
  // only fill; callbacks never run under the client's lock, so queueing there works.
  std::vector<bool> textos;
  std::vector<bool> binarios;
  registro.aoMensagem = [&](const MensagemServidor& mensagem) {
    if (mensagem.tipo != TipoMensagem::autenticado) return;
    for (int i = 0; i < 502; ++i)
      textos.push_back(cliente.xlEnviar(json{{"tipo", "teste"}, {"n", i}}.dump()));
    const std::size_t mib = 1048576;
    binarios.push_back(cliente.xlEnviarBinario(std::string(3 * mib, 'a')));
    binarios.push_back(cliente.xlEnviarBinario(std::string(2 * mib, 'b')));  // 5 MiB: refused
    binarios.push_back(cliente.xlEnviarBinario(std::string(mib, 'c')));      // exactly 4 MiB
    binarios.push_back(cliente.xlEnviarBinario(std::string(1, 'd')));        // one byte over
  };
  cliente.xIniciar();
  ASSERT_TRUE(
      registro.xlEsperar([](const auto&, const auto& mensagens) { return !mensagens.empty(); }));
  // At most 501 texts wait: the 502nd is refused.
  ASSERT_EQ(textos.size(), 502u);
  for (int i = 0; i < 501; ++i) EXPECT_TRUE(textos[i]) << i;
  EXPECT_FALSE(textos[501]);
  EXPECT_EQ(binarios, (std::vector<bool>{true, false, true, false}));

  const auto recebidos = xoEsperarRegistrosWs(servidor, "texto", 502, 20000);
  ASSERT_EQ(recebidos.size(), 502u);
  EXPECT_EQ(json::parse(recebidos[501]["texto"].get<std::string>())["n"], 500);
  const auto quadros = xoEsperarRegistrosWs(servidor, "binario", 2, 20000);
  ASSERT_EQ(quadros.size(), 2u);
  EXPECT_EQ(quadros[0]["tamanho"], 3 * 1048576);
  EXPECT_EQ(quadros[1]["tamanho"], 1048576);
  EXPECT_EQ(cliente.pendentesBinario.load(), 0u);
}

TEST(ClienteWs, TokenAntigoZeradoAoSerSubstituido) {
  Registro registro;
  // Nothing listens on port 1: the runs only fail and wait.
  ClienteWs cliente("wss://127.0.0.1:1/ws", kTokenWs, xoCatalogoCompilado(), registro.xoEventos(),
                    xoTemposCurtos(), nullptr, xoRelogioSistema());
  cliente.xIniciar();
  const std::string& token = AcessoTesteClienteWs::xaToken(cliente);
  const char* bytes = token.data();
  const std::size_t capacidade = token.capacity();
  ASSERT_GE(capacidade, kTokenWs.size());
  cliente.xReconectarComToken("abc");
  ASSERT_EQ(token.data(), bytes) << "o mesmo buffer é reaproveitado";
  EXPECT_EQ(token, "abc");
  // Past the new token's end, no byte of the old one is left.
  for (std::size_t i = 4; i < kTokenWs.size(); ++i) EXPECT_EQ(bytes[i], '\0') << i;
  cliente.xParar();
}

// Before a stop, the owner waits for the texts it queued (a last
// "cancelarChamado"): they all reach the connection. Without a connection
// there is nothing to wait for.
TEST(ClienteWs, AguardarTextosAntesDeParar) {
  ClienteDuble duble(TemposWs{});
  EXPECT_TRUE(duble.cliente->xlAguardarTextos(10000));
  auto canal = duble.plano->xoAbrir();
  canal->xPararTempo();
  canal->xPlanejarTexto(kAutenticado);
  duble.cliente->xIniciar();
  ASSERT_TRUE(duble.registro.xlEsperarEstado(EstadoWs::autenticado));
  for (int i = 1; i <= 50; ++i) {
    ASSERT_TRUE(duble.cliente->xlEnviar(R"({"tipo":"cancelarChamado","chamadoId":)" +
                                        std::to_string(i) + "}"));
  }
  EXPECT_TRUE(duble.cliente->xlAguardarTextos(10000));
  duble.cliente->xParar();
  const std::vector<std::string> enviados = canal->xoEnviados();
  EXPECT_EQ(std::count_if(enviados.begin(), enviados.end(),
                          [](const std::string& t) {
                            return t.find("cancelarChamado") != std::string::npos;
                          }),
            50);
}

}  // namespace
}  // namespace vantor
