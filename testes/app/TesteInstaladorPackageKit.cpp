// The PackageKit client over a private bus (BarramentoTeste): with nobody owning
// the service's name, and against the stand-in (testes/app/PackageKitFalso.h)
// that answers as packagekitd 1.2 with its Debian backend does. No real
// package service is touched.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/desktop/InstaladorPackageKit.h"
#include "testes/app/PackageKitFalso.h"
#include "testes/comum/RelogioTeste.h"

namespace vantor::testes {
namespace {

// The installer on a GLib sequence of its own; its time limits on a clock
// that moves only when the test moves it.
struct Instalador {
  RelogioTeste relogio;
  std::shared_ptr<SequenciaGlib> glib = std::make_shared<SequenciaGlib>();
  std::unique_ptr<InstaladorPacotes> operator()(const std::string& endereco) {
    return xoInstaladorPackageKit(glib, relogio, endereco);
  }
};

TEST(InstaladorPackageKit, SemOServicoNoBarramento) {
  Instalador fabrica;
  BarramentoTeste barramento;
  auto instalador = fabrica(barramento.endereco);
  std::string erro;
  EXPECT_EQ(instalador->xoInstalar("/tmp/x.deb", nullptr, {}, erro),
            ResultadoInstalacao::semServico);
  EXPECT_EQ(erro.rfind("PackageKit não está disponível: ", 0), 0u) << erro;

  // No bus at all at that address.
  erro.clear();
  EXPECT_EQ(fabrica("unix:path=/nao/existe/barramento")
                ->xoInstalar("/tmp/x.deb", nullptr, {}, erro),
            ResultadoInstalacao::semServico);
  EXPECT_EQ(erro.rfind("sem barramento do sistema: ", 0), 0u) << erro;
}

// Each way the service ends a transaction, as the client reads it: first a
// simulation "only trusted" (polkit is not asked), then the install with the
// file and the flag; its percentage comes through and the first error is the
// reason. A failure the simulation finds asks nobody.
TEST(InstaladorPackageKit, DesfechosDaTransacao) {
  Instalador fabrica;
  struct Caso {
    Desfecho desfecho;
    ResultadoInstalacao resultado;
    std::string erro;
    bool instalou;  // the real transaction came
  };
  const std::string arquivo = "/var/tmp/suporte-vantor_9.0.0_amd64.deb";
  for (const Caso& caso : {
           Caso{Desfecho::sucesso, ResultadoInstalacao::instalado, "", true},
           Caso{Desfecho::naoAutorizado, ResultadoInstalacao::recusado,
                "o administrador não autorizou a instalação", true},
           Caso{Desfecho::conflito, ResultadoInstalacao::falhou,
                "PackageKit: arquivo em conflito: /usr/bin/x", false},
       }) {
    SCOPED_TRACE(static_cast<int>(caso.desfecho));
    PackageKitFalso servico(caso.desfecho);
    ASSERT_TRUE(servico.xlAtivar());
    std::vector<int> percentuais;
    std::string erro;
    const ResultadoInstalacao resultado =
        fabrica(servico.endereco)
            ->xoInstalar(arquivo, nullptr, [&](int p) { percentuais.push_back(p); }, erro);
    EXPECT_EQ(resultado, caso.resultado) << erro;
    EXPECT_EQ(erro, caso.erro);
    std::vector<std::string> esperadas = {"CreateTransaction", "SetHints",
                                          "InstallFiles 6 " + arquivo};
    if (caso.instalou) {
      for (const char* c : {"CreateTransaction", "SetHints"}) esperadas.push_back(c);
      esperadas.push_back("InstallFiles 2 " + arquivo);
    }
    EXPECT_EQ(servico.xoChamadas(), esperadas);
    EXPECT_EQ(percentuais, caso.instalou ? std::vector<int>{30} : std::vector<int>{});
  }
}

// A local file, which the Debian backend never trusts: the simulation ends
// asking for an untrusted install, and the install goes once, without the
// flag: one question to polkit (package-install-untrusted), not two. Its
// answer is the result.
TEST(InstaladorPackageKit, ArquivoLocalUmaSoPerguntaAoAdministrador) {
  Instalador fabrica;
  struct Caso {
    Desfecho desfecho;
    ResultadoInstalacao resultado;
    std::string erro;
  };
  const std::string arquivo = "/var/tmp/suporte-vantor_9.0.0_amd64.deb";
  for (const Caso& caso : {
           Caso{Desfecho::localInstalado, ResultadoInstalacao::instalado, ""},
           Caso{Desfecho::localRecusado, ResultadoInstalacao::recusado,
                "o administrador não autorizou a instalação"},
       }) {
    SCOPED_TRACE(static_cast<int>(caso.desfecho));
    PackageKitFalso servico(caso.desfecho);
    ASSERT_TRUE(servico.xlAtivar());
    std::string erro;
    EXPECT_EQ(fabrica(servico.endereco)->xoInstalar(arquivo, nullptr, {}, erro),
              caso.resultado)
        << erro;
    EXPECT_EQ(erro, caso.erro);
    EXPECT_EQ(
        servico.xoChamadas(),
        (std::vector<std::string>{"CreateTransaction", "SetHints", "InstallFiles 6 " + arquivo,
                                  "CreateTransaction", "SetHints", "InstallFiles 0 " + arquivo}));
  }
}

// PackageKit's "not authorized" (the same words either way) told apart: a
// rule that refuses, or a session whose agent asked and got no password, is
// the administrator's refusal; a password needed with no agent in this
// session (or no session at all) is nobody asked, with PackageKit's own
// detail. The probe's agent is taken back at once; no polkit on the bus is a
// refusal as before.
TEST(InstaladorPackageKit, SemAgenteDeAutenticacaoNaoEhRecusa) {
  Instalador fabrica;
  struct Caso {
    Autenticacao autenticacao;
    ResultadoInstalacao resultado;
    std::string erro;
    std::vector<std::string> perguntas;
  };
  const std::string acao = "CheckAuthorization org.freedesktop.packagekit.package-install-untrusted";
  const std::string recusa = "o administrador não autorizou a instalação";
  const std::string semAgente = "PackageKit: Failed to obtain authentication.";
  for (const Caso& caso : {
           Caso{Autenticacao::semPolkit, ResultadoInstalacao::recusado, recusa, {}},
           Caso{Autenticacao::regra, ResultadoInstalacao::recusado, recusa, {acao}},
           Caso{Autenticacao::comAgente, ResultadoInstalacao::recusado, recusa,
                {acao, "GetSessionByPID deste processo",
                 "RegisterAuthenticationAgent unix-session 2"}},
           Caso{Autenticacao::semAgente, ResultadoInstalacao::semAutenticador, semAgente,
                {acao, "GetSessionByPID deste processo",
                 "RegisterAuthenticationAgent unix-session 2",
                 "UnregisterAuthenticationAgent unix-session 2"}},
           Caso{Autenticacao::semSessao, ResultadoInstalacao::semAutenticador, semAgente,
                {acao, "GetSessionByPID deste processo"}},
       }) {
    SCOPED_TRACE(static_cast<int>(caso.autenticacao));
    PackageKitFalso servico(Desfecho::localRecusado, caso.autenticacao);
    ASSERT_TRUE(servico.xlAtivar());
    std::string erro;
    EXPECT_EQ(fabrica(servico.endereco)->xoInstalar("/var/tmp/x.deb", nullptr, {}, erro),
              caso.resultado);
    EXPECT_EQ(erro, caso.erro);
    std::vector<std::string> chamadas = servico.xoChamadas();
    ASSERT_GE(chamadas.size(), 6u);
    chamadas.erase(chamadas.begin(), chamadas.begin() + 6);
    EXPECT_EQ(chamadas, caso.perguntas);
  }
}

// A polkit that never answers the probe: the installer's clock gives each
// of the probe's questions its 10 s, not the machine's time, and then it is
// a refusal as anything unclear is.
TEST(InstaladorPackageKit, SondaSemRespostaTerminaNoPrazoDoRelogio) {
  Instalador fabrica;
  PackageKitFalso servico(Desfecho::localRecusado, Autenticacao::semResposta);
  ASSERT_TRUE(servico.xlAtivar());
  std::string erro;
  auto instalador = fabrica(servico.endereco);
  auto resultado = std::async(std::launch::async, [&] {
    return instalador->xoInstalar("/var/tmp/x.deb", nullptr, {}, erro);
  });
  while (servico.xoChamadas().size() < 7) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(servico.xoChamadas().back(),
            "CheckAuthorization org.freedesktop.packagekit.package-install-untrusted");
  fabrica.relogio.xAvancar(9999);
  EXPECT_EQ(resultado.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  fabrica.relogio.xAvancar(1);
  ASSERT_EQ(resultado.wait_for(std::chrono::seconds(5)), std::future_status::ready)
      << "a sonda esperou o tempo da máquina";
  EXPECT_EQ(resultado.get(), ResultadoInstalacao::recusado);
  EXPECT_EQ(erro, "o administrador não autorizou a instalação");
}

// A file the daemon does not take is refused by InstallFiles itself: the
// customer reads the daemon's reason, without the bus's error name.
TEST(InstaladorPackageKit, ArquivoRecusadoPeloServico) {
  Instalador fabrica;
  PackageKitFalso servico(Desfecho::arquivoRecusado);
  ASSERT_TRUE(servico.xlAtivar());
  std::string erro;
  EXPECT_EQ(
      fabrica(servico.endereco)->xoInstalar("/var/tmp/x.deb", nullptr, {}, erro),
      ResultadoInstalacao::falhou);
  EXPECT_EQ(erro, "PackageKit recusou o pedido: File /var/tmp/x.deb is not found or unsupported");
  EXPECT_EQ(servico.xoChamadas().size(), 3u);
}

// The shut-down's flag cancels the transaction and the call returns.
TEST(InstaladorPackageKit, CancelamentoPedeCancelAoServico) {
  Instalador fabrica;
  PackageKitFalso servico(Desfecho::aguardarCancelamento);
  ASSERT_TRUE(servico.xlAtivar());
  std::atomic<bool> cancelar{false};
  std::thread cancelador([&] {
    while (servico.xoChamadas().size() < 3) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    cancelar = true;
  });
  std::string erro;
  EXPECT_EQ(fabrica(servico.endereco)->xoInstalar("/tmp/x.deb", &cancelar, {}, erro),
            ResultadoInstalacao::falhou);
  cancelador.join();
  EXPECT_EQ(erro, "instalação cancelada");
  EXPECT_EQ(servico.xoChamadas().back(), "Cancel");
}

// A service that takes the Cancel and never ends the transaction: the wait
// ends when the installer's clock has given it its time, not before.
TEST(InstaladorPackageKit, CancelamentoSemRespostaTerminaNoPrazoDoRelogio) {
  Instalador fabrica;
  PackageKitFalso servico(Desfecho::ignorarCancelamento);
  ASSERT_TRUE(servico.xlAtivar());
  std::atomic<bool> cancelar{false};
  std::string erro;
  auto instalador = fabrica(servico.endereco);
  auto resultado = std::async(std::launch::async, [&] {
    return instalador->xoInstalar("/tmp/x.deb", &cancelar, {}, erro);
  });
  while (servico.xoChamadas().size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  cancelar = true;
  while (servico.xoChamadas().back() != "Cancel") {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  fabrica.relogio.xAvancar(9999);
  EXPECT_EQ(resultado.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  fabrica.relogio.xAvancar(1);
  EXPECT_EQ(resultado.get(), ResultadoInstalacao::falhou);
  EXPECT_EQ(erro, "instalação cancelada");
}

}  // namespace
}  // namespace vantor::testes
