/*
 * Asks dpkg-query for one package's version, status and error flag, and derives a repair command
 * from them. The result starts as "not-installed" and is filled only from a complete answer, so a
 * failed query reads as an absent package.
 */
#include "base/EstadoPacoteDpkg.h"

#include <vector>

#include "base/ExecucaoProcesso.h"
#include "base/Texto.h"

namespace vantor {

namespace {

constexpr int kSegundosDpkg = 60;

}  // namespace

bool EstadoPacoteDpkg::xlPelaMetade() const {
  // The flag alone is enough, even beside the status "installed".
  if (reinstalar) return true;
  return estado == "half-installed" || estado == "unpacked" || estado == "half-configured" ||
         estado == "triggers-awaited" || estado == "triggers-pending";
}

std::string EstadoPacoteDpkg::xaComandoConserto(const std::string& nome) const {
  if (!xlPelaMetade()) return {};
  // A package dpkg must install again cannot be configured: only removing
  // it lets apt work again (the program is then installed anew).
  if (reinstalar || estado == "half-installed") {
    return "sudo dpkg --remove --force-remove-reinstreq " + nome;
  }
  // The second command runs only if configuring the pending packages succeeded.
  return "sudo dpkg --configure -a && sudo apt-get install --fix-broken";
}

EstadoPacoteDpkg xoEstadoPacoteDpkg(const std::string& nome,
                                    const std::filesystem::path& pastaDpkg) {
  EstadoPacoteDpkg estado;
  estado.estado = "not-installed";
  const ResultadoProcesso r =
      xoExecutarProcesso("/usr/bin/dpkg-query",
                         {"--admindir=" + pastaDpkg.string(), "-W",
                          "-f=${Version}\\n${db:Status-Status}\\n${db:Status-Eflag}\\n", nome},
                         kSegundosDpkg, nullptr, nullptr);
  const std::vector<std::string> linhas = xoLinhasTexto(r.saida);
  // The format prints three lines, one per field; with any other count, versao and reinstalar keep
  // their defaults.
  if (r.codigo != 0 || linhas.size() != 3 || linhas[1].empty()) return estado;
  estado.versao = linhas[0];
  estado.estado = linhas[1];
  estado.reinstalar = linhas[2] == "reinstreq";
  return estado;
}

}  // namespace vantor
