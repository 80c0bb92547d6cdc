/*
 * Compares an installed package with a .deb in three stages, each run only if the one before
 * passed. The .deb gives its name and version, dpkg's database must have that name installed in
 * that version, and then each control file is compared. The name read from the .deb drives the
 * later stages, both the query and the file names under "info". The first difference ends the
 * check with its sentence in erro.
 */
#include "app/partes/ConferenciaPacoteInstalado.h"

#include <vector>

#include "base/Arquivos.h"
#include "base/ExecucaoProcesso.h"

namespace vantor {

namespace {

// Given to each run separately; a full check makes eight runs, two queries and one per entry of
// kMembros.
constexpr int kSegundosDpkg = 60;
// dpkg-deb's exit when a control member is missing.
constexpr int kMembroAusente = 2;
// The control files dpkg keeps in its database as the package had them.
const std::vector<std::string> kMembros = {"md5sums", "conffiles", "preinst",
                                           "postinst", "prerm",     "postrm"};

// A line feed at the end adds no empty line, but one in the middle does: "a\n\nb\n" gives "a", ""
// and "b". The callers count on this when they ask for exactly two lines.
std::vector<std::string> xoLinhas(const std::string& texto) {
  std::vector<std::string> linhas;
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    std::size_t fim = texto.find('\n', inicio);
    if (fim == std::string::npos) fim = texto.size();
    linhas.push_back(texto.substr(inicio, fim - inicio));
    inicio = fim + 1;
  }
  return linhas;
}

}  // namespace

bool xlPacoteInstaladoConfere(const std::filesystem::path& pacote,
                              const std::filesystem::path& pastaDpkg, std::string& erro) {
  const ResultadoProcesso campos = xoExecutarProcesso(
      "/usr/bin/dpkg-deb", {"--show", "--showformat=${Package}\\n${Version}\\n", pacote.string()},
      kSegundosDpkg, nullptr, nullptr);
  const std::vector<std::string> pedido = xoLinhas(campos.saida);
  if (campos.codigo != 0 || pedido.size() != 2 || pedido[0].empty()) {
    erro = "não deu para ler o pacote conferido (dpkg-deb: " + campos.erro + campos.saida + ")";
    return false;
  }
  const std::string& nome = pedido[0];
  const std::string& versao = pedido[1];
  const ResultadoProcesso estado = xoExecutarProcesso(
      "/usr/bin/dpkg-query",
      {"--admindir=" + pastaDpkg.string(), "-W", "-f=${Version}\\n${db:Status-Status}\\n", nome},
      kSegundosDpkg, nullptr, nullptr);
  const std::vector<std::string> instalado = xoLinhas(estado.saida);
  // A package that was removed but left its configuration is still known to dpkg, so the status
  // word must be "installed" as well.
  if (estado.codigo != 0 || instalado.size() != 2 || instalado[1] != "installed") {
    erro = nome + " " + versao + " não está instalado";
    return false;
  }
  // Compared as text, not by Debian's version order: a newer installed version is refused just
  // like an older one.
  if (instalado[0] != versao) {
    erro = "a versão instalada de " + nome + " é " + instalado[0] + ", não " + versao;
    return false;
  }
  for (const std::string& membro : kMembros) {
    const ResultadoProcesso conferido = xoExecutarProcesso(
        "/usr/bin/dpkg-deb", {"--info", pacote.string(), membro}, kSegundosDpkg, nullptr, nullptr);
    // Only 0 (present) and 2 (absent) say something about the member. Any other code must stop
    // here, or a failed run would pass for an absent member.
    if (conferido.codigo != 0 && conferido.codigo != kMembroAusente) {
      erro = "não deu para ler o " + membro + " do pacote conferido";
      return false;
    }
    std::string guardado;
    const bool existe = xlLerArquivo(pastaDpkg / "info" / (nome + "." + membro), guardado,
                                     16 * 1024 * 1024);
    const bool noPacote = conferido.codigo == 0;
    // Presence must agree both ways before the bytes count: without a preinst in the package, an
    // installed preinst is refused, and so is a missing one that the package has.
    if (existe != noPacote || (existe && guardado != conferido.saida)) {
      erro = "o " + membro + " instalado de " + nome + " não é o do pacote conferido";
      return false;
    }
  }
  return true;
}

}  // namespace vantor
