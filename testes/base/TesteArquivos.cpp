/*
 * Runs the file and folder functions against a real file system: owner-only folders and modes,
 * size-bounded reads, atomic replacement and recursive deletion. Cases mostly set up a small tree
 * under the fixture's folder, make the call, then compare the result with what is on disk: bytes,
 * modes, links and the sorted listing. Error texts are compared exactly, errno number included, so
 * rewording a message in the functions breaks cases here. Some cases change state of the whole
 * process (umask, file-size limit, a signal's action) and put it back before they end, so they
 * must not share a process with other tests running at the same time.
 */
#include "base/Arquivos.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "testes/comum/PastaTeste.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;

class Arquivos : public testes::PastaTeste {};

// Sets the process umask for one scope.
class Umask {
 public:
  // umask() returns the previous mask while installing the new one, so this one call both sets and
  // saves. Nested scopes restore in reverse order.
  explicit Umask(mode_t nova) : antiga_(::umask(nova)) {}
  ~Umask() { ::umask(antiga_); }

 private:
  mode_t antiga_;
};

// The names in a folder, sorted: shows that no temporary was left behind.
std::vector<std::string> xoNomes(const fs::path& pasta) {
  std::vector<std::string> nomes;
  for (const auto& e : fs::directory_iterator(pasta)) nomes.push_back(e.path().filename());
  // directory_iterator gives entries in no specified order; without the sort, comparisons with a
  // literal list would depend on the file system.
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

std::string xaBytesAleatoriosTeste(std::size_t n) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 gerador(42);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(gerador() & 0xFF);
  return bytes;
}

TEST_F(Arquivos, CriaPastaRestritaComPais) {
  // A pinned umask keeps the expected modes independent of the environment the tests run in.
  Umask mascara(022);
  const fs::path alvo = pasta / "a" / "b" / "c";
  // A sentinel: success must leave the caller's message as it was, not clear it.
  std::string erro = "intocado";
  ASSERT_TRUE(xlCriarPastaRestrita(alvo, erro));
  EXPECT_EQ(erro, "intocado");
  EXPECT_EQ(xnModo(alvo), 0700u);
  // For a parent only the group and other bits are checked; its owner bits are left open.
  EXPECT_EQ(xnModo(pasta / "a") & 077, 0u);

  // An existing folder with a wider mode is restricted again.
  ::chmod(alvo.c_str(), 0755);
  ASSERT_TRUE(xlCriarPastaRestrita(alvo, erro));
  EXPECT_EQ(xnModo(alvo), 0700u);
}

TEST_F(Arquivos, PastasComPaisNoModoDado) {
  Umask mascara(022);
  EXPECT_TRUE(xlCriarPastasComPais(pasta / "a" / "b", 0777));
  // 0777 with the 022 bits taken away is 0755, for the parent as well as the last folder. An exact
  // 0777 would mean the umask was bypassed.
  EXPECT_EQ(xnModo(pasta / "a"), 0755u);
  EXPECT_EQ(xnModo(pasta / "a" / "b"), 0755u);
  EXPECT_TRUE(xlCriarPastasComPais(pasta / "a" / "b", 0777)) << "a folder already there";
  xGravar(pasta / "arquivo", "x");
  // A regular file stands where a parent folder is needed, so nothing can be made below it.
  EXPECT_FALSE(xlCriarPastasComPais(pasta / "arquivo" / "x", 0777));
  EXPECT_FALSE(xlCriarPastasComPais({}));
}

TEST_F(Arquivos, PastaRestritaRecusaLinkEArquivo) {
  const fs::path destino = pasta / "destino";
  fs::create_directory(destino);
  ::chmod(destino.c_str(), 0755);
  const fs::path link = pasta / "link";
  fs::create_directory_symlink(destino, link);
  const fs::path arquivo = pasta / "arquivo";
  xGravar(arquivo, "x");

  // A link, a regular file and an empty path must all be refused with the same message, even
  // though the link leads to a real folder.
  for (const fs::path& caminho : {link, arquivo, fs::path()}) {
    std::string erro;
    EXPECT_FALSE(xlCriarPastaRestrita(caminho, erro)) << caminho;
    EXPECT_EQ(erro, "não foi possível criar a pasta " + xaTextoCaminho(caminho));
  }
  EXPECT_TRUE(fs::is_symlink(link));
  // Still 0755: a chmod that followed the link would have left 0700 here.
  EXPECT_EQ(xnModo(destino), 0755u);
  EXPECT_EQ(xaLer(arquivo), "x");
}

