/*
 * Tests xlVerificarAcessoSistema, which tells whether a configured system can be read and explains
 * the answer in a report text. Each test writes a section of the settings, runs the check and
 * compares the report. Folder systems are judged by their files and by whether their process is
 * running. MySQL systems are judged by running the configured dump program, which is either a
 * small script written by the test or the real mariadb-dump.
 */
#include "backup/VerificacaoBackup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "backup/Compactacao.h"
#include "backup/ExportacaoMysql.h"
#include "base/Arquivos.h"
#include "base/Tempo.h"
#include "base/Texto.h"
#include "testes/backup/AmbienteBackup.h"
#include "testes/backup/ProcessoFalso.h"

extern char** environ;

namespace vantor {
namespace {

namespace fs = std::filesystem;

using testes::ProcessoFalso;

class Verificacao : public testes::AmbienteBackup {};

TEST_F(Verificacao, PastaListadaComProcessoFechadoOuAberto) {
  const fs::path dados = raiz / "sistema-arq";
  // Three files of 524288 bytes make 1572864, reported as 1 MB because the size is rounded down.
  // The removals further on leave 1048576 bytes, still 1 MB, and then 524288, which gives 0 MB.
  xGravar(dados / "a.dat", std::string(524288, 'a'));
  xGravar(dados / "sub" / "b.dat", std::string(524288, 'b'));
  xGravar(dados / "sub" / "c.dat", std::string(524288, 'c'));
  xSecao("arq", "tipo=pasta\r\npasta=" + dados.string() + "\r\nprocesso=" + testes::kProcessoTeste +
                    "\r\n");
  std::string relatorio;
  EXPECT_TRUE(xlVerificarAcessoSistema(*configuracao, "arq", temporaria, relatorio));
  EXPECT_EQ(relatorio, "pasta legível: 3 arquivos, 1 MB; " + testes::kProcessoTeste + " fechado");

  {
    // An open process only changes the report; the check still succeeds. The fake process must be
    // gone when this block ends, since the next check expects it closed.
    ProcessoFalso aberto(raiz / "bin", testes::kProcessoTeste);  // running once the spawn returns
    EXPECT_TRUE(xlVerificarAcessoSistema(*configuracao, "arq", temporaria, relatorio));
    EXPECT_EQ(relatorio, "pasta legível: 3 arquivos, 1 MB; " + testes::kProcessoTeste +
                             " está ABERTO (feche antes do backup)");
  }

  fs::remove(dados / "sub" / "c.dat");
  EXPECT_TRUE(xlVerificarAcessoSistema(*configuracao, "arq", temporaria, relatorio));
  EXPECT_EQ(relatorio, "pasta legível: 2 arquivos, 1 MB; " + testes::kProcessoTeste + " fechado");
  fs::remove(dados / "sub" / "b.dat");
  EXPECT_TRUE(xlVerificarAcessoSistema(*configuracao, "arq", temporaria, relatorio));
  EXPECT_EQ(relatorio, "pasta legível: 1 arquivos, 0 MB; " + testes::kProcessoTeste + " fechado");
}

TEST_F(Verificacao, FalhasComOTextoDeQuemFalhou) {
  std::string relatorio;
  // No section has been written for this system yet, so the report names the one that is needed.
  EXPECT_FALSE(xlVerificarAcessoSistema(*configuracao, "sisdb", temporaria, relatorio));
  EXPECT_EQ(relatorio, "backup do sisdb não configurado no suporte.ini (seção [sisdb])");

  const fs::path vazia = raiz / "vazia";
  fs::create_directories(vazia);
  xSecao("arq", "tipo=pasta\r\npasta=" + vazia.string() + "\r\nprocesso=" + testes::kProcessoTeste +
                    "\r\n");
  EXPECT_FALSE(xlVerificarAcessoSistema(*configuracao, "arq", temporaria, relatorio));
  std::vector<ItemZip> itens;
  std::string erroLista;
  // The expected text is taken from the listing function itself: the test requires its reason to
  // be passed on unchanged, whatever the wording.
  ASSERT_FALSE(xlListarArquivosPasta(vazia, itens, erroLista));
  EXPECT_EQ(relatorio, erroLista);
}

TEST_F(Verificacao, MysqlComProgramaQueFalhaOuNaoExiste) {
  const fs::path bin = raiz / "bin";
  // What the program writes to stderr becomes the reason after the fixed prefix, without the final
  // line break.
  xScript(bin / "mysqldump", "echo 'mysqldump: Got error: 1045: Access denied' >&2\nexit 2\n");
  xSecao("sisdb", xaSecaoMysql((bin / "mysqldump").string()));
  std::string relatorio;
  EXPECT_FALSE(xlVerificarAcessoSistema(*configuracao, "sisdb", temporaria, relatorio));
  EXPECT_EQ(relatorio,
            "mysqldump não conseguiu acessar o banco: mysqldump: Got error: 1045: Access denied");

  // A silent failure leaves the prefix with nothing after it; the exit code is not mentioned.
  xScript(bin / "mysqldump", "exit 2\n");
  EXPECT_FALSE(xlVerificarAcessoSistema(*configuracao, "sisdb", temporaria, relatorio));
  EXPECT_EQ(relatorio, "mysqldump não conseguiu acessar o banco: ");

  TemposMysql curtos;
  curtos.segundosVerificacao = 1;
  // Runs far beyond the one-second limit, so the check must stop it and report the output received
  // so far. With exec, sleep takes the shell's place, so ending that one process leaves no sleep
  // behind holding the output open.
  xScript(bin / "mysqldump", "echo esperando\nexec sleep 30\n");
  EXPECT_FALSE(xlVerificarAcessoSistema(*configuracao, "sisdb", temporaria, relatorio, curtos));
  EXPECT_EQ(relatorio, "mysqldump não conseguiu acessar o banco: esperando");

  // Not executable: it exists (the settings accept it) but cannot be started.
  ::chmod((bin / "mysqldump").c_str(), 0644);
  EXPECT_FALSE(xlVerificarAcessoSistema(*configuracao, "sisdb", temporaria, relatorio));
  EXPECT_TRUE(xlComecaCom(relatorio, "mysqldump não conseguiu acessar o banco: ")) << relatorio;
  // Only the presence of a reason is required, as its wording depends on the system.
  EXPECT_GT(relatorio.size(), std::string("mysqldump não conseguiu acessar o banco: ").size());
  // is_empty throws if the path does not exist, so the folder must remain, with nothing left in it
  // by the failed runs.
  EXPECT_TRUE(fs::is_empty(temporaria / "verificacao"));
}

TEST_F(Verificacao, MysqlRealAcessivelEPastaDeVerificacaoVazia) {
  EXIGIR_MARIADB();
  xSecao("sisdb", xaSecaoMysql("/usr/bin/mariadb-dump"));
  std::string relatorio;
  EXPECT_TRUE(xlVerificarAcessoSistema(*configuracao, "sisdb", temporaria, relatorio)) << relatorio;
  EXPECT_EQ(relatorio, "banco sistema acessível em 127.0.0.1:" + xaPortaBanco());
  EXPECT_TRUE(fs::is_empty(temporaria / "verificacao"));
  EXPECT_EQ(::access((temporaria / "verificacao").c_str(), F_OK), 0);

  // The password in clear was protected in the file on the first read.
  EXPECT_EQ(xaLer(arquivoIni).find("s3nh"), std::string::npos);

  // Same program and database with only the password changed, so the refusal can come only from
  // the credentials.
  xSecao("sisdb", xaSecaoMysql("/usr/bin/mariadb-dump", "errada"));
  EXPECT_FALSE(xlVerificarAcessoSistema(*configuracao, "sisdb", temporaria, relatorio));
  EXPECT_TRUE(xlComecaCom(relatorio, "mysqldump não conseguiu acessar o banco: ")) << relatorio;
  // A fragment is enough: the rest of the server's message is not fixed by this test.
  EXPECT_NE(relatorio.find("Access denied"), std::string::npos) << relatorio;
  EXPECT_TRUE(fs::is_empty(temporaria / "verificacao"));
}

}  // namespace
}  // namespace vantor
