// The desktop portal's session against a stand-in portal (portal_falso.py)
// on a bus of its own: replies that are not what the portal promises, the
// devices granted, the session's end, a portal that holds a start up, one
// consent per support call, and the idle inhibition by the desktop's answer.
// The time limits are on a clock the tests move.

#include <gtest/gtest.h>
#include <unistd.h>

#include "tela/SessaoPortal.h"
#include "tela/wayland/InibidorOcioDbus.h"
#include "tela/wayland/SessaoPortalGio.h"
#include "tela/wayland/TelaLocalWayland.h"
#include "testes/comum/RelogioTeste.h"
#include "testes/comum/wayland/BancadaWayland.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vantor {
namespace {

using testes::BancadaWayland;
using testes::ProgramaBancada;

constexpr const char* kFluxoBom = "(uint32 7, {'size': <(1920, 1080)>})";

std::string xaInicio(const std::string& dispositivos, const std::string& fluxos) {
  return "{'devices': <" + dispositivos + ">, 'streams': <[" + fluxos + "]>}";
}

// `n` streams of 100 × 100 side by side, nodes 1 to n.
std::string xaFluxos(int n) {
  std::string t;
  for (int i = 1; i <= n; ++i) {
    t += (i > 1 ? ", " : "") + std::string("(uint32 ") + std::to_string(i) +
         ", {'position': <(" + std::to_string(100 * i) + ", 0)>, 'size': <(100, 100)>})";
  }
  return t;
}

class PortalFalso : public ::testing::Test {
 protected:
  void SetUp() override {
    pasta = ::testing::TempDir() + "/portal-falso-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::system(("rm -rf '" + pasta + "' && mkdir -p '" + pasta + "'").c_str());
    barramento.barramento = "unix:path=" + pasta + "/bus";
    barramento.runtime = pasta;
    daemon = std::make_unique<ProgramaBancada>(
        barramento,
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                                 "--address=" + barramento.barramento},
        pasta + "/dbus.log");
    const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (access((pasta + "/bus").c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < prazo)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  // Starts the stand-in with a scenario (JSON members, see portal_falso.py).
  // Starts the stand-in portal with `cenario`, the one before stopped and its
  // record cleared (the wait below counts this start's "pronto").
  void xIniciarPortal(const std::string& cenario) {
    portal.reset();
    std::remove((pasta + "/registro.log").c_str());
    std::ofstream(pasta + "/cenario.json") << "{" << cenario << "}";
    portal = std::make_unique<ProgramaBancada>(
        barramento,
        std::vector<std::string>{"/usr/bin/python3", SUPORTE_PORTAL_FALSO, pasta + "/cenario.json",
                                 pasta + "/registro.log"},
        pasta + "/portal.log");
    ASSERT_TRUE(xlEsperar([&] { return xnChamadas("pronto") == 1; }, 30000))
        << "o portal falso não começou";
  }

  std::vector<std::string> xoRegistro() const {
    std::vector<std::string> linhas;
    std::ifstream f(pasta + "/registro.log");
    for (std::string l; std::getline(f, l);) linhas.push_back(l);
    return linhas;
  }
  int xnChamadas(const std::string& inicio) const {
    int n = 0;
    for (const std::string& l : xoRegistro()) n += l.rfind(inicio, 0) == 0;
    return n;
  }
  // Lines of a file that begin with `inicio`.
  static int xnLinhas(const std::string& arquivo, const std::string& inicio) {
    int n = 0;
    std::ifstream f(arquivo);
    for (std::string l; std::getline(f, l);) n += l.rfind(inicio, 0) == 0;
    return n;
  }
  static bool xlEsperar(const std::function<bool()>& condicao, int limiteMs) {
    const auto prazo = std::chrono::steady_clock::now() + std::chrono::milliseconds(limiteMs);
    while (!condicao()) {
      if (std::chrono::steady_clock::now() > prazo) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  std::unique_ptr<SessaoPortal> xoSessao() {
    std::string erro;
    std::unique_ptr<SessaoPortal> s = xoCriarSessaoPortal(barramento.barramento, glib, relogio, erro);
    EXPECT_TRUE(s) << erro;
    return s;
  }

  std::unique_ptr<TelaLocal> xoTela() {
    OpcoesTelaWayland o;
    o.barramento = barramento.barramento;
    o.janelaPai = [] { return std::string(); };
    o.limiteConsentimentoMs = 20000;
    o.tentativasPrimeiroQuadro = 1;
    return xoCriarTelaLocalWayland(o, glib, relogio);
  }

  testes::RelogioTeste relogio;
  std::shared_ptr<SequenciaGlib> glib = std::make_shared<SequenciaGlib>();
  std::string pasta;
  BancadaWayland barramento;
  std::unique_ptr<ProgramaBancada> daemon;
  std::unique_ptr<ProgramaBancada> portal;
};

// Each reply the portal could give wrongly: refused with a reason, the
// session closed on the portal's side once it exists there, never a crash.
TEST_F(PortalFalso, RespostaInvalidaEncerraSemQuebrar) {
  struct Caso {
    const char* nome;
    std::string cenario;
    bool sessaoCriada;  // CreateSession gave a usable session
  };
  const std::vector<Caso> casos = {
      {"sessão que não é caminho", R"("CreateSession": "{'session_handle': <'nao e um caminho'>}")",
       false},
      {"sessão número", R"("CreateSession": "{'session_handle': <42>}")", false},
      {"sessão ausente", R"("CreateSession": "@a{sv} {}")", false},
      {"tamanho gigante", R"("Start": ")" + xaInicio("uint32 3", "(uint32 7, {'size': <(2147483646, 2147483646)>})") + "\"", true},
      {"tamanho negativo", R"("Start": ")" + xaInicio("uint32 3", "(uint32 7, {'size': <(-1920, 1080)>})") + "\"", true},
      {"posição distante", R"("Start": ")" + xaInicio("uint32 3", "(uint32 7, {'position': <(2147483000, 0)>, 'size': <(1920, 1080)>})") + "\"", true},
      {"tamanho com o tipo errado", R"("Start": ")" + xaInicio("uint32 3", "(uint32 7, {'size': <'1920x1080'>})") + "\"", true},
      {"sem tamanho", R"("Start": ")" + xaInicio("uint32 3", "(uint32 7, @a{sv} {})") + "\"", true},
      {"nó zero", R"("Start": ")" + xaInicio("uint32 3", "(uint32 0, {'size': <(1920, 1080)>})") + "\"", true},
      {"imagens que não são lista", R"("Start": "{'devices': <uint32 3>, 'streams': <'x'>}")", true},
      {"dispositivos em texto", R"("Start": ")" + xaInicio("'3'", kFluxoBom) + "\"", true},
      {"sem imagens", R"("Start": "{'devices': <uint32 3>}")", true},
      {"nó repetido", R"("Start": ")" + xaInicio("uint32 3", "(uint32 7, {'position': <(0, 0)>, 'size': <(1920, 1080)>}), (uint32 7, {'position': <(1920, 0)>, 'size': <(1920, 1080)>})") + "\"", true},
      {"imagens espalhadas demais", R"("Start": ")" + xaInicio("uint32 3", "(uint32 7, {'position': <(-16000, 0)>, 'size': <(1920, 1080)>}), (uint32 8, {'position': <(16000, 0)>, 'size': <(1920, 1080)>})") + "\"", true},
      {"lado a lado largas demais", R"("Start": ")" + xaInicio("uint32 3", "(uint32 7, {'size': <(9000, 1080)>}), (uint32 8, {'size': <(9000, 1080)>})") + "\"", true},
      {"uma imagem boa e uma sem tamanho", R"("Start": ")" + xaInicio("uint32 3", std::string(kFluxoBom) + ", (uint32 8, {'position': <(1920, 0)>})") + "\"", true},
      {"imagens demais", R"("Start": ")" + xaInicio("uint32 3", xaFluxos(17)) + "\"", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    xIniciarPortal(c.cenario);
    std::unique_ptr<SessaoPortal> sessao = xoSessao();
    ASSERT_TRUE(sessao);
    std::string erro;
    EXPECT_FALSE(sessao->xlIniciar("", 20000, erro));
    EXPECT_FALSE(erro.empty());
    EXPECT_TRUE(erro.rfind("o portal deu uma resposta inválida: ", 0) == 0 ||
                erro == "o portal não deu a sessão" ||
                erro == "o portal não deu nenhuma imagem da tela")
        << erro;
    EXPECT_TRUE(sessao->xlEncerrada());
    EXPECT_TRUE(sessao->xoFluxos().empty());
    EXPECT_FALSE(sessao->xlMoverPonteiro(7, 1, 1));
    EXPECT_EQ(xnChamadas("Close"), c.sessaoCriada ? 1 : 0);
    EXPECT_EQ(xnChamadas("Start"), c.sessaoCriada ? 1 : 0);
  }
}

