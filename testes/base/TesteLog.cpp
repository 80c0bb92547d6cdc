/*
 * Checks the log in three layers. xaSanitizarLog turns a message into one masked line of limited
 * length; ArquivoLog puts date and level before it and appends it to its file, moving a file that
 * has grown too large aside first; xLogInfo, xLogAviso and xLogErro write to the one file of the
 * process, which xIniciarLog can change at run time. The process log is shared state, so its tests
 * read only what was written after their MarcaLog and switch files inside a TrocaLogTeste scope,
 * which puts the earlier file back.
 */
#include "base/Log.h"

#include <gtest/gtest.h>

#include "testes/comum/LogTeste.h"
#include "testes/comum/PastaTeste.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace vantor {
namespace {

namespace fs = std::filesystem;

// 64 hex digits, cut to length by the tests to land on either side of the 32-digit limit.
const std::string kHex64 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// "AAAA-MM-DD hh:mm:ss " at the start of a line.
bool xlPrefixoData(const std::string& linha) {
  // The pattern is 20 bytes long, which is why the tests take substr(20) to reach the level. Only
  // the shape is checked: month 99 would pass.
  const std::string forma = "dddd-dd-dd dd:dd:dd ";
  if (linha.size() < forma.size()) return false;
  for (std::size_t i = 0; i < forma.size(); ++i) {
    const char c = linha[i];
    if (forma[i] == 'd' ? (c < '0' || c > '9') : c != forma[i]) return false;
  }
  return true;
}

// A file that does not exist gives no lines. Binary mode keeps a CR visible, and a last line
// without a line feed is still counted.
std::vector<std::string> xoLinhasDe(const fs::path& caminho) {
  std::vector<std::string> linhas;
  std::ifstream entrada(caminho, std::ios::binary);
  for (std::string linha; std::getline(entrada, linha);) linhas.push_back(linha);
  return linhas;
}

// A log file of the test's own, named in SetUp.
class LogArquivo : public testes::PastaTeste {
 protected:
  void SetUp() override {
    testes::PastaTeste::SetUp();
    log = pasta / "log.txt";
    // Choosing a file only records its path; nothing is created until the first write.
    arquivoLog.xEscolher(log);
  }
  static std::vector<std::string> xoLinhas(const fs::path& caminho) { return xoLinhasDe(caminho); }
  static void xCriarArquivo(const fs::path& caminho, std::size_t tamanho, char byte) {
    xGravar(caminho, std::string(tamanho, byte));
  }
  ArquivoLog arquivoLog;
  fs::path log;
};

struct CasoMascara {
  const char* nome;
  std::string entrada;
  std::string esperado;
};

// A dpapi: value is hidden up to the next blank or line feed, and a run of 32 or more hex digits
// is hidden whole. Control bytes other than TAB then become blanks, while DEL and UTF-8 pass.
TEST(LogMascara, OcultaSegredosELimpaControles) {
  const std::string hex31 = kHex64.substr(0, 31);
  const std::string hex32 = kHex64.substr(0, 32);
  // The letter d is also a hex digit, so in the case with 31 digits the d of dpapi: would complete
  // a run of 32. Hiding that run would destroy the prefix and leave the value after it readable,
  // so the prefix has to win.
  const CasoMascara casos[] = {
      {"valor protegido no meio", "senha dpapi:QVBJLWJsb2I+/w== gravada",
       "senha dpapi:[oculto] gravada"},
      {"valor protegido no fim", "token=dpapi:QVBJ", "token=dpapi:[oculto]"},
      {"prefixo sozinho no fim", "valor dpapi:", "valor dpapi:[oculto]"},
      {"TAB e CR nao encerram o valor", "dpapi:abc\tdef\rghi resto", "dpapi:[oculto] resto"},
      {"LF encerra o valor e vira branco", "dpapi:abc\nresto", "dpapi:[oculto] resto"},
      {"dois valores", "a=dpapi:x b=dpapi:y", "a=dpapi:[oculto] b=dpapi:[oculto]"},
      {"prefixo em maiusculas fica", "DPAPI:abc", "DPAPI:abc"},
      {"sha-256 inteiro", "hash " + kHex64 + " ok", "hash [oculto] ok"},
      {"hex em maiusculas e misto", 'X' + std::string("ABCDEF0123456789abcdef0123456789") + 'Y',
       "X[oculto]Y"},
      {"32 digitos", hex32, "[oculto]"},
      {"31 digitos ficam", "id " + hex31, "id " + hex31},
      {"hifen separa as sequencias", kHex64.substr(0, 20) + "-" + kHex64.substr(20, 20),
       kHex64.substr(0, 20) + "-" + kHex64.substr(20, 20)},
      {"branco separa as sequencias", kHex64.substr(0, 16) + " " + kHex64.substr(16, 16),
       kHex64.substr(0, 16) + " " + kHex64.substr(16, 16)},
      {"dpapi colado em hex curto", "abcdpapi:SEGREDO fim", "abcdpapi:[oculto] fim"},
      {"dpapi colado em 31 digitos", hex31 + "dpapi:SEGREDO fim", hex31 + "dpapi:[oculto] fim"},
      {"dpapi colado em hex longo", kHex64 + "dpapi:SEGREDO fim", "[oculto]dpapi:[oculto] fim"},
      {"controles viram brancos, TAB fica",
       std::string("a\nb\rc\td\x01"
                   "e\x1f"
                   "f\0g",
                   13),
       "a b c\td e f g"},
      {"DEL e UTF-8 passam",
       "a\x7f"
       "a\xC3\xA7\xC3\xA3o",
       "a\x7f"
       "a\xC3\xA7\xC3\xA3o"},
      {"texto vazio", "", ""},
  };
  for (const auto& caso : casos) {
    // One input is given its length, 13, because it contains a NUL. Its literal is split since \x
    // would otherwise swallow the letter e or f that follows.
    EXPECT_EQ(xaSanitizarLog(caso.entrada), caso.esperado) << caso.nome;
  }
}

// The limit applies to the masked text and not to the input, and the three dots come on top of the
// 2000 bytes. A text of exactly 2000 bytes gets none.
TEST(LogMascara, CorteEm2000BytesDepoisDaMascara) {
  EXPECT_EQ(xaSanitizarLog(std::string(3000, 'x')), std::string(2000, 'x') + "...");
  EXPECT_EQ(xaSanitizarLog(std::string(2000, 'x')), std::string(2000, 'x'));
  EXPECT_EQ(xaSanitizarLog(std::string(2001, 'x')), std::string(2000, 'x') + "...");
  // 2100 bytes whose masking removes more than 100 bytes are not cut.
  const std::string longo = std::string(1000, 'z') + std::string(1100, 'a');
  // The letter a is a hex digit, so the 1100 of them form one run and the result is 1000 + 8
  // bytes.
  EXPECT_EQ(xaSanitizarLog(longo), std::string(1000, 'z') + "[oculto]");
  // Cutting first would leave 10 digits of the secret in the text.
  const std::string segredo = kHex64.substr(0, 40);
  EXPECT_EQ(xaSanitizarLog(std::string(1990, 'z') + segredo), std::string(1990, 'z') + "[oculto]");
  const std::string cortado =
      xaSanitizarLog(std::string(1995, 'z') + kHex64 + std::string(500, 'y'));
  // 1995 bytes leave room for five more, so the cut falls inside the mask itself and keeps
  // "[ocul".
  EXPECT_EQ(cortado, std::string(1995, 'z') + "[ocul...");
  // A protected value past the cut is still hidden, not half-written.
  const std::string depois =
      xaSanitizarLog(std::string(1990, 'z') + " dpapi:" + std::string(50, 'Q'));
  EXPECT_EQ(depois.find('Q'), std::string::npos);
}

TEST(LogDoProcesso, LinhaComDataNivelETexto) {
  // Has to exist before the first write, since it marks where this test's lines begin.
  const testes::MarcaLog marca;
  xLogInfo("WebSocket: conectado");
  xLogAviso("duas\nlinhas\r\nem uma");
  xLogErro("token " + kHex64 + " recusado");
  const auto linhas = marca.xoLinhas();
  ASSERT_EQ(linhas.size(), 3u);
  // CR and LF each become one blank, hence the two blanks in the second line.
  const std::string esperados[] = {"[info] WebSocket: conectado", "[aviso] duas linhas  em uma",
                                   "[erro] token [oculto] recusado"};
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(xlPrefixoData(linhas[i])) << linhas[i];
    EXPECT_EQ(linhas[i].substr(20), esperados[i]);
  }
  // The raw text is checked too, because splitting into lines hides how the last one ends.
  const std::string bruto = marca.xaTexto();
  EXPECT_EQ(bruto.find('\r'), std::string::npos);
  EXPECT_EQ(bruto.back(), '\n');
}

