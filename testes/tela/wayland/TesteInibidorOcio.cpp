// The desktop's idle inhibition over D-Bus: on X11 through a screen saver
// service (a recording stand-in on a private bus), on the GNOME desktop
// through the portal, whose backend forwards it to the screen saver service.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tela/TelaAcordada.h"
#include "tela/wayland/InibidorOcioDbus.h"
#include "testes/comum/wayland/BancadaWayland.h"

namespace vantor {
namespace {

using testes::BancadaWayland;
using testes::ProgramaBancada;

std::vector<std::string> xoLinhas(const std::string& arquivo) {
  std::ifstream f(arquivo);
  std::vector<std::string> linhas;
  for (std::string l; std::getline(f, l);) linhas.push_back(l);
  return linhas;
}

// Waits until the file has the line; false after limiteMs.
bool xlEsperarLinha(const std::string& arquivo, const std::string& linha, int limiteMs = 20000) {
  const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(limiteMs);
  for (;;) {
    for (const std::string& l : xoLinhas(arquivo)) {
      if (l == linha) return true;
    }
    if (std::chrono::steady_clock::now() > fim) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string xaPasta() {
  const std::string pasta = ::testing::TempDir() + "/inibidor-" +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::system(("rm -rf '" + pasta + "' && mkdir -p '" + pasta + "'").c_str());
  return pasta;
}

// The screen saver service stand-in on a bus; its lines in `saida`.
std::unique_ptr<ProgramaBancada> xoProtetorFalso(const BancadaWayland& bancada,
                                                 const std::string& saida, bool recusar = false) {
  std::vector<std::string> a = {"/usr/bin/python3", SUPORTE_PASTA_WAYLAND "/protetor_tela_falso.py",
                                bancada.barramento};
  if (recusar) a.push_back("--recusar");
  auto p = std::make_unique<ProgramaBancada>(bancada, a, saida);
  EXPECT_TRUE(xlEsperarLinha(saida, "pronto")) << "o serviço de proteção de tela não começou";
  return p;
}

TEST(InibidorOcioDbus, ProtetorDeTelaNoX11InibeELiberaComOCookie) {
  const std::string pasta = xaPasta();
  // A private session bus, as an X11 desktop's, with no portal on it.
  BancadaWayland privado;
  privado.barramento = "unix:path=" + pasta + "/bus";
  privado.runtime = pasta;
  // Without service activation: the desktop's portal would start on it.
  std::ofstream(pasta + "/bus.conf")
      << "<busconfig><type>session</type><listen>" << privado.barramento
      << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow "
         "send_destination=\"*\"/><allow receive_sender=\"*\"/>"
         "<allow own=\"*\"/></policy></busconfig>\n";
  auto glib = std::make_shared<SequenciaGlib>();
  ProgramaBancada bus(privado,
                      {"/usr/bin/dbus-daemon", "--nofork", "--config-file=" + pasta + "/bus.conf"},
                      pasta + "/bus.log");
  OpcoesInibidorOcio o;
  o.barramento = privado.barramento;
  o.meios = {MeioInibicao::protetorTela, MeioInibicao::portal};
  auto inibidor = xoCriarInibidorOcio(o, glib, xoRelogioSistema());

  {
    auto protetor = xoProtetorFalso(privado, pasta + "/protetor.log");
    std::string erro;
    auto primeira = inibidor->xoInibir(TelaAcordada::kMotivo, erro);
    ASSERT_TRUE(primeira) << erro;
    EXPECT_EQ(primeira->xaMeio(), "serviço de proteção de tela");
    EXPECT_TRUE(xlEsperarLinha(pasta + "/protetor.log",
                               "inibir 42 SuporteVantor | Compartilhamento da tela com o suporte"));
    auto segunda = inibidor->xoInibir("outro", erro);
    ASSERT_TRUE(segunda) << erro;
    EXPECT_TRUE(xlEsperarLinha(pasta + "/protetor.log", "inibir 43 SuporteVantor | outro"));
    // Each released with its own cookie.
    primeira.reset();
    EXPECT_TRUE(xlEsperarLinha(pasta + "/protetor.log", "liberar 42"));
    segunda.reset();
    EXPECT_TRUE(xlEsperarLinha(pasta + "/protetor.log", "liberar 43"));
  }

  // A service that refuses, then none at all: no inhibition, and the reason
  // names every way tried.
  {
    auto protetor = xoProtetorFalso(privado, pasta + "/recusa.log", true);
    std::string erro;
    EXPECT_FALSE(inibidor->xoInibir(TelaAcordada::kMotivo, erro));
    EXPECT_NE(erro.find("org.freedesktop.ScreenSaver: "), std::string::npos) << erro;
    EXPECT_NE(erro.find("recusado"), std::string::npos) << erro;
    EXPECT_NE(erro.find("portal (Inhibit): "), std::string::npos) << erro;
  }
  std::string erro;
  EXPECT_FALSE(inibidor->xoInibir(TelaAcordada::kMotivo, erro));
  EXPECT_NE(erro.find("org.freedesktop.ScreenSaver: "), std::string::npos) << erro;
  EXPECT_NE(erro.find("portal (Inhibit): "), std::string::npos) << erro;

  // No bus at all.
  o.barramento = "unix:path=" + pasta + "/nenhum";
  EXPECT_FALSE(xoCriarInibidorOcio(o, glib, xoRelogioSistema())->xoInibir(TelaAcordada::kMotivo, erro));
  EXPECT_EQ(erro.rfind("barramento de sessão: ", 0), 0u) << erro;

  // No session bus in the environment: nothing is asked (GIO would start a
  // bus of its own on the X display).
  const char* antes = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string guardado = antes != nullptr ? antes : "";
  const char* runtimeAntes = std::getenv("XDG_RUNTIME_DIR");
  const std::string runtimeGuardado = runtimeAntes != nullptr ? runtimeAntes : "";
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("XDG_RUNTIME_DIR", (pasta + "/sem-barramento").c_str(), 1);
  o.barramento.clear();
  EXPECT_FALSE(xoCriarInibidorOcio(o, glib, xoRelogioSistema())->xoInibir(TelaAcordada::kMotivo, erro));
  EXPECT_EQ(erro, "sem barramento de sessão");
  if (antes != nullptr) setenv("DBUS_SESSION_BUS_ADDRESS", guardado.c_str(), 1);
  if (runtimeAntes != nullptr) {
    setenv("XDG_RUNTIME_DIR", runtimeGuardado.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

TEST(InibidorOcioDbus, MeiosDaSessaoComecamPeloPortalNoWayland) {
  const char* antes = std::getenv("XDG_SESSION_TYPE");
  const std::string guardado = antes != nullptr ? antes : "";
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  EXPECT_EQ(xoMeiosInibicaoSessao(),
            (std::vector<MeioInibicao>{MeioInibicao::portal, MeioInibicao::protetorTela}));
  setenv("XDG_SESSION_TYPE", "x11", 1);
  EXPECT_EQ(xoMeiosInibicaoSessao(),
            (std::vector<MeioInibicao>{MeioInibicao::protetorTela, MeioInibicao::portal}));
  if (antes != nullptr) {
    setenv("XDG_SESSION_TYPE", guardado.c_str(), 1);
  } else {
    unsetenv("XDG_SESSION_TYPE");
  }
}

// GNOME's portal takes the "idle" inhibition and hands it to the session's
// screen saver service (gnome-session's, or org.freedesktop.ScreenSaver
// where, as on this desktop, gnome-session does not run); closing the
// request releases it.
TEST(InibidorOcioDbus, PortalDoGnomeRepassaAInibicaoELiberaAoFechar) {
  BancadaWayland bancada;
  SUPORTE_BANCADA_WAYLAND(bancada);
  const std::string pasta = xaPasta();
  auto glib = std::make_shared<SequenciaGlib>();
  auto protetor = xoProtetorFalso(bancada, pasta + "/protetor.log");
  OpcoesInibidorOcio o;
  o.barramento = bancada.barramento;
  o.meios = {MeioInibicao::portal};
  std::string erro;
  auto inibicao = xoCriarInibidorOcio(o, glib, xoRelogioSistema())->xoInibir(TelaAcordada::kMotivo, erro);
  ASSERT_TRUE(inibicao) << erro;
  EXPECT_EQ(inibicao->xaMeio(), "portal da área de trabalho: o desktop aceitou (resposta 0)");
  // The portal names no application for a program outside a sandbox.
  ASSERT_TRUE(xlEsperarLinha(pasta + "/protetor.log",
                             "inibir 42  | Compartilhamento da tela com o suporte"));
  inibicao.reset();
  EXPECT_TRUE(xlEsperarLinha(pasta + "/protetor.log", "liberar 42"));
}

}  // namespace
}  // namespace vantor
