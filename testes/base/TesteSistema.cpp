/*
 * Tests the version text, facts about the running process, the argument vector for child programs
 * and the per-user application folders. The version builder is first fed fixed strings and then
 * compared with the live system. The argument vector is handed to a real printf, whose output
 * shows what the child received. The folder tests steer the code through HOME and the XDG
 * variables, which are state of the whole process, so the fixture sets them again before each
 * test.
 */
#include "base/Sistema.h"

#include <spawn.h>
#include <stdlib.h>
#include <sys/utsname.h>
#include <sys/wait.h>

#include "base/Arquivos.h"
#include "testes/comum/PastaTeste.h"

// Handed to posix_spawn so that the child inherits this process's environment.
extern char** environ;

namespace vantor {
namespace {

namespace fs = std::filesystem;

// PRETTY_NAME wins over NAME, and with neither the name is "Linux". Kernel numbers stop at the
// first other character: "6.7.4-arch1-1" gives 6, 7, 4, while "5.10" leaves the third at 0. An
// empty kernel text also drops the kernel part from the result.
TEST(Sistema, VersaoMontadaDoOsReleaseEDoKernel) {
  struct Caso {
    std::string osRelease, kernel, maquina;
    std::uint32_t maior, menor, build;
    bool bits64;
    std::string texto;
  };
  const Caso casos[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
       "6.1.0-18-amd64", "x86_64", 6, 1, 0, true,
       "Debian GNU/Linux 12 (bookworm) (kernel 6.1.0-18-amd64, 64 bits)"},
      {"NAME='Arch Linux'\n", "6.7.4-arch1-1", "aarch64", 6, 7, 4, true,
       "Arch Linux (kernel 6.7.4-arch1-1, 64 bits)"},
      {"  PRETTY_NAME=\"Meu \\\"Linux\\\" \\\\ x\"  \r\n", "5.10", "armv7l", 5, 10, 0, false,
       "Meu \"Linux\" \\ x (kernel 5.10, 32 bits)"},
      {"VERSION_ID=12\n", "", "", 0, 0, 0, false, "Linux (32 bits)"},
  };
  for (const Caso& caso : casos) {
    const VersaoSistema v = xoVersaoSistemaDe(caso.osRelease, caso.kernel, caso.maquina);
    EXPECT_EQ(v.versaoMaior, caso.maior) << caso.texto;
    EXPECT_EQ(v.versaoMenor, caso.menor) << caso.texto;
    EXPECT_EQ(v.build, caso.build) << caso.texto;
    EXPECT_EQ(v.windows64, caso.bits64) << caso.texto;
    EXPECT_EQ(v.texto, caso.texto);
  }
}

TEST(Sistema, FatosDoProcessoEDaMaquina) {
  struct utsname u {};
  ASSERT_EQ(::uname(&u), 0);
  EXPECT_EQ(xaNomeComputador(), u.nodename);
  const VersaoSistema v = xoVersaoSistema();
  // The trailing comma makes the whole release match, not just the beginning of a longer one.
  EXPECT_NE(v.texto.find(std::string("(kernel ") + u.release + ", "), std::string::npos) << v.texto;
  EXPECT_GT(v.versaoMaior, 0u);
  EXPECT_EQ(xlExecutandoComoAdministrador(), ::geteuid() == 0);
  EXPECT_EQ(xnPidAtual(), static_cast<std::int64_t>(::getpid()));
  const fs::path exe = xoExecutavelAtual();
  EXPECT_TRUE(exe.is_absolute());
  // Ties the test to the name of its binary: renaming the build target breaks it.
  EXPECT_EQ(exe.filename(), "testes_base");
  EXPECT_TRUE(fs::is_regular_file(exe));
}

// Runs printf with the vector and returns what it printed: each argument
// between brackets, so any change to an argument shows.
std::string xaExecutarPrintf(LinhaComando& linha) {
  int canos[2];
  if (::pipe(canos) != 0) return "pipe";
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  // The child's standard output becomes the write end of the pipe.
  posix_spawn_file_actions_adddup2(&acoes, canos[1], 1);
  posix_spawn_file_actions_addclose(&acoes, canos[0]);
  pid_t pid = 0;
  std::vector<char*> argv = linha.xoArgv();
  // posix_spawn does not search PATH, so the first argument must be a full path. It returns the
  // error number directly instead of setting errno.
  const int r = ::posix_spawn(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  ::close(canos[1]);
  std::string saida;
  char bloco[256];
  ssize_t n;
  // End of file arrives only when every write end is closed, which is why the parent closed its
  // own copy first. Reading before waiting also keeps a child with much output from blocking on a
  // full pipe.
  while ((n = ::read(canos[0], bloco, sizeof bloco)) > 0)
    saida.append(bloco, static_cast<std::size_t>(n));
  ::close(canos[0]);
  // No child exists then, so there is nothing to wait for. The word returned cannot equal an
  // expected output, which starts with a bracket.
  if (r != 0) return "spawn";
  int estado = 0;
  ::waitpid(pid, &estado, 0);
  return saida;
}

// Each argument holds something a shell or a quoting step would change: an empty text, quotes,
// trailing backslashes, control characters, a variable, a wildcard.
TEST(Sistema, ArgumentosChegamIntactos) {
  const std::vector<std::string> argumentos = {"",      "com espaço", "\"",    "\\\\\"",
                                               "fim\\", "a\tb\nc\vd", "$HOME", "'; rm -rf x",
                                               "*",     "--bandeja"};
  LinhaComando linha;
  std::string erro;
  ASSERT_TRUE(xlMontarLinhaComando(
      "/usr/bin/printf",
      [&] {
        // printf applies its format again for each remaining argument, so one "[%s]" brackets all
        // ten, and the empty one prints as "[]".
        std::vector<std::string> todos = {"[%s]"};
        todos.insert(todos.end(), argumentos.begin(), argumentos.end());
        return todos;
      }(),
      linha, erro));
  // The two extra entries are the program path and the format.
  ASSERT_EQ(linha.argumentos.size(), argumentos.size() + 2);
  EXPECT_EQ(linha.argumentos[0], "/usr/bin/printf");
  std::vector<char*> argv = linha.xoArgv();
  EXPECT_EQ(argv.back(), nullptr);
  std::string esperado;
  for (const std::string& a : argumentos) esperado += "[" + a + "]";
  EXPECT_EQ(xaExecutarPrintf(linha), esperado);
}

TEST(Sistema, LinhaComandoRecusaByteNulo) {
  LinhaComando linha;
  linha.argumentos = {"antes"};
  std::string erro;
  // The explicit length keeps the NUL inside the string. A C argument ends at its first NUL, so
  // the child would receive only "a".
  EXPECT_FALSE(xlMontarLinhaComando("/bin/true", {"ok", std::string("a\0b", 3)}, linha, erro));
  EXPECT_EQ(erro, "argumento com byte nulo");
  EXPECT_FALSE(xlMontarLinhaComando("", {}, linha, erro));
  EXPECT_FALSE(xlMontarLinhaComando(std::string("/bin/t\0rue", 10), {}, linha, erro));
  EXPECT_EQ(erro, "caminho do programa inválido");
  // A refused call leaves the earlier vector as it was.
  EXPECT_EQ(linha.argumentos, std::vector<std::string>{"antes"});
}

// Points HOME at a folder inside the test folder and clears the XDG variables, so results do not
// depend on the account running the tests.
class PastasApp : public testes::PastaTeste {
 protected:
  void SetUp() override {
    testes::PastaTeste::SetUp();
    ::setenv("HOME", (pasta / "casa").c_str(), 1);
    for (const char* nome : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
      ::unsetenv(nome);
  }
};

TEST_F(PastasApp, PastasDoUsuarioPelasVariaveisXdg) {
  std::string erro;
  EXPECT_EQ(xoPastaDadosApp(erro), pasta / "casa" / ".config" / "SuporteVantor");
  EXPECT_EQ(xoPastaTemporariaApp(erro), pasta / "casa" / ".cache" / "SuporteVantor");
  EXPECT_EQ(xoPastaAppXdg(PastaXdg::Dados, erro),
            pasta / "casa" / ".local" / "share" / "SuporteVantor");

  ::setenv("XDG_CONFIG_HOME", (pasta / "cfg").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", "relativa", 1);  // invalid: ignored
  EXPECT_EQ(xoPastaDadosApp(erro), pasta / "cfg" / "SuporteVantor");
  EXPECT_EQ(xoPastaTemporariaApp(erro), pasta / "casa" / ".cache" / "SuporteVantor");

  // Without a usable HOME the account's home is used, never a relative path.
  ::setenv("HOME", "relativa", 1);
  // This location depends on the account, so only its absolute form and last component can be
  // checked.
  const fs::path temporaria = xoPastaTemporariaApp(erro);
  EXPECT_TRUE(temporaria.is_absolute()) << temporaria;
  EXPECT_EQ(temporaria.filename(), "SuporteVantor");
  EXPECT_FALSE(fs::exists(pasta / "casa"));  // nothing is created
}

TEST_F(PastasApp, PastaQueNaoEDoUsuarioERecusada) {
  const fs::path cache = pasta / "casa" / ".cache";
  fs::create_directories(cache);
  const fs::path app = cache / "SuporteVantor";
  const std::string recusa = "a pasta " + xaTextoCaminho(app) + " não é uma pasta do usuário atual";

  // The target is an ordinary folder made by this same user, so the link itself is the reason for
  // the refusal.
  fs::create_directory(pasta / "alvo");
  xGravar(pasta / "alvo" / "importante", "x");
  fs::create_directory_symlink(pasta / "alvo", app);
  std::string erro;
  EXPECT_EQ(xoPastaTemporariaApp(erro), fs::path());
  EXPECT_EQ(erro, recusa);
  fs::remove(app);

  xGravar(app, "arquivo");
  erro.clear();
  EXPECT_EQ(xoPastaTemporariaApp(erro), fs::path());
  EXPECT_EQ(erro, recusa);
  fs::remove(app);

  // Only root can give a folder to another user, so this case is skipped for other accounts.
  if (::geteuid() == 0) {
    fs::create_directory(app);
    ASSERT_EQ(::chown(app.c_str(), 65534, 65534), 0);
    erro.clear();
    EXPECT_EQ(xoPastaTemporariaApp(erro), fs::path());
    EXPECT_EQ(erro, recusa);
    fs::remove(app);
  }

  fs::create_directory(app);
  // Writable by group or others: another user could have replaced what is inside.
  for (const mode_t modo : {0777, 0720, 0702}) {
    ::chmod(app.c_str(), modo);
    erro.clear();
    EXPECT_EQ(xoPastaTemporariaApp(erro), fs::path()) << std::oct << modo;
    EXPECT_NE(erro.find("pode ser alterada por outros usuários"), std::string::npos) << erro;
  }
  ::chmod(app.c_str(), 0755);
  // Shows that success does not touch the error text.
  erro = "intocado";
  EXPECT_EQ(xoPastaTemporariaApp(erro), app);
  EXPECT_EQ(erro, "intocado");

  // A status that cannot be read is an error too, not "absent".
  xGravar(pasta / "arquivo", "x");
  ::setenv("XDG_CONFIG_HOME", (pasta / "arquivo").c_str(), 1);
  // A regular file stands where a parent folder is needed, so the lookup fails with ENOTDIR.
  EXPECT_EQ(xoPastaDadosApp(erro), fs::path());
  EXPECT_EQ(erro, "não foi possível verificar a pasta " +
                      xaTextoCaminho(pasta / "arquivo" / "SuporteVantor") + " (erro " +
                      std::to_string(ENOTDIR) + ")");
  // Neither the refusal nor removing the link reached the link's target.
  EXPECT_EQ(xaLer(pasta / "alvo" / "importante"), "x");
}

}  // namespace
}  // namespace vantor
