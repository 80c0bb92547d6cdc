/*
 * Checks the action that tells whether the application server (quorvane) runs and the one that
 * starts it. The check puts together announcements on the network, the last address that answered,
 * the programs open on this computer and the place of the system folder, and from these gives a
 * summary, advice and perhaps a next action. Starting picks a shortcut or the executable in nodra
 * and then probes the port until it answers, the attempts run out or the user cancels. The
 * platform double supplies all of these signals, and its counters and lists of starts show what
 * the code really did.
 */
#include "contratante/ConferenciaQuorvane.h"

#include "ContratanteTeste.h"
#include "contratante/PastaSistema.h"
#include "contratante/ServicosVantor.h"

#include <cerrno>

namespace vantor::testes {
namespace {

namespace fs = std::filesystem;
using contratante::Montagem;

class TesteConferenciaQuorvane : public ContratanteTeste {
 protected:
  void SetUp() override {
    ContratanteTeste::SetUp();
    sistema = xoSistema("Apps");
    std::string erro;
    ASSERT_TRUE(
        contratante::xlGuardarPastaSistema(*local, {sistema, "escolhida pelo cliente"}, erro));
    // Puts the whole test folder on a local disk, so the system folder counts as belonging to this
    // computer unless a test mounts something over it.
    plataforma.montagens = {Montagem{pasta, "ext4", "/dev/sda1", true, false}};
  }
  ResultadoAcaoContratante xoConferir() {
    // Goes through the action table by id, as the app does, and without a cancel flag.
    return xoExecutarAcaoContratante(&plataforma, "conferirQuorvane", "", "", *local, nullptr);
  }
  fs::path sistema;
};

TEST_F(TesteConferenciaQuorvane, AnsweringServersAndTheirProblems) {
  // The text names no port, so the usual 9034 from the double is probed. Port 9100 is open as well
  // but no one announces it yet.
  plataforma.anuncios = {{"Sistemas VANTOR", "10.0.0.9"}};
  plataforma.portasAbertas = {"10.0.0.9:9034", "10.0.0.8:9100"};
  ResultadoAcaoContratante r = xoConferir();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.resumo, "Servidor de aplicações rodando em 10.0.0.9");
  EXPECT_EQ(r.detalhe, "Servidor de aplicações anunciando em 10.0.0.9:9034\nPasta do sistema: " +
                           xaTextoCaminho(sistema));
  EXPECT_TRUE(r.guardar);
  EXPECT_EQ(r.tituloRelatorio, "Conferência do servidor de aplicações");
  EXPECT_TRUE(r.acaoSeguinte.empty());
  // The address that answered is remembered; the next test shows it being tried when no
  // announcement arrives.
  EXPECT_EQ(local->xaValorContratante("ultimoIpQuorvane"), "10.0.0.9");
  // The at-opening id gives the same.
  plataforma.anuncios = {{"Sistemas VANTOR", "10.0.0.9"}};
  const ResultadoAcaoContratante aoAbrir =
      xoExecutarAcaoContratante(&plataforma, "conferirQuorvaneAoAbrir", "", "", *local, nullptr);
  EXPECT_EQ(aoAbrir.resumo, r.resumo);
  EXPECT_EQ(aoAbrir.detalhe, r.detalhe);
  EXPECT_EQ(aoAbrir.tituloRelatorio, r.tituloRelatorio);

  // The three cases are a server on the usual port, one that gives its own port after "::", and
  // one whose port is closed.
  plataforma.anuncios = {{"Sistemas VANTOR", "10.0.0.9"},
                         {"Sistemas VANTOR::9100", "10.0.0.8"},
                         {"Sistemas VANTOR", "10.0.0.7"}};
  r = xoConferir();
  // A server does answer, yet the check is not ok: one of the three does not respond, and having
  // more than one on the network is a problem in itself.
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.resumo, "Servidor de aplicações rodando em 10.0.0.9");
  EXPECT_NE(r.detalhe.find(
                "O que fazer:\n- o quorvane de 10.0.0.7 anuncia, mas a porta 9034 não responde "
                "(travado ou bloqueado pelo firewall)\n- há 3 servidores de aplicações na rede"),
            std::string::npos)
      << r.detalhe;
}

