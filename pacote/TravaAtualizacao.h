#pragma once

// One install of the program's at a time: the installer holds an exclusive
// lock (flock) on a file of root's under /run for as long as it runs; a
// second request while one runs (two approvals in a row, two programs of
// the user) is told that another install is going on, before it copies or
// starts anything. The lock goes with the process, whatever ends it.

#include <filesystem>
#include <string>

namespace vantor {

inline constexpr char kArquivoTravaAtualizacao[] = "/run/suporte-vantor-atualizacao.trava";

// The lock's descriptor (kept open until the end), or -1: `ocupado` true
// when another process holds it, else erro says why it could not be taken
// (the file is not a regular file of root's, or cannot be opened).
int xnTravarAtualizacao(const std::filesystem::path& arquivo, bool& ocupado, std::string& erro);

}  // namespace vantor
