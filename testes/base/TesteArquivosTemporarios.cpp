// The temporary files of the atomic write: their names at the file system's
// name limit, what a write killed at each of its steps leaves, and the two
// clean-ups that take it, never a file of the customer's.

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Arquivos.h"
#include "testes/comum/PastaTeste.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;

class ArquivosTemporarios : public testes::PastaTeste {};

constexpr const char* kMarcaTemporario = "user.vantor.temporario";
// "文", three bytes in UTF-8.
constexpr const char* kIdeograma = "\xE6\x96\x87";

// The names in a folder, sorted.
std::vector<std::string> xoNomesDaPasta(const fs::path& pasta) {
  std::vector<std::string> nomes;
  for (const auto& e : fs::directory_iterator(pasta)) nomes.push_back(e.path().filename());
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

// The value of the temporaries' mark on a file ("-" when it has none).
std::string xaMarca(const fs::path& caminho) {
  char valor[512];
  const ssize_t n = ::lgetxattr(caminho.c_str(), kMarcaTemporario, valor, sizeof(valor));
  return n < 0 ? "-" : std::string(valor, static_cast<std::size_t>(n));
}

// Where a write is killed: half-way through its bytes (by the file-size
// limit's signal), or at one of its system calls (by a seccomp filter that
// kills the process there, as SIGKILL would): the fsync of its temporary, the
// rename over the target, the removal of the mark after the rename.
enum class Morte { NaGravacao, NaSincronizacao, NaRenomeacao, NaRetiradaDaMarca };

#if defined(__x86_64__)
constexpr std::uint32_t kArquitetura = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kArquitetura = AUDIT_ARCH_AARCH64;
#endif

// A filter that kills the process at any of the system calls.
std::vector<sock_filter> xoFiltroMorte(Morte morte) {
  std::vector<long> chamadas;
  if (morte == Morte::NaSincronizacao) chamadas = {SYS_fsync, SYS_fdatasync};
  if (morte == Morte::NaRetiradaDaMarca) chamadas = {SYS_fremovexattr};
  if (morte == Morte::NaRenomeacao) {
#ifdef SYS_rename
    chamadas.push_back(SYS_rename);
#endif
#ifdef SYS_renameat
    chamadas.push_back(SYS_renameat);
#endif
    chamadas.push_back(SYS_renameat2);
  }
  std::vector<sock_filter> filtro = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArquitetura, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  for (const long chamada : chamadas) {
    filtro.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(chamada), 0, 1));
    filtro.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
  }
  filtro.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return filtro;
}

// An owner-only write of `alvo` in a child process killed at `morte`: what it
// leaves is exactly what a crash there leaves. The name of the file it left
// ("" when none, or when the child was not killed).
std::string xaGravacaoMorta(const fs::path& alvo, Morte morte) {
  const std::vector<std::string> antes = xoNomesDaPasta(alvo.parent_path());
  std::vector<sock_filter> filtro = xoFiltroMorte(morte);
  const sock_fprog programa{static_cast<unsigned short>(filtro.size()), filtro.data()};
  const pid_t filho = ::fork();
  if (filho == 0) {
    const struct rlimit semCore {};
    ::setrlimit(RLIMIT_CORE, &semCore);
    if (morte == Morte::NaGravacao) {
      struct rlimit limite {};
      ::getrlimit(RLIMIT_FSIZE, &limite);
      limite.rlim_cur = 4096;
      ::setrlimit(RLIMIT_FSIZE, &limite);
      ::signal(SIGXFSZ, SIG_DFL);
    } else if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
               ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &programa) != 0) {
      ::_exit(2);
    }
    std::string erro;
    xlGravarArquivoAtomico(alvo, std::string(65536, 'k'), true, erro);
    ::_exit(0);
  }
  int estado = 0;
  if (filho < 0 || ::waitpid(filho, &estado, 0) != filho || !WIFSIGNALED(estado)) return "";
  for (const std::string& nome : xoNomesDaPasta(alvo.parent_path())) {
    if (std::find(antes.begin(), antes.end(), nome) == antes.end()) return nome;
  }
  return "";
}

// A name of the same form as `sobra` (a leftover of a real write) that no
// write of this program made.
std::string xaParecida(const std::string& sobra) {
  std::string parecida = sobra;
  const std::string troca = sobra.find("Zz9Zz9") == std::string::npos ? "Zz9Zz9" : "Yy8Yy8";
  parecida.replace(parecida.size() - 10, 6, troca);
  return parecida;
}