TEST_F(Arquivos, PastaDeOutroUsuarioRecusada) {
  // Changing a folder's owner needs root, so other users skip the case.
  if (::geteuid() != 0) GTEST_SKIP() << "precisa de root para dar a pasta a outro usuário";
  const fs::path alheia = pasta / "alheia";
  fs::create_directory(alheia);
  ::chmod(alheia.c_str(), 0755);
  ASSERT_EQ(::chown(alheia.c_str(), 65534, 65534), 0);
  std::string erro;
  EXPECT_FALSE(xlCriarPastaRestrita(alheia, erro));
  // Root can normally change the mode of a folder it does not own, so a plain chmod would succeed
  // here. The refusal with EPERM therefore has to rest on who owns the folder.
  EXPECT_EQ(erro, "não foi possível restringir a permissão de " + xaTextoCaminho(alheia) +
                      " (erro " + std::to_string(EPERM) + ")");
  EXPECT_EQ(xnModo(alheia), 0755u);
}

TEST_F(Arquivos, PermissaoRestritaEmArquivo) {
  const fs::path arquivo = pasta / "f";
  xGravar(arquivo, "x");
  ::chmod(arquivo.c_str(), 0664);
  std::string erro;
  ASSERT_TRUE(xlAplicarPermissaoRestrita(arquivo, erro)) << erro;
  EXPECT_EQ(xnModo(arquivo), 0600u);

  const fs::path link = pasta / "l";
  fs::create_symlink(arquivo, link);
  ::chmod(arquivo.c_str(), 0644);
  // The file was widened to 0644 just before, so a call that went through the link would show up
  // as 0600.
  EXPECT_FALSE(xlAplicarPermissaoRestrita(link, erro));
  EXPECT_EQ(xnModo(arquivo), 0644u);
}

TEST_F(Arquivos, LerArquivoRespeitaLimite) {
  // The limit is inclusive: with a limit of 65536, a file of 65536 bytes is read whole and one of
  // 65537 is refused rather than cut short.
  xGravar(pasta / "exato", std::string(65536, 'a'));
  xGravar(pasta / "maior", std::string(65537, 'b'));
  xGravar(pasta / "vazio", "");
  fs::create_directory(pasta / "pasta");
  ::mkfifo((pasta / "fifo").c_str(), 0600);
  struct Caso {
    const char* nome;
    bool esperado;
    std::size_t tamanho;
  };
  // An empty file is a success with no bytes, unlike a missing one. The fifo has no writer, so an
  // ordinary blocking open for reading would hang the test instead of returning false.
  for (const Caso& caso :
       {Caso{"exato", true, 65536}, Caso{"maior", false, 0}, Caso{"vazio", true, 0},
        Caso{"faltando", false, 0}, Caso{"pasta", false, 0}, Caso{"fifo", false, 0}}) {
    // Old content must not survive: the 5 bytes here have to be gone after a refusal, and after
    // reading the empty file too.
    std::string conteudo = "sobra";
    EXPECT_EQ(xlLerArquivo(pasta / caso.nome, conteudo, 65536), caso.esperado) << caso.nome;
    EXPECT_EQ(conteudo.size(), caso.tamanho) << caso.nome;
  }
}

TEST_F(Arquivos, GravacaoAtomicaConteudoEModo) {
  Umask mascara(022);
  // The explicit length 8 keeps the NUL inside the text, and the closing one, where a C string
  // would stop after 5 bytes. The last content is 3145729 bytes, too much to assume that a single
  // write takes it.
  for (const std::string& conteudo :
       {std::string(), std::string("abc\r\n\0z", 8), xaBytesAleatoriosTeste(3 * 1048576 + 1)}) {
    const fs::path alvo = pasta / "alvo.bin";
    std::string erro;
    ASSERT_TRUE(xlGravarArquivoAtomico(alvo, conteudo, true, erro)) << erro;
    EXPECT_EQ(xaLer(alvo), conteudo);
    EXPECT_EQ(xoNomes(pasta), std::vector<std::string>{"alvo.bin"});
  }
  EXPECT_EQ(xnModo(pasta / "alvo.bin"), 0600u);

  std::string erro;
  ASSERT_TRUE(xlGravarArquivoAtomico(pasta / "comum.txt", "x", false, erro));
  // Without the owner-only flag the umask decides: 0666 less 022 is 0644.
  EXPECT_EQ(xnModo(pasta / "comum.txt"), 0644u);
  {
    // Owner-only even when the umask would leave more.
    Umask aberta(0);
    ASSERT_TRUE(xlGravarArquivoAtomico(pasta / "restrito.txt", "x", true, erro));
    EXPECT_EQ(xnModo(pasta / "restrito.txt"), 0600u);
  }
}

