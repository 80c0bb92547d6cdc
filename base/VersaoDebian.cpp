/*
 * The architecture is fixed by the preprocessor at build time, while the release is read at run
 * time; the parser works on plain text, apart from the file reading.
 */
#include "base/VersaoDebian.h"

#include "base/Arquivos.h"
#include "base/Texto.h"

namespace vantor {

std::string xaArquiteturaDebian() {
#if defined(__x86_64__)
  return "amd64";
#elif defined(__aarch64__)
  return "arm64";
#elif defined(__i386__)
  return "i386";
#elif defined(__arm__)
  return "armhf";
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return "ppc64el";
#elif defined(__s390x__)
  return "s390x";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#else
  return "";
#endif
}

std::string xaVersaoDebian(const std::string& osRelease) {
  std::string id;
  std::string versao;
  for (const std::string& linha : xoLinhasTexto(osRelease)) {
    const std::size_t igual = linha.find('=');
    if (igual == std::string::npos) continue;
    std::string valor = linha.substr(igual + 1);
    if (valor.size() >= 2 && (valor.front() == '"' || valor.front() == '\'') &&
        valor.back() == valor.front()) {
      // Only a matching pair is stripped; the size test keeps a lone quote from counting as both
      // ends.
      valor = valor.substr(1, valor.size() - 2);
    }
    const std::string chave = linha.substr(0, igual);
    if (chave == "ID") id = valor;
    if (chave == "VERSION_ID") versao = valor;
  }
  // One to three digits without a leading zero: "13" passes, "12.5" and "013" give "". A repeated
  // key takes its last value.
  if (id != "debian" || versao.empty() || versao.size() > 3 ||
      versao.find_first_not_of("0123456789") != std::string::npos || versao[0] == '0') {
    return {};
  }
  return versao;
}

std::string xaVersaoDebianDoSistema() {
  for (const char* caminho : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::string texto;
    // The first readable file decides, even when its text yields no release.
    if (xlLerArquivo(caminho, texto, 64 * 1024)) return xaVersaoDebian(texto);
  }
  return {};
}

}  // namespace vantor