// The process's file switches at each call; an empty path stops the log; the
// copy for signal handlers follows.
TEST(LogDoProcesso, TrocaDeArquivo) {
  const testes::MarcaLog marca;
  testes::PastaTemporaria outra;
  ASSERT_FALSE(outra.xoCaminho().empty());
  const fs::path a = outra / "a.txt";
  const fs::path b = outra / "b.txt";
  {
    // The switches below stay inside this block; leaving it returns the process log to the tests'
    // file.
    const testes::TrocaLogTeste troca(a);
    xLogInfo("em a");
    xIniciarLog(b);
    EXPECT_EQ(xoCaminhoLog(), b);
    // Asserted before the next line, since a path must not be built from a null pointer.
    ASSERT_NE(xaCaminhoLogSinal(), nullptr);
    EXPECT_EQ(fs::path(xaCaminhoLogSinal()), b);
    xLogAviso("em b");
    xIniciarLog({});
    EXPECT_TRUE(xoCaminhoLog().empty());
    EXPECT_EQ(xaCaminhoLogSinal(), nullptr);
    // This line must land nowhere; the line counts of all three files below confirm it.
    xLogErro("sem arquivo");
    // Choosing a file again appends to it, so the first line of a is still there at the end.
    xIniciarLog(a);
    xLogInfo("em a de novo");
  }
  xLogInfo("de volta");
  EXPECT_EQ(fs::path(xaCaminhoLogSinal()), xoCaminhoLog());
  const auto linhasA = xoLinhasDe(a);
  ASSERT_EQ(linhasA.size(), 2u);
  EXPECT_EQ(linhasA[0].substr(20), "[info] em a");
  EXPECT_EQ(linhasA[1].substr(20), "[info] em a de novo");
  const auto linhasB = xoLinhasDe(b);
  ASSERT_EQ(linhasB.size(), 1u);
  EXPECT_EQ(linhasB[0].substr(20), "[aviso] em b");
  const auto linhas = marca.xoLinhas();
  ASSERT_EQ(linhas.size(), 1u) << "o arquivo dos testes só recebe o que veio depois da volta";
  EXPECT_EQ(linhas[0].substr(20), "[info] de volta");
}