TEST_F(TesteConferenciaQuorvane, LastKnownAddressAndLocalServer) {
  std::string erro;
  ASSERT_TRUE(local->xlGravarValorContratante("ultimoIpQuorvane", "10.0.0.9", erro));
  plataforma.portasAbertas = {"10.0.0.9:9034"};
  ResultadoAcaoContratante r = xoConferir();
  EXPECT_TRUE(r.ok);
  EXPECT_NE(r.detalhe.find(
                "Sem anúncio, mas o último endereço conhecido responde: 10.0.0.9:9034 (quorvane "
                "com SEMBROADCAST, outra rede ou VPN)"),
            std::string::npos);

  // Clears the remembered address so that the next result comes from the local server alone.
  ASSERT_TRUE(local->xlGravarValorContratante("ultimoIpQuorvane", "", erro));
  plataforma.portasAbertas = {"127.0.0.1:9034"};
  plataforma.processos = {{5, "quorvaneThread", sistema / "nodra" / "quorvaneThread"}};
  r = xoConferir();
  EXPECT_EQ(r.resumo, "Servidor de aplicações rodando em 127.0.0.1");
  EXPECT_NE(r.detalhe.find("Neste computador está aberto: quorvaneThread (" +
                           xaTextoCaminho(sistema / "nodra/quorvaneThread") +
                           ")\nEle responde neste "
                           "computador, mas não anuncia na rede (SEMBROADCAST?)"),
            std::string::npos)
      << r.detalhe;

  // The process is still listed but nothing answers, so the server is reported as stopped, with
  // the open program named in the advice.
  plataforma.portasAbertas.clear();
  r = xoConferir();
  EXPECT_EQ(r.resumo, "Servidor de aplicações (quorvane) PARADO");
  EXPECT_NE(
      r.detalhe.find("- o quorvane está aberto neste computador, mas não responde na porta 9034"),
      std::string::npos);
}

TEST_F(TesteConferenciaQuorvane, StoppedServerAdvice) {
  // On a disk of this computer with the executable: can be started here.
  xArquivo(sistema / "nodra/quorvane");
  ResultadoAcaoContratante r = xoConferir();
  EXPECT_FALSE(r.ok);
  // The result does not start anything by itself. It carries the id of the next action and the
  // question to put to the user first.
  EXPECT_EQ(r.acaoSeguinte, "iniciarQuorvane");
  EXPECT_EQ(r.pergunta, "Iniciar o servidor de aplicações (quorvane) agora?");
  EXPECT_NE(r.detalhe.find("O que fazer:\nO quorvane é deste computador (" +
                           xaTextoCaminho(sistema / "nodra") + ") e pode ser iniciado agora."),
            std::string::npos)
      << r.detalhe;

  // The same folder on a share of another computer.
  plataforma.montagens.push_back(Montagem{sistema, "cifs", "//SERVIDOR/dados", false, true});
  r = xoConferir();
  EXPECT_TRUE(r.acaoSeguinte.empty());
  EXPECT_NE(
      r.detalhe.find("O sistema fica no computador SERVIDOR: confira se ele está ligado e abra o "
                     "servidor de aplicações (quorvane) NELE."),
      std::string::npos);

  // Without pirel the stored folder is no longer accepted as a system folder, so the advice cannot
  // name a computer.
  fs::remove_all(sistema / "pirel");
  r = xoConferir();
  EXPECT_NE(r.detalhe.find("Pasta do sistema não encontrada\n"), std::string::npos);
  EXPECT_NE(r.detalhe.find("Não achei o quorvane na rede nem a pasta do sistema."),
            std::string::npos);
}

