/*
 * Parses the text of the mount table into records and extracts the host name from a network
 * source. Each line is split into fields first and decoded afterwards, then classified as network
 * share, fixed disk or neither. Both functions work purely on the strings they are given and keep
 * no state.
 */
#include "contratante/Montagens.h"

#include <sstream>

#include "base/Texto.h"

namespace vantor::contratante {

namespace {

// "\040" becomes 0*64 + 4*8 + 0 = 32, a blank. A first digit above 3 would exceed one byte, so
// such a sequence is copied as it stands, as is a backslash with fewer than three characters after
// it.
std::string xaDecodificarOctal(const std::string& texto) {
  std::string saida;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    if (texto[i] == '\\' && i + 3 < texto.size()) {
      const char a = texto[i + 1], b = texto[i + 2], c = texto[i + 3];
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        saida.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
        i += 3;
        continue;
      }
    }
    saida.push_back(texto[i]);
  }
  return saida;
}

bool xlTipoRede(const std::string& tipo) {
  return tipo == "cifs" || tipo == "smb3" || tipo == "nfs" || tipo == "nfs4" ||
         tipo == "fuse.sshfs";
}

// A block device of this computer that is a fixed disk: not a loop image, an
// optical disc, a RAM disk or a read-only image file system.
bool xlDiscoFixo(const std::string& tipo, const std::string& fonte) {
  // Sources that are not device paths, such as "tmpfs", end here.
  if (!xlComecaCom(fonte, "/dev/")) return false;
  for (const char* prefixo : {"/dev/loop", "/dev/sr", "/dev/ram", "/dev/zram", "/dev/fd"}) {
    if (xlComecaCom(fonte, prefixo)) return false;
  }
  return tipo != "iso9660" && tipo != "udf" && tipo != "squashfs";
}

}  // namespace

std::vector<Montagem> xoLerMontagens(const std::string& mountinfo) {
  std::vector<Montagem> montagens;
  std::istringstream linhas(mountinfo);
  std::string linha;
  while (std::getline(linhas, linha)) {
    std::istringstream campos(linha);
    std::vector<std::string> partes;
    for (std::string campo; campos >> campo;) partes.push_back(campo);
    // id parent maj:min root mountpoint options [optional...] - type source superoptions
    std::size_t separador = 0;
    // Six fixed fields come first and the number of optional ones varies, so the "-" has to be
    // searched for from index 6. That also makes 0 usable as "not found".
    for (std::size_t i = 6; i < partes.size(); ++i) {
      if (partes[i] == "-") {
        separador = i;
        break;
      }
    }
    // Type and source must both follow the separator. In "36 35 8:1 / /dados rw - ext4 /dev/sda1
    // rw" it is at 6, with the type at 7 and the source at 8.
    if (separador == 0 || separador + 2 >= partes.size()) continue;
    Montagem m;
    // Decoding before the split would turn an escaped blank into a field boundary and shift the
    // fields after it.
    m.ponto = xaDecodificarOctal(partes[4]);
    m.tipo = partes[separador + 1];
    m.fonte = xaDecodificarOctal(partes[separador + 2]);
    if (m.ponto.empty() || !m.ponto.is_absolute()) continue;
    m.rede = xlTipoRede(m.tipo);
    m.disco = !m.rede && xlDiscoFixo(m.tipo, m.fonte);
    bool substituiu = false;
    for (Montagem& anterior : montagens) {
      if (anterior.ponto == m.ponto) {
        anterior = m;
        substituiu = true;
        break;
      }
    }
    if (!substituiu) montagens.push_back(std::move(m));
  }
  return montagens;
}

// "//srv/dados" has its next slash at 5, which gives "srv". "user@srv:/dados" is cut at the colon
// and then after the last "@", which gives "srv" too.
std::string xaHostDaFonte(const std::string& fonte) {
  if (xlComecaCom(fonte, "//")) {
    const std::size_t fim = fonte.find('/', 2);
    return fonte.substr(2, fim == std::string::npos ? std::string::npos : fim - 2);
  }
  const std::size_t doisPontos = fonte.find(':');
  // A leading slash means a local path, and a leading bracket would have its first colon inside
  // the address, so both are refused.
  if (doisPontos == std::string::npos || doisPontos == 0 || fonte[0] == '/' || fonte[0] == '[') {
    return "";
  }
  std::string host = fonte.substr(0, doisPontos);
  const std::size_t arroba = host.rfind('@');
  if (arroba != std::string::npos) host.erase(0, arroba + 1);
  if (host.find('/') != std::string::npos) return "";
  return host;
}

}  // namespace vantor::contratante