// Lines written while another thread switches files land whole, each in one
// of the files, none lost.
TEST(LogDoProcesso, TrocaEnquantoOutrasThreadsEscrevem) {
  testes::PastaTemporaria pasta;
  ASSERT_FALSE(pasta.xoCaminho().empty());
  const fs::path arquivos[] = {pasta / "um.txt", pasta / "dois.txt"};
  constexpr int kThreads = 4;
  constexpr int kLinhas = 300;
  // The padding makes torn lines easy to spot, yet stays under the 2000-byte cut. 1200 lines of
  // about 340 bytes come to some 410 KB, so not even one file holding them all would reach the
  // rotation size and drop lines from the count.
  const std::string enchimento(300, 'k');
  std::atomic<bool> fim{false};
  {
    const testes::TrocaLogTeste troca(arquivos[0]);
    // Flips between the two files without a pause until the writers are done.
    std::thread trocas([&] {
      for (int i = 0; !fim.load(); ++i) xIniciarLog(arquivos[i % 2]);
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t, &enchimento] {
        for (int l = 0; l < kLinhas; ++l) {
          xLogInfo("troca t" + std::to_string(t) + " l" + std::to_string(l) + " " + enchimento);
        }
      });
    }
    // The writers are joined first so that switching goes on for as long as they write. The
    // switching thread must also end before the block does, or it could change the file after
    // troca has put the old one back.
    for (auto& thread : threads) thread.join();
    fim = true;
    trocas.join();
  }
  std::size_t total = 0;
  for (const fs::path& arquivo : arquivos) {
    for (const auto& linha : xoLinhasDe(arquivo)) {
      ASSERT_TRUE(xlPrefixoData(linha)) << linha.substr(0, 80);
      ASSERT_EQ(linha.substr(20, 13), "[info] troca ") << linha.substr(0, 80);
      // The last 301 bytes must be the blank and the padding; a line cut short or mixed with
      // another would not end so.
      ASSERT_EQ(linha.substr(linha.size() - enchimento.size() - 1), " " + enchimento);
      ++total;
    }
  }
  EXPECT_EQ(total, static_cast<std::size_t>(kThreads * kLinhas));
}