// A file already called like the target plus ".tmp" (a leftover of a crash,
// or simply the customer's own "x.tmp" beside a saved "x") is not ours to
// touch: it keeps its bytes, and a hard link there is not written through.
TEST_F(Arquivos, ArquivoTmpExistenteFicaIntocado) {
  const fs::path alvo = pasta / "suporte.ini";
  std::string erro;
  ASSERT_TRUE(xlGravarArquivoAtomico(alvo, "antigo", true, erro));
  xGravar(pasta / "suporte.ini.tmp", "parte do novo conte");
  ::chmod((pasta / "suporte.ini.tmp").c_str(), 0644);
  ASSERT_TRUE(xlGravarArquivoAtomico(alvo, "novo", true, erro)) << erro;
  EXPECT_EQ(xaLer(alvo), "novo");
  EXPECT_EQ(xnModo(alvo), 0600u);
  EXPECT_EQ(xaLer(pasta / "suporte.ini.tmp"), "parte do novo conte");
  EXPECT_EQ(xnModo(pasta / "suporte.ini.tmp"), 0644u);

  // "x.tmp" is a second name of another file of the customer's.
  const fs::path fora = pasta / "fora.txt";
  xGravar(fora, "intacto");
  ::chmod(fora.c_str(), 0644);
  ASSERT_EQ(::link(fora.c_str(), (pasta / "x.tmp").c_str()), 0);
  ASSERT_TRUE(xlGravarArquivoAtomico(pasta / "x", "anexo", true, erro)) << erro;
  EXPECT_EQ(xaLer(pasta / "x"), "anexo");
  EXPECT_EQ(xaLer(fora), "intacto");
  EXPECT_EQ(xnModo(fora), 0644u);
  // Two names still share the file, so "x.tmp" was neither removed nor replaced by a new file.
  EXPECT_EQ(fs::hard_link_count(fora), 2u);
  EXPECT_EQ(xoNomes(pasta),
            (std::vector<std::string>{"fora.txt", "suporte.ini", "suporte.ini.tmp", "x", "x.tmp"}));
}

TEST_F(Arquivos, GravacaoNaoSegueLinks) {
  const fs::path fora = pasta / "fora.txt";
  xGravar(fora, "intacto");
  // A link called like the temporary is neither followed nor removed.
  fs::create_symlink(fora, pasta / "a.txt.tmp");
  std::string erro;
  ASSERT_TRUE(xlGravarArquivoAtomico(pasta / "a.txt", "novo", true, erro)) << erro;
  EXPECT_EQ(xaLer(pasta / "a.txt"), "novo");
  EXPECT_EQ(xaLer(fora), "intacto");
  EXPECT_TRUE(fs::is_symlink(pasta / "a.txt.tmp"));

  // A link at the target is replaced by the file; what it pointed to stays.
  fs::create_symlink(fora, pasta / "b.txt");
  ASSERT_TRUE(xlGravarArquivoAtomico(pasta / "b.txt", "novo", true, erro)) << erro;
  EXPECT_FALSE(fs::is_symlink(pasta / "b.txt"));
  EXPECT_EQ(xaLer(pasta / "b.txt"), "novo");
  EXPECT_EQ(xaLer(fora), "intacto");
}

