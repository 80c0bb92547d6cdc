/*
 * Checks the MySQL export from its pure helpers up to real dumps. The helpers build the option
 * file's text, the argument list and the one-line summary of the program's output, and look for
 * the closing comment of a dump. The export itself writes the password to a temporary option file,
 * runs the dump program under a time limit and a cancel flag, and accepts the result only with a
 * zero exit code and that closing comment. Shell scripts play the program for the failure cases,
 * and a MariaDB server is used for the rest. In the export tests, the option file must be gone
 * whatever the outcome.
 */
#include "backup/ExportacaoMysql.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "backup/ExecutorBackup.h"
#include "base/Arquivos.h"
#include "base/ExecucaoProcesso.h"
#include "base/LeituraProc.h"
#include "base/Tempo.h"
#include "base/Texto.h"
#include "testes/backup/AmbienteBackup.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;

// The production limit, for the runs that must not hit it.
const int kLimite = TemposMysql{}.segundosExportacao;

// Only the backslash and the double quote get a backslash in front: a\b"c becomes a\\b\"c. The
// quotes around the value keep characters such as # from starting a comment, so those go in
// unchanged, and an empty password still gives a quoted value.
TEST(OpcoesMysql, SenhaEscapadaEntreAspas) {
  const struct {
    std::string senha;
    std::string linha;
  } casos[] = {
      {"", "password=\"\""},
      {"simples", "password=\"simples\""},
      {"a\\b\"c", "password=\"a\\\\b\\\"c\""},
      {"çã ~#;'", "password=\"çã ~#;'\""},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(xaConteudoOpcoesMysql(caso.senha), "[client]\n" + caso.linha + "\n");
  }
}

// Each value is joined to its option with "=", so a user name that starts with a hyphen is not
// read as another option. The elements go to the program as separate arguments, which is why the
// path with spaces has no quotes. The option file has to come first, as the MySQL programs
// require.
TEST(ArgumentosMysqldump, VetorFixoComUsuarioQueComecaComHifen) {
  ConfigSistemaBackup c;
  c.host = "127.0.0.1";
  c.porta = "3307";
  c.usuario = "-backup";
  c.banco = "sistema";
  const std::vector<std::string> esperado = {"--defaults-extra-file=/t/opcoes-mysql.cnf",
                                             "--host=127.0.0.1",
                                             "--port=3307",
                                             "--user=-backup",
                                             "--protocol=TCP",
                                             "--single-transaction",
                                             "--quick",
                                             "--routines",
                                             "--triggers",
                                             "--hex-blob",
                                             "--default-character-set=utf8mb4",
                                             "--result-file=/t/pasta com espaço/s.sql",
                                             "--databases",
                                             "sistema"};
  EXPECT_EQ(xoArgumentosMysqldump(c, "/t/opcoes-mysql.cnf", "/t/pasta com espaço/s.sql", false),
            esperado);
  std::vector<std::string> estrutura = esperado;
  // The structure-only form differs by one option. It goes before the last two elements because
  // "--databases" must be followed by the database name.
  estrutura.insert(estrutura.end() - 2, "--no-data");
  EXPECT_EQ(xoArgumentosMysqldump(c, "/t/opcoes-mysql.cnf", "/t/pasta com espaço/s.sql", true),
            estrutura);
}

TEST(ResumoSaida, UmaLinhaDeAte160Bytes) {
  const std::string linha(100, 'a');
  EXPECT_EQ(xaResumoSaida(""), "");
  EXPECT_EQ(xaResumoSaida(" \r\n\t "), "");
  // The ends are trimmed and each line-break character inside becomes one space, so "\r\n" gives
  // two.
  EXPECT_EQ(xaResumoSaida("\n erro: x\r\ny \n"), "erro: x  y");
  const std::string tres = linha + "\r\n" + linha + "\n" + std::string(96, 'b');
  // 100 + 2 + 100 + 1 + 96 is 299 bytes. The summary keeps 160 of them, which are 100 letters, two
  // spaces and 58 letters, and the dots come on top of that. A text of exactly 160 bytes gets no
  // dots.
  ASSERT_EQ(tres.size(), 299u);
  EXPECT_EQ(xaResumoSaida(tres), linha + "  " + std::string(58, 'a') + "...");
  EXPECT_EQ(xaResumoSaida(std::string(160, 'x')), std::string(160, 'x'));
}

