// A network of the test process's own, with loopback only, when CTest asks
// for it (SUPORTE_REDE_PROPRIA=1, set by testes/app/CMakeLists.txt where the
// build found that network namespaces can be made). The program under test
// is built against one fixed loopback port; in a network of its own each
// test has that port to itself, so whole-program tests run side by side.
// The network is entered before main, while the process has a single
// thread, so every thread and child of the test (local server, Xvfb,
// program, peers) is in it. X displays of the test script are still
// reached through their socket files. When the network cannot be made, the
// process's tests fail with the reason: sharing the port with a test that
// runs at the same time would make both fail in ways far harder to read.

#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vantor::testes {
namespace {

// Enters a new network namespace and brings its loopback up; "" or why not.
std::string xaEntrarEmRedePropria() {
  if (unshare(CLONE_NEWNET) != 0) {
    return std::string("sem rede própria (unshare): ") + std::strerror(errno);
  }
  const int soquete = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (soquete < 0) return std::string("sem rede própria (socket): ") + std::strerror(errno);
  ifreq pedido{};
  std::strncpy(pedido.ifr_name, "lo", IFNAMSIZ - 1);
  std::string erro;
  if (ioctl(soquete, SIOCGIFFLAGS, &pedido) != 0) {
    erro = std::string("sem rede própria (lo): ") + std::strerror(errno);
  } else {
    pedido.ifr_flags = static_cast<short>(pedido.ifr_flags | IFF_UP);
    if (ioctl(soquete, SIOCSIFFLAGS, &pedido) != 0) {
      erro = std::string("sem rede própria (lo up): ") + std::strerror(errno);
    }
  }
  close(soquete);
  return erro;
}

class RedePropria : public testing::Environment {
 public:
  explicit RedePropria(std::string erro) : erro(std::move(erro)) {}
  void SetUp() override {
    if (!erro.empty()) FAIL() << erro;
  }

 private:
  std::string erro;
};

[[maybe_unused]] const bool kRedePedida = [] {
  const char* pedida = std::getenv("SUPORTE_REDE_PROPRIA");
  if (pedida == nullptr || std::strcmp(pedida, "1") != 0) return false;
  testing::AddGlobalTestEnvironment(new RedePropria(xaEntrarEmRedePropria()));
  return true;
}();

}  // namespace
}  // namespace vantor::testes
