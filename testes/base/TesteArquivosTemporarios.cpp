// The temporary files of the atomic write: their names at the file system's
// name limit, what a write killed at each of its steps (or at random moments)
// leaves, with and without files made without a name, and the two clean-ups
// that take it, never a file of the customer's.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/Arquivos.h"
#include "testes/base/TemporariosTeste.h"
#include "testes/comum/PastaTeste.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;
using testes::kMarcaTemporario;
using testes::Regra;
using testes::xaMarca;
using testes::xoNomesDaPasta;

class ArquivosTemporarios : public testes::PastaTeste {};

// "文", three bytes in UTF-8.
constexpr const char* kIdeograma = "\xE6\x96\x87";

// Where a write is killed: half-way through its bytes (by the file-size
// limit's signal), or at one of its system calls (by a seccomp filter that
// kills the process there, as SIGKILL would): the lock of its temporary, its
// mark, the fsync, the link that gives a temporary made without a name its
// name, the rename over the target, the removal of the mark after the
// rename. Nenhuma: a whole write.
enum class Morte {
  Nenhuma,
  NaTrava,
  NaMarca,
  NaGravacao,
  NaSincronizacao,
  NaLigacao,
  NaRenomeacao,
  NaRetiradaDaMarca
};

// A filter that kills the process at the system calls of `morte` and, with
// `semArquivoSemNome`, makes the file system refuse O_TMPFILE as one that
// cannot make a file without a name does.
std::vector<sock_filter> xoFiltro(Morte morte, bool semArquivoSemNome) {
  std::vector<Regra> regras;
  if (semArquivoSemNome) {
    const auto semNome = static_cast<std::uint32_t>(O_TMPFILE & ~O_DIRECTORY);
    const std::uint32_t recusa = SECCOMP_RET_ERRNO | EOPNOTSUPP;
    regras.push_back({SYS_openat, 2, semNome, semNome, recusa});
#ifdef SYS_open
    regras.push_back({SYS_open, 1, semNome, semNome, recusa});
#endif
  }
  if (morte == Morte::NaTrava) regras.push_back({SYS_fcntl, 1, ~0u, F_OFD_SETLKW});
  if (morte == Morte::NaMarca) regras.push_back({SYS_fsetxattr});
  if (morte == Morte::NaSincronizacao) regras.insert(regras.end(), {{SYS_fsync}, {SYS_fdatasync}});
  if (morte == Morte::NaLigacao) regras.push_back({SYS_linkat});
  if (morte == Morte::NaRetiradaDaMarca) regras.push_back({SYS_fremovexattr});
  if (morte == Morte::NaRenomeacao) testes::xAcrescentarRenomeacao(regras);
  return testes::xoFiltroChamadas(regras);
}

// An owner-only write of `alvo` in a child process killed at `morte`: what it
// leaves is exactly what a crash there leaves. The name of the file it left
// ("" when none, or when the child was not killed; a whole write's child is
// not).
std::string xaGravacaoMorta(const fs::path& alvo, Morte morte, bool semArquivoSemNome = false) {
  const std::vector<std::string> antes = xoNomesDaPasta(alvo.parent_path());
  std::vector<sock_filter> filtro = xoFiltro(morte, semArquivoSemNome);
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
    }
    if (!testes::xlAplicarFiltro(filtro)) ::_exit(2);
    std::string erro;
    ::_exit(xlGravarArquivoAtomico(alvo, std::string(65536, 'k'), true, erro) ? 0 : 1);
  }
  int estado = 0;
  if (filho < 0 || ::waitpid(filho, &estado, 0) != filho) return "";
  if (morte == Morte::Nenhuma) {
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
  }
  if (!WIFSIGNALED(estado)) return "";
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

