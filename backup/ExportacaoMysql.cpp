/*
 * Runs mysqldump as a child process and decides whether the dump it wrote is complete. The
 * password goes into an option file beside the dump, the argument list points mysqldump to that
 * file, and the outcome is then tested in a fixed order in which the first failure sets the error
 * text. The helpers keep no state, so the settings check uses the same ones for its structure-only
 * run.
 */
#include "backup/ExportacaoMysql.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "backup/ApagarAoSair.h"
#include "backup/ExecutorBackup.h"
#include "base/Arquivos.h"
#include "base/ExecucaoProcesso.h"
#include "base/LeituraProc.h"
#include "base/Log.h"
#include "base/Tempo.h"
#include "base/Texto.h"

namespace vantor {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kResumoMaximo = 160;
constexpr off_t kFimDump = 512;

}  // namespace

std::string xaConteudoOpcoesMysql(const std::string& senha) {
  std::string escapada;
  for (const char c : senha) {
    // A password a"b\c is written as a\"b\\c; unescaped, its quote would end the value early.
    if (c == '\\' || c == '"') escapada.push_back('\\');
    escapada.push_back(c);
  }
  return "[client]\npassword=\"" + escapada + "\"\n";
}

bool xlGravarOpcoesMysql(const fs::path& arquivo, const std::string& senha, std::string& erro) {
  return xlGravarArquivoAtomico(arquivo, xaConteudoOpcoesMysql(senha), true, erro);
}

std::vector<std::string> xoArgumentosMysqldump(const ConfigSistemaBackup& config,
                                               const fs::path& arquivoOpcoes,
                                               const fs::path& arquivoDump, bool soEstrutura) {
  // MySQL's programs accept --defaults-extra-file only as the first argument, so nothing may be
  // put before it. --protocol=TCP makes the port count even when the host is localhost, which
  // would otherwise select the Unix socket. --single-transaction reads transactional tables from
  // one snapshot without locking them.
  std::vector<std::string> argumentos = {
      "--defaults-extra-file=" + xaTextoCaminho(arquivoOpcoes),
      "--host=" + config.host,
      "--port=" + config.porta,
      "--user=" + config.usuario,
      "--protocol=TCP",
      "--single-transaction",
      "--quick",
      "--routines",
      "--triggers",
      "--hex-blob",
      "--default-character-set=utf8mb4",
      "--result-file=" + xaTextoCaminho(arquivoDump),
  };
  if (soEstrutura) argumentos.push_back("--no-data");
  // Must follow the options: the name after it is taken as a database, and the dump then also
  // holds the CREATE DATABASE and USE statements.
  argumentos.push_back("--databases");
  argumentos.push_back(config.banco);
  return argumentos;
}

std::string xaResumoSaida(const std::string& saida) {
  std::string resumo = xaAparar(saida);
  for (char& c : resumo) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  if (resumo.size() > kResumoMaximo) resumo = resumo.substr(0, kResumoMaximo) + "...";
  return resumo;
}

bool xlDumpCompleto(const fs::path& arquivoDump) {
  Descritor fd(::open(arquivoDump.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (fd.xnValor() < 0 || ::fstat(fd.xnValor(), &st) != 0 || st.st_size <= 0) return false;
  // A 2000-byte dump is read from offset 1488, a 300-byte one from 0.
  const off_t inicio = st.st_size > kFimDump ? st.st_size - kFimDump : 0;
  std::string fim(static_cast<std::size_t>(st.st_size - inicio), '\0');
  std::size_t lidos = 0;
  while (lidos < fim.size()) {
    const ssize_t n = ::pread(fd.xnValor(), fim.data() + lidos, fim.size() - lidos,
                              inicio + static_cast<off_t>(lidos));
    if (n < 0 && errno == EINTR) continue;
    // End of file or a read error stops the loop; the resize below then drops the bytes never
    // filled, and only what was read is searched.
    if (n <= 0) break;
    lidos += static_cast<std::size_t>(n);
  }
  fim.resize(lidos);
  return fim.find("Dump completed") != std::string::npos;
}

bool ExecutorBackup::xlGerarDumpMysql(const ConfigSistemaBackup& config,
                                      const fs::path& arquivoDump, int segundosLimite,
                                      const std::atomic<bool>* cancelar, std::string& erro) {
  const fs::path opcoes = arquivoDump.parent_path() / kArquivoOpcoesMysql;
  ApagarAoSair apagarOpcoes(opcoes);
  std::string erroOpcoes;
  if (!xlGravarOpcoesMysql(opcoes, config.senha, erroOpcoes)) {
    erro = "não foi possível preparar o acesso ao banco: " + erroOpcoes;
    return false;
  }
  const ResultadoProcesso r = xoExecutarProcesso(
      config.caminhoMysqldump, xoArgumentosMysqldump(config, opcoes, arquivoDump, false),
      segundosLimite, nullptr, cancelar);
  std::error_code ec;
  // Removed as soon as mysqldump has ended, so the password stays on disk no longer than the run.
  // A file already gone gives false without an error code, hence both tests; a failed removal is
  // logged and does not fail the export.
  if (!fs::remove(opcoes, ec) && ec) {
    xLogAviso("não foi possível apagar o arquivo de opções do mysqldump: " + ec.message());
  }
  if (!r.iniciou) {
    erro = "não foi possível executar o mysqldump: " + r.erro;
    return false;
  }
  // Cancellation and timeout are tested before the exit code, so they get their own message
  // whatever code the stopped process left.
  if (r.cancelado) {
    erro = "backup cancelado";
    return false;
  }
  if (r.tempoEsgotado) {
    erro = "mysqldump passou do tempo limite";
    return false;
  }
  if (r.codigo != 0) {
    erro = "mysqldump falhou (código " + std::to_string(r.codigo) + "): " + xaResumoSaida(r.saida);
    return false;
  }
  // Exit code 0 alone is not enough: a dump cut short lacks the comment that mysqldump writes
  // last.
  if (!xlDumpCompleto(arquivoDump)) {
    erro = "o dump do banco não terminou corretamente (sem 'Dump completed')";
    return false;
  }
  return true;
}

}  // namespace vantor
