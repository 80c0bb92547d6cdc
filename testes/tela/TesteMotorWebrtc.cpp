// The remote-screen engine against a stand-in WebRTC library and display:
// sessions, signalling, generations, the transmitter's pieces and texts,
// the relay over the WebSocket and the attendant's input.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "CapturaSemDano.h"
#include "QuadrosRetransmitidos.h"
#include "TelaLocalFalsa.h"
#include "midia/PedacosVideo.h"
#include "midia/Vp8.h"
#include "tela/EnvioQuadros.h"
#include "tela/MotorWebrtc.h"
#include "testes/comum/LogTeste.h"
#include "testes/comum/RelogioTeste.h"
#include "testes/midia/ConexaoRtcFalsa.h"
#include "testes/midia/SistemaPrioridadeFalso.h"
#include "testes/comum/Espera.h"

namespace vantor::testes {
namespace {

// Everything the engine hands its host, recorded; thread-safe.
struct Anfitriao {
  std::mutex mutex;
  std::vector<std::pair<std::int64_t, DadosSinal>> sinais;
  std::vector<std::pair<std::int64_t, bool>> transmissoes;
  std::vector<std::string> binarios;
  std::vector<std::pair<std::int64_t, std::string>> textos;
  std::vector<std::pair<ComandoEntrada, RegiaoCaptura>> desenhos;
  std::vector<std::pair<std::int64_t, std::string>> falhas;
  std::atomic<unsigned> pendentes{0};
  std::atomic<int> consultas{0};
  std::atomic<bool> recusarBinario{false};
  std::atomic<int> recusados{0};
  std::size_t aposRecusa = 0;  // index of the first message after the last refused one

  MotorTela::Eventos xoEventos(bool comWebSocket = true) {
    MotorTela::Eventos e;
    e.aoSinalTela = [this](std::int64_t id, const DadosSinal& d) {
      std::lock_guard<std::mutex> t(mutex);
      sinais.emplace_back(id, d);
    };
    e.aoTransmissao = [this](std::int64_t id, bool ligada) {
      std::lock_guard<std::mutex> t(mutex);
      transmissoes.emplace_back(id, ligada);
    };
    e.aoDesenho = [this](const ComandoEntrada& c, const RegiaoCaptura& r) {
      std::lock_guard<std::mutex> t(mutex);
      desenhos.emplace_back(c, r);
    };
    e.aoFalhaTela = [this](std::int64_t id, const std::string& motivo) {
      std::lock_guard<std::mutex> t(mutex);
      falhas.emplace_back(id, motivo);
    };
    if (!comWebSocket) return e;
    e.enviarBinarioWs = [this](std::string&& m) {
      if (recusarBinario) {
        std::lock_guard<std::mutex> t(mutex);
        aposRecusa = binarios.size();
        ++recusados;
        return false;
      }
      std::lock_guard<std::mutex> t(mutex);
      binarios.push_back(std::move(m));
      return true;
    };
    e.pendentesBinarioWs = [this] {
      ++consultas;
      return pendentes.load();
    };
    e.aoEntradaTela = [this](std::int64_t id, const std::string& json) {
      std::lock_guard<std::mutex> t(mutex);
      textos.emplace_back(id, json);
    };
    return e;
  }
  template <typename T>
  T xoCopia(const T& v) {
    std::lock_guard<std::mutex> t(mutex);
    return v;
  }
};

DadosSinal xoSinal(const std::string& tipo, const std::string& sdp = "",
                   const std::string& candidato = "", const std::string& mid = "") {
  return DadosSinal{tipo, sdp, candidato, mid};
}

// The sizes of the pictures the pieces decode to.
std::vector<std::pair<int, int>> xoDecodificar(const std::vector<std::string>& pecas,
                                               std::size_t cabecalho) {
  std::vector<std::pair<int, int>> tamanhos;
  for (const ImagemRgb& i : xoImagens(pecas, cabecalho)) tamanhos.emplace_back(i.largura, i.altura);
  return tamanhos;
}

class MotorWebrtcTeste : public testing::Test {
 protected:
  void SetUp() override { marcaLog.xMarcar(); }
  void TearDown() override { motor.reset(); }

  void xCriar(std::vector<MonitorTela> monitores = {{0, 0, 320, 240, true}},
              bool comWebSocket = true, int fps = 15, int kbps = 1500) {
    tela = std::make_shared<TelaLocalFalsa>(std::move(monitores));
    AmbienteMotorTela ambiente;
    ambiente.fabrica = fabrica;
    ambiente.tela = tela;
    ambiente.prioridade = prioridade;
    ambiente.relogio = relogio;
    motor = std::make_unique<MotorWebrtc>(anfitriao.xoEventos(comWebSocket), fps, kbps, ambiente);
  }
  std::string xaLog() { return marcaLog.xaTexto(); }
  std::size_t xnOcorrencias(const std::string& trecho) { return marcaLog.xnVezes(trecho); }
  // Session 7 with a peer connection whose offer went out.
  std::shared_ptr<ConexaoFalsa> xoConexaoPronta() {
    motor->xIniciarSessao(7, {});
    motor->xAoSinal(7, xoSinal("pronto"));
    motor->xSincronizar();
    return fabrica->xoUltima();
  }
  std::vector<std::string> xoBinariosCanal(CanalFalso& canal) {
    std::vector<std::string> r;
    for (auto& [dados, binario] : canal.xoEnviadas()) {
      if (binario) r.push_back(dados);
    }
    return r;
  }
  std::vector<std::string> xoTextosCanal(CanalFalso& canal) {
    std::vector<std::string> r;
    for (auto& [dados, binario] : canal.xoEnviadas()) {
      if (!binario) r.push_back(dados);
    }
    return r;
  }

