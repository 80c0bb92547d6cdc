// The test's own X server started from a network of its own (as the WebRTC
// tests on shaped links run it), beside servers of other networks whose
// abstract sockets it cannot see: it must neither take their numbers nor
// replace or remove their socket files.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "XvfbProprio.h"
#include "testes/comum/SoqueteAceita.h"

namespace vantor {
namespace {

// A server of another network as the file system shows it: its lock file
// (naming a live process, this one) and its socket file, listening. Made
// only where the number is free; removed at the end if still its own.
class ServidorAlheio {
 public:
  explicit ServidorAlheio(int numero)
      : trava("/tmp/.X" + std::to_string(numero) + "-lock"),
        soquete("/tmp/.X11-unix/X" + std::to_string(numero)) {
    std::error_code erro;
    if (std::filesystem::exists(trava, erro) || std::filesystem::exists(soquete, erro)) return;
    std::FILE* arquivo = std::fopen(trava.c_str(), "wx");
    if (arquivo == nullptr) return;
    std::fprintf(arquivo, "%10d\n", static_cast<int>(getpid()));
    std::fclose(arquivo);
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un endereco{};
    endereco.sun_family = AF_UNIX;
    soquete.copy(endereco.sun_path, soquete.size());
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
        ::listen(fd, 4) != 0) {
      return;
    }
    struct stat estado {};
    if (::stat(soquete.c_str(), &estado) == 0) inode = estado.st_ino;
  }
  ~ServidorAlheio() {
    if (fd >= 0) ::close(fd);
    if (inode == 0) return;
    if (xlIntacto()) ::unlink(soquete.c_str());
    ::unlink(trava.c_str());
  }
  bool xlFeito() const { return inode != 0; }
  // Its socket file is still the one it made.
  bool xlIntacto() const {
    struct stat estado {};
    return ::stat(soquete.c_str(), &estado) == 0 && estado.st_ino == inode;
  }

 private:
  std::string trava, soquete;
  int fd = -1;
  ino_t inode = 0;
};

TEST(XvfbProprio, EmRedePropriaNaoTomaNemApagaOSoqueteDeOutroServidor) {
  // Where Xvfb's own choice would go in a fresh network (:0) and where ours
  // looks first.
  std::vector<std::unique_ptr<ServidorAlheio>> alheios;
  for (const int numero : {0, 100 + static_cast<int>(getpid() % 800)}) {
    alheios.push_back(std::make_unique<ServidorAlheio>(numero));
  }
  // Or the server that has :0 already (a desktop's XWayland, which lives
  // through the run).
  struct stat zero {};
  const bool temZero = !alheios[0]->xlFeito() && ::stat("/tmp/.X11-unix/X0", &zero) == 0;
  const auto intactos = [&] {
    for (const auto& alheio : alheios) {
      if (alheio->xlFeito() && !alheio->xlIntacto()) return false;
    }
    struct stat agora {};
    if (temZero && (::stat("/tmp/.X11-unix/X0", &agora) != 0 || agora.st_ino != zero.st_ino)) {
      return false;
    }
    return true;
  };

  // Two at once (each takes its own number), then both gone; started from
  // a thread in a network of its own, which they live in. The thread keeps
  // them: a server dies with the thread that started it.
  std::string motivo;
  std::thread([&] {
    if (::unshare(CLONE_NEWNET) != 0) {
      motivo = std::string("sem rede própria: ") + std::strerror(errno);
      return;
    }
    XvfbProprio primeiro(320, 240), segundo(320, 240);
    for (const XvfbProprio* servidor : {&primeiro, &segundo}) {
      EXPECT_FALSE(servidor->xaNome().empty()) << "Xvfb não iniciou";
      if (servidor->xaNome().empty()) return;
      EXPECT_TRUE(testes::xlSoqueteAceita("/tmp/.X11-unix/X" + servidor->xaNome().substr(1)))
          << servidor->xaNome();
    }
    EXPECT_NE(primeiro.xaNome(), segundo.xaNome());
    EXPECT_TRUE(intactos());
  }).join();
  if (!motivo.empty()) GTEST_SKIP() << motivo;
  EXPECT_TRUE(intactos());
}

}  // namespace
}  // namespace vantor
