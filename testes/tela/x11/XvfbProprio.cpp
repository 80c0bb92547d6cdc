/*
 * Runs a private X server as a child process whose life is tied to one object. The constructor
 * walks through candidate display numbers and hands each one that looks free to xlIniciar, which
 * forks, execs the server and polls until it answers. The outcome sits in two fields: nome is
 * filled only after a successful start, and pid is back at -1 after a failed attempt, so the
 * destructor signals only a child that is still its own.
 */
#include "XvfbProprio.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testes/comum/SoqueteAceita.h"

extern char** environ;

namespace vantor {

XvfbProprio::XvfbProprio(int largura, int altura, const std::vector<std::string>& extras) {
  std::vector<std::string> argumentos = {
      "-screen",   "0",   std::to_string(largura) + "x" + std::to_string(altura) + "x24",
      "-nolisten", "tcp", "-noreset"};
  argumentos.insert(argumentos.end(), extras.begin(), extras.end());
  // Away from the low numbers the machine's own servers take; two tests
  // that start together begin at different places.
  const int primeiro = 100 + static_cast<int>(getpid() % 800);
  // Process 12345 starts at 100 + 345 = 445 and goes no further than 494; nome stays empty if all
  // 50 attempts fail.
  for (int tentativa = 0; tentativa < 50 && nome.empty(); ++tentativa) {
    const std::string numero = std::to_string(primeiro + tentativa);
    std::error_code erro;
    if (std::filesystem::exists("/tmp/.X" + numero + "-lock", erro) ||
        std::filesystem::exists("/tmp/.X11-unix/X" + numero, erro)) {
      continue;
    }
    if (xlIniciar(numero, argumentos)) nome = ":" + numero;
  }
}

bool XvfbProprio::xlIniciar(const std::string& numero, const std::vector<std::string>& argumentos) {
  std::vector<std::string> textos = {"/usr/bin/Xvfb", ":" + numero};
  textos.insert(textos.end(), argumentos.begin(), argumentos.end());
  // These pointers lead into the strings of textos, which must not grow or change until the exec.
  std::vector<char*> argv;
  for (std::string& texto : textos) argv.push_back(texto.data());
  argv.push_back(nullptr);
  const int nulo = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nulo < 0) return false;
  // Read before the fork: if the parent dies before prctl takes effect, no death signal would
  // come, and the changed getppid gives that away.
  const pid_t pai = getpid();
  pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != pai) _exit(127);
    if (dup2(nulo, 1) < 0 || dup2(nulo, 2) < 0) _exit(127);
    execve(argv[0], argv.data(), environ);
    _exit(127);
  }
  close(nulo);
  if (pid < 0) return false;
  // Ours once its lock file names it and its socket takes connections; a
  // number another server locked meanwhile ends it ("already active").
  const std::string trava = "/tmp/.X" + numero + "-lock";
  const std::string soquete = "/tmp/.X11-unix/X" + numero;
  const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < prazo) {
    // The child has ended and is reaped here, so its number must not be signalled again.
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return false;
    }
    std::ifstream arquivoTrava(trava);
    long dono = 0;
    if (arquivoTrava >> dono && dono == pid && testes::xlSoqueteAceita(soquete)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
  return false;
}

XvfbProprio::~XvfbProprio() {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int estado;
  waitpid(pid, &estado, 0);
}

}  // namespace vantor
