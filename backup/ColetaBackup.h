#pragma once

// What a collector hands the backup engine for one backup with a modality of
// the maker's systems: the files to zip, the label named in the final message,
// an optional warning, and a check the engine runs right after writing the zip.

#include <functional>
#include <string>
#include <vector>

#include "backup/Compactacao.h"

namespace vantor {

struct ColetaBackup {
  std::vector<ItemZip> itens;  // in order
  // Named in "Backup do <sistema> (<rotulo>) enviado e conferido pelo servidor".
  std::string rotulo;
  // Appended to that message after ". Atenção: "; empty for none.
  std::string aviso;
  // May be empty. Called after the zip is written and before it is tested:
  // false makes the engine delete the zip and fail the backup with `erro`.
  std::function<bool(std::string& erro)> conferirNoFim;
};

}  // namespace vantor