// Supplies a complete configuration in which only the program and the password vary, and a work
// folder that is created before the export writes its option file and dump there.
class DumpMysql : public testes::AmbienteBackup {
 protected:
  ConfigSistemaBackup xoConfig(const fs::path& programa,
                               const std::string& senha = testes::kSenhaBanco) {
    ConfigSistemaBackup c;
    c.id = "sisdb";
    c.tipo = "mysql";
    c.caminhoMysqldump = programa;
    c.host = "127.0.0.1";
    c.porta = xaPortaBanco();
    c.usuario = "backup";
    c.senha = senha;
    c.banco = "sistema";
    return c;
  }
  fs::path xoPasta() {
    const fs::path p = raiz / "trabalho";
    fs::create_directories(p);
    return p;
  }
};

TEST_F(DumpMysql, FimDoDumpNosUltimos512Bytes) {
  const fs::path p = raiz / "d.sql";
  // The marker line is 32 bytes long, so 68 bytes of filler make the 100-byte file. With 600 bytes
  // after it, the last 512 start at byte 120, well past the marker.
  const std::string marca = "-- Dump completed on 2026-12-13\n";
  const struct {
    std::string conteudo;
    bool completo;
  } casos[] = {
      {std::string(68, 'x') + marca, true},  // 100 bytes, searched whole
      {std::string(5000, 'x') + marca, true},
      {marca + std::string(600, 'x'), false},                   // outside the last 512 bytes
      {std::string(5000, 'x') + "-- dump completed\n", false},  // letter case counts
      {"", false},
  };
  for (const auto& caso : casos) {
    xGravar(p, caso.conteudo);
    EXPECT_EQ(xlDumpCompleto(p), caso.completo) << caso.conteudo.size();
  }
  // A file that cannot be read counts as an incomplete dump, not as a separate error.
  EXPECT_FALSE(xlDumpCompleto(raiz / "nao-existe.sql"));
}

// A stand-in for mysqldump that records what it was given and how the
// option file looked while it ran, then behaves as its body says.
TEST_F(DumpMysql, SenhaSoNoArquivoDeOpcoesQueSomeDepois) {
  const fs::path pasta = xoPasta();
  const fs::path falso = raiz / "bin" / "mysqldump";
  const fs::path registro = raiz / "registro.txt";
  // The order of the writes matters: arguments first, then the mode and the contents of the option
  // file, so the checks below can tell the two parts apart. The script takes the option file from
  // its first argument and must record it while running, since the file is deleted afterwards. Its
  // last command writes the closing comment that makes the export succeed.
  xScript(falso,
          "for a in \"$@\"; do echo \"ARG $a\"; done > '" + registro.string() +
              "'\n"
              "opcoes=${1#--defaults-extra-file=}\n"
              "stat -c 'MODO %a' \"$opcoes\" >> '" +
              registro.string() +
              "'\n"
              "cat \"$opcoes\" >> '" +
              registro.string() +
              "'\n"
              "for a in \"$@\"; do case $a in --result-file=*) f=${a#--result-file=};; esac; done\n"
              "printf -- '-- dados\\n-- Dump completed on hoje\\n' > \"$f\"\n");
  std::string erro;
  ASSERT_TRUE(ExecutorBackup::xlGerarDumpMysql(xoConfig(falso), pasta / "sisdb.sql", kLimite,
                                               nullptr, erro))
      << erro;
  const std::string texto = xaLer(registro);
  EXPECT_NE(texto.find("ARG --defaults-extra-file=" + (pasta / "opcoes-mysql.cnf").string() + "\n"),
            std::string::npos);
  // Mode 600 leaves the file readable and writable by its owner only. The backslash and the quote
  // in the password appear escaped, as the option file needs.
  EXPECT_NE(texto.find("MODO 600\n[client]\npassword=\"s3nh\\\\a\\\"do-b@nco\"\n"),
            std::string::npos)
      << texto;
  // The password is in the option file only, never among the arguments.
  EXPECT_EQ(texto.find("ARG --password"), std::string::npos);
  EXPECT_EQ(texto.find("ARG", texto.find("s3nh")), std::string::npos);
  EXPECT_FALSE(fs::exists(pasta / "opcoes-mysql.cnf"));
  EXPECT_TRUE(fs::exists(pasta / "sisdb.sql"));
}