// Every monitor the customer picks comes as a stream of its own: the
// session asks for several, keeps them in the portal's order with their
// positions, and lays streams without one (KDE) side by side.
TEST_F(PortalFalso, VariosMonitoresDoDialogo) {
  struct Caso {
    const char* nome;
    std::string fluxos;
    std::string esperado;  // node x,y wxh; ...
  };
  std::string dezesseis;
  for (int i = 1; i <= 16; ++i)
    dezesseis += std::to_string(i) + " " + std::to_string(100 * i) + ",0 100x100; ";
  const std::vector<Caso> casos = {
      {"GNOME: o segundo monitor primeiro",
       "(uint32 40, {'position': <(1920, 0)>, 'size': <(1280, 1024)>}), "
       "(uint32 38, {'position': <(0, 0)>, 'size': <(1920, 1080)>})",
       "40 1920,0 1280x1024; 38 0,0 1920x1080; "},
      {"KDE: a área de trabalho inteira", "(uint32 9, {'size': <(3200, 1080)>})",
       "9 0,0 3200x1080; "},
      {"sem posição, lado a lado",
       "(uint32 5, {'size': <(1280, 1024)>}), (uint32 6, {'size': <(1920, 1080)>})",
       "5 0,0 1280x1024; 6 1280,0 1920x1080; "},
      {"uma sem posição: todas lado a lado",
       "(uint32 5, {'position': <(1920, 0)>, 'size': <(1280, 1024)>}), "
       "(uint32 6, {'size': <(1920, 1080)>})",
       "5 0,0 1280x1024; 6 1280,0 1920x1080; "},
      {"à esquerda de 0,0",
       "(uint32 5, {'position': <(-1280, 100)>, 'size': <(1280, 1024)>}), "
       "(uint32 6, {'position': <(0, 0)>, 'size': <(1920, 1080)>})",
       "5 -1280,100 1280x1024; 6 0,0 1920x1080; "},
      {"dezesseis", xaFluxos(16), dezesseis},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    xIniciarPortal(R"("Start": ")" + xaInicio("uint32 3", c.fluxos) + "\"");
    std::unique_ptr<SessaoPortal> sessao = xoSessao();
    ASSERT_TRUE(sessao);
    std::string erro;
    ASSERT_TRUE(sessao->xlIniciar("", 20000, erro)) << erro;
    EXPECT_EQ(xnChamadas("SelectSources types=1 multiple=True"), 1);
    std::string lidos;
    for (const FluxoPortal& f : sessao->xoFluxos()) {
      lidos += std::to_string(f.no) + " " + std::to_string(f.x) + "," + std::to_string(f.y) + " " +
               std::to_string(f.largura) + "x" + std::to_string(f.altura) + "; ";
    }
    EXPECT_EQ(lidos, c.esperado);
    sessao->xFechar();
  }
}