TEST_F(Arquivos, GravacaoFalhaSemDeixarSobra) {
  // The target is a folder that is not empty: the rename fails.
  const fs::path alvo = pasta / "ocupado";
  fs::create_directory(alvo);
  xGravar(alvo / "dentro", "fica");
  std::string erro;
  EXPECT_FALSE(xlGravarArquivoAtomico(alvo, "x", true, erro));
  // Renaming a regular file over a folder gives EISDIR.
  EXPECT_EQ(erro, "falha ao substituir o arquivo (erro " + std::to_string(EISDIR) + ")");
  EXPECT_EQ(xoNomes(pasta), std::vector<std::string>{"ocupado"});
  EXPECT_EQ(xaLer(alvo / "dentro"), "fica");

  // A write that fails half-way (a file-size limit, as a full disk would)
  // leaves the old target and no temporary.
  ASSERT_TRUE(xlGravarArquivoAtomico(pasta / "grande", "antigo", true, erro)) << erro;
  struct rlimit antes {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &antes), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
  // error the function can report.
  const auto sinal = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limite = antes;
  // Only the soft limit is lowered, so it can be raised again without privileges. Of the 8192
  // bytes, at most 4096 fit.
  limite.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limite), 0);
  // The result is kept and checked only after the limit and signal are restored, since the limit
  // would also apply to files the test framework writes.
  const bool gravou = xlGravarArquivoAtomico(pasta / "grande", std::string(8192, 'g'), true, erro);
  ::setrlimit(RLIMIT_FSIZE, &antes);
  ::signal(SIGXFSZ, sinal);
  EXPECT_FALSE(gravou);
  EXPECT_EQ(erro, "falha ao gravar o arquivo temporário");
  EXPECT_EQ(xaLer(pasta / "grande"), "antigo");
  EXPECT_EQ(xoNomes(pasta), (std::vector<std::string>{"grande", "ocupado"}));

  // Parent folders are not created by the write; the temporary already fails with ENOENT.
  EXPECT_FALSE(xlGravarArquivoAtomico(pasta / "nao" / "existe", "x", true, erro));
  EXPECT_EQ(erro,
            "não foi possível criar o arquivo temporário (erro " + std::to_string(ENOENT) + ")");
}

