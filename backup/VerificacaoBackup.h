#pragma once

// The diagnosis's check of a system's backup settings in suporte.ini, without
// making a backup: a folder is listed (and its system's process looked for),
// a database is reached by a structure-only mysqldump run.

#include <filesystem>
#include <string>

#include "backup/ExportacaoMysql.h"
#include "base/Configuracao.h"

namespace vantor {

// True when the settings work; `relatorio` holds one line of text in every
// case. Runs on the calling thread (up to `tempos.segundosVerificacao`, 60 s
// by default, for a database); logs nothing.
bool xlVerificarAcessoSistema(ConfiguracaoLocal& configuracao, const std::string& sistema,
                              const std::filesystem::path& pastaTemporaria, std::string& relatorio,
                              const TemposMysql& tempos = {});

}  // namespace vantor
