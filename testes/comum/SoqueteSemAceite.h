#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace vantor::testes {

// A TCP socket listening on 127.0.0.1 that never accepts: connections are
// made by the kernel and then nothing is ever read or answered (a TLS
// handshake or a request waits for its time-out).
class SoqueteSemAceite {
 public:
  SoqueteSemAceite() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
        ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    porta_ = ntohs(endereco.sin_port);
  }
  ~SoqueteSemAceite() {
    if (fd_ >= 0) ::close(fd_);
  }
  SoqueteSemAceite(const SoqueteSemAceite&) = delete;
  SoqueteSemAceite& operator=(const SoqueteSemAceite&) = delete;

  // 0 when the socket could not be made.
  std::uint16_t xnPorta() const { return porta_; }

 private:
  int fd_ = -1;
  std::uint16_t porta_ = 0;
};

}  // namespace vantor::testes