// Opens a file and locks it as a write in progress holds its temporary; the
// descriptor (-1 when either failed).
int xnGravacaoEmAndamento(const fs::path& caminho) {
  const int fd = ::open(caminho.c_str(), O_WRONLY | O_CLOEXEC);
  struct flock trava {};
  trava.l_type = F_WRLCK;
  trava.l_whence = SEEK_SET;
  if (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &trava) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Moves a file's modification time `segundos` into the past.
void xEnvelhecer(const fs::path& caminho, long segundos) {
  struct stat st {};
  ASSERT_EQ(::stat(caminho.c_str(), &st), 0);
  timespec tempos[2] = {st.st_atim, st.st_mtim};
  tempos[1].tv_sec -= segundos;
  ASSERT_EQ(::utimensat(AT_FDCWD, caminho.c_str(), tempos, 0), 0);
}

// What a killed write leaves: nothing (the target as it was), a temporary
// marked with the target's name, an empty one with no mark, or the whole new
// target still marked.
enum class Resto { Nada, Sobra, SobraVazia, AlvoMarcado };

// A write killed at any step leaves the target as it was, or already whole,
// and at most one owner-only temporary (suporte.ini holds protected values).
// Made without a name, the temporary has one only from its link on, marked.
// On a file system that cannot make a file without a name it has its name
// from the start, and a write killed before it marked it leaves it empty and
// unmarked: the next write leaves that one while it is young (it may be a
// live write's, about to lock it) and takes it once it is an hour old. A
// marked one the next write takes at once, and leaves a look-alike of the
// customer's (same form, no mark) and the leftover of another target (that
// write's to take).
TEST_F(ArquivosTemporarios, GravacaoMortaEmCadaPassoSaiNaProxima) {
  const fs::path alvo = pasta / "suporte.ini";
  std::string erro;
  struct Caso {
    Morte morte;
    bool semArquivoSemNome;
    Resto resto;
  };
  const Caso casos[] = {
      {Morte::NaTrava, false, Resto::Nada},
      {Morte::NaMarca, false, Resto::Nada},
      {Morte::NaGravacao, false, Resto::Nada},
      {Morte::NaSincronizacao, false, Resto::Nada},
      {Morte::NaLigacao, false, Resto::Nada},
      {Morte::NaRenomeacao, false, Resto::Sobra},
      {Morte::NaRetiradaDaMarca, false, Resto::AlvoMarcado},
      {Morte::NaTrava, true, Resto::SobraVazia},
      {Morte::NaMarca, true, Resto::SobraVazia},
      {Morte::NaGravacao, true, Resto::Sobra},
      {Morte::NaSincronizacao, true, Resto::Sobra},
      {Morte::NaRenomeacao, true, Resto::Sobra},
      {Morte::NaRetiradaDaMarca, true, Resto::AlvoMarcado},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(::testing::Message() << "morte " << static_cast<int>(caso.morte)
                                      << (caso.semArquivoSemNome ? ", sem O_TMPFILE" : ""));
    ASSERT_TRUE(xlGravarArquivoAtomico(alvo, "antigo", true, erro)) << erro;
    EXPECT_EQ(xaMarca(alvo), "-");
    const std::string sobra = xaGravacaoMorta(alvo, caso.morte, caso.semArquivoSemNome);
    if (caso.resto == Resto::Nada) {
      EXPECT_EQ(sobra, "");
      EXPECT_EQ(xaLer(alvo), "antigo");
      EXPECT_EQ(xoNomesDaPasta(pasta), std::vector<std::string>{"suporte.ini"});
      continue;
    }
    if (caso.resto == Resto::AlvoMarcado) {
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
    if (caso.resto == Resto::SobraVazia) {
      EXPECT_EQ(xaMarca(pasta / sobra), "-");
      EXPECT_EQ(fs::file_size(pasta / sobra), 0u);
      ASSERT_TRUE(xlGravarArquivoAtomico(alvo, "novo", true, erro)) << erro;
      EXPECT_EQ(xoNomesDaPasta(pasta), (std::vector<std::string>{sobra, "suporte.ini"}));
      xEnvelhecer(pasta / sobra, 3600);
      ASSERT_TRUE(xlGravarArquivoAtomico(alvo, "de novo", true, erro)) << erro;
      EXPECT_EQ(xaLer(alvo), "de novo");
      EXPECT_EQ(xoNomesDaPasta(pasta), std::vector<std::string>{"suporte.ini"});
      continue;
    }
    EXPECT_EQ(xaMarca(pasta / sobra), "suporte.ini");

    const std::string parecida = xaParecida(sobra);
    xGravar(pasta / parecida, "do cliente");
    const std::string deOutro =
        xaGravacaoMorta(pasta / "outro.ini", caso.morte, caso.semArquivoSemNome);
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

// Of the empty temporaries with no mark, an hour old, the next write takes
// only those of its own target that no write holds: a file of the same form
// with bytes (the customer's), with another target's mark, held locked, or
// younger stays. Without O_TMPFILE a whole write works as before.
TEST_F(ArquivosTemporarios, SobraVaziaSemMarcaSoSaiAntigaELivre) {
  const fs::path alvo = pasta / "suporte.ini";
  std::string erro;
  ASSERT_TRUE(xlGravarArquivoAtomico(alvo, "antigo", true, erro)) << erro;
  EXPECT_EQ(xaGravacaoMorta(alvo, Morte::Nenhuma, true), "");
  EXPECT_EQ(xaLer(alvo), std::string(65536, 'k'));
  const std::string sobra = xaGravacaoMorta(alvo, Morte::NaTrava, true);
  ASSERT_EQ(sobra.size(), 35u) << sobra;
  xEnvelhecer(pasta / sobra, 3600);
  const std::string comBytes = xaParecida(sobra);
  const std::string deOutro = xaParecida(comBytes);
  std::string travada = sobra, nova = sobra;
  travada.replace(travada.size() - 10, 6, "Trava1");
  nova.replace(nova.size() - 10, 6, "Nova01");
  xGravar(pasta / comBytes, "do cliente");
  for (const std::string& nome : {deOutro, travada, nova}) xGravar(pasta / nome, "");
  ASSERT_EQ(::setxattr((pasta / deOutro).c_str(), kMarcaTemporario, "outro.ini", 9, 0), 0);
  for (const std::string& nome : {comBytes, deOutro, travada}) xEnvelhecer(pasta / nome, 7200);
  xEnvelhecer(pasta / nova, 3500);
  const int emAndamento = xnGravacaoEmAndamento(pasta / travada);
  ASSERT_GE(emAndamento, 0);

  ASSERT_TRUE(xlGravarArquivoAtomico(alvo, "novo", true, erro)) << erro;
  std::vector<std::string> ficam = {comBytes, deOutro, travada, nova, "suporte.ini"};
  std::sort(ficam.begin(), ficam.end());
  EXPECT_EQ(xoNomesDaPasta(pasta), ficam);
  EXPECT_EQ(xaLer(pasta / comBytes), "do cliente");
  ::close(emAndamento);
}

// What a killed write left goes at the next write of that file; a write
// still in progress keeps its own (it holds its lock).
TEST_F(ArquivosTemporarios, SobrasDeGravacaoInterrompidaSaemNaProxima) {
  const fs::path alvo = pasta / "suporte.ini";
  std::string erro;
  ASSERT_TRUE(xlGravarArquivoAtomico(alvo, "antigo", true, erro)) << erro;
  const std::string sobra = xaGravacaoMorta(alvo, Morte::NaRenomeacao);
  ASSERT_FALSE(sobra.empty());
  EXPECT_EQ(xaLer(alvo), "antigo");
  const std::string outraSobra = xaGravacaoMorta(alvo, Morte::NaRenomeacao);
  ASSERT_FALSE(outraSobra.empty());
  // A write in progress: its temporary stays open, so locked.
  const int emAndamento = xnGravacaoEmAndamento(pasta / outraSobra);
  ASSERT_GE(emAndamento, 0);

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
// the rename left goes at the next. One byte more is refused by the file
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
    const std::string sobra = xaGravacaoMorta(alvo, Morte::NaRenomeacao);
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
  const std::string ligada = xaGravacaoMorta(alvo, Morte::NaRenomeacao);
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
  const std::string atual = xaGravacaoMorta(pasta / "suporte.ini", Morte::NaRenomeacao);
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
  const int emAndamento = xnGravacaoEmAndamento(pasta / "suporte.ini.Trava1.tmp");
  ASSERT_GE(emAndamento, 0);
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

// Writes killed at random moments, again and again (the program ended by the
// system, a power cut), leave nothing that the next write does not take. Each
// child writes once, then on and on until an alarm at a random moment within
// the time of one write ends it (SIGALRM's default action: no handler runs,
// as with SIGKILL).
TEST_F(ArquivosTemporarios, GravacoesMortasAoAcasoNaoDeixamSobra) {
  const fs::path alvo = pasta / "suporte.ini";
  const std::string conteudo(4096, 'k');
  std::string erro;
  const auto inicio = std::chrono::steady_clock::now();
  ASSERT_TRUE(xlGravarArquivoAtomico(alvo, conteudo, true, erro)) << erro;
  const auto duracao = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - inicio)
                           .count();
  std::mt19937_64 sorteio(std::random_device{}());
  std::uniform_int_distribution<long> momento(1, std::max<long>(2, static_cast<long>(duracao)));
  constexpr int kMortes = 200;
  int mortas = 0;
  for (int i = 0; i < kMortes; ++i) {
    const long espera = momento(sorteio);
    const pid_t filho = ::fork();
    if (filho == 0) {
      ::signal(SIGALRM, SIG_DFL);
      itimerval alarme{};
      alarme.it_value.tv_sec = espera / 1000000;
      alarme.it_value.tv_usec = espera % 1000000;
      std::string erroFilho;
      xlGravarArquivoAtomico(alvo, conteudo, true, erroFilho);
      ::setitimer(ITIMER_REAL, &alarme, nullptr);
      for (;;) xlGravarArquivoAtomico(alvo, conteudo, true, erroFilho);
    }
    ASSERT_GT(filho, 0);
    int estado = 0;
    ASSERT_EQ(::waitpid(filho, &estado, 0), filho);
    if (WIFSIGNALED(estado) && WTERMSIG(estado) == SIGALRM) ++mortas;
  }
  EXPECT_EQ(mortas, kMortes);
  ASSERT_TRUE(xlGravarArquivoAtomico(alvo, "novo", true, erro)) << erro;
  EXPECT_EQ(xaLer(alvo), "novo");
  EXPECT_EQ(xoNomesDaPasta(pasta), std::vector<std::string>{"suporte.ini"});
}

}  // namespace
}  // namespace vantor