// Only the pointer granted (devices 2): the pointer's calls reach the
// portal, the keyboard's do not; that is control, not view only.
TEST_F(PortalFalso, EntradaSoParaOsDispositivosConcedidos) {
  struct Caso {
    const char* dispositivos;
    bool controle, ponteiro, teclado;
  };
  for (const Caso& c : {Caso{"uint32 2", true, true, false}, Caso{"uint32 1", true, false, true},
                        Caso{"uint32 0", false, false, false}, Caso{"uint32 7", true, true, true}}) {
    SCOPED_TRACE(c.dispositivos);
    xIniciarPortal(R"("Start": ")" + xaInicio(c.dispositivos, kFluxoBom) + "\"");
    std::unique_ptr<SessaoPortal> sessao = xoSessao();
    ASSERT_TRUE(sessao);
    std::string erro;
    ASSERT_TRUE(sessao->xlIniciar("", 20000, erro)) << erro;
    EXPECT_EQ(sessao->xlControlePermitido(), c.controle);
    EXPECT_EQ(sessao->xlMoverPonteiro(7, 10, 10), c.ponteiro);
    EXPECT_EQ(sessao->xlBotao(kBotaoEvdevEsquerdo, true), c.ponteiro);
    EXPECT_EQ(sessao->xlRoda(1), c.ponteiro);
    EXPECT_EQ(sessao->xlTecla(0x61, true), c.teclado);
    EXPECT_EQ(xnChamadas("NotifyPointer"), c.ponteiro ? 3 : 0);
    EXPECT_EQ(xnChamadas("NotifyKeyboard"), c.teclado ? 1 : 0);
  }
}