TEST_F(TesteConferenciaQuorvane, FolderIsCorrectedToTheLocalServers) {
  const fs::path outra = xoSistema("Outra");
  // The running program shows where the system in use lies: two levels above the executable, which
  // is Outra and not the stored Apps.
  plataforma.processos = {{5, "quorvane", outra / "nodra" / "quorvane"}};
  plataforma.portasAbertas = {"127.0.0.1:9034"};
  ResultadoAcaoContratante r = xoConferir();
  EXPECT_NE(r.detalhe.find("Pasta do sistema corrigida para " + xaTextoCaminho(outra) + "/ (era " +
                           xaTextoCaminho(sistema) + "): é a pasta do quorvane deste computador"),
            std::string::npos)
      << r.detalhe;
  // The correction is saved along with a new origin, so later actions use the new folder as well.
  EXPECT_EQ(local->xaValorContratante("pastaSistema"), xaTextoCaminho(outra) + "/");
  EXPECT_EQ(local->xaValorContratante("origemPastaSistema"), "quorvane neste computador");
  // Now the same: nothing to correct.
  r = xoConferir();
  EXPECT_EQ(r.detalhe.find("corrigida"), std::string::npos);
}

TEST_F(TesteConferenciaQuorvane, CancelledCheck) {
  // The flag is set before the call, so the check ends with no details and no next action.
  std::atomic<bool> cancelar{true};
  const ResultadoAcaoContratante r =
      xoExecutarAcaoContratante(&plataforma, "conferirQuorvane", "", "", *local, &cancelar);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.resumo, "conferência cancelada");
  EXPECT_TRUE(r.detalhe.empty());
  EXPECT_TRUE(r.acaoSeguinte.empty());
}

TEST_F(TesteConferenciaQuorvane, StartPrefersAShortcutAndWaitsForThePort) {
  // The first number is how many times the port is probed, as the count of 40 further down shows.
  const contratante::EsperaInicio rapida{40, 0, 0};
  // There is neither a shortcut nor an executable yet, so nothing can be started.
  ResultadoAcaoContratante r = contratante::xoIniciarQuorvane(plataforma, *local, nullptr, rapida);
  EXPECT_EQ(r.resumo, "Não achei o quorvane em " + xaTextoCaminho(sistema / "nodra") + ".");

  xArquivo(sistema / "nodra/quorvane");
  const fs::path inicio = pasta / "autostart";
  const fs::path desktop = pasta / "Desktop";
  plataforma.pastas[contratante::PastaEspecial::InicioUsuario] = inicio;
  plataforma.pastas[contratante::PastaEspecial::AreaTrabalho] = desktop;
  // The file name says quorvane but Exec runs another program, so this shortcut must be passed
  // over.
  xArquivo(desktop / "quorvane.desktop",
           "[Desktop Entry]\nType=Application\nExec=/usr/bin/outro\n");
  // Accepted for the program it runs, in spite of its own name and the upper-case extension. The
  // field code %U is a placeholder for a desktop to fill in, so it is dropped and -m is the one
  // argument left.
  xArquivo(desktop / "Servidor.DESKTOP", "[Desktop Entry]\nType=Application\nExec=" +
                                             xaTextoCaminho(sistema / "nodra/quorvaneThread") +
                                             " -m %U\n");
  r = contratante::xoIniciarQuorvane(plataforma, *local, nullptr, rapida);
  ASSERT_EQ(plataforma.iniciados.size(), 1u);
  EXPECT_EQ(plataforma.iniciados[0].first, sistema / "nodra/quorvaneThread");
  EXPECT_EQ(plataforma.iniciados[0].second, std::vector<std::string>{"-m"});
  // The program was opened, but success means an answering port, and none of the 40 probes found
  // one.
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(
      r.resumo,
      "O quorvane foi aberto, mas ainda não responde na porta 9034. Veja a janela dele (ícone "
      "perto do relógio).");
  EXPECT_EQ(plataforma.sondagens, 40);

  // The autostart folder comes first; the port opens on the fifth probe.
  xArquivo(inicio / "q.desktop", "[Desktop Entry]\nType=Application\nExec=" +
                                     xaTextoCaminho(sistema / "nodra/quorvane") + "\n");
  plataforma.sondagens = 0;
  plataforma.abrirNaSondagem = 5;
  r = contratante::xoIniciarQuorvane(plataforma, *local, nullptr, rapida);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.resumo, "Servidor de aplicações iniciado e respondendo.");
  // Waiting ends with the first probe that answers and does not use up the other 35.
  EXPECT_EQ(plataforma.sondagens, 5);
  EXPECT_EQ(plataforma.iniciados.back().first, sistema / "nodra/quorvane");

  // Cancelled while waiting: the next attempt stops.
  std::atomic<bool> cancelar{false};
  plataforma.abrirNaSondagem = 0;
  plataforma.sondagens = 0;
  // Sets the flag from within the start itself, so the program counts as started and the wait
  // finds the cancellation before its first probe.
  plataforma.aoIniciar = [&](const fs::path&) {
    cancelar = true;
    return 0;
  };
  r = contratante::xoIniciarQuorvane(plataforma, *local, &cancelar, rapida);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(plataforma.sondagens, 0);
  // Written by the first start, whose shortcut ran quorvaneThread.
  EXPECT_NE(xaLog().find("quorvane iniciado pelo app: " +
                         xaTextoCaminho(sistema / "nodra/quorvaneThread")),
            std::string::npos);
}