TEST_F(LogArquivo, ArquivoSomenteDoDonoERecriadoSeApagado) {
  // The first write creates the file, and reading and writing by the owner are the only rights it
  // may have.
  arquivoLog.xGravar("info", "um");
  struct stat info {};
  ASSERT_EQ(::stat(log.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A log that went on writing to the deleted file would lose the next line; it has to appear in a
  // new file at the same path.
  fs::remove(log);
  arquivoLog.xGravar("info", "dois");
  const auto linhas = xoLinhas(log);
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(linhas[0].substr(20), "[info] dois");
}

TEST_F(LogArquivo, RotacaoSomenteAcimaDeUmMebibyte) {
  struct Caso {
    std::size_t tamanho;
    bool roda;
  };
  // The size is compared before the new line is added: 1048576 bytes still take it, and one byte
  // more moves the file aside first.
  for (const Caso caso : {Caso{1048576, false}, Caso{1048577, true}}) {
    SCOPED_TRACE(caso.tamanho);
    xCriarArquivo(log, caso.tamanho, 'v');
    // An older rotated file is already there, to show that rotation replaces it and that a plain
    // write leaves it alone.
    xCriarArquivo(pasta / "log.anterior.txt", 5, 'a');
    arquivoLog.xGravar("info", "seguinte");
    const std::string linhaEsperada = "[info] seguinte\n";
    if (caso.roda) {
      EXPECT_EQ(fs::file_size(pasta / "log.anterior.txt"), caso.tamanho);
      const std::string novo = xaLer(log);
      // The new file holds just this line: 20 bytes of date and 16 of level, text and line feed.
      EXPECT_EQ(novo.size(), 20 + linhaEsperada.size());
      EXPECT_EQ(novo.substr(20), linhaEsperada);
    } else {
      EXPECT_EQ(xaLer(pasta / "log.anterior.txt"), "aaaaa");
      EXPECT_EQ(fs::file_size(log), caso.tamanho + 20 + linhaEsperada.size());
    }
  }
}

// The rotated name does not follow the log's own: servico.log also becomes log.anterior.txt, so
// logs that share a folder share that file.
TEST_F(LogArquivo, ServicoRodaParaLogAnteriorNaMesmaPasta) {
  const fs::path servico = pasta / "servico.log";
  ArquivoLog logServico;
  logServico.xEscolher(servico);
  xCriarArquivo(servico, 1048577, 'v');
  logServico.xGravar("info", "serviço: iniciado");
  EXPECT_EQ(fs::file_size(pasta / "log.anterior.txt"), 1048577u);
  EXPECT_EQ(xoLinhas(servico).size(), 1u);
}

// Logging must not disturb its caller, so without a usable file the line is dropped. The missing
// folder is not created either.
TEST_F(LogArquivo, SemArquivoOuPastaAusenteNadaEscritoENadaFalha) {
  ArquivoLog semArquivo;
  semArquivo.xGravar("erro", "sem arquivo");
  EXPECT_TRUE(semArquivo.xoCaminho().empty());
  const fs::path ausente = pasta / "nao-existe" / "log.txt";
  ArquivoLog pastaAusente;
  pastaAusente.xEscolher(ausente);
  pastaAusente.xGravar("erro", "pasta ausente");
  EXPECT_FALSE(fs::exists(ausente.parent_path()));
  EXPECT_TRUE(fs::is_empty(pasta));
  // An empty path is the same as having chosen no file.
  semArquivo.xEscolher({});
  semArquivo.xGravar("erro", "caminho vazio");
  EXPECT_TRUE(fs::is_empty(pasta));
}

TEST_F(LogArquivo, NaoEscreveAtravesDeLink) {
  const fs::path alvo = pasta / "alvo.txt";
  xCriarArquivo(alvo, 3, 'k');
  // create_symlink throws when the name is taken, so the path is cleared first.
  fs::remove(log);
  fs::create_symlink(alvo, log);
  arquivoLog.xGravar("erro", "não deve chegar ao alvo");
  // The write is dropped: the link is not followed and the target keeps its three bytes.
  EXPECT_EQ(xaLer(alvo), "kkk");
}

TEST_F(LogArquivo, LinhasDeVariasThreadsNaoSeMisturam) {
  constexpr int kThreads = 8;
  constexpr int kLinhas = 150;
  // 1200 lines of about 640 bytes make some 765 KB, below the rotation size. Raising the counts
  // past 1 MiB would move lines to the other file and break the total.
  const std::string enchimento(600, 'm');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads run.
    threads.emplace_back([this, t, &enchimento] {
      for (int l = 0; l < kLinhas; ++l) {
        const std::string texto =
            't' + std::to_string(t) + " l" + std::to_string(l) + " " + enchimento;
        arquivoLog.xGravar(l % 3 == 0 ? "info" : l % 3 == 1 ? "aviso" : "erro", texto);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const auto linhas = xoLinhas(log);
  ASSERT_EQ(linhas.size(), static_cast<std::size_t>(kThreads * kLinhas));
  // The line number expected next from each thread. Threads may interleave freely, but each one's
  // own lines must keep their order.
  std::vector<int> proxima(kThreads, 0);
  for (const auto& linha : linhas) {
    ASSERT_TRUE(xlPrefixoData(linha)) << linha.substr(0, 80);
    // The padding has no blanks, so a whole line splits into exactly four parts; text from another
    // thread would leave a fifth for the last check.
    std::istringstream partes(linha.substr(20));
    std::string nivel, fio, numero, resto, sobra;
    partes >> nivel >> fio >> numero >> resto;
    ASSERT_TRUE(nivel == "[info]" || nivel == "[aviso]" || nivel == "[erro]")
        << linha.substr(0, 80);
    ASSERT_EQ(fio[0], 't');
    ASSERT_EQ(numero[0], 'l');
    const int t = std::stoi(fio.substr(1));
    const int l = std::stoi(numero.substr(1));
    // Stops the test before a garbled thread number is used as an index.
    ASSERT_LT(t, kThreads);
    EXPECT_EQ(l, proxima[t]) << "ordem de uma thread preservada";
    proxima[t] = l + 1;
    EXPECT_EQ(resto, enchimento);
    EXPECT_FALSE(partes >> sobra);
  }
}

}  // namespace
}  // namespace vantor