  MarcaLog marcaLog;
  RelogioTeste relogio;
  Anfitriao anfitriao;
  std::shared_ptr<FabricaFalsa> fabrica = std::make_shared<FabricaFalsa>();
  std::shared_ptr<TelaLocalFalsa> tela;
  std::shared_ptr<SistemaPrioridadeFalso> prioridade;  // null: nothing raised
  std::unique_ptr<MotorWebrtc> motor;
};

TEST_F(MotorWebrtcTeste, LimitaQuadrosETaxaEDescreveOMotor) {
  struct Caso {
    int fps, kbps, fpsEsperado, kbpsEsperado;
  };
  for (const Caso& c : {Caso{0, 50, 1, 100}, Caso{120, 30000, 60, 20000}, Caso{-3, 100, 1, 100},
                        Caso{15, 1500, 15, 1500}}) {
    xCriar({{0, 0, 320, 240, true}}, true, c.fps, c.kbps);
    EXPECT_EQ(motor->xnQuadrosPorSegundo(), c.fpsEsperado);
    EXPECT_EQ(motor->xnKbps(), c.kbpsEsperado);
  }
  const std::string d = motor->xaDescricao();
  EXPECT_EQ(d.rfind("motor próprio: WebRTC (WebRTC de teste) + VP8 (libvpx ", 0), 0u) << d;
  EXPECT_NE(d.find("15 quadros/s, 1500 kbps"), std::string::npos) << d;
  motor->xSincronizar();  // the library's log is hooked on the engine's thread
  EXPECT_GE(fabrica->logIniciado, 1);

  std::string texto;
  ASSERT_TRUE(motor->xlTestarCaptura(texto)) << texto;
  EXPECT_EQ(texto.rfind("tela 320x240 capturada e codificada em ", 0), 0u) << texto;
  EXPECT_EQ(texto.substr(texto.size() - 5), " kbps") << texto;
  EXPECT_EQ(texto.find("sem marca"), std::string::npos) << texto;

  tela->registro->falharCaptura = true;
  EXPECT_FALSE(motor->xlTestarCaptura(texto));
  EXPECT_EQ(texto, "captura da tela falhou");
}

TEST_F(MotorWebrtcTeste, SessoesAbremTrocamEEncerram) {
  xCriar();
  motor->xIniciarSessao(0, {});
  motor->xIniciarSessao(-5, {});
  motor->xAoSinal(7, xoSinal("pronto"));  // no session: logged and ignored
  motor->xIniciarSessao(7, {});
  motor->xIniciarSessao(7, {ServidorIce{{"stun:127.0.0.1:3478"}, "", ""}});  // only the ICE servers
  motor->xSincronizar();
  EXPECT_EQ(xnOcorrencias("sessão do chamado 7 aberta; aguardando a atendente"), 1u);
  EXPECT_EQ(xnOcorrencias("sinal 'pronto' de um chamado sem sessão aberta ignorado"), 1u);
  EXPECT_EQ(xnOcorrencias("sessão do chamado 0"), 0u);
  EXPECT_EQ(xnOcorrencias("sessão do chamado -5"), 0u);

  motor->xAoSinal(7, xoSinal("pronto"));
  motor->xSincronizar();
  auto c7 = fabrica->xoUltima();
  ASSERT_NE(c7, nullptr);
  EXPECT_EQ(c7->opcoes.configuracao.servidoresIce.size(), 1u);  // the refreshed list

  // Call 8 replaces 7; while the screen learns of it (the engine's queue
  // held there), the call ends and 9 starts at once: the start overtakes
  // the end, and the new session stays open.
  {
    std::lock_guard<std::mutex> trava(tela->registro->mutex);
    tela->registro->segurarChamado = true;
  }
  motor->xIniciarSessao(8, {});
  motor->xAoSinal(7, xoSinal("fim"));  // the old call's signal
  ASSERT_TRUE(xlEsperar([&] {
    std::lock_guard<std::mutex> trava(tela->registro->mutex);
    return tela->registro->chamadoSeguro;
  }));
  motor->xEncerrarSessao();
  motor->xIniciarSessao(9, {});
  {
    std::lock_guard<std::mutex> trava(tela->registro->mutex);
    tela->registro->segurarChamado = false;
  }
  tela->registro->soltarChamado.notify_all();
  motor->xAoSinal(9, xoSinal("pronto"));
  motor->xSincronizar();
  EXPECT_TRUE(c7->fechada);
  EXPECT_EQ(xnOcorrencias("conexão fechada (nova sessão)"), 1u);
  EXPECT_EQ(xnOcorrencias("sessão do chamado 8 aberta"), 1u);
  EXPECT_EQ(xnOcorrencias("sessão do chamado 8 encerrada"), 0u);
  EXPECT_EQ(xnOcorrencias("sinal 'fim' de um chamado sem sessão aberta ignorado"), 1u);
  auto c9 = fabrica->xoUltima();
  ASSERT_NE(c9, c7);
  EXPECT_FALSE(c9->fechada);

  motor->xEncerrarSessao();
  motor->xSincronizar();
  EXPECT_TRUE(c9->fechada);
  EXPECT_EQ(xnOcorrencias("conexão fechada (sessão encerrada)"), 1u);
  EXPECT_EQ(xnOcorrencias("sessão do chamado 9 encerrada"), 1u);

  // The screen learns each call's start and end (a consent the customer
  // gave serves the whole call), not each "pronto"; an end overtaken by the
  // next start is that start's change of call.
  motor->xFinalizar();
  std::lock_guard<std::mutex> trava(tela->registro->mutex);
  EXPECT_EQ(tela->registro->chamados, (std::vector<std::int64_t>{7, 8, 9, 0}));
}

TEST_F(MotorWebrtcTeste, OFimDoProgramaEncerraOChamadoDaTela) {
  xCriar();
  motor->xIniciarSessao(7, {});
  motor->xAoSinal(7, xoSinal("pronto"));
  motor->xAoSinal(7, xoSinal("pronto"));
  motor->xSincronizar();
  motor->xFinalizar();
  std::lock_guard<std::mutex> trava(tela->registro->mutex);
  EXPECT_EQ(tela->registro->chamados, (std::vector<std::int64_t>{7, 0}));
}

TEST_F(MotorWebrtcTeste, OfertaCandidatosERespostaComOsSinaisDaAtendente) {
  xCriar();
  motor->xIniciarSessao(7, {});
  // Before any "pronto": one warning per signal; "fim" says nothing.
  motor->xAoSinal(7, xoSinal("resposta", "v=0\r\n"));
  motor->xAoSinal(7, xoSinal("candidato", "", "candidate:1 1 udp 1 127.0.0.1 5000 typ host", "0"));
  motor->xAoSinal(7, xoSinal("fim"));
  motor->xSincronizar();
  EXPECT_EQ(xnOcorrencias("sinal 'resposta' sem conexão (falta o \"pronto\")"), 1u);
  EXPECT_EQ(xnOcorrencias("sinal 'candidato' sem conexão (falta o \"pronto\")"), 1u);
  EXPECT_EQ(xnOcorrencias("conexão fechada"), 0u);
  EXPECT_EQ(fabrica->xoUltima(), nullptr);

  motor->xAoSinal(7, xoSinal("pronto"));
  motor->xSincronizar();
  auto c = fabrica->xoUltima();
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->canais.size(), 2u);
  EXPECT_EQ(c->canais[0]->xaRotulo(), "entrada");
  EXPECT_EQ(c->canais[1]->xaRotulo(), "video");
  EXPECT_TRUE(c->iniciada);
  EXPECT_EQ(xnOcorrencias("tela remota: atendente pronta; oferta enviada ("), 1u);

  c->xOferta("v=0\r\noferta\r\n");
  c->xCandidato("candidate:1 1 udp 2122260223 127.0.0.1 40000 typ host", "entrada");
  c->xOferta(std::string(20001, 'a'));  // beyond the protocol's limit: not sent
  const auto sinais = anfitriao.xoCopia(anfitriao.sinais);
  ASSERT_EQ(sinais.size(), 2u);
  EXPECT_EQ(sinais[0], std::make_pair(std::int64_t{7}, xoSinal("oferta", "v=0\r\noferta\r\n")));
  EXPECT_EQ(sinais[1], std::make_pair(std::int64_t{7}, xoSinal("candidato", "",
                                                               "candidate:1 1 udp 2122260223 "
                                                               "127.0.0.1 40000 typ host",
                                                               "entrada")));
  EXPECT_EQ(xnOcorrencias("sinal 'oferta' fora dos limites do protocolo; não enviado"), 1u);

