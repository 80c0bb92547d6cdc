#include "contratante/Plataforma.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>

namespace vantor::contratante {

namespace {
std::atomic<PlataformaContratante*> instalada{nullptr};
}

void xDefinirPlataforma(PlataformaContratante* plataforma) { instalada.store(plataforma); }
PlataformaContratante* xoPlataforma() { return instalada.load(); }

int PlataformaContratante::xnErroEstado(const std::filesystem::path& caminho) {
  struct stat st {};
  return ::lstat(caminho.c_str(), &st) == 0 ? 0 : errno;
}

}  // namespace vantor::contratante
