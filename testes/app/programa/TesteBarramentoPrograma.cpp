// The program in a session without a session bus (no DBUS_SESSION_BUS_ADDRESS,
// no $XDG_RUNTIME_DIR/bus), with the toolkit's accessibility bridge on, as a
// program started on a bare X display runs: the bridge gets a bus (the
// accessibility bus's launcher runs while the program does), and once the
// program ends no bus or anything a bus started is left. This process is the
// subreaper of everything the program starts, so a daemon that detaches
// (dbus-launch's) stays in sight.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testes/app/programa/ProgramaTeste.h"
#include "testes/comum/gui/EsperaGui.h"

namespace vantor::testes {
namespace {

struct Processo {
  pid_t pid = 0;
  pid_t pai = 0;
  std::string nome;
  char estado = '?';
};

// Every process of the system, from /proc/<pid>/stat.
std::vector<Processo> xoProcessos() {
  std::vector<Processo> todos;
  std::error_code ec;
  for (const auto& entrada : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string nome = entrada.path().filename();
    if (nome.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entrada.path() / "stat");
    std::string linha;
    if (!std::getline(stat, linha)) continue;
    const auto abre = linha.find('(');
    const auto fecha = linha.rfind(')');
    if (abre == std::string::npos || fecha == std::string::npos || fecha + 4 >= linha.size()) {
      continue;
    }
    Processo p;
    p.pid = std::stoi(nome);
    p.nome = linha.substr(abre + 1, fecha - abre - 1);
    p.estado = linha[fecha + 2];
    p.pai = std::atoi(linha.c_str() + fecha + 4);
    todos.push_back(p);
  }
  return todos;
}

// The live descendants of this process (zombies, ended already, aside) but
// the ones named in `fora`.
std::vector<Processo> xoDescendentesVivos(const std::vector<pid_t>& fora) {
  const std::vector<Processo> todos = xoProcessos();
  std::vector<pid_t> nivel = {::getpid()};
  std::vector<Processo> achados;
  while (!nivel.empty()) {
    std::vector<pid_t> proximo;
    for (const Processo& p : todos) {
      if (std::find(nivel.begin(), nivel.end(), p.pai) == nivel.end()) continue;
      proximo.push_back(p.pid);
      if (p.estado != 'Z' && std::find(fora.begin(), fora.end(), p.pid) == fora.end()) {
        achados.push_back(p);
      }
    }
    nivel = proximo;
  }
  return achados;
}

std::string xaLista(const std::vector<Processo>& processos) {
  std::string texto;
  for (const Processo& p : processos) {
    texto += std::to_string(p.pid) + " " + p.nome + " (pai " + std::to_string(p.pai) + "); ";
  }
  return texto.empty() ? "nenhum" : texto;
}

TEST(ProgramaBarramento, SemBarramentoNaSessaoNaoDeixaNenhum) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  // What this process runs besides the program (its display) stays.
  std::vector<pid_t> fora;
  {
    ProgramaTeste programa;
    ASSERT_TRUE(programa.xlPronto());
    for (const Processo& p : xoDescendentesVivos({})) fora.push_back(p.pid);
    std::string erro;
    ASSERT_TRUE(programa.xlAtivar(erro)) << erro;
    const std::filesystem::path execucao = programa.pasta / "run";
    std::filesystem::create_directories(execucao);
    ::chmod(execucao.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", execucao.c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("AT_SPI_BUS_ADDRESS");
    programa.comAcessibilidade = true;

    const pid_t pid = programa.xnIniciarVisivel();
    ASSERT_GT(pid, 0);
    const auto lancador = [&] {
      for (const Processo& p : xoDescendentesVivos(fora)) {
        if (p.nome == "at-spi-bus-laun") return true;
      }
      return false;
    };
    EXPECT_TRUE(programa.xlEsperarEnquantoRoda(pid, lancador))
        << "o barramento de acessibilidade não iniciou: " << xaLista(xoDescendentesVivos(fora));
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_TRUE(programa.xlEsperarFim(pid, status)) << programa.xaLog();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << programa.xaEstado(pid);
    // Everything the program started ends with it (the display still up: a
    // bus bound to it would live on).
    EXPECT_TRUE(xlEsperarAte([&] { return xoDescendentesVivos(fora).empty(); }))
        << "ficaram: " << xaLista(xoDescendentesVivos(fora));
    for (const Processo& p : xoDescendentesVivos(fora)) ::kill(p.pid, SIGKILL);
  }
  // The orphans this process took are collected.
  for (const Processo& p : xoProcessos()) {
    if (p.pai == ::getpid()) ::waitpid(p.pid, nullptr, 0);
  }
}

}  // namespace
}  // namespace vantor::testes
