// The atomic write where /proc is not mounted (a chroot, a container): each
// write runs in a child without /proc (FilhoSemProc), so the descriptor's
// link through which a file made without a name gets one is really gone.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/Arquivos.h"
#include "testes/base/FilhoSemProc.h"
#include "testes/base/TemporariosTeste.h"
#include "testes/comum/PastaTeste.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;
using testes::FilhoSemProc;
using testes::kRecusa;
using testes::xaMarca;
using testes::xoNomesDaPasta;

class ArquivosTemporariosSemProc : public testes::PastaTeste {};

// One owner-only write in a child without /proc: what it said.
std::string xaGravarSemProc(const fs::path& alvo, const std::string& conteudo) {
  FilhoSemProc filho([&] {
    std::string erro;
    return xlGravarArquivoAtomico(alvo, conteudo, true, erro) ? std::string() : erro;
  });
  return filho.xaFim();
}

// Without /proc a file made without a name could never get one: the write
// makes its temporary with its name from the start, and writes (a second
// time in the same process too). That temporary keeps the whole contract: a
// write stopped before its rename holds it locked, so another write's
// clean-up leaves it; once that write is killed, the next one takes it (it
// carries the mark with the target's name).
TEST_F(ArquivosTemporariosSemProc, GravaPorUmTemporarioComNome) {
  const fs::path alvo = pasta / "suporte.ini";
  FilhoSemProc duas([&] {
    std::string erro;
    if (!xlGravarArquivoAtomico(alvo, "primeiro", true, erro)) return erro;
    if (testes::xaLer(alvo) != "primeiro") return std::string("a primeira gravação não ficou");
    return xlGravarArquivoAtomico(alvo, "segundo", true, erro) ? std::string() : erro;
  });
  const std::string dito = duas.xaFim();
  if (dito.rfind(kRecusa, 0) == 0) GTEST_SKIP() << "sem /proc escondido num namespace: " << dito;
  ASSERT_EQ(dito, "");
  EXPECT_EQ(xaLer(alvo), "segundo");
  EXPECT_EQ(xnModo(alvo), 0600u);
  EXPECT_EQ(xaMarca(alvo), "-");
  EXPECT_EQ(xoNomesDaPasta(pasta), std::vector<std::string>{"suporte.ini"});

  FilhoSemProc parada(
      [&] {
        std::string erro;
        return xlGravarArquivoAtomico(alvo, "parada", true, erro) ? std::string() : erro;
      },
      true);
  ASSERT_TRUE(parada.xlParou()) << parada.xaFim();
  std::vector<std::string> nomes = xoNomesDaPasta(pasta);
  std::erase(nomes, "suporte.ini");
  ASSERT_EQ(nomes.size(), 1u);
  const std::string temporario = nomes.front();
  EXPECT_EQ(temporario.size(), 35u) << temporario;
  EXPECT_EQ(xaMarca(pasta / temporario), "suporte.ini");
  EXPECT_EQ(xnModo(pasta / temporario), 0600u);
  EXPECT_EQ(xaLer(pasta / temporario), "parada");

  EXPECT_EQ(xaGravarSemProc(alvo, "terceiro"), "");
  EXPECT_EQ(xaLer(alvo), "terceiro");
  EXPECT_EQ(xoNomesDaPasta(pasta), (std::vector<std::string>{temporario, "suporte.ini"}));

  parada.xMatar();
  parada.xaFim();
  EXPECT_EQ(xaGravarSemProc(alvo, "quarto"), "");
  EXPECT_EQ(xaLer(alvo), "quarto");
  EXPECT_EQ(xoNomesDaPasta(pasta), std::vector<std::string>{"suporte.ini"});
}

}  // namespace
}  // namespace vantor
