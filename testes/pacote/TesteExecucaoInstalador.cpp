// The installer's run once it is root (pacote/ExecucaoInstalador.h): its
// lines on a real pipe, the machine's update lock a real file of the test,
// a stand-in install; where systemd runs, stand-ins for systemd-run and
// systemctl and a dpkg database of the test, on a clock the test moves.
// What each end of systemd-run means, the caller's limits where they count,
// and a caller that fills its pipe and never reads it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/Arquivos.h"
#include "base/Texto.h"
#include "base/VersaoDebian.h"
#include "pacote/ExecucaoInstalador.h"
#include "testes/comum/Espera.h"
#include "testes/comum/PastaTeste.h"
#include "testes/comum/RelogioTeste.h"

namespace vantor::testes {
namespace {

namespace fs = std::filesystem;

constexpr char kVersaoPedida[] = "1.2.2-1~deb12";
constexpr char kSentencaInstalada[] = "versão 1.2.2-1~deb12 instalada e conferida";

class ExecucaoInstalador : public PastaTeste {
 protected:
  void SetUp() override {
    PastaTeste::SetUp();
    if (HasFatalFailure()) return;
    int tubo[2];
    ASSERT_EQ(::pipe2(tubo, O_CLOEXEC), 0);
    leitura = tubo[0];
    escrita = tubo[1];
    ambiente.pkexecUid = std::to_string(::getuid());
    ambiente.montagemCgroup = pasta;  // no cgroup v2 there
    ambiente.arquivoTrava = pasta / "trava";
    ambiente.saida = escrita;
    ambiente.atualizacao.pastaDpkg = pasta / "dpkg";
    ambiente.unidade.systemdRun = pasta / "systemd-run";
    ambiente.unidade.systemctl = pasta / "systemctl";
    ambiente.unidade.relogio = relogio;
    xDpkg("1.2.1-1~deb12");
    xDpkg(kVersaoPedida, pasta / "status-nova");
    ambiente.instalar = [this](const PedidoAtualizacao& pedido, const AmbienteAtualizacao&,
                               std::string& mensagem) {
      ++instalacoes;
      instalou = true;
      travadaDurante = !xlTravaLivre();
      if (aoInstalar) aoInstalar();
      mensagem = "versão " + pedido.versao + " instalada e conferida";
      return SaidaAjudante::instalado;
    };
  }

  void TearDown() override {
    if (leitura >= 0) ::close(leitura);
    xFecharEscrita();
  }

  // dpkg's database with suporte-vantor `versao` installed (or only its
  // status file, at `status`).
  void xDpkg(const std::string& versao, fs::path status = {}) {
    if (status.empty()) {
      fs::create_directories(pasta / "dpkg/info");
      fs::create_directories(pasta / "dpkg/updates");
      xGravar(pasta / "dpkg/available", "");
      status = pasta / "dpkg/status";
    }
    xGravar(status, "Package: suporte-vantor\nStatus: install ok installed\n"
                                   "Priority: optional\nSection: net\nMaintainer: t <t@example.com>\n"
                                   "Architecture: " + xaArquiteturaDebian() + "\nVersion: " + versao +
                                   "\nDescription: teste\n");
  }
  fs::path xoScript(const std::string& nome, const std::string& corpo) {
    const fs::path caminho = pasta / nome;
    xGravar(caminho, "#!/bin/sh\n" + corpo + "\n");
    fs::permissions(caminho, fs::perms::owner_all);
    return caminho;
  }
  // Whether another process could take the update lock now (it is let go
  // at once).
  bool xlTravaLivre() {
    Descritor fd(::open(ambiente.arquivoTrava.c_str(), O_RDWR | O_CLOEXEC));
    if (fd.xnValor() < 0) return true;
    return ::flock(fd.xnValor(), LOCK_EX | LOCK_NB) == 0;
  }
  // The caller fills its pipe to the brim.
  void xFecharEscrita() {
    if (escrita >= 0) ::close(escrita);
    escrita = -1;
  }
  void xEncherTubo() {
    // The same open pipe (a dup shares its flags): filled without
    // blocking, then left blocking as the caller's pipe is.
    Descritor outra(::fcntl(escrita, F_DUPFD_CLOEXEC, 0));
    const int flags = ::fcntl(outra.xnValor(), F_GETFL);
    ::fcntl(outra.xnValor(), F_SETFL, flags | O_NONBLOCK);
    const std::string bloco(4096, 'x');
    while (::write(outra.xnValor(), bloco.data(), bloco.size()) > 0) {
    }
    const std::string byte = "x";
    while (::write(outra.xnValor(), byte.data(), 1) > 0) {
    }
    ::fcntl(outra.xnValor(), F_SETFL, flags & ~O_NONBLOCK);
  }
  // What is in the pipe now, without waiting.
  std::string xaLerTubo() {
    ::fcntl(leitura, F_SETFL, ::fcntl(leitura, F_GETFL) | O_NONBLOCK);
    std::string texto;
    char bloco[4096];
    for (ssize_t n; (n = ::read(leitura, bloco, sizeof bloco)) > 0;) {
      texto.append(bloco, static_cast<std::size_t>(n));
    }
    return texto;
  }
  // The lines written, the caller's filling left out.
  std::vector<std::string> xoLinhas(const std::string& texto) {
    std::vector<std::string> linhas;
    for (const std::string& linha : xoLinhasTexto(texto)) {
      const std::size_t inicio = linha.find_first_not_of('x');
      if (inicio != std::string::npos) linhas.push_back(linha.substr(inicio));
    }
    return linhas;
  }
  int xnExecutar() { return xnExecutarInstalador(argumentos, ambiente); }
  // The installer on a thread of its own, as the caller's process runs it
  // while the test plays the caller: `codigo` and `terminou` once it returns.
  std::thread xoExecutarAoLado() {
    return std::thread([this] {
      codigo = xnExecutar();
      terminou = true;
    });
  }

