/*
 * Gives a test a live process under a chosen executable name: the constructor copies /bin/sleep to
 * that name and spawns it, and the destructor kills and reaps it.
 */
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace vantor::testes {

// A copy of /bin/sleep under a system's process name, running while it lives.
class ProcessoFalso {
 public:
  ProcessoFalso(const std::filesystem::path& pasta, const std::string& nome) {
    std::filesystem::create_directories(pasta);
    const std::filesystem::path programa = pasta / nome;
    std::filesystem::copy_file("/bin/sleep", programa,
                               std::filesystem::copy_options::overwrite_existing);
    std::string caminho = programa.string();
    std::string segundos = "60";
    char* argv[] = {caminho.data(), segundos.data(), nullptr};
    // On failure posix_spawn returns an error number and leaves pid_ unspecified, so -1 is stored:
    // the destructor's kill on 0 or -1 would reach many processes.
    if (::posix_spawn(&pid_, caminho.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ~ProcessoFalso() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ProcessoFalso(const ProcessoFalso&) = delete;
  ProcessoFalso& operator=(const ProcessoFalso&) = delete;

 private:
  pid_t pid_ = -1;
};

}  // namespace vantor::testes