TEST_F(DumpMysql, FalhasDoProgramaComOArquivoDeOpcoesApagado) {
  const fs::path pasta = xoPasta();
  const fs::path bin = raiz / "bin";
  const std::string resultado =
      "for a in \"$@\"; do case $a in --result-file=*) f=${a#--result-file=};; esac; done\n";
  // Exits with code zero, so only the missing closing comment can reveal the cut.
  xScript(bin / "cortado", resultado + "printf -- '-- dados\\nINSERT' > \"$f\"\n");
  xScript(bin / "codigo2", resultado + "printf 'linha 1\\nlinha 2\\n' >&2\nexit 2\n");
  // The shell kills itself with signal 9, reported as 128 + 9 = 137. It printed nothing, so the
  // message ends right after the colon.
  xScript(bin / "morto", resultado + "printf -- '-- dados\\n' > \"$f\"\nkill -9 $$\n");
  // With exec the sleep replaces the shell, so ending the process leaves no child running.
  xScript(bin / "lento", "exec sleep 30\n");
  struct Caso {
    const char* programa;
    std::string erro;
  };
  const Caso casos[] = {
      {"cortado", "o dump do banco não terminou corretamente (sem 'Dump completed')"},
      {"codigo2", "mysqldump falhou (código 2): linha 1 linha 2"},
      {"morto", "mysqldump falhou (código 137): "},
      {"nao-existe", ""},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.programa);
    std::string erro;
    EXPECT_FALSE(ExecutorBackup::xlGerarDumpMysql(xoConfig(bin / caso.programa), pasta / "s.sql",
                                                  kLimite, nullptr, erro));
    // An empty expected text marks the program that does not exist; only the start of the message
    // is compared, because the rest is the reason for the failed launch.
    if (caso.erro.empty()) {
      EXPECT_TRUE(xlComecaCom(erro, "não foi possível executar o mysqldump: ")) << erro;
    } else {
      EXPECT_EQ(erro, caso.erro);
    }
    EXPECT_FALSE(fs::exists(pasta / "opcoes-mysql.cnf"));
  }

  std::string erro;
  // A limit of one second against a sleep of 30 makes the time limit the only way out.
  EXPECT_FALSE(
      ExecutorBackup::xlGerarDumpMysql(xoConfig(bin / "lento"), pasta / "s.sql", 1, nullptr, erro));
  EXPECT_EQ(erro, "mysqldump passou do tempo limite");

  std::atomic<bool> cancelar{false};
  // The export blocks this thread, so another one raises the flag. The long limit is used here to
  // make sure that the cancellation, not the timeout, ends the run. The thread must be joined
  // before the flag it refers to goes away.
  std::thread cancelador([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancelar = true;
  });
  EXPECT_FALSE(ExecutorBackup::xlGerarDumpMysql(xoConfig(bin / "lento"), pasta / "s.sql", kLimite,
                                                &cancelar, erro));
  cancelador.join();
  EXPECT_EQ(erro, "backup cancelado");
  EXPECT_FALSE(fs::exists(pasta / "opcoes-mysql.cnf"));
}

