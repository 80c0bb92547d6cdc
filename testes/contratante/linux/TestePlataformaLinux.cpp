/*
 * Exercises the Linux platform layer against real sockets, processes, files and environment
 * variables. Each test builds a platform from the fixture's configuration, then calls it directly
 * or hands it to the functions that discover, start or maintain the system. Small helpers play the
 * outside world: a thread that repeats a UDP announcement, and a child process that holds a file
 * open or runs it. Both end their work in their destructors, so a test that stops early leaves
 * neither behind.
 */
#include "contratante/PlataformaLinux.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <atomic>
#include <thread>

#include "../ContratanteTeste.h"
#include "base/GrupoProcessos.h"
#include "contratante/AtualizacaoVantor.h"
#include "contratante/BackupsAntigos.h"
#include "contratante/ManutencaoVantor.h"
#include "contratante/PastaSistema.h"
#include "contratante/Quorvane.h"
#include "contratante/ServicosVantor.h"

namespace vantor::testes {
namespace {

namespace fs = std::filesystem;

// A free loopback port of the given socket type (bound, read, released).
int xnPortaLivre(int tipo) {
  Descritor fd(::socket(AF_INET, tipo, 0));
  // The port stays 0 from the braces, which asks the kernel to choose a free one; getsockname then
  // reads the choice back, in network byte order.
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // 0 is never a usable port, so it serves as the failure result; SetUp checks for it.
  if (::bind(fd.xnValor(), reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0) return 0;
  socklen_t tamanho = sizeof endereco;
  ::getsockname(fd.xnValor(), reinterpret_cast<sockaddr*>(&endereco), &tamanho);
  return ntohs(endereco.sin_port);
}

void xEnviarUdp(int porta, const std::string& texto) {
  Descritor fd(::socket(AF_INET, SOCK_DGRAM, 0));
  sockaddr_in destino{};
  destino.sin_family = AF_INET;
  destino.sin_port = htons(static_cast<std::uint16_t>(porta));
  destino.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::sendto(fd.xnValor(), texto.data(), texto.size(), 0, reinterpret_cast<sockaddr*>(&destino),
           sizeof destino);
}

// Sends the announcement every 20 ms until destroyed.
class Anunciante {
 public:
  // The thread has its own copies of the port and text, and uses the object only for the stop
  // flag.
  Anunciante(int porta, std::string texto)
      : fio_([this, porta, texto] {
          while (!parar_.load()) {
            xEnviarUdp(porta, texto);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }) {}
  ~Anunciante() {
    // The flag comes first, then the join, which waits for about one 20 ms pause at most.
    // Destroying a thread that was not joined would end the whole program.
    parar_.store(true);
    fio_.join();
  }

 private:
  // Declared before the thread so that it is initialised before the thread starts to read it.
  std::atomic<bool> parar_{false};
  std::thread fio_;
};

// Another program that holds a file open for reading (as its standard input)
// or runs it, until destroyed. posix_spawn returns once the child has run
// the program: the file is open by then.
class OutroPrograma {
 public:
  OutroPrograma(const fs::path& programa, const fs::path& lido) {
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    // The child opens the file itself, as descriptor 0, so the test process never holds it. An
    // empty path leaves the standard input as it is.
    if (!lido.empty()) posix_spawn_file_actions_addopen(&acoes, 0, lido.c_str(), O_RDONLY, 0);
    const std::string caminho = programa.string();
    // The argument makes /bin/sleep last 600 seconds, far longer than a test; the destructor ends
    // it sooner.
    char* argumentos[] = {const_cast<char*>(caminho.c_str()), const_cast<char*>("600"), nullptr};
    // posix_spawn returns its error instead of setting errno. After a failure the pid has no
    // defined value, so it is put back to 0.
    if (::posix_spawn(&pid_, caminho.c_str(), &acoes, nullptr, argumentos, environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&acoes);
  }
  ~OutroPrograma() { xEncerrar(); }
  void xEncerrar() {
    // Makes a second call harmless, such as the destructor's after an explicit end. It also keeps
    // kill() from getting 0, which would signal the test's own process group.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int situacao = 0;
    // Waits again when a signal interrupts. Once the child is reaped its files are closed, so
    // callers can check them right away.
    while (::waitpid(pid_, &situacao, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
  }
  bool xlIniciado() const { return pid_ > 0; }

 private:
  pid_t pid_ = 0;
};

class TestePlataformaLinux : public ContratanteTeste {
 protected:
  void SetUp() override {
    ContratanteTeste::SetUp();
    // Keeps the announcement and server traffic of the tests on this computer.
    config.enderecoEscuta = "127.0.0.1";
    config.portaAnuncios = xnPortaLivre(SOCK_DGRAM);
    config.portaServidor = xnPortaLivre(SOCK_STREAM);
    ASSERT_GT(config.portaAnuncios, 0);
  }
  // The platform's waits meet real processes and sockets here: the system's clock.
  contratante::ConfigPlataformaLinux config{xoRelogioSistema()};
};

TEST_F(TestePlataformaLinux, LoopbackDatagramsBecomeAnnouncementsOfTheSender) {
  auto maquina = contratante::xoPlataformaContratanteLinux(config);
  // The channel is opened before the first send: a datagram to a port nobody has bound is lost.
  auto canal = maquina->xoAbrirAnuncios();
  ASSERT_TRUE(canal);
  // The text after the "Sistemas VANTOR" prefix, whether it counts as an announcement, and the
  // port to be read from it; the port is not looked at when it does not count.
  struct Caso {
    std::string resto;
    bool anuncio;
    int porta;
  };
  const std::vector<Caso> casos = {
      {"", true, config.portaServidor}, {":127.0.0.1", true, config.portaServidor},
      {"::9100", true, 9100},           {":127.0.0.1:9100abc", true, 9100},
      {":0.0.0.0:9100", true, 9100},    {":servidor:9100", true, 9100},
      {"::123456", true, 12345},        {":10.0.0.5:9100", false, 0},
  };
  for (const Caso& c : casos) {
    xEnviarUdp(config.portaAnuncios, "Sistemas VANTOR" + c.resto);
    std::string texto, ip;
    // Each text is received before the next is sent, so a result belongs to its own case.
    ASSERT_EQ(canal->xoReceber(2000, texto, ip), contratante::CanalAnuncios::Recebido::datagrama);
    EXPECT_EQ(ip, "127.0.0.1");
    contratante::ServidorAchado s;
    EXPECT_EQ(contratante::xlLerAnuncio(texto, ip, s, config.portaServidor), c.anuncio) << c.resto;
    if (c.anuncio) {
      EXPECT_EQ(s.porta, c.porta) << c.resto;
    }
  }
  // Over 1023 bytes: seen as too long, never read as a cut text.
  xEnviarUdp(config.portaAnuncios, "Sistemas VANTOR::9300" + std::string(1100, ' '));
  // The prefix has 15 bytes, so 15 + 1008 = 1023, the longest text still accepted. The one before
  // it has 21 + 1100 = 1121.
  xEnviarUdp(config.portaAnuncios, std::string("Sistemas VANTOR") + std::string(1008, 'x'));
  std::string texto, ip;
  // The long datagram uses up one receive and yields no text; the next receive gets the following
  // datagram whole.
  EXPECT_EQ(canal->xoReceber(2000, texto, ip), contratante::CanalAnuncios::Recebido::ignorado);
  ASSERT_EQ(canal->xoReceber(2000, texto, ip), contratante::CanalAnuncios::Recebido::datagrama);
  EXPECT_EQ(texto.size(), 1023u);
  // With no waiting time this shows that the queue is empty: no remainder of the long datagram
  // comes later.
  EXPECT_EQ(canal->xoReceber(0, texto, ip), contratante::CanalAnuncios::Recebido::nada);

  // The whole listen, ending at the first announcement.
  Anunciante anunciante(config.portaAnuncios, "Sistemas VANTOR::9200");
  // The listening starts inside this call, which is why the announcement is repeated: a single one
  // sent earlier could be missed.
  const auto servidores = contratante::xoEscutarQuorvanes(*maquina, 5000, false, nullptr);
  ASSERT_EQ(servidores.size(), 1u);
  EXPECT_EQ(servidores[0].ip, "127.0.0.1");
  EXPECT_EQ(servidores[0].porta, 9200);
}

TEST_F(TestePlataformaLinux, ProbeAnswersForAListenerOnly) {
  auto maquina = contratante::xoPlataformaContratanteLinux(config);
  Descritor servidor(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(servidor.xnValor(), reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
  // No accept is needed: the kernel completes connections for a listening socket by itself, which
  // is enough for the probe.
  ASSERT_EQ(::listen(servidor.xnValor(), 4), 0);
  socklen_t tamanho = sizeof endereco;
  ::getsockname(servidor.xnValor(), reinterpret_cast<sockaddr*>(&endereco), &tamanho);
  const int porta = ntohs(endereco.sin_port);
  EXPECT_TRUE(contratante::xlPortaResponde(*maquina, "127.0.0.1", porta, 2000));
  // The same port is asked again after closing, so the only difference is the missing listener.
  servidor.xFechar();
  EXPECT_FALSE(contratante::xlPortaResponde(*maquina, "127.0.0.1", porta, 2000));
  EXPECT_FALSE(contratante::xlPortaResponde(*maquina, "127.0.0.1", 0, 2000));
  EXPECT_TRUE(contratante::xlIpDesteComputador(*maquina, "127.0.0.1"));
  // An address from a range reserved for documentation, so no computer should have it as its own.
  EXPECT_FALSE(contratante::xlIpDesteComputador(*maquina, "192.0.2.10"));
  // Counts one address instead of comparing the whole set, as localhost may also resolve to
  // others.
  EXPECT_EQ(contratante::xoIpsDe(*maquina, "localhost").count("127.0.0.1"), 1u);
}

TEST_F(TestePlataformaLinux, DiscoveryFindsTheFolderOfTheRunningServer) {
  const fs::path apps = xoSistema("Apps");
  const fs::path quorvane = apps / "nodra" / "quorvane";
  // A copy of sleep under the server's name: the running process then has its executable inside
  // the system folder, which is what the discovery follows.
  fs::copy_file("/bin/sleep", quorvane);
  fs::permissions(quorvane, fs::perms::owner_all);
  const fs::path rede = pasta / "rede";
  fs::create_directories(rede);
  // A mount table in the kernel's mountinfo layout, with a local ext4 entry and a cifs one. The
  // file system type follows the lone dash, and it is what makes the second entry a network mount.
  xGravar(pasta / "mountinfo", "28 1 8:1 / " + xaTextoCaminho(pasta / "vazio") +
                                   " rw - ext4 /dev/sda1 rw\n"
                                   "42 28 0:50 / " +
                                   xaTextoCaminho(rede) + " rw - cifs //192.0.2.10/dados rw\n");
  fs::create_directories(pasta / "vazio");
  // Set before the platform is built, so that it reads this table instead of the computer's own.
  config.arquivoMontagens = xaTextoCaminho(pasta / "mountinfo");
  auto maquina = contratante::xoPlataformaContratanteLinux(config);
  const auto montagens = maquina->xoMontagens();
  ASSERT_EQ(montagens.size(), 2u);
  EXPECT_TRUE(montagens[1].rede);

  GrupoProcessos servidor;
  std::string erro;
  // Runs for 30 seconds, well beyond the wait below.
  ASSERT_TRUE(servidor.xlIniciar(quorvane, {"30"}, apps / "nodra", erro)) << erro;
  // The process list shows it once its executable can be read.
  for (int i = 0; i < 200; ++i) {
    // Up to 200 looks, 10 ms apart, make about two seconds. Running out is not reported here; the
    // discovery would then fail below.
    bool visto = false;
    for (const auto& p : maquina->xoProcessos()) visto = visto || p.executavel == quorvane;
    if (visto) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Anunciante anunciante(config.portaAnuncios, "Sistemas VANTOR");
  contratante::PastaAchada achada;
  const bool achou = contratante::xlDescobrirPastaSistema(*maquina, *local, achada, nullptr);
  // The server is ended before the checks, since the ASSERT that follows leaves the test at once
  // on failure.
  servidor.xEncerrar();
  ASSERT_TRUE(achou);
  // The result is the system folder, two levels above the executable, with a closing slash.
  EXPECT_EQ(achada.pasta, xaTextoCaminho(apps) + "/");
  EXPECT_EQ(achada.origem, "quorvane neste computador: " + xaTextoCaminho(quorvane));
  const std::string log = xaLog();
  EXPECT_NE(log.find("pasta do sistema: quorvane em 127.0.0.1"), std::string::npos);
  EXPECT_NE(
      log.find("pasta do sistema: " + xaTextoCaminho(apps) + "/ (quorvane neste computador: "),
      std::string::npos);
  // The address is also kept in the local settings after a successful discovery.
  EXPECT_EQ(local->xaValorContratante("ultimoIpQuorvane"), "127.0.0.1");
}

TEST_F(TestePlataformaLinux, StartedServerIsReportedOnceItAnswers) {
  const fs::path apps = xoSistema("Apps");
  std::string erro;
  ASSERT_TRUE(contratante::xlGuardarPastaSistema(*local, {apps, "escolhida pelo cliente"}, erro));
  // A stand-in for the server: listens on the server port two seconds after it starts.
  const fs::path arquivoPid = pasta / "quorvane.pid";
  const fs::path arquivoPasta = pasta / "quorvane.pasta";
  // The script notes its real working folder and its process number, waits two seconds and then
  // becomes a Python listener. Because exec keeps the process number, the number written by the
  // shell is also the listener's, and killing it ends the listener.
  xGravar(apps / "nodra" / "quorvane",
          "#!/bin/sh\npwd -P > '" + xaTextoCaminho(arquivoPasta) + "'\necho $$ > '" +
              xaTextoCaminho(arquivoPid) +
              "'\nsleep 2\n"
              "exec /usr/bin/python3 -c 'import socket, time\n"
              "s = socket.socket()\ns.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
              "s.bind((\"127.0.0.1\", " +
              std::to_string(config.portaServidor) +
              "))\n"
              "s.listen()\ntime.sleep(60)'\n");
  fs::permissions(apps / "nodra" / "quorvane", fs::perms::owner_all);
  auto maquina = contratante::xoPlataformaContratanteLinux(config);
  const ResultadoAcaoContratante r =
      xoExecutarAcaoContratante(maquina.get(), "iniciarQuorvane", "", "", *local, nullptr);
  const std::string pid = xaLer(arquivoPid);
  // Done before the checks so that the listener does not outlive a failure. The file is empty or
  // absent if the script never ran, and std::stol would throw on an empty text.
  if (!pid.empty()) ::kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
  EXPECT_TRUE(r.ok) << r.resumo;
  EXPECT_EQ(r.resumo, "Servidor de aplicações iniciado e respondendo.");
  // pwd -P prints the path with links resolved and a newline, so the expected folder is made
  // canonical too.
  EXPECT_EQ(xaLer(arquivoPasta), xaTextoCaminho(fs::canonical(apps / "nodra")) + "\n");
}

// A start that fails gives the system's error number, which the start of the
// server shows.
TEST_F(TestePlataformaLinux, FailedStartGivesTheErrorNumber) {
  auto maquina = contratante::xoPlataformaContratanteLinux(config);
  EXPECT_EQ(maquina->xnIniciarSolto(pasta / "nao-existe", {}, pasta), ENOENT);
  xGravar(pasta / "sem-permissao", "#!/bin/sh\n");
  // With no execute bit at all the system refuses to run the file, even for root, so the result
  // does not depend on the user.
  fs::permissions(pasta / "sem-permissao", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(maquina->xnIniciarSolto(pasta / "sem-permissao", {}, pasta), EACCES);
}

TEST_F(TestePlataformaLinux, FilesReadOrRunByAnotherProgramAreInUse) {
  auto maquina = contratante::xoPlataformaContratanteLinux(config);
  const fs::path sistema = xoSistema("Apps");
  const fs::path lido = sistema / "pirel/pirel.cfg";
  const fs::path livre = sistema / "pirel/pirel.scp";
  const fs::path outroNome = pasta / "outro-nome.cfg";  // the same file by another name
  const fs::path programa = sistema / "pirel/pirelQbdz64";
  const fs::path backup = sistema / "melvo/2020/01/pirel.zip";
  for (const fs::path& p : {lido, livre, backup}) xArquivo(p);
  // Two newer months: the backup's own month is not protected.
  for (const char* mes : {"2020/02", "2020/03"}) fs::create_directories(sistema / "melvo" / mes);
  // A hard link shares the file itself, so the reader of one name must make the other count as
  // open too.
  fs::create_hard_link(lido, outroNome);
  fs::copy_file("/bin/sleep", programa);
  OutroPrograma leitor("/bin/sleep", lido);
  OutroPrograma leitorDoBackup("/bin/sleep", backup);
  // Held only by being run: no file is passed for its standard input.
  OutroPrograma emExecucao(programa, {});
  ASSERT_TRUE(leitor.xlIniciado() && leitorDoBackup.xlIniciado() && emExecucao.xlIniciado());

  EXPECT_TRUE(maquina->xlArquivoEmUso(lido));
  EXPECT_FALSE(maquina->xlArquivoEmUso(livre));
  // The file that does not exist is simply left out of the result, as is the free one.
  EXPECT_EQ(maquina->xoArquivosEmUso({lido, livre, outroNome, programa, pasta / "nada"}),
            (std::set<fs::path>{lido, outroNome, programa}));

  // Component files are not replaced while open.
  std::string erro;
  EXPECT_FALSE(contratante::xlPodeMexer(
      *maquina, sistema, "pirel", {"pirel\\pirel.scp", "pirel\\pirel.cfg", "pirel\\pirelQbdz64"},
      {}, {}, 70, erro));
  // The message names only the two held files; pirel.scp was asked about as well but is free.
  EXPECT_EQ(
      erro,
      "Há arquivos do sistema abertos: pirel\\pirel.cfg, pirel\\pirelQbdz64. Feche o Pirel em "
      "todas as estações; depois peça de novo ao suporte.");
  // Reports and old backups held open are failures and stay.
  unsigned int falhas = 0;
  // The return value counts the files deleted and the second count those that failed: one held
  // file does not stop the free one from going.
  EXPECT_EQ(contratante::xnApagarArquivos(*maquina, {lido, livre}, falhas), 1u);
  EXPECT_EQ(falhas, 1u);
  EXPECT_TRUE(fs::exists(lido));
  EXPECT_FALSE(fs::exists(livre));
  contratante::ResultadoExclusao r =
      contratante::xoExcluirDoMelvo(*maquina, sistema, {xaTextoCaminho(backup)});
  // The month is old enough to be deleted, so the open file is the only cause of this failure.
  EXPECT_EQ(r.falhas, 1u);
  EXPECT_EQ(r.arquivosExcluidos, 0u);
  EXPECT_TRUE(fs::exists(backup));

  // Once the programs are gone, nothing is in use.
  leitor.xEncerrar();
  leitorDoBackup.xEncerrar();
  emExecucao.xEncerrar();
  // Checked without waiting, which works because ending each program also waits for its process to
  // be gone.
  EXPECT_TRUE(maquina->xoArquivosEmUso({lido, outroNome, programa, backup}).empty());
  EXPECT_TRUE(
      contratante::xlPodeMexer(*maquina, sistema, "pirel", {"pirel\\pirel.cfg"}, {}, {}, 70, erro))
      << erro;
  EXPECT_EQ(contratante::xnApagarArquivos(*maquina, {lido}, falhas), 1u);
  // The same request that failed above now succeeds, so that failure left nothing behind that
  // blocks a later try.
  r = contratante::xoExcluirDoMelvo(*maquina, sistema, {xaTextoCaminho(backup)});
  EXPECT_EQ(r.arquivosExcluidos, 1u);
  EXPECT_EQ(r.falhas, 0u);
}

TEST_F(TestePlataformaLinux, DiskSpaceAndSpecialFolders) {
  auto maquina = contratante::xoPlataformaContratanteLinux(config);
  std::uint64_t capacidade = 0, livre = 0;
  ASSERT_TRUE(maquina->xlEspacoDisco(pasta, capacidade, livre));
  EXPECT_GT(capacidade, 0u);
  EXPECT_LE(livre, capacidade);
  // A folder that does not exist gives false, not zeros reported as a result.
  EXPECT_FALSE(maquina->xlEspacoDisco(pasta / "nada", capacidade, livre));

  const char* antes = std::getenv("XDG_CONFIG_HOME");
  // Copied at once, because the setenv below may invalidate the pointer; from then on that pointer
  // is only compared with null.
  const std::string anterior = antes != nullptr ? antes : "";
  ::setenv("XDG_CONFIG_HOME", pasta.c_str(), 1);
  // A comment line comes first and must be skipped. The value is quoted and has spaces and an
  // accent, which must come back unchanged.
  xGravar(pasta / "user-dirs.dirs", "# x\nXDG_DESKTOP_DIR=\"/srv/Área de Trabalho\"\n");
  EXPECT_EQ(maquina->xoPastaEspecial(contratante::PastaEspecial::AreaTrabalho),
            "/srv/Área de Trabalho");
  // The environment belongs to the whole test program, so it is put back. An unset variable is
  // removed again rather than left as an empty one.
  if (antes != nullptr) {
    ::setenv("XDG_CONFIG_HOME", anterior.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace vantor::testes