// A session made and dropped at once, over and over, while the portal sends
// Responses and Closeds all the time: its end never hangs, and no signal
// taken on the GLib sequence reaches a session already gone (the sanitizer
// would tell).
TEST_F(PortalFalso, SessaoDesfeitaLogoNaoTrava) {
  xIniciarPortal(R"("sinais": true)");
  auto fim = std::async(std::launch::async, [&] {
    for (int i = 0; i < 300; ++i) {
      std::string erro;
      auto s = xoCriarSessaoPortal(barramento.barramento, glib, relogio, erro);
      if (!s) return false;
    }
    return true;
  });
  if (fim.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "uma sessão desfeita logo travou";
    std::_Exit(1);
  }
  EXPECT_TRUE(fim.get());
}

// A start the portal holds up, at a call it never answers or at a request
// it never answers, ends at once when the session is interrupted (the
// capture stopped, the engine ending), not after the portal's 25 s, and
// the session made on the portal's side is closed; without that, only the
// clock ends it, with GIO's timeout. A session the portal closes while its
// request waits ends the start at once too.
TEST_F(PortalFalso, InicioRetidoPeloPortalTerminaLogo) {
  enum class Fim { interromper, relogio, nada };
  struct Caso {
    const char* nome;
    std::string cenario;
    const char* metodo;  // where the portal holds the start
    Fim fim;
    std::string erro;
    int fechamentos;  // Session.Close calls
  };
  const std::vector<Caso> casos = {
      {"chamada sem retorno, interrompida", R"("semRetorno": "SelectSources")", "SelectSources",
       Fim::interromper, "pedido ao portal interrompido", 1},
      {"pedido sem resposta, interrompido", R"("semResposta": "Start")", "Start",
       Fim::interromper, "pedido ao portal interrompido", 1},
      {"chamada sem retorno, no prazo do relógio", R"("semRetorno": "SelectSources")",
       "SelectSources", Fim::relogio, "SelectSources: Timeout was reached", 1},
      {"sessão fechada pelo portal", R"("fecharEm": "Start")", "Start", Fim::nada,
       SessaoPortal::kErroEncerrado, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    xIniciarPortal(c.cenario);
    std::shared_ptr<SessaoPortal> sessao = xoSessao();
    ASSERT_TRUE(sessao);
    std::string erro;
    auto inicio =
        std::async(std::launch::async, [&] { return sessao->xlIniciar("", 20000, erro); });
    ASSERT_TRUE(xlEsperar([&] { return xnChamadas(c.metodo) >= 1; }, 30000));
    if (c.fim == Fim::interromper) sessao->xInterromper();
    if (c.fim == Fim::relogio) relogio.xAvancar(25000);
    if (inicio.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "o início esperou o portal";
      std::_Exit(1);
    }
    EXPECT_FALSE(inicio.get());
    EXPECT_EQ(erro, c.erro);
    EXPECT_TRUE(sessao->xlEncerrada());
    EXPECT_TRUE(sessao->xoFluxos().empty());
    EXPECT_EQ(xnChamadas("Close"), c.fechamentos);
    // Dropped while the portal still holds its call: nothing waits for it.
    sessao.reset();
  }
}

// A capture whose start fails after the customer's consent (here the
// screen's stream cannot be opened) closes the share at once: nothing stays
// open taking input while the capture object lives on.
TEST_F(PortalFalso, InicioQueFalhaDepoisDoConsentimentoFechaOCompartilhamento) {
  xIniciarPortal("");
  auto tela = xoTela();
  auto captura = tela->xoNovaCaptura();
  std::string erro;
  EXPECT_FALSE(captura->xlIniciar(RegiaoCaptura{0, 0, 1920, 1080, 1}, erro));
  EXPECT_TRUE(captura->xlEncerradaPeloUsuario());  // the engine's "fim"
  EXPECT_EQ(xnChamadas("Start"), 1);
  EXPECT_EQ(xnChamadas("Close"), 1);
  EXPECT_TRUE(tela->xoMonitores().empty());
  std::string e;
  auto injetor = tela->xoNovoInjetor(e);
  ComandoEntrada m;
  ASSERT_TRUE(xlInterpretarEntrada(R"({"t":"m","x":0.5,"y":0.5})", m));
  EXPECT_EQ(injetor->xnExecutar(m, nullptr), 0);
  EXPECT_EQ(xnChamadas("Notify"), 0);
}

// A bad reply through the capture: the share ends (the engine's "fim")
// with the reason, and nothing is asked again.
TEST_F(PortalFalso, RespostaInvalidaEncerraACaptura) {
  xIniciarPortal(R"("Start": ")" +
                 xaInicio("uint32 3", "(uint32 7, {'size': <(2147483646, 2147483646)>})") + "\"");
  auto tela = xoTela();
  auto captura = tela->xoNovaCaptura();
  std::string erro;
  EXPECT_FALSE(captura->xlIniciar(RegiaoCaptura{0, 0, 1920, 1080, 1}, erro));
  EXPECT_EQ(erro, "o portal deu uma resposta inválida: tamanho de imagem fora dos limites "
                  "(2147483646x2147483646)");
  EXPECT_TRUE(captura->xlEncerradaPeloUsuario());
  EXPECT_FALSE(captura->xlIniciar(RegiaoCaptura{0, 0, 1920, 1080, 1}, erro));
  EXPECT_EQ(xnChamadas("Start"), 1);
  EXPECT_EQ(xnChamadas("Close"), 1);
}

