#pragma once

// The program's folders inside the test's folder, an enrolled suporte.ini, a
// catalogue with one system with backup modalities and two without, the log
// in the test's folder, and the test MariaDB server of scripts/testar.sh.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <memory>
#include <string>

#include "base/Catalogo.h"
#include "base/Configuracao.h"
#include "base/Sistema.h"
#include "testes/backup/PastaBackup.h"
#include "testes/comum/LogTeste.h"

namespace vantor::testes {

inline const RespostaAtivacao kAtivacao{
    "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08", 77, "Loja de Teste",
    "Zip-senha_123!"};

// The process a test system must not have running. Each test process has a
// name of its own: tests run side by side and look for it by name.
inline const std::string kProcessoTeste = "arq" + std::to_string(::getpid());

// The password of the user "backup" of the test server.
inline const std::string kSenhaBanco = "s3nh\\a\"do-b@nco";

class AmbienteBackup : public PastaBackup {
 protected:
  void SetUp() override {
    PastaBackup::SetUp();
    ::setenv("XDG_CONFIG_HOME", (raiz / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (raiz / "dados").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (raiz / "cache").c_str(), 1);
    std::string erro;
    arquivoIni = xoPastaDadosApp(erro) / "suporte.ini";
    ASSERT_FALSE(arquivoIni.empty()) << erro;
    temporaria = xoPastaTemporariaApp(erro);
    ASSERT_FALSE(temporaria.empty()) << erro;
    marcaLog.xMarcar();
    configuracao = std::make_unique<ConfiguracaoLocal>(arquivoIni, catalogo);
    ASSERT_TRUE(configuracao->xlGravarAtivacao(kAtivacao, erro)) << erro;
    iniAtivado = xaLer(arquivoIni);
  }
  void TearDown() override {
    configuracao.reset();
    PastaBackup::TearDown();
  }

  // The enrolled suporte.ini with this one system section (any earlier
  // section is gone).
  void xSecao(const std::string& sistema, const std::string& linhas) {
    // The enrolment wrote each system's section with an empty "tipo".
    std::string texto = iniAtivado;
    const std::string vazia = "[" + sistema + "]\r\ntipo=\r\n";
    const std::size_t onde = texto.find(vazia);
    ASSERT_NE(onde, std::string::npos) << texto;
    texto.replace(onde, vazia.size(), "[" + sistema + "]\r\n" + linhas);
    xGravar(arquivoIni, texto);
  }
  std::string xaSecaoMysql(const std::string& programa, const std::string& senha = kSenhaBanco,
                           const std::string& banco = "sistema") {
    return "tipo=mysql\r\ncaminhoMysqldump=" + programa +
           "\r\nhost=127.0.0.1\r\nporta=" + xaPortaBanco() +
           "\r\nusuario=backup\r\nsenha=" + senha + "\r\nbanco=" + banco + "\r\n";
  }
  static std::string xaPortaBanco() {
    const char* porta = std::getenv("SUPORTE_MARIADB_PORTA");
    return porta != nullptr && *porta != '\0' ? porta : "3306";
  }
  // The admin option file of the test server, "" when no server was started.
  static std::string xaAdminBanco() {
    const char* arquivo = std::getenv("SUPORTE_MARIADB_ADMIN");
    return arquivo != nullptr ? arquivo : "";
  }
  std::string xaLog() { return marcaLog.xaTexto(); }

  // An executable shell script.
  void xScript(const std::filesystem::path& caminho, const std::string& corpo) {
    xGravar(caminho, "#!/bin/sh\n" + corpo);
    ::chmod(caminho.c_str(), 0755);
  }

  const Catalogo catalogo{{{"pirel", "Pirel", "madrugada:Madrugada|agora:Agora"},
                           {"sisdb", "Sistema DB", ""},
                           {"arq", "Arquivos", ""}}};
  std::filesystem::path arquivoIni;
  std::string iniAtivado;
  std::filesystem::path temporaria;
  std::unique_ptr<ConfiguracaoLocal> configuracao;
  MarcaLog marcaLog;
};

// Held by every test that uses the test MariaDB server for the whole test:
// one of them locks a table for seconds and kills the backup user's session
// waiting on it, which must never be another test's dump.
class TravaBancoTeste {
 public:
  explicit TravaBancoTeste(const std::string& arquivo)
      : fd(::open(arquivo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    while (fd >= 0 && ::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~TravaBancoTeste() {
    if (fd >= 0) ::close(fd);
  }
  TravaBancoTeste(const TravaBancoTeste&) = delete;
  TravaBancoTeste& operator=(const TravaBancoTeste&) = delete;

 private:
  int fd;
};

#define EXIGIR_MARIADB()                                                            \
  if (xaAdminBanco().empty()) GTEST_SKIP() << "sem o MariaDB de scripts/testar.sh"; \
  const vantor::testes::TravaBancoTeste travaBanco(xaAdminBanco() + ".trava")

}  // namespace vantor::testes