// A write killed at any step leaves the target as it was, or already whole,
// and at most one owner-only temporary (suporte.ini holds protected values)
// marked with the target's name. The next write of the target takes it, and
// leaves a look-alike of the customer's (same form, no mark) and the leftover
// of another target (that write's to take).
TEST_F(ArquivosTemporarios, GravacaoMortaEmCadaPassoSaiNaProxima) {
  const fs::path alvo = pasta / "suporte.ini";
  std::string erro;
  struct Caso {
    Morte morte;
    bool deixaSobra;
  };
  for (const Caso& caso : {Caso{Morte::NaGravacao, true}, Caso{Morte::NaSincronizacao, true},
                           Caso{Morte::NaRenomeacao, true}, Caso{Morte::NaRetiradaDaMarca, false}}) {
    const int indice = static_cast<int>(caso.morte);
    SCOPED_TRACE(indice);
    ASSERT_TRUE(xlGravarArquivoAtomico(alvo, "antigo", true, erro)) << erro;
    EXPECT_EQ(xaMarca(alvo), "-");
    const std::string sobra = xaGravacaoMorta(alvo, caso.morte);
    if (!caso.deixaSobra) {
      // Killed after the rename: the target is whole, with the mark only.
      EXPECT_EQ(sobra, "");
      EXPECT_EQ(xaLer(alvo), std::string(65536, 'k'));
      EXPECT_EQ(xaMarca(alvo), "suporte.ini");
      ASSERT_TRUE(xlGravarArquivoAtomico(alvo, "novo", true, erro)) << erro;
      EXPECT_EQ(xoNomesDaPasta(pasta), std::vector<std::string>{"suporte.ini"});
      EXPECT_EQ(xaMarca(alvo), "-");
      continue;
    }
    ASSERT_EQ(sobra.size(), 35u) << sobra;
    EXPECT_EQ(xaLer(alvo), "antigo");
    EXPECT_EQ(xnModo(pasta / sobra), 0600u);
    EXPECT_EQ(xaMarca(pasta / sobra), "suporte.ini");

    const std::string parecida = xaParecida(sobra);
    xGravar(pasta / parecida, "do cliente");
    const std::string deOutro = xaGravacaoMorta(pasta / "outro.ini", caso.morte);
    ASSERT_EQ(xaMarca(pasta / deOutro), "outro.ini");
    // The same name as a leftover of this target, the mark of another's.
    const std::string trocada = xaParecida(parecida);
    xGravar(pasta / trocada, "x");
    ASSERT_EQ(::setxattr((pasta / trocada).c_str(), kMarcaTemporario, "outro.ini", 9, 0), 0);

    ASSERT_TRUE(xlGravarArquivoAtomico(alvo, "novo", true, erro)) << erro;
    EXPECT_EQ(xaLer(alvo), "novo");
    EXPECT_EQ(xaMarca(alvo), "-");
    std::vector<std::string> ficam = {parecida, trocada, deOutro, "suporte.ini"};
    std::sort(ficam.begin(), ficam.end());
    EXPECT_EQ(xoNomesDaPasta(pasta), ficam);
    EXPECT_EQ(xaLer(pasta / parecida), "do cliente");
    for (const std::string& nome : {parecida, trocada, deOutro}) fs::remove(pasta / nome);
  }
}

// What a killed write left goes at the next write of that file; a write
// still in progress keeps its own (it holds its lock).
TEST_F(ArquivosTemporarios, SobrasDeGravacaoInterrompidaSaemNaProxima) {
  const fs::path alvo = pasta / "suporte.ini";
  std::string erro;
  ASSERT_TRUE(xlGravarArquivoAtomico(alvo, "antigo", true, erro)) << erro;
  const std::string sobra = xaGravacaoMorta(alvo, Morte::NaGravacao);
  ASSERT_FALSE(sobra.empty());
  EXPECT_EQ(xaLer(alvo), "antigo");
  const std::string outraSobra = xaGravacaoMorta(alvo, Morte::NaSincronizacao);
  ASSERT_FALSE(outraSobra.empty());
  // A write in progress: its temporary stays open, so locked.
  const int emAndamento = ::open((pasta / outraSobra).c_str(), O_WRONLY);
  ASSERT_GE(emAndamento, 0);
  struct flock trava {};
  trava.l_type = F_WRLCK;
  trava.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(emAndamento, F_OFD_SETLK, &trava), 0);

  ASSERT_TRUE(xlGravarArquivoAtomico(alvo, "novo", true, erro)) << erro;
  EXPECT_EQ(xaLer(alvo), "novo");
  EXPECT_EQ(xoNomesDaPasta(pasta), (std::vector<std::string>{outraSobra, "suporte.ini"}));

  // Once that write has ended (its process killed: the lock goes with it),
  // the next write removes its file too.
  ::close(emAndamento);
  ASSERT_TRUE(xlGravarArquivoAtomico(alvo, "de novo", true, erro)) << erro;
  EXPECT_EQ(xoNomesDaPasta(pasta), std::vector<std::string>{"suporte.ini"});
  EXPECT_EQ(xaLer(alvo), "de novo");
}