TEST_F(TesteConferenciaQuorvane, StartRunsInNodraUnlessTheShortcutNamesAFolder) {
  // A single probe, since this test looks at what was started and where, not at the answer.
  const contratante::EsperaInicio rapida{1, 0, 0};
  const fs::path desktop = pasta / "Desktop";
  plataforma.pastas[contratante::PastaEspecial::AreaTrabalho] = desktop;
  const fs::path nodra = sistema / "nodra";
  struct Caso {
    std::string atalho;  // the .desktop text; empty: none, the executable is started
    fs::path programa, pasta;
  };
  const Caso casos[] = {
      {"", nodra / "quorvane", nodra},
      // A program elsewhere still runs in the system's nodra folder.
      {"Exec=/opt/q/quorvaneThread\n", "/opt/q/quorvaneThread", nodra},
      {"Exec=/opt/q/quorvaneThread\nPath=/srv/trabalho\n", "/opt/q/quorvaneThread",
       "/srv/trabalho"},
      // A relative working folder makes the shortcut unusable.
      {"Exec=/opt/q/quorvaneThread\nPath=trabalho\n", nodra / "quorvane", nodra},
  };
  // The executable has to exist for the cases that fall back to it.
  xArquivo(nodra / "quorvane");
  for (const Caso& c : casos) {
    // Takes away the shortcut of the case before; on the first pass there is none, and removing a
    // missing file is no error.
    fs::remove(desktop / "q.desktop");
    if (!c.atalho.empty())
      xArquivo(desktop / "q.desktop", "[Desktop Entry]\nType=Application\n" + c.atalho);
    // The double adds to these lists on every start, so they are emptied for index 0 to be the
    // start of this case.
    plataforma.iniciados.clear();
    plataforma.pastasIniciados.clear();
    contratante::xoIniciarQuorvane(plataforma, *local, nullptr, rapida);
    ASSERT_EQ(plataforma.iniciados.size(), 1u) << c.atalho;
    EXPECT_EQ(plataforma.iniciados[0].first, c.programa) << c.atalho;
    EXPECT_EQ(plataforma.pastasIniciados[0], c.pasta) << c.atalho;
  }
}

TEST_F(TesteConferenciaQuorvane, StartRefusalsAndRunningServer) {
  // A quorvane from another folder counts as well. A second one must not be opened, so the action
  // reports success without starting anything.
  plataforma.processos = {{5, "quorvane", "/outro/lugar/quorvane"}};
  ResultadoAcaoContratante r =
      xoExecutarAcaoContratante(&plataforma, "iniciarQuorvane", "", "", *local, nullptr);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.resumo, "O quorvane já está aberto neste computador.");
  EXPECT_TRUE(plataforma.iniciados.empty());
  plataforma.processos.clear();
  xArquivo(sistema / "nodra/quorvane");
  // The double returns this number in place of a start, and the message has to carry it to the
  // user.
  plataforma.aoIniciar = [](const fs::path&) { return EACCES; };
  r = xoExecutarAcaoContratante(&plataforma, "iniciarQuorvane", "", "", *local, nullptr);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.resumo, "Não foi possível iniciar o quorvane (erro " + std::to_string(EACCES) + ").");
}

}  // namespace
}  // namespace vantor::testes