  // Candidates: only UDP ones reach the library; an empty one is ignored.
  motor->xAoSinal(7, xoSinal("candidato", "", "candidate:1 1 tcp 1 127.0.0.1 5000 typ host", "0"));
  motor->xAoSinal(7,
                  xoSinal("candidato", "", "a=candidate:2 1 UDP 1 127.0.0.1 5001 typ host", "0"));
  motor->xAoSinal(7, xoSinal("candidato", "", "", "0"));
  motor->xAoSinal(7, xoSinal("resposta", "v=0\r\nresposta\r\n"));
  motor->xSincronizar();
  ASSERT_EQ(c->candidatos.size(), 1u);
  EXPECT_EQ(c->candidatos[0].first, "a=candidate:2 1 UDP 1 127.0.0.1 5001 typ host");
  EXPECT_EQ(c->resposta, "v=0\r\nresposta\r\n");
  EXPECT_EQ(xnOcorrencias("candidato recusado"), 0u);

  c->rota = true;
  c->xEstado(EstadoRtc::conectada);
  EXPECT_EQ(xnOcorrencias("tela remota: conectada à atendente (via retransmissão (TURN))"), 1u);

  // An answer the library refuses closes the connection.
  motor->xAoSinal(7, xoSinal("resposta", "lixo"));
  motor->xSincronizar();
  EXPECT_EQ(xnOcorrencias("tela remota: resposta recusada: SDP ilegível"), 1u);
  EXPECT_EQ(xnOcorrencias("tela remota: conexão fechada (resposta inválida)"), 1u);
  EXPECT_TRUE(c->fechada);
}

TEST_F(MotorWebrtcTeste, ChamadasAtrasadasDeUmaConexaoSubstituidaNaoTemEfeito) {
  xCriar();
  auto primeira = xoConexaoPronta();
  ASSERT_NE(primeira, nullptr);
  const EventosConexaoRtc antigos = primeira->xoEventos();  // what the library may still call

  motor->xAoSinal(7, xoSinal("pronto"));
  motor->xSincronizar();
  auto segunda = fabrica->xoUltima();
  ASSERT_NE(segunda, primeira);
  EXPECT_TRUE(primeira->fechada);
  EXPECT_EQ(xnOcorrencias("conexão fechada (nova conexão pedida pela atendente)"), 1u);

  antigos.aoOferta("v=0\r\natrasada\r\n");
  antigos.aoCandidato("candidate:9 1 udp 1 127.0.0.1 9 typ host", "video");
  antigos.aoEstado(EstadoRtc::conectada);
  antigos.aoEstado(EstadoRtc::falhou);
  antigos.aoEstado(EstadoRtc::fechada);
  motor->xSincronizar();
  EXPECT_TRUE(anfitriao.xoCopia(anfitriao.sinais).empty());
  EXPECT_FALSE(segunda->fechada);
  EXPECT_EQ(xnOcorrencias("conectada à atendente"), 0u);
  EXPECT_EQ(xnOcorrencias("conexão falhou"), 0u);
  EXPECT_TRUE(anfitriao.xoCopia(anfitriao.transmissoes).empty());

  EXPECT_TRUE(anfitriao.xoCopia(anfitriao.falhas).empty());

  // The current connection's own report does close it, and both sides are
  // told: the attendant through the server, the customer in the window.
  segunda->xEstado(EstadoRtc::falhou);
  motor->xSincronizar();
  EXPECT_TRUE(segunda->fechada);
  EXPECT_EQ(xnOcorrencias("conexão fechada (conexão falhou)"), 1u);
  const auto sinais = anfitriao.xoCopia(anfitriao.sinais);
  ASSERT_EQ(sinais.size(), 1u);
  EXPECT_EQ(sinais[0].first, 7);
  EXPECT_EQ(sinais[0].second.tipo, "fim");
  EXPECT_EQ(anfitriao.xoCopia(anfitriao.falhas),
            (std::vector<std::pair<std::int64_t, std::string>>{{7, "conexão falhou"}}));
  // A second report of the same connection changes nothing.
  segunda->xEstado(EstadoRtc::falhou);
  motor->xSincronizar();
  EXPECT_EQ(anfitriao.xoCopia(anfitriao.sinais).size(), 1u);
  EXPECT_EQ(xnOcorrencias("conexão fechada (conexão falhou)"), 1u);
}

TEST_F(MotorWebrtcTeste, TransmiteQuadrosDecodificaveisETextosERecebeEntrada) {
  xCriar();
  auto c = xoConexaoPronta();
  ASSERT_NE(c, nullptr);
  auto entrada = c->xoCanal("entrada");
  auto video = c->xoCanal("video");

  motor->xEnviarAoPainel(R"({"t":"desenhoLimpo"})");  // still connecting: not sent, not retried
  motor->xSincronizar();
  // ...but the attendant's panel missing it leaves a trace.
  EXPECT_EQ(xnOcorrencias(R"(tela remota: texto ao painel não enviado ({"t":"desenhoLimpo"}): )"
                          "canal de entrada fechado"),
            1u);
  entrada->xAbrir();
  video->xAbrir();
  ASSERT_TRUE(xlEsperar([&] { return xoBinariosCanal(*video).size() >= 4; }));
  EXPECT_TRUE(motor->xlTransmitindo());
  EXPECT_EQ(anfitriao.xoCopia(anfitriao.transmissoes),
            (std::vector<std::pair<std::int64_t, bool>>{{7, true}}));
  EXPECT_EQ(xnOcorrencias("tela remota: transmitindo 320x240"), 1u);
  const auto tamanhos = xoDecodificar(xoBinariosCanal(*video), 0);
  ASSERT_GE(tamanhos.size(), 3u);
  EXPECT_EQ(tamanhos[0], std::make_pair(320, 240));

  auto textos = xoTextosCanal(*entrada);
  ASSERT_GE(textos.size(), 2u);
  EXPECT_EQ(textos[0], R"({"h":240,"t":"tela","w":320})");
  EXPECT_EQ(textos[1].rfind(R"({"atual":0,"lista":[{"h":240,"principal":true,"w":320}])", 0), 0u)
      << textos[1];

  // Texts for the panel: 1 to 256 bytes.
  motor->xEnviarAoPainel("");
  motor->xEnviarAoPainel(std::string(257, 'x'));
  motor->xEnviarAoPainel(std::string(256, 'y'));
  motor->xSincronizar();
  textos = xoTextosCanal(*entrada);
  EXPECT_EQ(textos.back(), std::string(256, 'y'));
  EXPECT_EQ(std::count(textos.begin(), textos.end(), R"({"t":"desenhoLimpo"})"), 0);
  EXPECT_EQ(std::count_if(textos.begin(), textos.end(), [](auto& t) { return t.size() > 255; }), 1);
  // A send the channel refuses is logged with the channel's reason.
  entrada->recusarEnvio = true;
  motor->xEnviarAoPainel(R"({"t":"desenhoLimpo"})");
  motor->xSincronizar();
  entrada->recusarEnvio = false;
  EXPECT_EQ(xnOcorrencias(R"(texto ao painel não enviado ({"t":"desenhoLimpo"}): canal fechado)"),
            1u);

  // Input: injected once the picture is known; a refused text changes nothing;
  // a drawing goes to the host with the captured region.
  entrada->xReceber(R"({"t":"m","x":0.5,"y":0.25})", false);
  entrada->xReceber(R"({"t":"m","x":0.5,"y":0.25})", true);  // binary: ignored
  entrada->xReceber(std::string(300, ' '), false);
  entrada->xReceber(R"({"t":"k","c":65,"d":true})", false);
  entrada->xReceber(R"({"t":"d","a":"p","i":1,"c":0,"p":[0,0,10000,10000]})", false);
  {
    std::lock_guard<std::mutex> t(tela->registro->mutex);
    ASSERT_EQ(tela->registro->comandos.size(), 2u);
    EXPECT_EQ(tela->registro->comandos[0].tipo, kEntradaMover);
    EXPECT_EQ(tela->registro->comandos[1].tipo, kEntradaTecla);
  }
  const auto desenhos = anfitriao.xoCopia(anfitriao.desenhos);
  ASSERT_EQ(desenhos.size(), 1u);
  EXPECT_EQ(desenhos[0].first.acao, 'p');
  EXPECT_EQ(desenhos[0].second.largura, 320);
  EXPECT_EQ(desenhos[0].second.altura, 240);

  // "fim": one "off", the attendant's keys released, the peer closed.
  motor->xAoSinal(7, xoSinal("fim"));
  motor->xSincronizar();
  EXPECT_FALSE(motor->xlTransmitindo());
  EXPECT_EQ(anfitriao.xoCopia(anfitriao.transmissoes),
            (std::vector<std::pair<std::int64_t, bool>>{{7, true}, {7, false}}));
  EXPECT_TRUE(c->fechada);
  EXPECT_EQ(xnOcorrencias("tela remota: conexão fechada (a atendente fechou a tela)"), 1u);
  EXPECT_EQ(xnOcorrencias("tela remota: transmissão parada ("), 1u);
  {
    std::lock_guard<std::mutex> t(tela->registro->mutex);
    ASSERT_EQ(tela->registro->comandos.size(), 3u);
    EXPECT_EQ(tela->registro->comandos[2].tipo, kEntradaSoltar);
    EXPECT_EQ(tela->registro->soltarTudo, 1);  // the injector ended with the connection
  }
}

// The transmitter raises itself before its first frame, and each streaming
// thread of the connection raises itself as it starts: a nice value only,
// even where real time is allowed; the transmitter's result is logged at
// each connection, the streaming threads' once per connection.
TEST_F(MotorWebrtcTeste, TransmissorEThreadsDoWebrtcElevadosSemTempoReal) {
  prioridade = std::make_shared<SistemaPrioridadeFalso>();
  prioridade->limites.rtkit = true;
  prioridade->limites.rtkitPrioridadeMaxima = 20;
  prioridade->limites.rtkitNiceMinimo = -15;
  prioridade->limites.privilegiado = true;
  // (assign: GCC 14 with the sanitizers warns, wrongly, of a one-element list
  // copied by operator=.)
  prioridade->recusados.assign(1, MeioPrioridade::rtkitNice);
  xCriar();
  auto c = xoConexaoPronta();
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->opcoes.aoIniciarThread);
  c->xoCanal("entrada")->xAbrir();
  auto video = c->xoCanal("video");
  video->xAbrir();
  ASSERT_TRUE(xlEsperar([&] { return !xoBinariosCanal(*video).empty(); }));
  // The library's streaming threads, two of them.
  for (int i = 0; i < 2; ++i) std::thread(c->opcoes.aoIniciarThread).join();