// A request the desktop ended without the customer (KWin 6 without OpenGL
// compositing answers "Start" with 2 after she pressed "Share") is told in
// her words, not as her refusal nor with the portal's method.
TEST_F(PortalFalso, PedidoTerminadoPelaAreaDeTrabalhoDizOQueHouve) {
  xIniciarPortal(R"("codigoStart": 2)");
  auto tela = xoTela();
  auto captura = tela->xoNovaCaptura();
  std::string erro;
  EXPECT_FALSE(captura->xlIniciar(RegiaoCaptura{0, 0, 1920, 1080, 1}, erro));
  EXPECT_EQ(erro, "a área de trabalho não conseguiu compartilhar a tela");
  EXPECT_EQ(xnChamadas("Start"), 1);
}

// Within one support call the customer answers once: her refusal holds for
// every later capture of the call (a re-sent "pronto") without a new
// question; the next call asks again.
TEST_F(PortalFalso, RecusaValeParaOChamadoInteiro) {
  xIniciarPortal(R"("codigoStart": 1)");
  auto tela = xoTela();
  tela->xDefinirChamado(41);
  std::string erro;
  {
    auto captura = tela->xoNovaCaptura();
    EXPECT_FALSE(captura->xlIniciar(RegiaoCaptura{0, 0, 1920, 1080, 1}, erro));
    EXPECT_EQ(erro, SessaoPortal::kErroRecusado);
  }
  for (int i = 0; i < 2; ++i) {
    auto captura = tela->xoNovaCaptura();
    EXPECT_FALSE(captura->xlIniciar(RegiaoCaptura{0, 0, 1920, 1080, 1}, erro));
    EXPECT_EQ(erro, SessaoPortal::kErroRecusado);
    EXPECT_TRUE(captura->xlEncerradaPeloUsuario());
  }
  EXPECT_EQ(xnChamadas("CreateSession"), 1);
  EXPECT_EQ(xnChamadas("Start"), 1);

  tela->xDefinirChamado(0);
  tela->xDefinirChamado(42);
  auto captura = tela->xoNovaCaptura();
  EXPECT_FALSE(captura->xlIniciar(RegiaoCaptura{0, 0, 1920, 1080, 1}, erro));
  EXPECT_EQ(xnChamadas("Start"), 2);
}

