#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <thread>

#include "base/Arquivos.h"
#include "base/ArvoreProcessos.h"
#include "base/Elevacao.h"
#include "base/ExecucaoProcesso.h"
#include "base/GrupoProcessos.h"
#include "base/LeituraProc.h"
#include "base/ProcessoSolto.h"
#include "base/RegistroProcessos.h"
#include "base/Sistema.h"
#include "base/Texto.h"
#include "testes/comum/PastaTeste.h"
#include "testes/comum/RelogioTeste.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Cronometro = std::chrono::steady_clock;

// How late a time-out or a cancellation may take effect on a busy machine
// (sanitizers, parallel tests); the loop itself reacts within 50 ms.
constexpr auto kFolga = 400ms;

long long xnMs(Cronometro::time_point desde) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Cronometro::now() - desde).count();
}

// State letter of /proc/PID/stat, or 0 when the process is gone. Read with
// read(2): a process reaped between the open and the read fails the read
// with ESRCH, which libstdc++'s streams throw as an exception.
char xcEstado(pid_t pid) {
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[1024];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (n <= 0) return 0;
  const std::string texto(buffer, static_cast<std::size_t>(n));
  const std::size_t fim = texto.rfind(')');
  if (fim == std::string::npos || fim + 2 >= texto.size()) return 0;
  return texto[fim + 2];
}
bool xlVivo(pid_t pid) {
  const char e = xcEstado(pid);
  return e != 0 && e != 'Z' && e != 'X';
}
// Waits up to the time for the process to be gone (or a zombie).
bool xlTerminou(pid_t pid, std::chrono::milliseconds prazo = 2000ms) {
  const auto fim = Cronometro::now() + prazo;
  while (xlVivo(pid)) {
    if (Cronometro::now() > fim) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}
std::uint64_t xnInicio(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string texto((std::istreambuf_iterator<char>(stat)), {});
  std::istringstream campos(texto.substr(texto.rfind(')') + 2));
  std::string campo;
  for (int i = 3; i <= 22 && campos >> campo; ++i) {
  }
  return std::stoull(campo);
}

class Processos : public testes::PastaTeste {
 protected:
  fs::path xoScript(const std::string& nome, const std::string& corpo) {
    const fs::path caminho = pasta / nome;
    xGravar(caminho, "#!/bin/sh\n" + corpo + "\n");
    ::chmod(caminho.c_str(), 0755);
    return caminho;
  }
  // Waits until a file written by a child holds a full line, then returns it.
  std::string xaEsperarLinha(const fs::path& arquivo, std::chrono::milliseconds prazo = 3000ms) {
    const auto fim = Cronometro::now() + prazo;
    for (;;) {
      const std::string texto = xaLer(arquivo);
      if (!texto.empty() && texto.back() == '\n') return texto.substr(0, texto.size() - 1);
      if (Cronometro::now() > fim) return {};
      std::this_thread::sleep_for(10ms);
    }
  }
  // Pids written one per line.
  std::vector<pid_t> xoPids(const std::string& texto) {
    std::vector<pid_t> pids;
    std::istringstream linhas(texto);
    for (std::string linha; std::getline(linhas, linha);) {
      if (!linha.empty()) pids.push_back(std::stoi(linha));
    }
    return pids;
  }
};

// ---- hidden console programs ----

TEST_F(Processos, ProgramaQueTerminaSozinho) {
  struct Caso {
    std::string corpo;
    std::vector<std::string> argumentos;
    int codigo;
    std::string saida;
  };
  const Caso casos[] = {
      {"exit 3", {}, 3, ""},
      {"printf a; printf b >&2; printf c", {}, 0, "abc"},
      // Standard input is /dev/null: the read meets its end at once.
      {"read linha; echo \"leitura=$?\"", {}, 0, "leitura=1\n"},
      // Arguments arrive one by one, untouched by any shell.
      {"printf '[%s]' \"$@\"", {"a b", "\"q\"", "", "$HOME", "*"}, 0, "[a b][\"q\"][][$HOME][*]"},
      {"kill -TERM $$", {}, 128 + SIGTERM, ""},
  };
  for (const Caso& caso : casos) {
    const ResultadoProcesso r =
        xoExecutarProcesso(xoScript("p.sh", caso.corpo), caso.argumentos, 10, nullptr, nullptr);
    EXPECT_TRUE(r.iniciou) << caso.corpo;
    EXPECT_FALSE(r.tempoEsgotado) << caso.corpo;
    EXPECT_FALSE(r.cancelado) << caso.corpo;
    EXPECT_EQ(r.codigo, caso.codigo) << caso.corpo;
    EXPECT_EQ(r.saida, caso.saida) << caso.corpo;
    EXPECT_EQ(r.erro, "") << caso.corpo;
  }
}

TEST_F(Processos, SaidaLimitadaSemTravarOPrograma) {
  // 200,000 bytes: far more than the pipe holds, so a reader that stopped
  // reading at the cap would leave the program blocked until the time-out.
  const ResultadoProcesso r =
      xoExecutarProcesso(xoScript("muito.sh", "head -c 200000 /dev/zero; echo fim >&2; exit 7"), {},
                         10s, nullptr, nullptr, xoRelogioSistema());
  EXPECT_TRUE(r.iniciou);
  EXPECT_FALSE(r.tempoEsgotado);
  EXPECT_EQ(r.codigo, 7);
  EXPECT_GT(r.saida.size(), kLimiteSaida);
  EXPECT_LE(r.saida.size(), kLimiteSaida + 4096);
  EXPECT_EQ(r.saida.find_first_not_of('\0'), std::string::npos);
}

TEST_F(Processos, ProgramaInexistenteNaoInicia) {
  const ResultadoProcesso r = xoExecutarProcesso(pasta / "nao-existe", {}, 10, nullptr, nullptr);
  EXPECT_FALSE(r.iniciou);
  EXPECT_EQ(r.codigo, -1);
  EXPECT_EQ(r.erro, "posix_spawn falhou (erro 2)");
  EXPECT_EQ(r.saida, "");
}

// The deadline and the flag are looked at on every turn, so a program that
// never pauses its output is ended as promptly as a silent one, and the
// whole group goes, the background child included.
TEST_F(Processos, PrazoECancelamentoEncerramOGrupoATempo) {
  struct Caso {
    std::string nome, corpo;
    bool cancelar;
  };
  const Caso casos[] = {
      {"silencioso, prazo", "sleep 60 & echo $!; sleep 60", false},
      {"silencioso, cancelamento", "sleep 60 & echo $!; sleep 60", true},
      {"sem pausa, prazo", "sleep 60 & echo $!; exec yes", false},
      {"sem pausa, cancelamento", "sleep 60 & echo $!; exec yes", true},
  };
  for (const Caso& caso : casos) {
    std::atomic<bool> cancelar{false};
    const auto prazo = caso.cancelar ? 60s : std::chrono::milliseconds(300ms);
    // Timed from before the canceller starts counting its 300 ms.
    const auto inicio = Cronometro::now();
    std::thread quemCancela;
    if (caso.cancelar) {
      quemCancela = std::thread([&] {
        std::this_thread::sleep_for(300ms);
        cancelar = true;
      });
    }
    const ResultadoProcesso r = xoExecutarProcesso(xoScript("longo.sh", caso.corpo), {}, prazo,
                                                   nullptr, &cancelar, xoRelogioSistema());
    const long long ms = xnMs(inicio);
    if (quemCancela.joinable()) quemCancela.join();

    EXPECT_TRUE(r.iniciou) << caso.nome;
    EXPECT_EQ(r.tempoEsgotado, !caso.cancelar) << caso.nome;
    EXPECT_EQ(r.cancelado, caso.cancelar) << caso.nome;
    EXPECT_EQ(r.codigo, 1) << caso.nome;
    EXPECT_GE(ms, 300) << caso.nome;
    EXPECT_LT(ms, 300 + std::chrono::milliseconds(kFolga).count()) << caso.nome;
    EXPECT_LE(r.saida.size(), kLimiteSaida + 4096) << caso.nome;
    const std::size_t fimLinha = r.saida.find('\n');
    ASSERT_NE(fimLinha, std::string::npos) << caso.nome;
    const pid_t filho = std::stoi(r.saida.substr(0, fimLinha));
    EXPECT_TRUE(xlTerminou(filho)) << caso.nome;
  }
}

TEST_F(Processos, PrazoZeroOuNegativoEncerraNaPrimeiraVolta) {
  for (int segundos : {0, -5}) {
    const auto inicio = Cronometro::now();
    const ResultadoProcesso r =
        xoExecutarProcesso(xoScript("s.sh", "sleep 60"), {}, segundos, nullptr, nullptr);
    EXPECT_TRUE(r.iniciou);
    EXPECT_TRUE(r.tempoEsgotado);
    EXPECT_EQ(r.codigo, 1);
    EXPECT_LT(xnMs(inicio), std::chrono::milliseconds(kFolga).count());
  }
}

// The deadline is the given clock's: an hour's limit ends a running program
// as soon as that clock has passed it, with no real wait for the hour.
TEST_F(Processos, PrazoMedidoNoRelogioDado) {
  testes::RelogioTeste relogio;
  const fs::path iniciou = pasta / "iniciou";
  std::atomic<bool> fim{false};
  std::thread relogista([&] {
    while (!fim.load() && !fs::exists(iniciou)) std::this_thread::sleep_for(10ms);
    relogio.xAvancar(std::chrono::milliseconds(1h).count());
  });
  const auto inicio = Cronometro::now();
  const ResultadoProcesso r = xoExecutarProcesso(
      xoScript("hora.sh", "echo $$; : > '" + xaTextoCaminho(iniciou) + "'; sleep 60"), {}, 1h,
      nullptr, nullptr, relogio);
  const long long ms = xnMs(inicio);
  fim = true;
  relogista.join();
  EXPECT_TRUE(r.iniciou);
  EXPECT_TRUE(r.tempoEsgotado);
  EXPECT_EQ(r.codigo, 1);
  EXPECT_LT(ms, 5000);
  const std::size_t fimLinha = r.saida.find('\n');
  ASSERT_NE(fimLinha, std::string::npos);
  EXPECT_TRUE(xlTerminou(std::stoi(r.saida.substr(0, fimLinha))));
}

// Closing standard output and error does not end a program: one that runs on
// is ended with its group once the deadline comes, like a time-out.
TEST_F(Processos, SaidaFechadaSemTerminarEncerraNoPrazo) {
  const auto inicio = Cronometro::now();
  const ResultadoProcesso r = xoExecutarProcesso(
      xoScript("fecha.sh", "sleep 60 >/dev/null 2>&1 & echo $!; exec >&- 2>&-; sleep 60"), {},
      500ms, nullptr, nullptr, xoRelogioSistema());
  EXPECT_TRUE(r.iniciou);
  EXPECT_TRUE(r.tempoEsgotado);
  EXPECT_EQ(r.codigo, kCodigoAindaAtivo);
  EXPECT_LT(xnMs(inicio), 500 + std::chrono::milliseconds(kFolga).count());
  const std::size_t fimLinha = r.saida.find('\n');
  ASSERT_NE(fimLinha, std::string::npos);
  EXPECT_TRUE(xlTerminou(std::stoi(r.saida.substr(0, fimLinha)))) << "the group's other process";
}

TEST_F(Processos, ComGrupoDadoOProgramaEntraNoGrupo) {
  GrupoProcessos grupo;
  std::string erro;
  ASSERT_TRUE(grupo.xlIniciar("/bin/sleep", {"60"}, {}, erro)) << erro;
  const ResultadoProcesso r =
      xoExecutarProcesso(xoScript("g.sh", "cut -d' ' -f5 /proc/$$/stat; sleep 60"), {}, 2s, &grupo,
                         nullptr, xoRelogioSistema());
  EXPECT_TRUE(r.tempoEsgotado);
  EXPECT_EQ(r.saida, std::to_string(grupo.xoIdentificador()) + "\n");
  // Only the program's own tree was ended, not the rest of the group.
  EXPECT_TRUE(grupo.xlAtivo());
  grupo.xEncerrar();
  EXPECT_FALSE(grupo.xlAtivo());
}

TEST_F(Processos, ProcessoRodandoPeloNomeDoExecutavel) {
  const std::string nome = "SonoTeste" + std::to_string(::getpid());
  fs::copy_file("/bin/sleep", pasta / nome);
  GrupoProcessos grupo;
  std::string erro;
  ASSERT_TRUE(grupo.xlIniciar(pasta / nome, {"60"}, {}, erro)) << erro;
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(xlProcessoRodando(nome));
  EXPECT_TRUE(xlProcessoRodando(xaMinusculas(nome)));
  EXPECT_FALSE(xlProcessoRodando(xaTextoCaminho(pasta / nome)));
  EXPECT_FALSE(xlProcessoRodando(nome.substr(0, nome.size() - 1)));
  EXPECT_FALSE(xlProcessoRodando(""));
  EXPECT_TRUE(xlProcessoRodando("testes_base"));  // this very process
  grupo.xEncerrar();
  EXPECT_FALSE(xlProcessoRodando(nome));
}

// ---- process group ----

TEST_F(Processos, GrupoTerminaJunto) {
  const fs::path pids = pasta / "pids";
  // A background child, one that moved to a session of its own and the main
  // program itself.
  const fs::path script = xoScript(
      "grupo.sh",
      "sleep 60 & echo $! >> \"$1\"; setsid sleep 60 & echo $! >> \"$1\"; echo $$ >> \"$1\"; wait");
  GrupoProcessos grupo;
  std::string erro;
  ASSERT_TRUE(grupo.xlIniciar(script, {xaTextoCaminho(pids)}, {}, erro)) << erro;
  std::vector<pid_t> lista;
  for (int i = 0; i < 300 && lista.size() < 3; ++i) {
    std::this_thread::sleep_for(10ms);
    lista = xoPids(xaLer(pids));
  }
  ASSERT_EQ(lista.size(), 3u);
  EXPECT_TRUE(grupo.xlAtivo());

  const std::vector<ProcessoRegistrado> processos = grupo.xoProcessos();
  ASSERT_GE(processos.size(), 2u);
  EXPECT_EQ(processos[0].pid, static_cast<std::uint32_t>(lista[2]));  // the program first
  for (const ProcessoRegistrado& p : processos) {
    EXPECT_EQ(p.criacao, xnInicio(static_cast<pid_t>(p.pid)));
  }

  grupo.xEncerrar();
  for (pid_t pid : lista) EXPECT_TRUE(xlTerminou(pid)) << pid;
  EXPECT_FALSE(grupo.xlAtivo());
  EXPECT_EQ(grupo.xoIdentificador(), 0);
  EXPECT_TRUE(grupo.xoProcessos().empty());
}

TEST_F(Processos, GrupoAtivoEnquantoUmOrfaoRoda) {
  const fs::path pids = pasta / "pids";
  GrupoProcessos grupo;
  std::string erro;
  ASSERT_TRUE(grupo.xlIniciar(xoScript("orfao.sh", "sleep 60 & echo $! > \"$1\""),
                              {xaTextoCaminho(pids)}, {}, erro))
      << erro;
  const pid_t orfao = std::stoi(xaEsperarLinha(pids));
  std::this_thread::sleep_for(100ms);  // the main program has ended by now
  EXPECT_TRUE(grupo.xlAtivo());
  grupo.xEncerrar();
  EXPECT_TRUE(xlTerminou(orfao));
}

TEST_F(Processos, GrupoNaPastaDeTrabalhoEFalhaAoIniciar) {
  const fs::path trabalho = pasta / "trabalho";
  fs::create_directory(trabalho);
  GrupoProcessos grupo;
  std::string erro;
  ASSERT_TRUE(grupo.xlIniciar(xoScript("pwd.sh", "pwd > \"$1\""), {xaTextoCaminho(pasta / "pwd")},
                              trabalho, erro))
      << erro;
  EXPECT_EQ(xaEsperarLinha(pasta / "pwd"), xaTextoCaminho(trabalho));

  // A new start ends the previous program first.
  ASSERT_TRUE(grupo.xlIniciar("/bin/sleep", {"60"}, {}, erro)) << erro;
  const pid_t primeiro = grupo.xoIdentificador();
  ASSERT_TRUE(grupo.xlIniciar("/bin/sleep", {"60"}, {}, erro)) << erro;
  EXPECT_TRUE(xlTerminou(primeiro));
  EXPECT_TRUE(xlVivo(grupo.xoIdentificador()));

  EXPECT_FALSE(grupo.xlIniciar(pasta / "nao-existe", {}, {}, erro));
  EXPECT_EQ(erro, "posix_spawn falhou (erro 2)");
  EXPECT_FALSE(grupo.xlAtivo());
}

TEST_F(Processos, EncerramentoDeEmergencia) {
  const fs::path pids = pasta / "pids";
  GrupoProcessos grupo;
  grupo.emergencia = true;
  std::string erro;
  ASSERT_TRUE(grupo.xlIniciar(xoScript("e.sh", "sleep 60 & echo $! > \"$1\"; wait"),
                              {xaTextoCaminho(pids)}, {}, erro))
      << erro;
  const pid_t filho = std::stoi(xaEsperarLinha(pids));
  std::thread outra([] { xEncerrarGrupoEmergencia(); });
  outra.join();
  EXPECT_TRUE(xlTerminou(filho));
  EXPECT_FALSE(grupo.xlAtivo());
  grupo.xEncerrar();
  // Nothing is published once the group has ended.
  GrupoProcessos outroGrupo;
  ASSERT_TRUE(outroGrupo.xlIniciar("/bin/sleep", {"60"}, {}, erro)) << erro;
  xEncerrarGrupoEmergencia();
  EXPECT_TRUE(outroGrupo.xlAtivo());
}

// ---- registry and folders ----

TEST_F(Processos, RegistroEncerraSoOsMesmosProcessos) {
  GrupoProcessos a, b;
  std::string erro;
  ASSERT_TRUE(a.xlIniciar("/bin/sleep", {"60"}, {}, erro)) << erro;
  ASSERT_TRUE(b.xlIniciar("/bin/sleep", {"60"}, {}, erro)) << erro;
  const pid_t pa = a.xoIdentificador(), pb = b.xoIdentificador();
  const fs::path registro = pasta / "registro";

  ASSERT_TRUE(xlGravarRegistroProcessos(registro, {{static_cast<std::uint32_t>(pa), xnInicio(pa)},
                                                   {static_cast<std::uint32_t>(pb), 7}}));
  EXPECT_EQ(xaLer(registro), std::to_string(pa) + " " + std::to_string(xnInicio(pa)) + "\n" +
                                 std::to_string(pb) + " 7\n");
  EXPECT_EQ(xnModo(registro), 0600u);

  // b's pid with another start time stands for a pid given to a new process;
  // the caller itself is never ended; malformed lines are passed over.
  const std::string eu = std::to_string(::getpid()) + " " + std::to_string(xnInicio(::getpid()));
  const std::string sa = std::to_string(pa) + " " + std::to_string(xnInicio(pa));
  const std::string sb = std::to_string(pb) + " " + std::to_string(xnInicio(pb));
  xGravar(registro, std::to_string(pb) + " " + std::to_string(xnInicio(pb) + 1) + "\n" + eu + "\n" +
                        sb + "\r\n" + " " + sb + "\n" + sb + "x\n" + std::to_string(pb) + "  \n" +
                        std::to_string(pb) + " 0\n" + "99999999999 1\n" + std::to_string(pb) +
                        " 123456789012345678901\n" + sa);
  EXPECT_EQ(xnEncerrarProcessosRegistrados(registro), 1);
  EXPECT_TRUE(xlTerminou(pa));
  EXPECT_TRUE(xlVivo(pb));
  EXPECT_FALSE(fs::exists(registro));

  // A file from before this boot names no running process.
  ASSERT_TRUE(
      xlGravarRegistroProcessos(registro, {{static_cast<std::uint32_t>(pb), xnInicio(pb)}}));
  struct utimbuf antigo {
    1000000000, 1000000000
  };
  ASSERT_EQ(::utime(registro.c_str(), &antigo), 0);
  EXPECT_EQ(xnEncerrarProcessosRegistrados(registro), 0);
  EXPECT_TRUE(xlVivo(pb));
  EXPECT_FALSE(fs::exists(registro));

  EXPECT_EQ(xnEncerrarProcessosRegistrados(pasta / "nao-existe"), 0);
}

TEST_F(Processos, PastaEncerraSoQuemRodaDela) {
  const fs::path app = pasta / "app", irma = pasta / "app2";
  fs::create_directories(app / "sub");
  fs::create_directory(irma);
  fs::copy_file("/bin/sleep", app / "sub" / "sono");
  fs::copy_file("/bin/sleep", irma / "sono");
  GrupoProcessos dentro, vizinho;
  std::string erro;
  ASSERT_TRUE(dentro.xlIniciar(app / "sub" / "sono", {"60"}, {}, erro)) << erro;
  ASSERT_TRUE(vizinho.xlIniciar(irma / "sono", {"60"}, {}, erro)) << erro;
  std::this_thread::sleep_for(50ms);

  EXPECT_EQ(xnEncerrarProcessosDaPasta(app), 1);
  EXPECT_TRUE(xlTerminou(dentro.xoIdentificador()));
  EXPECT_TRUE(xlVivo(vizinho.xoIdentificador()));
  EXPECT_EQ(xnEncerrarProcessosDaPasta({}), 0);
  EXPECT_EQ(xoProcurarNoPath("sh"), fs::path());
}

// The root and the system's folders hold every user's programs (this test's
// shell and its sleep among them): they are refused, and nothing is ended.
TEST_F(Processos, PastaDoSistemaRecusada) {
  GrupoProcessos sono;
  std::string erro;
  ASSERT_TRUE(sono.xlIniciar("/bin/sleep", {"60"}, {}, erro)) << erro;
  fs::create_directory_symlink("/usr", pasta / "usr");
  const char* home = std::getenv("HOME");
  for (const fs::path& sistema :
       {fs::path("/"), fs::path("/usr"), fs::path("/usr/bin/"), fs::path("/bin"),
        fs::path("/usr/local"), fs::path("/usr/local/bin"), fs::path("/opt"),
        fs::path("//usr/./bin"), pasta / "usr", pasta / "usr" / "lib",
        fs::path(home != nullptr ? home : "/root")}) {
    EXPECT_TRUE(xlPastaDoSistema(sistema)) << sistema;
    EXPECT_EQ(xnEncerrarProcessosDaPasta(sistema), -1) << sistema;
  }
  EXPECT_TRUE(sono.xlAtivo());
  for (const fs::path& comum : {pasta, fs::path("/opt/vantor"), fs::path("/usr/local/vantor")}) {
    EXPECT_FALSE(xlPastaDoSistema(comum)) << comum;
  }
}

// A copy of this test program, run from a folder of its own, ends what runs
// from that folder and lives on.
TEST_F(Processos, PastaNuncaEncerraQuemChama) {
  const char* ajudante = std::getenv("SUPORTE_TESTE_PASTA_PROPRIA");
  if (ajudante != nullptr) {
    GrupoProcessos grupo;
    std::string erro;
    ASSERT_TRUE(grupo.xlIniciar(fs::path(ajudante) / "sono", {"60"}, {}, erro)) << erro;
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(xnEncerrarProcessosDaPasta(ajudante), 1);
    EXPECT_TRUE(xlTerminou(grupo.xoIdentificador()));
    return;
  }
  const fs::path propria = pasta / "propria";
  fs::create_directory(propria);
  std::error_code ec;
  fs::create_hard_link(xoExecutavelAtual(), propria / "testes", ec);
  if (ec) fs::copy_file(xoExecutavelAtual(), propria / "testes");
  fs::copy_file("/bin/sleep", propria / "sono");
  ::setenv("SUPORTE_TESTE_PASTA_PROPRIA", propria.c_str(), 1);
  const ResultadoProcesso r = xoExecutarProcesso(
      propria / "testes", {"--gtest_filter=Processos.PastaNuncaEncerraQuemChama"}, 120, nullptr,
      nullptr);
  ::unsetenv("SUPORTE_TESTE_PASTA_PROPRIA");
  EXPECT_EQ(r.codigo, 0) << r.saida;
  EXPECT_NE(r.saida.find("[  PASSED  ] 1 test"), std::string::npos) << r.saida;
}

// ---- detached, elevated, waiting ----

TEST_F(Processos, ProcessoSoltoSobreviveAoPai) {
  const fs::path marca = pasta / "marca";
  const fs::path script =
      xoScript("solto.sh", "sleep 0.3; echo \"$(pwd) $(cut -d' ' -f6 /proc/$$/stat) $$\" > \"$1\"");
  const pid_t pai = ::fork();
  ASSERT_GE(pai, 0);
  if (pai == 0) {
    ::setpgid(0, 0);
    std::string erro;
    ::_exit(xlAbrirProcessoSolto(script, {xaTextoCaminho(marca)}, erro) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pai, &status, 0), pai);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ::kill(-pai, SIGKILL);  // the parent's group and everything left in it

  std::istringstream linha(xaEsperarLinha(marca));
  std::string pastaFilho;
  pid_t sessao = 0, pid = 0;
  linha >> pastaFilho >> sessao >> pid;
  EXPECT_EQ(pastaFilho, xaTextoCaminho(pasta));  // started in its program's folder
  EXPECT_EQ(sessao, pid);                        // leads a session of its own

  std::string erro;
  EXPECT_FALSE(xlAbrirProcessoSolto(pasta / "nao-existe", {}, erro));
  EXPECT_EQ(erro, "posix_spawn falhou (erro 2)");
}

// A detached program that ends is collected, not left a zombie until we exit.
TEST_F(Processos, ProcessoSoltoQueTerminaNaoFicaZumbi) {
  const fs::path marca = pasta / "pid";
  std::string erro;
  ASSERT_TRUE(
      xlAbrirProcessoSolto(xoScript("breve.sh", "echo $$ > \"$1\""), {xaTextoCaminho(marca)}, erro))
      << erro;
  const std::string pid = xaEsperarLinha(marca, 20000ms);
  ASSERT_FALSE(pid.empty());
  bool recolhido = false;
  for (int i = 0; i < 1000 && !recolhido; ++i) {
    recolhido = !fs::exists("/proc/" + pid);
    if (!recolhido) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(recolhido) << "o processo " << pid << " ficou zumbi";
}

// A stand-in for pkexec runs the program as it is, or answers as pkexec does
// when the prompt is dismissed (126) or authorisation fails (127).
TEST_F(Processos, ExecucaoElevadaEsperando) {
  const fs::path elevador = xoScript("elevador", "exec \"$@\"");
  const fs::path programa = xoScript(
      "programa.sh",
      "echo \"$# $1\" > \"$2\"; echo $$ > \"$2.pid\"; [ \"$3\" = dorme ] && sleep 60; exit 5");
  const fs::path saida = pasta / "saida";
  std::string erro = "intocado";
  EXPECT_EQ(xnExecutarElevadoEsperando(elevador, programa, {"um argumento", xaTextoCaminho(saida)},
                                       5s, erro),
            5);
  EXPECT_EQ(erro, "intocado");
  EXPECT_EQ(xaLer(saida), "2 um argumento\n");

  fs::remove(pasta / "saida.pid");
  EXPECT_EQ(xnExecutarElevadoEsperando(elevador, programa, {"x", xaTextoCaminho(saida), "dorme"},
                                       200ms, erro),
            -1);
  EXPECT_EQ(erro, "não terminou em 200 ms");
  // On a busy machine the program may not have written its pid yet.
  std::vector<pid_t> pids;
  for (int i = 0; i < 1000 && pids.empty(); ++i) {
    pids = xoPids(xaLer(pasta / "saida.pid"));
    if (pids.empty()) std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(pids.size(), 1u);
  EXPECT_TRUE(xlVivo(pids[0]));  // left running
  ::kill(pids[0], SIGKILL);

  for (auto [codigo, texto] : {std::pair{126, "elevação cancelada pelo usuário"},
                               std::pair{127, "falha ao executar (erro 127)"}}) {
    const fs::path recusa = xoScript("recusa", "exit " + std::to_string(codigo));
    erro.clear();
    EXPECT_EQ(xnExecutarElevadoEsperando(recusa, programa, {}, 5s, erro), -1);
    EXPECT_EQ(erro, texto);
  }
}

TEST_F(Processos, RelancamentoElevado) {
  const fs::path elevador = xoScript("elevador", "sleep 0.1; exec \"$@\"");
  const fs::path marca = pasta / "marca";
  const fs::path programa = xoScript("programa.sh", "echo \"$1\" > \"$2\"; sleep 0.5");
  std::string erro = "intocado";
  EXPECT_TRUE(
      xlRelancarElevado(elevador, programa, {"--aguardar-pid=1", xaTextoCaminho(marca)}, erro));
  EXPECT_EQ(erro, "intocado");
  EXPECT_EQ(xaEsperarLinha(marca), "--aguardar-pid=1");

  EXPECT_FALSE(xlRelancarElevado(xoScript("recusa", "sleep 0.1; exit 126"), programa, {}, erro));
  EXPECT_EQ(erro, "elevação cancelada pelo usuário");
}

TEST_F(Processos, SemPkexecElevacaoNaoSuportada) {
  if (::access("/usr/bin/pkexec", X_OK) == 0) GTEST_SKIP() << "pkexec instalado";
  std::string erro;
  EXPECT_FALSE(xlRelancarComoAdministrador({"--bandeja"}, erro));
  EXPECT_EQ(erro, "não suportado neste sistema (pkexec não encontrado)");
  erro.clear();
  EXPECT_EQ(xnExecutarComoAdministradorEsperando({"--instalar-servico"}, 60, erro), -1);
  EXPECT_EQ(erro, "não suportado neste sistema (pkexec não encontrado)");
}

TEST_F(Processos, EsperarProcessoTerminar) {
  // Ids that name no running process return at once.
  GrupoProcessos terminado;
  std::string erro;
  ASSERT_TRUE(terminado.xlIniciar("/bin/true", {}, {}, erro)) << erro;
  const pid_t velho = terminado.xoIdentificador();
  terminado.xEncerrar();
  for (std::int64_t pid :
       {std::int64_t{0}, std::int64_t{-5}, std::int64_t{velho}, std::int64_t{1} << 40}) {
    const auto inicio = Cronometro::now();
    xEsperarProcessoTerminar(pid, 5);
    EXPECT_LT(xnMs(inicio), 200) << pid;
  }

  GrupoProcessos vivo;
  ASSERT_TRUE(vivo.xlIniciar("/bin/sleep", {"60"}, {}, erro)) << erro;
  auto inicio = Cronometro::now();
  xEsperarProcessoTerminar(vivo.xoIdentificador(), 300ms);
  EXPECT_GE(xnMs(inicio), 300);
  EXPECT_LT(xnMs(inicio), 300 + std::chrono::milliseconds(kFolga).count());

  // A process that ends while waited for ends the wait.
  GrupoProcessos breve;
  ASSERT_TRUE(breve.xlIniciar("/bin/sleep", {"0.2"}, {}, erro)) << erro;
  inicio = Cronometro::now();
  xEsperarProcessoTerminar(breve.xoIdentificador(), 5);
  EXPECT_LT(xnMs(inicio), 200 + std::chrono::milliseconds(kFolga).count());
}

}  // namespace
}  // namespace vantor
