/*
 * Checks two readings of mount data: xoLerMontagens turns a mountinfo text into a list that tells
 * fixed disks from network shares, and xaHostDaFonte takes the host out of a mount's source. The
 * first works on a stored fixture, so the result does not depend on the machine's own mounts.
 */
#include "contratante/Montagens.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vantor::testes {
namespace {

// A fixture that cannot be opened gives an empty text, and the count check in the test then stops
// it.
std::string xaFixtura(const std::string& nome) {
  std::ifstream entrada(std::string(SUPORTE_FIXTURAS_CONTRATANTE) + "/" + nome);
  std::stringstream texto;
  texto << entrada.rdbuf();
  return texto.str();
}

TEST(Montagens, FixedDisksAndNetworkSharesAreToldApart) {
  const auto montagens = contratante::xoLerMontagens(xaFixtura("mountinfo"));
  struct Esperado {
    std::string ponto, tipo, fonte;
    bool disco, rede;
  };
  // Order counts, as the entries are compared by index. The CD and the loop device also come from
  // /dev, yet are not disks, so the source alone does not decide. The space in "dados antigos" is
  // escaped in mountinfo and must come back decoded.
  const std::vector<Esperado> esperados = {
      {"/proc", "proc", "proc", false, false},
      {"/", "ext4", "/dev/sda1", true, false},
      {"/run", "tmpfs", "tmpfs", false, false},
      {"/mnt/dados antigos", "ext4", "/dev/sdb2", true, false},  // mounted over: the visible one
      {"/mnt/servidor", "cifs", "//192.0.2.10/dados", false, true},
      {"/mnt/nfs", "nfs4", "servidor.local:/exportado", false, true},
      {"/home/ana/remoto", "fuse.sshfs", "ana@10.0.0.7:/srv", false, true},
      {"/media/cd", "iso9660", "/dev/sr0", false, false},
      {"/snap/core/1", "squashfs", "/dev/loop3", false, false},
  };
  ASSERT_EQ(montagens.size(), esperados.size());
  for (std::size_t i = 0; i < esperados.size(); ++i) {
    EXPECT_EQ(montagens[i].ponto, esperados[i].ponto);
    EXPECT_EQ(montagens[i].tipo, esperados[i].tipo);
    EXPECT_EQ(montagens[i].fonte, esperados[i].fonte);
    EXPECT_EQ(montagens[i].disco, esperados[i].disco) << esperados[i].ponto;
    EXPECT_EQ(montagens[i].rede, esperados[i].rede) << esperados[i].ponto;
  }
}

TEST(Montagens, HostOfAMountSource) {
  // The host ends at the next slash or at the colon, and a user before the @ is dropped. Local
  // sources and the bracketed IPv6 form give an empty host.
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"//192.0.2.10/dados", "192.0.2.10"},
      {"//SERVIDOR/dados/sub", "SERVIDOR"},
      {"//so-host", "so-host"},
      {"servidor.local:/exportado", "servidor.local"},
      {"ana@10.0.0.7:/srv", "10.0.0.7"},
      {"/dev/sda1", ""},
      {"tmpfs", ""},
      {"[::1]:/x", ""},
  };
  for (const auto& [fonte, host] : casos)
    EXPECT_EQ(contratante::xaHostDaFonte(fonte), host) << fonte;
}

}  // namespace
}  // namespace vantor::testes
