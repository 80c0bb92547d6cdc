#pragma once

// Pieces of the MySQL/MariaDB export shared by the backup run and the
// settings check. The password never goes on a command line: it is written
// into an owner-only client option file that mysqldump reads through its
// first argument.

#include <filesystem>
#include <string>
#include <vector>

#include "base/Configuracao.h"

namespace vantor {

inline constexpr const char* kArquivoOpcoesMysql = "opcoes-mysql.cnf";

// "[client]\npassword=\"...\"\n" with every backslash and double quote of the
// password preceded by a backslash; written atomically with mode 0600.
std::string xaConteudoOpcoesMysql(const std::string& senha);
bool xlGravarOpcoesMysql(const std::filesystem::path& arquivo, const std::string& senha,
                         std::string& erro);

// The program's arguments, one element each (never joined into a command
// line): option file first, then host, port, user (in the "--user=" form, so
// a name that begins with "-" stays a value), fixed options, the result file,
// "--no-data" when only the structure is wanted, "--databases" and the name.
std::vector<std::string> xoArgumentosMysqldump(const ConfigSistemaBackup& config,
                                               const std::filesystem::path& arquivoOpcoes,
                                               const std::filesystem::path& arquivoDump,
                                               bool soEstrutura);

// A program's output on one line: trimmed, CR and LF as blanks, at most 160
// bytes followed by "..." when cut.
std::string xaResumoSaida(const std::string& saida);

// Whether the last 512 bytes of the dump hold mysqldump's closing comment
// ("Dump completed"); false for a file that cannot be read or is empty.
bool xlDumpCompleto(const std::filesystem::path& arquivoDump);

}  // namespace vantor

namespace vantor {

// Time limits of mysqldump. The defaults are the production values; tests
// pass shorter ones (to the executor through TemposBackup, to the settings
// check directly).
struct TemposMysql {
  int segundosExportacao = 14400;  // the backup's export
  int segundosVerificacao = 60;    // the structure-only run of the settings check
};

}  // namespace vantor