// The idle inhibition by what the desktop answers the portal's request: a
// success holds; a refusal, or no answer in time, passes on to the session's
// screen saver service, and the description says which way holds and what
// the portal said. With no other way an unanswered request is kept, told as
// unconfirmed.
TEST_F(PortalFalso, InibicaoDeOcioPelaRespostaDoDesktop) {
  struct Caso {
    const char* nome;
    const char* resposta;  // the scenario's "Inhibit"
    bool protetor;         // a screen saver service on the bus
    bool inibida;
    const char* meio;    // the description's beginning
    const char* trecho;  // in the description (or the error)
    bool confirmada;
    bool protetorInibiu;
  };
  const Caso casos[] = {
      {"confirmada", "0", true, true, "portal da área de trabalho: o desktop aceitou (resposta 0)",
       "", true, false},
      {"recusada", "2", true, true, "serviço de proteção de tela",
       "antes, portal (Inhibit): o desktop recusou (resposta 2)", true, true},
      {"sem resposta", "null", true, true, "serviço de proteção de tela",
       "antes, portal (Inhibit): o desktop não respondeu em 300 ms", true, true},
      {"sem resposta e sem outro meio", "null", false, true,
       "portal da área de trabalho, sem confirmação (", "org.freedesktop.ScreenSaver: ", false,
       false},
      {"recusada e sem outro meio", "2", false, false, "",
       "portal (Inhibit): o desktop recusou (resposta 2); org.freedesktop.ScreenSaver: ", false,
       false},
  };
  OpcoesInibidorOcio o;
  o.barramento = barramento.barramento;
  o.meios = {MeioInibicao::portal, MeioInibicao::protetorTela};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    ASSERT_NO_FATAL_FAILURE(xIniciarPortal(std::string(R"("Inhibit": )") + c.resposta));
    const std::string saidaProtetor = pasta + "/protetor-" + std::to_string(&c - casos) + ".log";
    std::unique_ptr<ProgramaBancada> protetor;
    if (c.protetor) {
      protetor = std::make_unique<ProgramaBancada>(
          barramento,
          std::vector<std::string>{"/usr/bin/python3",
                                   SUPORTE_PASTA_WAYLAND "/protetor_tela_falso.py",
                                   barramento.barramento},
          saidaProtetor);
      ASSERT_TRUE(xlEsperar([&] { return xnLinhas(saidaProtetor, "pronto") == 1; }, 30000));
    }
    std::string erro;
    // The desktop's time to answer is the clock's: where no answer comes
    // the test moves it on until the inhibitor gives up; where one does, the
    // clock stands still.
    o.limiteRespostaMs = 300;
    testes::RelogioTeste relogio;
    auto inibidor = xoCriarInibidorOcio(o, std::make_shared<SequenciaGlib>(), relogio);
    auto pedido = std::async(std::launch::async, [&] { return inibidor->xoInibir("motivo", erro); });
    if (std::string(c.resposta) == "null") {
      // Quickly past the answer's limit; then slowly, so that a reply to
      // the call itself that a loaded machine brings late still finds the
      // call's own limit (5 s on the same clock) far ahead.
      const std::int64_t inicio = relogio.xnAgoraMs();
      auto ultimo = std::chrono::steady_clock::now();
      while (pedido.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        if (xnChamadas("Inhibit 8 ") != 1) continue;
        const bool rapido = relogio.xnAgoraMs() - inicio < o.limiteRespostaMs + 100;
        const auto agora = std::chrono::steady_clock::now();
        if (rapido || agora - ultimo >= std::chrono::seconds(1)) {
          relogio.xAvancar(100);
          ultimo = agora;
        }
      }
    }
    auto inibicao = pedido.get();
    ASSERT_EQ(inibicao != nullptr, c.inibida) << erro;
    EXPECT_EQ(xnChamadas("Inhibit 8 "), 1);
    if (!c.inibida) {
      EXPECT_NE(erro.find(c.trecho), std::string::npos) << erro;
      continue;
    }
    const std::string meio = inibicao->xaMeio();
    EXPECT_EQ(meio.rfind(c.meio, 0), 0u) << meio;
    EXPECT_NE(meio.find(c.trecho), std::string::npos) << meio;
    EXPECT_EQ(inibicao->xlConfirmada(), c.confirmada);
    if (c.protetor) {
      EXPECT_EQ(xnLinhas(saidaProtetor, "inibir 42 "), c.protetorInibiu ? 1 : 0);
    }
    // The portal's request is closed once it is not what holds (an
    // unanswered one set aside), or when the inhibition ends.
    const bool pedidoMantido = meio.rfind("portal", 0) == 0;
    const auto fechado = [&] {
      return xlEsperar(
          [&] { return xnChamadas("Close /org/freedesktop/portal/desktop/request/") == 1; }, 5000);
    };
    if (!pedidoMantido && std::string(c.resposta) == "null") {
      EXPECT_TRUE(fechado());
    }
    inibicao.reset();
    if (pedidoMantido) {
      EXPECT_TRUE(fechado());
    }
    if (c.protetorInibiu) {
      EXPECT_TRUE(xlEsperar([&] { return xnLinhas(saidaProtetor, "liberar 42") == 1; }, 5000));
    }
  }
}

}  // namespace
}  // namespace vantor