  std::vector<std::string> chamadas = prioridade->xoChamadas();
  // Three threads, each: its limits, RealtimeKit's nice refused, nice -10.
  ASSERT_EQ(chamadas.size(), 9u);
  std::set<std::string> tids;
  for (std::size_t i = 0; i < chamadas.size(); i += 3) {
    const std::string tid = chamadas[i].substr(std::string("limites ").size());
    tids.insert(tid);
    EXPECT_EQ(chamadas[i + 1], "2 -10 " + tid);
    EXPECT_EQ(chamadas[i + 2], "3 -10 " + tid);
  }
  EXPECT_EQ(tids.size(), 3u);
  EXPECT_EQ(xnOcorrencias("tela remota: prioridade da thread de transmissão: nice -10 "
                          "[recusado 2]"),
            1u);
  EXPECT_EQ(xnOcorrencias("tela remota: prioridade da thread de envio (WebRTC): nice -10"), 1u);

  // Nothing permitted: a warning, and the screen goes on.
  prioridade->limites = {};
  motor->xAoSinal(7, xoSinal("pronto"));
  motor->xSincronizar();
  auto c2 = fabrica->xoUltima();
  c2->xoCanal("entrada")->xAbrir();
  auto video2 = c2->xoCanal("video");
  video2->xAbrir();
  ASSERT_TRUE(xlEsperar([&] { return !xoBinariosCanal(*video2).empty(); }));
  EXPECT_EQ(xnOcorrencias("tela remota: prioridade da thread de transmissão não pôde ser "
                          "elevada (nenhum meio permitido"),
            1u);
}

// A capture that tells of changes (PipeWire): a change made while the link
// is full, after which the screen stays still, still reaches the attendant
// once the link drains; a change after a quiet moment is sent without
// waiting for new ones.
TEST_F(MotorWebrtcTeste, UltimaMudancaChegaMesmoComATelaParada) {
  xCriar();
  tela->registro->porMudanca = true;
  auto c = xoConexaoPronta();
  motor->xAoSinal(7, xoSinal("retransmitir"));
  ASSERT_TRUE(xlEsperar([&] { return anfitriao.xoCopia(anfitriao.binarios).size() >= 2; }));
  // Grey levels come back from I420 and VP8 within a step or two.
  auto mostra = [&](int mudanca) {
    return std::abs(xnUltimoCinza(anfitriao.xoCopia(anfitriao.binarios), 5) - mudanca * 16) <= 3;
  };
  EXPECT_TRUE(mostra(0));
  auto mudar = [&](int n) {
    {
      std::lock_guard<std::mutex> t(tela->registro->mutex);
      tela->registro->mudancas = n;
    }
    tela->registro->mudou.notify_all();
  };

  // A change after a quiet moment.
  mudar(3);
  ASSERT_TRUE(xlEsperar([&] { return mostra(3); }));

  // The link full, a last change, then stillness; the link drains.
  anfitriao.pendentes = 3u << 20;
  const int antes = anfitriao.consultas.load();
  ASSERT_TRUE(xlEsperar([&] { return anfitriao.consultas.load() >= antes + 2; }));
  mudar(5);
  const int depois = anfitriao.consultas.load();
  ASSERT_TRUE(xlEsperar([&] { return anfitriao.consultas.load() >= depois + 3; }));
  anfitriao.pendentes = 0;
  ASSERT_TRUE(xlEsperar([&] { return mostra(5); }));
}