// Another writer in the middle of its own replacement of the same file, on
// the old fixed name, is not in the way and its file is not touched.
TEST_F(Arquivos, GravadorNoMeioNaoEstorvaOutro) {
  const fs::path alvo = pasta / "config";
  std::string erro;
  ASSERT_TRUE(xlGravarArquivoAtomico(alvo, "primeiro", true, erro));
  const int outro = ::open((pasta / "config.tmp").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(outro, 0);
  ASSERT_EQ(::write(outro, "meio", 4), 4);
  // The lock stays held during the next write, so a writer that waited for a flock on this name
  // would hang here.
  ASSERT_EQ(::flock(outro, LOCK_EX), 0);

  ASSERT_TRUE(xlGravarArquivoAtomico(alvo, "segundo", true, erro)) << erro;
  EXPECT_EQ(xaLer(alvo), "segundo");
  EXPECT_EQ(xaLer(pasta / "config.tmp"), "meio");
  ::close(outro);
}

TEST_F(Arquivos, GravadoresConcorrentesNuncaDeixamAlvoParcial) {
  const fs::path alvo = pasta / "disputado";
  std::vector<std::string> conteudos;
  // Each content is 65536 copies of one letter, so a short or mixed read equals none of the four.
  for (char c : {'a', 'b', 'c', 'd'}) conteudos.emplace_back(65536, c);
  std::string erro;
  ASSERT_TRUE(xlGravarArquivoAtomico(alvo, conteudos[0], true, erro));

  std::atomic<bool> fim{false};
  std::atomic<int> parciais{0}, sucessos{0};
  std::thread leitor([&] {
    while (!fim) {
      std::string lido;
      // A failed read is skipped, not counted as partial. The limit of 1048576 is far above 65536,
      // so size is not a reason for refusal.
      if (!xlLerArquivo(alvo, lido, 1 << 20)) continue;
      bool inteiro = false;
      for (const std::string& c : conteudos) inteiro = inteiro || lido == c;
      if (!inteiro) ++parciais;
    }
  });
  std::vector<std::thread> gravadores;
  for (const std::string& conteudo : conteudos) {
    gravadores.emplace_back([&, conteudo] {
      for (int i = 0; i < 60; ++i) {
        std::string erroLocal;
        if (xlGravarArquivoAtomico(alvo, conteudo, true, erroLocal)) {
          ++sucessos;
        } else {
          ADD_FAILURE() << erroLocal;
        }
      }
    });
  }
  for (auto& g : gravadores) g.join();
  // Set only after the writers are joined, so the reader keeps checking until the last
  // replacement. Its own join then makes the count final.
  fim = true;
  leitor.join();
  EXPECT_EQ(parciais.load(), 0);
  // Each writer has a temporary of its own: none fails, none is left.
  EXPECT_EQ(sucessos.load(), 4 * 60);
  EXPECT_EQ(xoNomes(pasta), std::vector<std::string>{"disputado"});
}

TEST_F(Arquivos, ApagarPastaNaoSegueLinks) {
  // Outside the tree: a folder and a file that links inside point to.
  const fs::path fora = pasta / "fora";
  fs::create_directory(fora);
  xGravar(fora / "importante.txt", "intacto");
  ::chmod((fora / "importante.txt").c_str(), 0644);

  const fs::path arvore = pasta / "arvore";
  fs::create_directories(arvore / "sub" / "fundo");
  xGravar(arvore / "sub" / "fundo" / "f.txt", "x");
  xGravar(arvore / "somente-leitura.txt", "x");
  ::chmod((arvore / "somente-leitura.txt").c_str(), 0400);
  fs::create_directory_symlink(fora, arvore / "sub" / "link-pasta");
  fs::create_symlink(fora / "importante.txt", arvore / "link-arquivo");
  // Its destination does not exist, so a deletion that looked through links would take this entry
  // for absent and leave the folder non-empty.
  fs::create_symlink(pasta / "nada", arvore / "link-quebrado");
  ::chmod((arvore / "sub" / "fundo").c_str(), 0500);
  ::chmod((arvore / "sub").c_str(), 0500);

  // "sub" and "fundo" are 0500, so a caller other than root cannot remove their entries until the
  // owner's write bit is back; the deletion must see to that itself.
  EXPECT_TRUE(xlApagarPasta(arvore));
  // symlink_status looks at the entry itself, so even a dangling link left at this path would
  // count as existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(arvore)));
  EXPECT_EQ(xaLer(fora / "importante.txt"), "intacto");
  // An unchanged mode shows that no permission change made during the deletion passed through the
  // links.
  EXPECT_EQ(xnModo(fora / "importante.txt"), 0644u);
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(fora)));

  // The path itself a link to a folder: the link goes, the folder stays.
  fs::create_directory_symlink(fora, pasta / "atalho");
  EXPECT_TRUE(xlApagarPasta(pasta / "atalho"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(pasta / "atalho")));
  EXPECT_EQ(xaLer(fora / "importante.txt"), "intacto");
}

TEST_F(Arquivos, ApagarPastaSoAusenteQuandoNaoExiste) {
  EXPECT_TRUE(xlApagarPasta(pasta / "faltando"));
  xGravar(pasta / "arquivo", "x");
  // A path below a regular file cannot exist, so it counts as already gone, and the call succeeds.
  EXPECT_TRUE(xlApagarPasta(pasta / "arquivo" / "dentro"));

  // A path whose status cannot be read is not reported as absent.
  fs::create_symlink("laco", pasta / "laco");
  // "laco" points to itself, so resolving anything below it ends in a link loop error, not in "not
  // found".
  const fs::path laco = pasta / "laco" / "x";
  // 300 bytes exceed the usual limit of 255 for one name, so the lookup fails without saying
  // whether anything is there.
  const fs::path longo = pasta / std::string(300, 'n');
  for (const fs::path& caminho : {laco, longo}) {
    EXPECT_FALSE(xlApagarPasta(caminho)) << caminho;
  }
}

TEST(Caminhos, CaminhosSemAlteracao) {
  EXPECT_TRUE(xoCaminho("").empty());
  // Doubled slashes and backslashes come back as given: the conversion neither normalises nor
  // translates separators.
  EXPECT_EQ(xaTextoCaminho(xoCaminho("a/b\\c//d")), "a/b\\c//d");
  EXPECT_EQ(xaTextoCaminho(xoCaminho("/tmp/\xC3\xA7")), "/tmp/\xC3\xA7");
}

}  // namespace
}  // namespace vantor
