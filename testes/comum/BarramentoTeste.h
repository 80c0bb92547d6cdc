#pragma once

// A private D-Bus bus for one test: a dbus-daemon of its own, started by
// posix_spawn (the child only execs), its address read from what it
// prints, ended with the object.
//
// Not GTestDBus: its first g_test_dbus_up in a process forks a watcher that
// goes on running this program's code without exec (GLib, malloc, and at
// its exit the leak check). Forked while a thread of ours was inside the
// sanitizer's allocator, the watcher waits at its exit for a lock nobody
// will release, and it holds the test's output pipe: the test passed, yet
// ctest waits for it until its time limit. Threads are there before the
// bus whenever a test's GLib sequence is made first.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

extern char** environ;

namespace vantor::testes {

class BarramentoTeste {
 public:
  BarramentoTeste() {
    char modelo[] = "/tmp/barramento-teste-XXXXXX";
    if (mkdtemp(modelo) == nullptr) return;
    pasta = modelo;
    // Anyone may own any name and call anyone: a session bus of the test's.
    std::ofstream(pasta + "/bus.conf")
        << "<busconfig><type>session</type><listen>unix:dir=" << pasta
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
           "<allow own=\"*\"/></policy></busconfig>\n";
    int saida[2];
    if (pipe2(saida, O_CLOEXEC) != 0) return;
    // Its output to the pipe (the address), its errors nowhere: a daemon
    // left behind by a test that crashed holds none of ctest's pipes.
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&acoes, saida[1], 1);
    posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
    std::string configuracao = "--config-file=" + pasta + "/bus.conf";
    char programa[] = "/usr/bin/dbus-daemon";
    char semFork[] = "--nofork";
    char endereco1[] = "--print-address=1";
    char* argv[] = {programa, semFork, endereco1, configuracao.data(), nullptr};
    if (posix_spawn(&pid, programa, &acoes, nullptr, argv, environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&acoes);
    close(saida[1]);
    // One line; the end of the pipe first means the daemon did not start.
    char c = 0;
    std::string linha;
    while (pid > 0 && read(saida[0], &c, 1) == 1 && c != '\n') linha += c;
    close(saida[0]);
    if (c == '\n') endereco = linha;
  }

  ~BarramentoTeste() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    std::error_code e;
    if (!pasta.empty()) std::filesystem::remove_all(pasta, e);
  }

  BarramentoTeste(const BarramentoTeste&) = delete;
  BarramentoTeste& operator=(const BarramentoTeste&) = delete;

  // Empty when the daemon did not start.
  std::string endereco;

 private:
  std::string pasta;
  pid_t pid = 0;
};

}  // namespace vantor::testes