// A still screen the attendant has whole costs little: after a few repeats
// that refine the last change's picture, no capture, turn after turn, and
// only (once a second) frames of a few bytes that decode to the same
// picture; the next change goes out as before.
TEST_F(MotorWebrtcTeste, TelaParadaNaoELidaDeNovo) {
  xCriar();
  tela->registro->porMudanca = true;
  auto c = xoConexaoPronta();
  motor->xAoSinal(7, xoSinal("retransmitir"));
  ASSERT_TRUE(xlEsperar([&] { return !anfitriao.xoCopia(anfitriao.binarios).empty(); }));
  auto contar = [&](int& capturas, int& esperas) {
    std::lock_guard<std::mutex> t(tela->registro->mutex);
    capturas = tela->registro->capturas;
    esperas = tela->registro->esperas;
  };
  // Each turn without a change waits for one at least once.
  auto turnos = [&](int n) {
    int capturas, esperas;
    contar(capturas, esperas);
    return xlEsperar([&] {
      int k, e;
      contar(k, e);
      return e >= esperas + n;
    });
  };
  ASSERT_TRUE(turnos(12));  // the repeats after the start are over
  int capturas, esperas;
  contar(capturas, esperas);
  const std::size_t enviados = anfitriao.xoCopia(anfitriao.binarios).size();
  ASSERT_TRUE(turnos(40));  // 20 turns of at least an interval each: 1.3 s
  int capturasDepois;
  contar(capturasDepois, esperas);
  EXPECT_EQ(capturasDepois, capturas);
  const std::vector<std::string> binarios = anfitriao.xoCopia(anfitriao.binarios);
  ASSERT_GT(binarios.size(), enviados);
  for (std::size_t i = enviados; i < binarios.size(); ++i) EXPECT_LT(binarios[i].size(), 100u);
  EXPECT_NEAR(xnUltimoCinza(binarios, 5), 0, 3);

  {
    std::lock_guard<std::mutex> t(tela->registro->mutex);
    tela->registro->mudancas = 2;
  }
  tela->registro->mudou.notify_all();
  ASSERT_TRUE(xlEsperar([&] {
    return std::abs(xnUltimoCinza(anfitriao.xoCopia(anfitriao.binarios), 5) - 32) <= 3;
  }));
  contar(capturasDepois, esperas);
  EXPECT_GT(capturasDepois, capturas);
}

// A capture that tells of changes and where they lie (as PipeWire's frames
// and their damage) leaves a change out: the whole comparison on the
// engine's clock brings it to the attendant.
TEST_F(MotorWebrtcTeste, MudancaSemDanoChegaPelaComparacaoComATela) {
  auto estado = std::make_shared<EstadoSemDano>();
  xCriar();
  tela->registro->porMudanca = true;
  tela->envolverCaptura = [estado](std::unique_ptr<CapturaTela> c) -> std::unique_ptr<CapturaTela> {
    return std::make_unique<CapturaSemDano>(std::move(c), estado);
  };
  auto c = xoConexaoPronta();
  motor->xAoSinal(7, xoSinal("retransmitir"));
  ASSERT_TRUE(xlEsperar([&] { return !anfitriao.xoCopia(anfitriao.binarios).empty(); }));
  xConferirMudancaEscondida(*estado, relogio, [&] { return anfitriao.xoCopia(anfitriao.binarios); },
                            [&] {
    {
      std::lock_guard<std::mutex> t(tela->registro->mutex);
      tela->registro->mudancas = 4;
    }
    tela->registro->mudou.notify_all();
  }, 64);
}

// While the video channel still holds bytes of the frame before, nothing is
// captured or encoded (nothing queues behind it); changes made meanwhile are
// not kept one by one: the frame sent once the channel drains is the screen
// as it is then.
TEST_F(MotorWebrtcTeste, CanalDeVideoOcupadoNaoEnfileiraEOQuadroAtrasadoESubstituido) {
  xCriar();
  tela->registro->porMudanca = true;
  auto c = xoConexaoPronta();
  ASSERT_NE(c, nullptr);
  c->xoCanal("entrada")->xAbrir();
  auto video = c->xoCanal("video");
  video->xAbrir();
  auto imagens = [&] { return xoImagens(xoBinariosCanal(*video), 0); };
  auto cinza = [](const ImagemRgb& i) { return static_cast<int>(i.pixels[i.pixels.size() / 2]); };
  ASSERT_TRUE(xlEsperar([&] { return !imagens().empty(); }));
  auto capturas = [&] {
    std::lock_guard<std::mutex> t(tela->registro->mutex);
    return tela->registro->capturas;
  };
  auto mudar = [&](int n) {
    {
      std::lock_guard<std::mutex> t(tela->registro->mutex);
      tela->registro->mudancas = n;
    }
    tela->registro->mudou.notify_all();
  };
  // The engine looked at the channel `n` more times.
  auto olhar = [&](int n) {
    const int antes = video->consultas.load();
    return xlEsperar([&] { return video->consultas.load() >= antes + n; });
  };

  video->pendentes = 70000;
  // A turn that looked before the channel filled may still capture; the
  // transmitter's next look comes after it.
  ASSERT_TRUE(olhar(2));
  const int capturasCheio = capturas();
  const std::size_t imagensCheio = imagens().size();
  for (int n = 1; n <= 3; ++n) {
    mudar(n);
    ASSERT_TRUE(olhar(40));  // more than a frame interval at a look every 2 ms
  }
  EXPECT_EQ(capturas(), capturasCheio);
  EXPECT_EQ(imagens().size(), imagensCheio);

  video->pendentes = 0;
  ASSERT_TRUE(xlEsperar([&] { return imagens().size() > imagensCheio; }));
  const std::vector<ImagemRgb> depois = imagens();
  for (std::size_t i = imagensCheio; i < depois.size(); ++i)
    EXPECT_NEAR(cinza(depois[i]), 3 * 16, 3) << "quadro " << i << " depois do canal livre";
}