// The temporary's name has one length: a target named with as many bytes as
// the file system takes (255) is written, and what a write of it killed at
// the fsync left goes at the next. One byte more is refused by the file
// system, and the failed write leaves nothing.
TEST_F(ArquivosTemporarios, NomesNoLimiteDoSistemaDeArquivos) {
  std::string ideogramas;
  for (int i = 0; i < 85; ++i) ideogramas += kIdeograma;
  std::string anexo = "ab";
  for (int i = 0; i < 83; ++i) anexo += kIdeograma;
  anexo += ".pdf";
  for (const std::string& nome : {std::string(255, 'n'), ideogramas, anexo}) {
    ASSERT_EQ(nome.size(), 255u);
    const fs::path alvo = pasta / nome;
    std::string erro;
    ASSERT_TRUE(xlGravarArquivoAtomico(alvo, "primeiro", false, erro)) << erro;
    EXPECT_EQ(xaLer(alvo), "primeiro");
    const std::string sobra = xaGravacaoMorta(alvo, Morte::NaSincronizacao);
    ASSERT_EQ(sobra.size(), 35u);
    EXPECT_EQ(xaMarca(pasta / sobra), nome);
    ASSERT_TRUE(xlGravarArquivoAtomico(alvo, "segundo", false, erro)) << erro;
    EXPECT_EQ(xaLer(alvo), "segundo");
    EXPECT_EQ(xoNomesDaPasta(pasta), std::vector<std::string>{nome});
    fs::remove(alvo);
  }
  std::string erro;
  EXPECT_FALSE(xlGravarArquivoAtomico(pasta / std::string(256, 'n'), "x", false, erro));
  EXPECT_EQ(erro, "falha ao substituir o arquivo (erro " + std::to_string(ENAMETOOLONG) + ")");
  EXPECT_TRUE(xoNomesDaPasta(pasta).empty());
}