  const std::vector<std::string> argumentos = {
      std::string("--versao=") + kVersaoPedida, "--sha256=" + std::string(64, 'a'), "--tamanho=4096"};
  int leitura = -1;
  int escrita = -1;
  RelogioTeste relogio;
  AmbienteInstalador ambiente;
  int instalacoes = 0;
  std::atomic<bool> instalou{false};
  bool travadaDurante = false;
  std::function<void()> aoInstalar;
  std::atomic<bool> terminou{false};
  int codigo = -1;
};

// The caller fills its pipe while root installs and does not read it: the
// lock is let go before the sentence, which waits for room within its bound;
// read at last, the sentence is there whole.
TEST_F(ExecucaoInstalador, TravaLivreAntesDaSentencaQueNinguemLe) {
  ambiente.msEsperaSaida = 60000;
  aoInstalar = [this] { xEncherTubo(); };
  std::thread instalador = xoExecutarAoLado();
  // Free while the sentence still waits for a reader.
  const bool livreAntes =
      xlEsperar([&] { return (instalou.load() && xlTravaLivre()) || terminou.load(); }) &&
      !terminou.load();
  std::string lido;
  const bool fim = xlEsperar([&] {
    lido += xaLerTubo();
    return terminou.load();
  });
  instalador.join();
  lido += xaLerTubo();
  EXPECT_TRUE(livreAntes);
  EXPECT_TRUE(fim);
  EXPECT_TRUE(travadaDurante);
  EXPECT_EQ(codigo, 0);
  const std::vector<std::string> linhas = xoLinhas(lido);
  ASSERT_FALSE(linhas.empty());
  EXPECT_EQ(linhas.back(), kSentencaInstalada);
}

// Nobody ever reads: the sentence is dropped once its bound is over, and the
// installer ends, holding nothing.
TEST_F(ExecucaoInstalador, SentencaSemLeitorNaoPrendeOInstalador) {
  ambiente.msEsperaSaida = 100;
  aoInstalar = [this] { xEncherTubo(); };
  std::thread instalador = xoExecutarAoLado();
  const bool fim = xlEsperar([&] { return terminou.load(); });
  if (!fim) xaLerTubo();  // the blocked write gets room, so the test ends
  instalador.join();
  EXPECT_TRUE(fim) << "o instalador ficou preso escrevendo a sentença";
  EXPECT_EQ(codigo, 0);
  EXPECT_TRUE(xlTravaLivre());
  EXPECT_EQ(xaLerTubo().find(kSentencaInstalada), std::string::npos);
}

// In the unit: it says so itself, then installs under the lock.
TEST_F(ExecucaoInstalador, NaUnidadeDizQueRodaNela) {
  ambiente.pkexecUid.reset();
  ambiente.uidDaUnidade = std::to_string(::getuid());
  ambiente.nomeDaUnidade = "suporte-vantor-atualizacao-42.service";
  ambiente.systemd = true;  // no unit of a unit
  EXPECT_EQ(xnExecutar(), 0);
  xFecharEscrita();
  EXPECT_EQ(xoLinhas(xaLerTubo()),
            (std::vector<std::string>{"a instalação roda na unidade "
                                      "suporte-vantor-atualizacao-42.service do gerenciador do "
                                      "sistema (systemd)",
                                      kSentencaInstalada}));
  EXPECT_EQ(instalacoes, 1);
  EXPECT_TRUE(travadaDurante);
}

// Where systemd runs, each end of systemd-run: the unit's own code and
// sentence; a 0 only with the version asked for installed (a unit the
// manager skipped says 0 too); any other end waits for the unit, then asks
// dpkg. systemctl's "active" answers stand for a unit still installing; the
// last one installs (dpkg then has the version asked for) where `instala`.
TEST_F(ExecucaoInstalador, CadaFimDoSystemdRun) {
  const std::string unidade =
      "suporte-vantor-atualizacao-" + std::to_string(::getpid()) + ".service";
  // What the stand-in unit does to install: dpkg then has the version.
  const std::string instalar =
      "cp '" + (pasta / "status-nova").string() + "' '" + (pasta / "dpkg/status").string() + "'";
  struct Caso {
    const char* nome;
    std::string corpo;         // systemd-run's
    int ativa;                 // systemctl's "active" answers before "inactive"
    bool instala;              // dpkg has the version asked for once the unit ended
    int codigo;
    std::vector<std::string> linhas;
    int espera = kSegundosEsperaUnidade;  // the bound of the wait for the unit
  };
  const std::vector<Caso> casos = {
      {"a unidade recusou", "echo 'o pacote baixado é x, não o do Suporte'; exit 13", 0, false, 13,
       {"o pacote baixado é x, não o do Suporte"}},
      {"instalada", "echo 'a instalação roda na unidade u'; echo '" + std::string(kSentencaInstalada) +
                        "'; " + instalar + "; exit 0",
       0, true, 0, {"a instalação roda na unidade u", kSentencaInstalada}},
      {"pulada pelo gerenciador", "exit 0", 0, false, 15,
       {"o systemd-run disse que a unidade " + unidade +
        " terminou bem, mas a versão 1.2.2-1~deb12 não está instalada: o gerenciador do sistema "
        "(systemd) não rodou a instalação (uma condição posta na unidade pode tê-la pulado)"}},
      {"systemd-run morto enquanto a unidade instala", "kill -KILL $$", 3, true, 0,
       {"versão 1.2.2-1~deb12 instalada: o sistema de pacotes a tem (o systemd-run, que esperava "
        "pela unidade " + unidade + ", terminou pelo sinal 9 (SIGKILL))"}},
      {"systemd-run morto, a unidade não instalou", "kill -KILL $$", 2, false, 15,
       {"a versão 1.2.2-1~deb12 não foi instalada: o systemd-run, que pedia a instalação ao "
        "gerenciador do sistema (systemd) como a unidade " + unidade +
        ", terminou pelo sinal 9 (SIGKILL) sem dizer o resultado dela"}},
      {"a unidade não começou", "echo 'Failed to start transient service unit' >&2; exit 1", 0,
       false, 15,
       {"a versão 1.2.2-1~deb12 não foi instalada: o systemd-run, que pedia a instalação ao "
        "gerenciador do sistema (systemd) como a unidade " + unidade +
        ", terminou com o código 1 sem dizer o resultado dela"}},
      {"ainda instala depois do prazo", "kill -TERM $$", 1000000, false, 15,
       {"a unidade " + unidade + " do gerenciador do sistema ainda instalava a versão "
        "1.2.2-1~deb12 depois de 5 s, e o systemd-run, que esperava por ela, terminou pelo "
        "sinal 15 (SIGTERM)"},
       5},
  };
  ambiente.systemd = true;
  // The caller's low hard limit does not count for a unit: it starts with
  // the system's.
  ambiente.limiteCurto = "o limite RLIMIT_FSIZE de quem pediu a atualização (4096) é menor";
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    xDpkg("1.2.1-1~deb12");
    fs::remove(pasta / "consultas");
    ambiente.unidade.segundosEsperaUnidade = caso.espera;
    const fs::path argumentosRun = pasta / "argumentos";
    xoScript("systemd-run", "printf '%s\\n' \"$@\" > '" + argumentosRun.string() + "'\n" +
                                caso.corpo);
    // Each answer counted; the stand-in unit installs as it ends.
    xoScript("systemctl",
             "[ \"$*\" = 'show --property=ActiveState --value -- " + unidade + "' ] || exit 9\n" +
                 "echo x >> '" + (pasta / "consultas").string() + "'\n" +
                 "n=$(wc -l < '" + (pasta / "consultas").string() + "')\n" +
                 "if [ \"$n\" -le " + std::to_string(caso.ativa) + " ]; then echo active; exit 0; fi\n" +
                 (caso.instala ? instalar : std::string(":")) + "\necho inactive");
    const auto antes = relogio.xoEsperas().size();
    const int codigo = xnExecutar();
    EXPECT_EQ(codigo, caso.codigo);
    EXPECT_EQ(xoLinhas(xaLerTubo()), caso.linhas);
    EXPECT_EQ(instalacoes, 0);  // root's install is the unit's
    const std::size_t esperas = relogio.xoEsperas().size() - antes;
    if (caso.ativa < 1000000) {
      EXPECT_EQ(esperas, static_cast<std::size_t>(caso.ativa));
    }
    EXPECT_EQ(xaLer(argumentosRun),
              "--wait\n--pipe\n--collect\n--quiet\n--service-type=exec\n--unit=" + unidade +
                  "\n--description=Instalação da versão nova do Suporte\n"
                  "--setenv=SUPORTE_ATUALIZACAO_UID=" + std::to_string(::getuid()) +
                  "\n--setenv=SUPORTE_ATUALIZACAO_UNIDADE=" + unidade +
                  "\n--\n/usr/libexec/suporte-vantor/instalar-atualizacao\n" + argumentos[0] +
                  "\n" + argumentos[1] + "\n" + argumentos[2] + "\n");
  }
}

// Without systemd the install runs in the caller's limits: a hard limit
// root could not raise refuses it before anything.
TEST_F(ExecucaoInstalador, LimiteCurtoRecusaOndeAInstalacaoRodaNele) {
  ambiente.limiteCurto =
      "o limite RLIMIT_FSIZE de quem pediu a atualização (4096) é menor que o que a instalação "
      "precisa, e o administrador não tem como desfazê-lo aqui (sem CAP_SYS_RESOURCE)";
  EXPECT_EQ(xnExecutar(), 15);
  xFecharEscrita();
  EXPECT_EQ(xoLinhas(xaLerTubo()),
            std::vector<std::string>{"o instalador de atualizações não pôde partir de um estado "
                                     "conhecido (" + ambiente.limiteCurto + ")"});
  EXPECT_EQ(instalacoes, 0);
}

// A wait for systemd-run that fails tells nothing of its end: never a 0.
TEST_F(ExecucaoInstalador, EsperaQueFalhaNaoEhInstalada) {
  ambiente.systemd = true;
  xoScript("systemd-run", "exit 0");
  xoScript("systemctl", "echo inactive");
  // With SIGCHLD ignored the child is reaped by the kernel: waitpid fails.
  struct sigaction ignorar {};
  struct sigaction antes {};
  ignorar.sa_handler = SIG_IGN;
  ::sigaction(SIGCHLD, &ignorar, &antes);
  const int codigo = xnExecutar();
  ::sigaction(SIGCHLD, &antes, nullptr);
  EXPECT_EQ(codigo, 15);
  xFecharEscrita();
  const std::vector<std::string> linhas = xoLinhas(xaLerTubo());
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_NE(linhas[0].find("não pôde ser acompanhado (waitpid: "), std::string::npos) << linhas[0];
}

}  // namespace
}  // namespace vantor::testes