// Where the customer must consent (Wayland): view only is told to the
// attendant and her input is dropped; a refused or stopped share ends the
// connection with "fim", and nobody asks again by itself.
TEST_F(MotorWebrtcTeste, CompartilhamentoSoParaVerRecusadoOuEncerradoPeloCliente) {
  xCriar();
  tela->registro->semControle = true;
  auto c = xoConexaoPronta();
  auto entrada = c->xoCanal("entrada");
  auto video = c->xoCanal("video");
  entrada->xAbrir();
  video->xAbrir();
  ASSERT_TRUE(xlEsperar([&] {
    const auto t = xoTextosCanal(*entrada);
    return std::count(t.begin(), t.end(), R"({"t":"semControle"})") == 1;
  }));
  ASSERT_TRUE(xlEsperar([&] { return xoBinariosCanal(*video).size() >= 2; }));
  entrada->xReceber(R"({"t":"m","x":0.5,"y":0.25})", false);
  entrada->xReceber(R"({"t":"d","a":"p","i":1,"c":0,"p":[0,0,10000,10000]})", false);
  motor->xSincronizar();
  {
    std::lock_guard<std::mutex> t(tela->registro->mutex);
    EXPECT_TRUE(tela->registro->comandos.empty());
  }
  EXPECT_EQ(anfitriao.xoCopia(anfitriao.desenhos).size(), 1u);  // drawing still shows

  // The customer stops the share: "fim" to the attendant, the connection closes.
  {
    std::lock_guard<std::mutex> t(tela->registro->mutex);
    tela->registro->encerradaPeloUsuario = true;
  }
  ASSERT_TRUE(xlEsperar([&] {
    motor->xSincronizar();
    return c->fechada;
  }));
  motor->xSincronizar();
  auto sinais = anfitriao.xoCopia(anfitriao.sinais);
  ASSERT_FALSE(sinais.empty());
  EXPECT_EQ(sinais.back().second.tipo, "fim");
  EXPECT_FALSE(motor->xlTransmitindo());
  EXPECT_EQ(xnOcorrencias("conexão fechada (compartilhamento da tela encerrado"), 1u);

  // A share refused at its start: the same end, asked once only.
  {
    std::lock_guard<std::mutex> t(tela->registro->mutex);
    tela->registro->encerradaPeloUsuario = false;
    tela->registro->recusarInicio = true;
    tela->registro->inicios = 0;
  }
  auto c2 = xoConexaoPronta();
  c2->xoCanal("entrada")->xAbrir();
  c2->xoCanal("video")->xAbrir();
  ASSERT_TRUE(xlEsperar([&] {
    motor->xSincronizar();
    return c2->fechada;
  }));
  motor->xSincronizar();
  sinais = anfitriao.xoCopia(anfitriao.sinais);
  EXPECT_EQ(sinais.back().second.tipo, "fim");
  // The customer's own no or stop is no failure: no reason goes out.
  EXPECT_TRUE(anfitriao.xoCopia(anfitriao.falhas).empty());
  for (const std::string& t : xoTextosCanal(*entrada))
    EXPECT_EQ(t.find("falhaTela"), std::string::npos) << t;
  std::lock_guard<std::mutex> t(tela->registro->mutex);
  EXPECT_EQ(tela->registro->inicios, 1);
}

// A share the customer granted that gives no picture (KDE without a GPU):
// the attendant gets the reason as a screen text, then "fim"; the host is
// told, over a peer connection and over the relay alike.
TEST_F(MotorWebrtcTeste, CompartilhamentoQueFalhaDizOMotivoAAtendenteEAoAnfitriao) {
  const std::string motivo = "a imagem da tela não chegou pelo PipeWire";
  const std::string texto = R"({"motivo":")" + motivo + R"(","t":"falhaTela"})";
  for (const bool retransmissao : {false, true}) {
    SCOPED_TRACE(retransmissao ? "retransmissão" : "conexão direta");
    anfitriao.sinais.clear();
    anfitriao.textos.clear();
    anfitriao.falhas.clear();
    xCriar();
    tela->registro->falhaInicio = motivo;
    auto c = xoConexaoPronta();
    std::shared_ptr<CanalFalso> entrada;
    if (retransmissao) {
      motor->xAoSinal(7, xoSinal("retransmitir"));
    } else {
      entrada = c->xoCanal("entrada");
      entrada->xAbrir();
      c->xoCanal("video")->xAbrir();
    }
    ASSERT_TRUE(xlEsperar([&] {
      motor->xSincronizar();
      return !anfitriao.xoCopia(anfitriao.falhas).empty();
    }));
    motor->xSincronizar();
    EXPECT_EQ(anfitriao.xoCopia(anfitriao.falhas),
              (std::vector<std::pair<std::int64_t, std::string>>{{7, motivo}}));
    if (retransmissao) {
      EXPECT_EQ(anfitriao.xoCopia(anfitriao.textos).back(), std::make_pair(std::int64_t{7}, texto));
    } else {
      EXPECT_EQ(xoTextosCanal(*entrada).back(), texto);
      EXPECT_TRUE(c->fechada);
    }
    EXPECT_EQ(anfitriao.xoCopia(anfitriao.sinais).back().second.tipo, "fim");
    EXPECT_FALSE(motor->xlTransmitindo());
    EXPECT_EQ(xnOcorrencias("conexão fechada (compartilhamento da tela encerrado: " + motivo + ")"),
              1u);
    motor.reset();
    marcaLog.xMarcar();
  }
}

// A share whose monitors are known only once it runs (the desktop portal,
// before which XWayland's list stood): the first picture and texts are the
// stream's whole monitor, not the region picked before.
TEST_F(MotorWebrtcTeste, MonitoresDoCompartilhamentoValemDesdeOPrimeiroQuadro) {
  xCriar({{0, 0, 320, 240, true}});
  tela->aposInicio = {{0, 0, 480, 272, true}};
  auto c = xoConexaoPronta();
  auto entrada = c->xoCanal("entrada");
  auto video = c->xoCanal("video");
  entrada->xAbrir();
  video->xAbrir();
  ASSERT_TRUE(xlEsperar([&] { return xoDecodificar(xoBinariosCanal(*video), 0).size() >= 2; }));
  EXPECT_EQ(xoDecodificar(xoBinariosCanal(*video), 0)[0], std::make_pair(480, 272));
  ASSERT_TRUE(xlEsperar([&] { return xoTextosCanal(*entrada).size() >= 2; }));
  const auto textos = xoTextosCanal(*entrada);
  EXPECT_EQ(textos[0], R"({"h":272,"t":"tela","w":480})");
  EXPECT_EQ(textos[1].rfind(R"({"atual":0,"lista":[{"h":272,"principal":true,"w":480}])", 0), 0u)
      << textos[1];
  EXPECT_EQ(xnOcorrencias("tela remota: transmitindo 480x272"), 1u) << xaLog();
  EXPECT_EQ(xnOcorrencias("320x240"), 0u) << xaLog();
  // The input maps onto that region too.
  entrada->xReceber(R"({"t":"d","a":"p","i":1,"c":0,"p":[0,0,10000,10000]})", false);
  motor->xSincronizar();
  const auto desenhos = anfitriao.xoCopia(anfitriao.desenhos);
  ASSERT_EQ(desenhos.size(), 1u);
  EXPECT_EQ(desenhos[0].second.largura, 480);
}

