#include "XvfbProprio.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace vantor {

XvfbProprio::XvfbProprio(int largura, int altura, const std::vector<std::string>& extras) {
  int canal[2];
  if (pipe2(canal, O_CLOEXEC) != 0) return;
  // Only the write end goes to the server, as descriptor 3.
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_adddup2(&acoes, canal[1], 3);
  posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
  const std::string tela = std::to_string(largura) + "x" + std::to_string(altura) + "x24";
  std::vector<std::string> args = {"Xvfb", "-displayfd", "3",   "-screen", "0",
                                   tela,   "-nolisten",  "tcp", "-noreset"};
  args.insert(args.end(), extras.begin(), extras.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawnp(&pid, "Xvfb", &acoes, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&acoes);
  close(canal[1]);
  // The server writes its display number once it accepts connections.
  std::string lido;
  pollfd p{canal[0], POLLIN, 0};
  while (pid > 0 && poll(&p, 1, 20000) > 0) {
    char b[16];
    const ssize_t n = read(canal[0], b, sizeof b);
    if (n <= 0) break;
    lido.append(b, static_cast<std::size_t>(n));
    if (lido.find('\n') != std::string::npos) break;
  }
  close(canal[0]);
  if (!lido.empty() && lido.back() == '\n') nome = ':' + lido.substr(0, lido.size() - 1);
}

XvfbProprio::~XvfbProprio() {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int estado;
  waitpid(pid, &estado, 0);
}

}  // namespace vantor
