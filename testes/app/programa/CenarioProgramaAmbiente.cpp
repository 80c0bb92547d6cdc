// The scenario's surroundings: the test's own network and the client of the
// program's probe.

#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "testes/app/programa/CenarioPrograma.h"

// Builds the isolated network a scenario runs in and talks to the program's probe. The constructor
// moves the calling thread into a new network namespace and gives it interfaces by running ip as a
// child process, which inherits that namespace; xlLimitar later shapes the same loopback through
// tc. The order matters: only what is started after construction, from that thread, lands in the
// new network. The probe functions are independent of this and open one Unix socket connection per
// request.
extern char** environ;

namespace vantor::testes {

using json = nlohmann::json;

namespace {

bool xlEscreverTudo(int fd, const std::string& texto) {
  // write may accept only part of the text, so the loop resumes after the bytes already taken.
  std::size_t escrito = 0;
  while (escrito < texto.size()) {
    const ssize_t n = write(fd, texto.data() + escrito, texto.size() - escrito);
    if (n <= 0) return false;
    escrito += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

namespace {

// Runs the program with the arguments (in this thread's network); true on 0.
bool xlExecutar(std::vector<std::string> argumentos, std::string& erro) {
  // argv borrows the strings' buffers, so argumentos must stay unchanged until the spawn.
  // posix_spawn does not search PATH, hence the absolute program paths in the callers.
  std::vector<char*> argv;
  for (std::string& a : argumentos) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int status = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
      waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    erro = "falhou:";
    for (const std::string& a : argumentos) erro += " " + a;
    return false;
  }
  return true;
}

bool xlIp(std::vector<std::string> argumentos, std::string& erro) {
  argumentos.insert(argumentos.begin(), "/usr/sbin/ip");
  return xlExecutar(std::move(argumentos), erro);
}

}  // namespace

RedeSoLoopback::RedeSoLoopback() {
  // Opened before unshare so that the descriptor still refers to the network the destructor goes
  // back to.
  original = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  if (original < 0 || unshare(CLONE_NEWNET) != 0) {
    erro = std::string("sem rede própria: ") + std::strerror(errno);
    if (original >= 0) close(original);
    original = -1;
    return;
  }
  // Set before the interfaces are configured: a later failure leaves ativa true with erro filled,
  // so xlAtiva alone only tells that the namespace was entered.
  ativa = true;
  // The new network has only its loopback, down. WebRTC's ICE (libnice)
  // skips interfaces flagged as loopback, so 127.0.0.1 also goes on a tap
  // device that this object holds open: nothing is ever read from it, and
  // traffic to 127.0.0.1 stays local.
  if (!xlIp({"link", "set", "lo", "up"}, erro)) return;
  tap = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
  ifreq pedido{};
  pedido.ifr_flags = IFF_TAP | IFF_NO_PI;
  std::strncpy(pedido.ifr_name, "vantor0", IFNAMSIZ - 1);
  // The interface created here is not persistent: it lasts while tap stays open.
  if (tap < 0 || ioctl(tap, TUNSETIFF, &pedido) != 0) {
    erro = std::string("sem interface tap: ") + std::strerror(errno);
    return;
  }
  if (!xlIp({"addr", "add", "127.0.0.1/32", "dev", "vantor0"}, erro)) return;
  xlIp({"link", "set", "vantor0", "up"}, erro);
}

bool RedeSoLoopback::xlLimitar(const std::string& taxa) {
  if (!ativa) return false;
  // "replace" works with or without a previous limit, so the rate can change in the middle of a
  // test.
  std::vector<std::string> tc = {"/usr/sbin/tc", "qdisc", "replace", "dev", "lo", "root", "tbf"};
  if (taxa.empty()) {
    std::string semLimite;  // none there already is no failure
    xlExecutar({"/usr/sbin/tc", "qdisc", "del", "dev", "lo", "root"}, semLimite);
    return true;
  }
  // A bucket smaller than a packet passes none; loopback's own 64 KiB
  // packets would never fit a 4 KB one.
  if (!xlIp({"link", "set", "lo", "mtu", "1500"}, erro)) return false;
  if (taxa == "parado") {
    // Twenty bytes cannot hold even a bare IPv4 header plus the link header, so no packet gets
    // through.
    tc.insert(tc.end(), {"rate", "1mbit", "burst", "20", "limit", "1"});
  } else {
    // 4 KB holds a whole 1500-byte packet. The latency bounds the queue: at 1mbit, 125000 bytes/s
    // for 0.2 s lets about 25000 bytes wait beyond the bucket.
    tc.insert(tc.end(), {"rate", taxa, "burst", "4kb", "latency", "200ms"});
  }
  return xlExecutar(tc, erro);
}

RedeSoLoopback::~RedeSoLoopback() {
  if (tap >= 0) close(tap);
  if (original < 0) return;
  // setns moves only the calling thread, so the object must be destroyed on the thread that built
  // it.
  setns(original, CLONE_NEWNET);
  close(original);
}

json xoPerguntarSonda(const std::string& caminho, const json& pedido) {
  const json falha = {{"ok", false}, {"erro", "sonda fora do ar"}};
  const int soquete = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (soquete < 0) return falha;
  sockaddr_un endereco{};
  endereco.sun_family = AF_UNIX;
  // The path must leave room for the final zero, which copy does not write; it comes from the
  // zeroed structure.
  if (caminho.size() >= sizeof(endereco.sun_path)) {
    close(soquete);
    return falha;
  }
  caminho.copy(endereco.sun_path, caminho.size());
  if (connect(soquete, reinterpret_cast<sockaddr*>(&endereco), sizeof(endereco)) != 0 ||
      !xlEscreverTudo(soquete, pedido.dump() + "\n")) {
    close(soquete);
    return falha;
  }
  std::string linha;
  // The deadline covers the whole answer, which may arrive in several pieces; the 200 ms polls let
  // it be checked while the probe is silent.
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(45);
  while (linha.find('\n') == std::string::npos && std::chrono::steady_clock::now() < limite) {
    pollfd pfd{soquete, POLLIN, 0};
    if (poll(&pfd, 1, 200) <= 0) continue;
    char bloco[65536];
    const ssize_t n = read(soquete, bloco, sizeof(bloco));
    if (n <= 0) break;
    linha.append(bloco, static_cast<std::size_t>(n));
  }
  close(soquete);
  const std::size_t fim = linha.find('\n');
  if (fim == std::string::npos) return falha;
  // With exceptions off, malformed text gives a discarded value, which is not an object and so
  // becomes falha.
  json resposta = json::parse(linha.substr(0, fim), nullptr, false);
  return resposta.is_object() ? resposta : falha;
}

bool xlFocoNoPrimeiroCampo(const std::string& caminhoSonda, const std::string& titulo) {
  const json resposta = xoPerguntarSonda(caminhoSonda, {{"cmd", "janelas"}});
  for (const json& janela : resposta.value("janelas", json::array())) {
    if (!janela.value("visivel", false) || janela.value("titulo", "") != titulo) continue;
    for (const json& controle : janela.value("controles", json::array())) {
      if (controle.value("classe", "") == "wxTextCtrl" && controle.value("visivel", false)) {
        // The first visible field decides, even when a later one has the focus.
        return controle.value("foco", false);
      }
    }
  }
  return false;
}

}  // namespace vantor::testes