TEST_F(MotorWebrtcTeste, PedidoDeMonitorTrocaAAreaEVoltaAoPrincipal) {
  xCriar({{0, 0, 320, 240, true}, {320, 0, 160, 120, false}});
  auto c = xoConexaoPronta();
  auto entrada = c->xoCanal("entrada");
  auto video = c->xoCanal("video");
  entrada->xAbrir();
  video->xAbrir();
  ASSERT_TRUE(xlEsperar([&] { return xoTextosCanal(*entrada).size() >= 2; }));
  ASSERT_TRUE(xlEsperar([&] { return !xoDecodificar(xoBinariosCanal(*video), 0).empty(); }));
  int inteiras = 0;
  {
    std::lock_guard<std::mutex> trava(tela->registro->mutex);
    inteiras = tela->registro->leiturasInteiras;
  }

  entrada->xReceber(R"({"t":"monitor","i":1})", false);
  ASSERT_TRUE(xlEsperar(
      [&] { return xnOcorrencias("tela remota: transmitindo o monitor 2 (160x120)") == 1; }));
  ASSERT_TRUE(xlEsperar([&] {
    const auto t = xoTextosCanal(*entrada);
    return std::count(t.begin(), t.end(), R"({"h":120,"t":"tela","w":160})") == 1;
  }));
  // The picture after the switch starts with a key frame of the new size,
  // read whole, as the first one was.
  ASSERT_TRUE(xlEsperar([&] {
    const auto t = xoDecodificar(xoBinariosCanal(*video), 0);
    return !t.empty() && t.back() == std::make_pair(160, 120);
  }));
  {
    std::lock_guard<std::mutex> trava(tela->registro->mutex);
    EXPECT_GE(inteiras, 1);
    EXPECT_GT(tela->registro->leiturasInteiras, inteiras);
  }

  // All monitors: the bounding box (480 × 240).
  entrada->xReceber(R"({"t":"monitor","i":-1})", false);
  ASSERT_TRUE(
      xlEsperar([&] { return xnOcorrencias("transmitindo todos os monitores (480x240)") == 1; }));
  // A monitor beyond the list falls back to the principal one.
  entrada->xReceber(R"({"t":"monitor","i":5})", false);
  ASSERT_TRUE(xlEsperar([&] { return xnOcorrencias("transmitindo o monitor 1 (320x240)") == 1; }));
}

// "All monitors" on a desktop with one: the picture stays on that monitor
// (no new capture, no new size) and the request is dropped, so a monitor
// plugged in later does not turn the picture into both.
TEST_F(MotorWebrtcTeste, TodosOsMonitoresComUmSoFicaNoPrincipal) {
  xCriar({{0, 0, 320, 240, true}});
  auto c = xoConexaoPronta();
  auto entrada = c->xoCanal("entrada");
  auto video = c->xoCanal("video");
  entrada->xAbrir();
  video->xAbrir();
  ASSERT_TRUE(xlEsperar([&] { return xoTextosCanal(*entrada).size() >= 2; }));
  const auto contar = [&](int RegistroTelaFalsa::*campo) {
    std::lock_guard<std::mutex> t(tela->registro->mutex);
    return (*tela->registro).*campo;
  };
  const int inicios = contar(&RegistroTelaFalsa::inicios);

  entrada->xReceber(R"({"t":"monitor","i":-1})", false);
  motor->xSincronizar();
  // The transmitter looks at a request before each capture.
  const int capturas = contar(&RegistroTelaFalsa::capturas);
  ASSERT_TRUE(xlEsperar([&] { return contar(&RegistroTelaFalsa::capturas) >= capturas + 3; }));
  EXPECT_EQ(contar(&RegistroTelaFalsa::inicios), inicios);
  EXPECT_EQ(xnOcorrencias("tela remota: transmitindo todos"), 0u) << xaLog();
  EXPECT_EQ(xnOcorrencias("tela remota: transmitindo o monitor"), 0u) << xaLog();

  // A second monitor: at the next re-check (2 s) the attendant gets the new
  // list, with the first monitor still the one shown.
  tela->xTrocarMonitores({{0, 0, 320, 240, true}, {320, 0, 160, 120, false}});
  const std::string lista =
      R"({"atual":0,"lista":[{"h":240,"principal":true,"w":320},{"h":120,"principal":false,"w":160}],"t":"monitores"})";
  ASSERT_TRUE(xlEsperar([&] {
    const auto t = xoTextosCanal(*entrada);
    return std::find(t.begin(), t.end(), lista) != t.end();
  })) << xaLog();
  // Another turn after it: nothing switched.
  const int depois = contar(&RegistroTelaFalsa::capturas);
  ASSERT_TRUE(xlEsperar([&] { return contar(&RegistroTelaFalsa::capturas) >= depois + 2; }));
  EXPECT_EQ(contar(&RegistroTelaFalsa::inicios), inicios);
  EXPECT_EQ(xnOcorrencias("tela remota: transmitindo todos"), 0u) << xaLog();
  const auto tamanhos = xoDecodificar(xoBinariosCanal(*video), 0);
  ASSERT_FALSE(tamanhos.empty());
  EXPECT_EQ(tamanhos.back(), std::make_pair(320, 240));
}

TEST_F(MotorWebrtcTeste, RetransmissaoPeloWebSocket) {
  xCriar();
  auto c = xoConexaoPronta();
  motor->xAoSinal(7, xoSinal("retransmitir"));
  ASSERT_TRUE(xlEsperar([&] { return anfitriao.xoCopia(anfitriao.binarios).size() >= 3; }));
  EXPECT_TRUE(c->fechada);
  EXPECT_EQ(xnOcorrencias(
                "conexão fechada (a atendente pediu a retransmissão pelo servidor (rede sem UDP))"),
            1u);
  EXPECT_EQ(xnOcorrencias("tela remota: retransmissão pelo servidor (WebSocket)"), 1u);
  EXPECT_EQ(anfitriao.xoCopia(anfitriao.sinais).back(),
            std::make_pair(std::int64_t{7}, xoSinal("retransmitindo")));

  const auto binarios = anfitriao.xoCopia(anfitriao.binarios);
  for (const auto& b : binarios) EXPECT_EQ(b.substr(0, 5), std::string("\x01\x07\x00\x00\x00", 5));
  const auto tamanhos = xoDecodificar(binarios, 5);
  ASSERT_GE(tamanhos.size(), 2u);
  EXPECT_EQ(tamanhos[0], std::make_pair(320, 240));
  const auto textos = anfitriao.xoCopia(anfitriao.textos);
  ASSERT_GE(textos.size(), 2u);
  EXPECT_EQ(textos[0],
            std::make_pair(std::int64_t{7}, std::string(R"({"h":240,"t":"tela","w":320})")));

  // A refused frame: the next one that goes out is a key frame.
  anfitriao.recusarBinario = true;
  ASSERT_TRUE(xlEsperar([&] { return anfitriao.recusados.load() >= 1; }));
  anfitriao.recusarBinario = false;
  const std::size_t apos = anfitriao.xoCopia(anfitriao.aposRecusa);
  ASSERT_TRUE(xlEsperar([&] { return anfitriao.xoCopia(anfitriao.binarios).size() > apos + 2; }));
  {
    const auto depois = anfitriao.xoCopia(anfitriao.binarios);
    EXPECT_EQ(depois[apos][5] & 1, 1) << "the frame after a refused one must be a key frame";
    EXPECT_EQ(xoDecodificar(depois, 5).size(), depois.size());
  }

  // A full link: no capture at all until it drains.
  // (A turn in flight may still capture: two queries later none is.)
  anfitriao.pendentes = 3u << 20;
  int antes = anfitriao.consultas.load();
  ASSERT_TRUE(xlEsperar([&] { return anfitriao.consultas.load() >= antes + 2; }));
  int capturas;
  {
    std::lock_guard<std::mutex> t(tela->registro->mutex);
    capturas = tela->registro->capturas;
  }
  antes = anfitriao.consultas.load();
  ASSERT_TRUE(xlEsperar([&] { return anfitriao.consultas.load() >= antes + 5; }));
  {
    std::lock_guard<std::mutex> t(tela->registro->mutex);
    EXPECT_EQ(tela->registro->capturas, capturas);
  }
  anfitriao.pendentes = 0;
  ASSERT_TRUE(xlEsperar([&] {
    std::lock_guard<std::mutex> t(tela->registro->mutex);
    return tela->registro->capturas > capturas;
  }));

  // Relayed input and texts for the panel; other chamados' input is dropped.
  motor->xAoEntradaRetransmitida(7, R"({"t":"d","a":"l"})");
  motor->xAoEntradaRetransmitida(8, R"({"t":"m","x":0,"y":0})");
  motor->xEnviarAoPainel(R"({"t":"desenhoLimpo"})");
  motor->xSincronizar();
  EXPECT_EQ(anfitriao.xoCopia(anfitriao.desenhos).size(), 1u);
  EXPECT_EQ(anfitriao.xoCopia(anfitriao.textos).back(),
            std::make_pair(std::int64_t{7}, std::string(R"({"t":"desenhoLimpo"})")));
  {
    std::lock_guard<std::mutex> t(tela->registro->mutex);
    EXPECT_TRUE(tela->registro->comandos.empty());
  }

  motor->xFinalizar();
  EXPECT_EQ(xnOcorrencias("tela remota: conexão fechada (app fechando)"), 1u);
  EXPECT_EQ(anfitriao.xoCopia(anfitriao.transmissoes),
            (std::vector<std::pair<std::int64_t, bool>>{{7, true}, {7, false}}));
  motor->xFinalizar();
  motor->xAoSinal(7, xoSinal("pronto"));  // finalised: ignored
  EXPECT_EQ(xnOcorrencias("conexão fechada"), 2u);
}

