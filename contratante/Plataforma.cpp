/*
 * Default bodies for two queries of the platform interface: the batch one asks xlArquivoEmUso once
 * per path, and the state one turns lstat's outcome into an error number.
 */
#include "contratante/Plataforma.h"

#include <sys/stat.h>

#include <cerrno>

namespace vantor::contratante {

std::set<std::filesystem::path> PlataformaContratante::xoArquivosEmUso(
    const std::vector<std::filesystem::path>& arquivos) {
  std::set<std::filesystem::path> emUso;
  for (const std::filesystem::path& arquivo : arquivos) {
    if (xlArquivoEmUso(arquivo)) emUso.insert(arquivo);
  }
  return emUso;
}

int PlataformaContratante::xnErroEstado(const std::filesystem::path& caminho) {
  struct stat st {};
  return ::lstat(caminho.c_str(), &st) == 0 ? 0 : errno;
}

}  // namespace vantor::contratante