// The clean-up touches only what a write of this program left: the
// customer's files beside a file it writes stay, whatever they are called,
// whether another program holds them open, and whatever they are a second
// name of (a file the chat saves goes into a folder the customer picks).
TEST_F(ArquivosTemporarios, ArquivosDoClienteAoLadoFicam) {
  const fs::path alvo = pasta / "relatorio.pdf";
  const fs::path fora = pasta / "fora.txt";
  xGravar(fora, "intacto");
  std::string erro;
  ASSERT_TRUE(xlGravarArquivoAtomico(alvo, "antigo", false, erro)) << erro;
  // A real leftover with a second name: the customer's now, both stay.
  const std::string ligada = xaGravacaoMorta(alvo, Morte::NaSincronizacao);
  ASSERT_FALSE(ligada.empty());
  ASSERT_EQ(::link((pasta / ligada).c_str(), (pasta / "copia.pdf").c_str()), 0);
  std::vector<std::string> doCliente = {
      "relatorio.pdf.abc123.tmp",          // a name of the form other programs use
      "relatorio.pdf.Ab3xY9.tmp",          // ...held open by another program, below
      ".relatorio.pdf.vantor-Zz9Zz9.tmp",  // ours in name only, in earlier forms
      "relatorio.pdf.Zz9Zz9.tmp",
      xaParecida(ligada),                  // ...and in this one
  };
  for (const std::string& nome : doCliente) xGravar(pasta / nome, "do cliente");
  const int aberto = ::open((pasta / doCliente[1]).c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(aberto, 0);
  ASSERT_EQ(::link(fora.c_str(), (pasta / "relatorio.pdf.Link01.tmp").c_str()), 0);
  fs::create_symlink(fora, pasta / ".relatorio.pdf.vantor-Link01.tmp");
  fs::create_symlink(fora, pasta / xaParecida(doCliente.back()));
  fs::create_directory(pasta / ".relatorio.pdf.vantor-Pasta1.tmp");

  const std::vector<std::string> antes = xoNomesDaPasta(pasta);
  ASSERT_TRUE(xlGravarArquivoAtomico(alvo, "novo", false, erro)) << erro;
  EXPECT_EQ(xaLer(alvo), "novo");
  EXPECT_EQ(xoNomesDaPasta(pasta), antes);
  for (const std::string& nome : doCliente) EXPECT_EQ(xaLer(pasta / nome), "do cliente") << nome;
  EXPECT_EQ(xaLer(fora), "intacto");
  EXPECT_EQ(fs::hard_link_count(pasta / "copia.pdf"), 2u);
  ::close(aberto);
}

// In the program's own data folder the name form alone is enough: the
// leftovers of earlier versions, which carry no mark ("<name>.XXXXXX.tmp",
// ".<name>.vantor-XXXXXX.tmp"), and this version's of any target go. What is
// not a regular file of one name, what a write in progress holds and every
// other name stay.
TEST_F(ArquivosTemporarios, PastaPropriaPerdeSobrasDeQualquerForma) {
  std::string erro;
  ASSERT_TRUE(xlGravarArquivoAtomico(pasta / "suporte.ini", "[contratante]", true, erro)) << erro;
  const std::string atual = xaGravacaoMorta(pasta / "suporte.ini", Morte::NaSincronizacao);
  ASSERT_FALSE(atual.empty());
  const std::vector<std::string> saem = {
      atual,
      "suporte.ini.Ab12Cd.tmp",
      ".suporte.ini.vantor-Ab12Cd.tmp",
      ".vantor-0123456789abcdef-Ab12Cd.tmp",
      "suporte.ini.invalido.Xy98Zw.tmp",
  };
  for (const std::string& nome : saem) {
    if (nome == atual) continue;
    xGravar(pasta / nome, "senha=dpapi:AAAA");
    ::chmod((pasta / nome).c_str(), 0600);
  }
  const std::vector<std::string> ficam = {
      "log.txt",
      "suporte.ini",
      "suporte.ini.tmp",                       // not six letters or digits
      "chave.0123456789abcdef.tmp",            // nor here
      ".vantor-0123456789ABCDEF-Ab12Cd.tmp",  // digits of no name of ours
      "suporte.ini.Trava1.tmp",               // a write in progress holds it
      "suporte.ini.Ligad1.tmp",               // a second name of log.txt
      "suporte.ini.Atalh1.tmp",               // a link
      "suporte.ini.Pasta1.tmp",               // a folder
  };
  xGravar(pasta / "log.txt", "linhas");
  xGravar(pasta / "suporte.ini.tmp", "x");
  xGravar(pasta / "chave.0123456789abcdef.tmp", "x");
  xGravar(pasta / ".vantor-0123456789ABCDEF-Ab12Cd.tmp", "x");
  xGravar(pasta / "suporte.ini.Trava1.tmp", "x");
  const int emAndamento = ::open((pasta / "suporte.ini.Trava1.tmp").c_str(), O_WRONLY);
  ASSERT_GE(emAndamento, 0);
  struct flock trava {};
  trava.l_type = F_WRLCK;
  trava.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(emAndamento, F_OFD_SETLK, &trava), 0);
  ASSERT_EQ(::link((pasta / "log.txt").c_str(), (pasta / "suporte.ini.Ligad1.tmp").c_str()), 0);
  fs::create_symlink(pasta / "suporte.ini", pasta / "suporte.ini.Atalh1.tmp");
  fs::create_directory(pasta / "suporte.ini.Pasta1.tmp");

  xApagarTemporariosDaPastaPropria(pasta);
  std::vector<std::string> esperados = ficam;
  std::sort(esperados.begin(), esperados.end());
  EXPECT_EQ(xoNomesDaPasta(pasta), esperados);
  EXPECT_EQ(xaLer(pasta / "suporte.ini"), "[contratante]");
  EXPECT_EQ(xaLer(pasta / "log.txt"), "linhas");
  ::close(emAndamento);
}

}  // namespace
}  // namespace vantor
