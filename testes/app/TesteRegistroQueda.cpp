// The crash log in a child process that really crashes: the two lines reach
// the log and the child still dies by its signal.

#include "app/desktop/RegistroQueda.h"

#include "base/Log.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace vantor {
namespace {

std::filesystem::path xoPastaNova() {
  const char* base = std::getenv("SUPORTE_AMBIENTE_TESTES");
  std::string modelo =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/queda-XXXXXX";
  if (mkdtemp(modelo.data()) == nullptr) return {};
  return modelo;
}

std::string xaLer(const std::filesystem::path& arquivo) {
  std::ifstream entrada(arquivo);
  std::stringstream texto;
  texto << entrada.rdbuf();
  return texto.str();
}

// A write to a page that allows no access: a real fault, not undefined
// behaviour the sanitizers would report first.
__attribute__((noinline)) void xFalhar() {
  void* pagina = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile int*>(pagina) = 1;
}

struct CasoQueda {
  const char* nome;
  int sinal;
  void (*provocar)();
};

class RegistroQueda : public testing::TestWithParam<CasoQueda> {};

TEST_P(RegistroQueda, DuasLinhasEMorrePeloSinal) {
  const std::filesystem::path pasta = xoPastaNova();
  ASSERT_FALSE(pasta.empty());
  const std::filesystem::path log = pasta / "log.txt";
  const pid_t filho = fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) {
    std::string erro;
    if (!xlInstalarRegistroQueda(log, erro)) _exit(90);
    GetParam().provocar();
    _exit(91);  // not reached
  }
  int status = 0;
  ASSERT_EQ(waitpid(filho, &status, 0), filho);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), GetParam().sinal);
  const std::string texto = xaLer(log);
  // Exactly two lines, each in the log's own format.
  std::vector<std::string> linhas;
  for (std::size_t inicio = 0, fim; (fim = texto.find('\n', inicio)) != std::string::npos;
       inicio = fim + 1) {
    linhas.push_back(texto.substr(inicio, fim - inicio));
  }
  ASSERT_EQ(linhas.size(), 2u) << texto;
  for (const std::string& linha : linhas) {
    ASSERT_GT(linha.size(), 27u) << linha;
    EXPECT_EQ(linha.substr(4, 1) + linha.substr(7, 1) + linha.substr(10, 1) + linha.substr(13, 1),
              "-- :")
        << linha;
    EXPECT_EQ(linha.substr(19, 8), " [erro] ") << linha;
  }
  const std::string esperada = std::string("QUEDA: sinal ") + std::to_string(GetParam().sinal) +
                               " (SIG" + sigabbrev_np(GetParam().sinal) + ") código ";
  EXPECT_EQ(linhas[0].substr(27, esperada.size()), esperada) << linhas[0];
  EXPECT_NE(linhas[0].find(" em "), std::string::npos);
  EXPECT_NE(linhas[0].find("+0x"), std::string::npos);
  EXPECT_NE(linhas[0].find(" (endereço 0x"), std::string::npos);
  EXPECT_EQ(linhas[1].substr(27, 21), "QUEDA: pilha (thread ") << linhas[1];
  // A fault inside this executable lists at least the faulting frame.
  if (GetParam().sinal == SIGSEGV) {
    EXPECT_NE(linhas[1].find("): +0x"), std::string::npos) << linhas[1];
  }
  std::filesystem::remove_all(pasta);
}

INSTANTIATE_TEST_SUITE_P(
    Sinais, RegistroQueda,
    testing::Values(CasoQueda{"Segv", SIGSEGV, [] { xFalhar(); }},
                    CasoQueda{"Abort", SIGABRT, [] { std::abort(); }},
                    CasoQueda{"EnviadoDeFora", SIGBUS, [] { kill(getpid(), SIGBUS); }}),
    [](const testing::TestParamInfo<CasoQueda>& info) { return info.param.nome; });

// The log switched after the installation: the lines go to the log's file
// now; with the log stopped, to the file named at the installation.
TEST(RegistroQuedaTroca, SegueOArquivoDoLog) {
  struct Caso {
    const char* nome;
    bool trocar;  // else the log is stopped (empty path)
  };
  for (const Caso caso : {Caso{"trocado", true}, Caso{"parado", false}}) {
    SCOPED_TRACE(caso.nome);
    const std::filesystem::path pasta = xoPastaNova();
    ASSERT_FALSE(pasta.empty());
    const std::filesystem::path instalado = pasta / "log.txt";
    const std::filesystem::path novo = pasta / "novo.txt";
    const pid_t filho = fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
      xIniciarLog(instalado);
      std::string erro;
      if (!xlInstalarRegistroQueda(instalado, erro)) _exit(90);
      xIniciarLog(caso.trocar ? novo : std::filesystem::path());
      xFalhar();
      _exit(91);
    }
    int status = 0;
    ASSERT_EQ(waitpid(filho, &status, 0), filho);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    const std::string noInstalado = xaLer(instalado);
    const std::string noNovo = std::filesystem::exists(novo) ? xaLer(novo) : "";
    const std::string& esperado = caso.trocar ? noNovo : noInstalado;
    EXPECT_NE(esperado.find("QUEDA: sinal 11 (SIGSEGV)"), std::string::npos) << esperado;
    EXPECT_NE(esperado.find("QUEDA: pilha (thread "), std::string::npos) << esperado;
    EXPECT_EQ((caso.trocar ? noInstalado : noNovo).find("QUEDA"), std::string::npos);
    std::filesystem::remove_all(pasta);
  }
}

TEST(RegistroQuedaFalha, CaminhoQueNaoAbreNaoInstala) {
  std::string erro;
  EXPECT_FALSE(xlInstalarRegistroQueda("/nao/existe/log.txt", erro));
  EXPECT_FALSE(erro.empty());
}

}  // namespace
}  // namespace vantor