TEST_F(DumpMysql, BancoRealExportaAsLinhas) {
  EXIGIR_MARIADB();
  const fs::path pasta = xoPasta();
  std::string erro;
  ASSERT_TRUE(ExecutorBackup::xlGerarDumpMysql(xoConfig("/usr/bin/mariadb-dump"),
                                               pasta / "sisdb.sql", kLimite, nullptr, erro))
      << erro;
  const std::string dump = xaLer(pasta / "sisdb.sql");
  EXPECT_NE(dump.find("CREATE DATABASE"), std::string::npos);
  // The accented names also show that the text came through in UTF-8.
  EXPECT_NE(dump.find("(1,'Ana Souza'),\n(2,'João Pereira'),\n(3,'Zé do Ó');"), std::string::npos)
      << dump;
  EXPECT_NE(dump.find("segunda nota"), std::string::npos);
  EXPECT_FALSE(fs::exists(pasta / "opcoes-mysql.cnf"));

  // A refused login is told by the program itself: its exit code and its error output both end up
  // in the message.
  EXPECT_FALSE(ExecutorBackup::xlGerarDumpMysql(xoConfig("/usr/bin/mariadb-dump", "errada"),
                                                pasta / "sisdb.sql", kLimite, nullptr, erro));
  EXPECT_TRUE(xlComecaCom(erro, "mysqldump falhou (código 2): ")) << erro;
  EXPECT_NE(erro.find("Access denied"), std::string::npos) << erro;
  EXPECT_FALSE(fs::exists(pasta / "opcoes-mysql.cnf"));
}

// The server drops the dump's connection in the middle: a table is locked by
// another session so the dump waits there, and then its connection is killed.
TEST_F(DumpMysql, ConexaoDerrubadaNoMeioDoDump) {
  EXIGIR_MARIADB();
  const fs::path pasta = xoPasta();
  const std::string admin = "--defaults-file=" + xaAdminBanco();
  // The write lock lasts as long as its session, and the sleep keeps that session open for up to
  // 20 seconds. popen returns at once, so the lock may not be held yet.
  const std::string trava =
      "mariadb " + admin + " -e 'LOCK TABLES sistema.notas WRITE; SELECT SLEEP(20)' 2>/dev/null";
  std::FILE* sessao = ::popen(trava.c_str(), "r");
  ASSERT_NE(sessao, nullptr);

  // The id of the first session that matches, once it shows up (up to 15 s).
  const auto sessaoCom = [admin](const std::string& condicao) -> std::string {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < limite) {
      const ResultadoProcesso r = xoExecutarProcesso(
          "/usr/bin/mariadb",
          {admin, "-N", "-e",
           "SELECT id FROM information_schema.processlist WHERE " + condicao + " LIMIT 1"},
          10, nullptr, nullptr);
      const std::string id = xaAparar(r.saida);
      if (!id.empty()) return id;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
  };
  // An empty id means that no session was found, and nothing is killed.
  const auto matar = [admin](const std::string& id) {
    if (!id.empty())
      xoExecutarProcesso("/usr/bin/mariadb", {admin, "-e", "KILL " + id}, 10, nullptr, nullptr);
  };
  // The lock is held once its session sleeps.
  const std::string sessaoTrava = sessaoCom("info LIKE 'SELECT SLEEP(20)%'");
  ASSERT_FALSE(sessaoTrava.empty());
  // The dump blocks the main thread, so the kills come from another one. The dump's session must
  // go first: releasing the lock earlier would let the dump carry on to its end. Killing the
  // locking session also spares pclose from waiting out the sleep.
  std::thread assassino([&] {
    matar(sessaoCom("user='backup' AND state LIKE 'Waiting for table metadata lock'"));
    matar(sessaoTrava);
  });
  std::string erro;
  EXPECT_FALSE(ExecutorBackup::xlGerarDumpMysql(xoConfig("/usr/bin/mariadb-dump"),
                                                pasta / "sisdb.sql", kLimite, nullptr, erro));
  assassino.join();
  EXPECT_TRUE(xlComecaCom(erro, "mysqldump falhou (código 2): ")) << erro;
  EXPECT_FALSE(fs::exists(pasta / "opcoes-mysql.cnf"));
  // What was written before the cut is there, without the closing comment.
  const std::string dump = xaLer(pasta / "sisdb.sql");
  EXPECT_NE(dump.find("Ana Souza"), std::string::npos);
  EXPECT_EQ(dump.find("Dump completed"), std::string::npos);
  ::pclose(sessao);
}

}  // namespace
}  // namespace vantor