TEST_F(MotorWebrtcTeste, RetransmissaoSemSaidaPeloWebSocketERecusada) {
  xCriar({{0, 0, 320, 240, true}}, false);
  motor->xIniciarSessao(7, {});
  motor->xAoSinal(7, xoSinal("retransmitir"));
  motor->xSincronizar();
  EXPECT_EQ(xnOcorrencias("tela remota: retransmissão sem saída pelo WebSocket"), 1u);
  EXPECT_TRUE(anfitriao.xoCopia(anfitriao.sinais).empty());
  motor->xAoSinal(7, xoSinal("resposta", "v=0\r\n"));  // the session has no connection
  motor->xSincronizar();
  EXPECT_EQ(xnOcorrencias("sinal 'resposta' sem conexão"), 1u);
}

TEST_F(MotorWebrtcTeste, ConexaoQueNaoSeCriaDeixaASessaoSemConexao) {
  xCriar();
  fabrica->falharCriacao = true;
  motor->xIniciarSessao(7, {});
  motor->xAoSinal(7, xoSinal("pronto"));
  motor->xSincronizar();
  EXPECT_EQ(xnOcorrencias("tela remota: não foi possível criar a conexão: criação recusada"), 1u);
  fabrica->falharCriacao = false;
  motor->xAoSinal(7, xoSinal("pronto"));  // a new "pronto" tries again
  motor->xSincronizar();
  EXPECT_NE(fabrica->xoUltima(), nullptr);
}

// ---------------------------------------------------------------------------
// Sending whole frames.

struct Link {
  std::vector<std::string> enviadas;
  std::uint64_t pendentes = 0;
  int recusarA = -1;  // the index of the message to refuse (once)
  bool caiu = false;
  EnvioQuadros xoEnvio(std::uint64_t limite) {
    return EnvioQuadros(
        std::string("\x01\x07\x00\x00\x00", 5), limite,
        [this](std::string&& m) {
          if (caiu) return EnvioMensagem::falhou;
          if (recusarA-- == 0) return EnvioMensagem::recusada;
          enviadas.push_back(std::move(m));
          return EnvioMensagem::enviada;
        },
        [this] { return pendentes; });
  }
};

std::vector<QuadroMontado> xoMontar(const std::vector<std::string>& mensagens) {
  MontadorQuadros m;
  std::vector<QuadroMontado> r;
  for (const auto& s : mensagens) {
    QuadroMontado q;
    if (m.xlAdicionar(reinterpret_cast<const std::uint8_t*>(s.data()) + 5,
                      static_cast<unsigned>(s.size() - 5), q)) {
      r.push_back(q);
    }
  }
  return r;
}

TEST(EnvioQuadrosTeste, UmQuadroSoSaiInteiroEUmCorteNaoEstragaOSeguinte) {
  std::vector<std::uint8_t> a(150000), b(130000);
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint8_t>(i * 7);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 13 + 1);

  // Does not fit with what waits: nothing of it goes out.
  Link cheio;
  auto envio = cheio.xoEnvio(4194304);
  cheio.pendentes = 4194304 - 150000;
  EXPECT_EQ(envio.xoEnviar(a.data(), 150000, true, 10), EnvioQuadro::pulado);
  EXPECT_TRUE(cheio.enviadas.empty());
  EXPECT_TRUE(envio.xlPedirChave());
  EXPECT_FALSE(envio.xlPedirChave());
  cheio.pendentes = 0;
  EXPECT_EQ(envio.xoEnviar(a.data(), 150000, true, 10), EnvioQuadro::enviado);
  EXPECT_EQ(cheio.enviadas.size(), 3u);
  EXPECT_FALSE(envio.xlPedirChave());

  // Refused after its first piece: the receiver drops the cut frame and
  // gets the next one whole.
  Link corte;
  auto envio2 = corte.xoEnvio(4194304);
  corte.recusarA = 1;
  EXPECT_EQ(envio2.xoEnviar(a.data(), 150000, false, 20), EnvioQuadro::cortado);
  EXPECT_TRUE(envio2.xlPedirChave());
  EXPECT_EQ(envio2.xoEnviar(b.data(), 130000, true, 86), EnvioQuadro::enviado);
  const auto quadros = xoMontar(corte.enviadas);
  ASSERT_EQ(quadros.size(), 2u);
  EXPECT_EQ(quadros[0].bytes.size(), 61440u);  // the cut frame, closed
  EXPECT_EQ(quadros[1].bytes, b);
  EXPECT_TRUE(quadros[1].chave);
  EXPECT_EQ(quadros[1].pts, 86u);

  // When even the closing piece is refused, the next frame waits whole.
  Link teimoso;
  auto envio3 = teimoso.xoEnvio(0);
  teimoso.recusarA = 1;
  EXPECT_EQ(envio3.xoEnviar(a.data(), 150000, false, 20), EnvioQuadro::cortado);
  teimoso.recusarA = 0;
  EXPECT_EQ(envio3.xoEnviar(b.data(), 130000, true, 86), EnvioQuadro::pulado);
  EXPECT_EQ(envio3.xoEnviar(b.data(), 130000, true, 152), EnvioQuadro::enviado);
  const auto quadros3 = xoMontar(teimoso.enviadas);
  ASSERT_EQ(quadros3.size(), 2u);
  EXPECT_EQ(quadros3[1].bytes, b);

  Link caido;
  auto envio4 = caido.xoEnvio(0);
  caido.caiu = true;
  EXPECT_EQ(envio4.xoEnviar(a.data(), 150000, true, 0), EnvioQuadro::falhou);
}

}  // namespace
}  // namespace vantor::testes
