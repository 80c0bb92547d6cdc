#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

namespace vantor::testes {

// Whether a Unix socket file takes connections (an X server's, for one).
inline bool xlSoqueteAceita(const std::string& caminho) {
  sockaddr_un endereco{};
  endereco.sun_family = AF_UNIX;
  if (caminho.size() >= sizeof(endereco.sun_path)) return false;
  caminho.copy(endereco.sun_path, caminho.size());
  const int soquete = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (soquete < 0) return false;
  const bool aceita =
      ::connect(soquete, reinterpret_cast<sockaddr*>(&endereco), sizeof(endereco)) == 0;
  ::close(soquete);
  return aceita;
}

}  // namespace vantor::testes
