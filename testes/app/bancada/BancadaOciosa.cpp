// The idle connected client: SuporteVantorTeste (the real program built
// against the local support server on its fixed loopback port), enrolled and
// logged in, left alone for 60 s; prints its CPU share and resident memory.
// Targets: under 0.5 % of one core and under 80 MB. A measurement, not a
// test: scripts/medir-ocioso.sh builds it without sanitizers and runs it.

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/Catalogo.h"
#include "base/Configuracao.h"
#include "base/RespostaAtivacao.h"
#include "testes/comum/ServidorTeste.h"

// Enrols a throwaway client in a temporary folder, starts the program with its XDG folders
// pointing there, and measures only once the local server has received its login. CPU time is the
// difference between two readings of the kernel's counters under /proc, taken before and after the
// sampling loop; memory is the highest of the one-second samples in between. The folders and
// suporte.ini are prepared before the start because the child takes its environment at that
// moment.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// utime + stime of a process or thread (/proc/PID/stat or
// /proc/PID/task/TID/stat), in clock ticks.
long long xnTiquesCpuDe(const std::string& arquivo) {
  std::ifstream entrada(arquivo);
  std::string texto((std::istreambuf_iterator<char>(entrada)), {});
  // The second field is the command name in parentheses, which may itself hold blanks or a ')', so
  // fields can be counted by blanks only after the last ')'. In "42 (a b) S 1 ..." the text kept
  // begins at "S", which is field 3; that is why the count below starts at 3.
  const std::size_t fim = texto.rfind(')');
  // A file that could not be opened leaves the text empty and ends here as -1.
  if (fim == std::string::npos) return -1;
  std::istringstream campos(texto.substr(fim + 2));
  std::string campo;
  long long utime = 0, stime = 0;
  for (int i = 3; campos >> campo; ++i) {
    if (i == 14) utime = std::stoll(campo);
    if (i == 15) {
      stime = std::stoll(campo);
      break;
    }
  }
  return utime + stime;
}

long long xnTiquesCpu(pid_t pid) { return xnTiquesCpuDe("/proc/" + std::to_string(pid) + "/stat"); }

// Clock ticks of each thread by its name ("nome (tid)").
std::map<std::string, long long> xoTiquesPorThread(pid_t pid) {
  std::map<std::string, long long> tiques;
  const std::string pasta = "/proc/" + std::to_string(pid) + "/task";
  std::error_code erro;
  // With `erro` given, a folder that cannot be opened yields an empty map instead of an exception.
  for (const auto& entrada : std::filesystem::directory_iterator(pasta, erro)) {
    std::ifstream arquivoNome(entrada.path() / "comm");
    std::string nome;
    std::getline(arquivoNome, nome);
    // The thread id keeps threads of the same name apart and lets main match the same thread in
    // both readings.
    tiques[nome + " (" + entrada.path().filename().string() + ")"] =
        xnTiquesCpuDe((entrada.path() / "stat").string());
  }
  return tiques;
}

long xnRssKb(pid_t pid) {
  std::ifstream entrada("/proc/" + std::to_string(pid) + "/status");
  std::string linha;
  while (std::getline(entrada, linha)) {
    // stol skips the blanks before the number and stops at the unit: "VmRSS:   51200 kB" gives
    // 51200.
    if (linha.rfind("VmRSS:", 0) == 0) return std::stol(linha.substr(6));
  }
  // Without that line the result is -1, which never raises the maximum kept in main, as that
  // starts at 0.
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int segundos = argc > 1 ? std::atoi(argv[1]) : 60;
  vantor::testes::ServidorTeste servidor(vantor::testes::ServidorTeste::Certificado::Confiavel,
                                         SUPORTE_PORTA_PROGRAMA_TESTE);
  if (!servidor.xlAtivo()) {
    std::fprintf(stderr, "servidor local: %s\n", servidor.xaErro().c_str());
    return 1;
  }
  char modelo[] = "/tmp/medir-ocioso-XXXXXX";
  // mkdtemp writes the final name over the X's, so `modelo` has to be a writable array.
  if (mkdtemp(modelo) == nullptr) return 1;
  const std::filesystem::path pasta = modelo;
  setenv("XDG_CONFIG_HOME", (pasta / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (pasta / "dados").c_str(), 1);
  setenv("XDG_CACHE_HOME", (pasta / "cache").c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  const std::filesystem::path dados = pasta / "config" / "SuporteVantor";
  std::filesystem::create_directories(dados);
  std::filesystem::permissions(dados, std::filesystem::perms::owner_all);
  vantor::ConfiguracaoLocal config(dados / "suporte.ini", vantor::xoCatalogoCompilado());
  vantor::RespostaAtivacao resposta{std::string(64, 'c'), 7, "Cliente de Teste", "senha-do-zip"};
  std::string erro;
  if (!config.xlGravarAtivacao(resposta, erro)) {
    std::fprintf(stderr, "suporte.ini: %s\n", erro.c_str());
    return 1;
  }

  std::string programa = SUPORTE_PROGRAMA_TESTE;
  // The argument list must end in a null pointer, and its first entry points into `programa`,
  // which therefore has to stay unchanged until the spawn.
  char* argumentos[] = {programa.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, programa.c_str(), nullptr, nullptr, argumentos, environ) != 0) {
    std::fprintf(stderr, "não foi possível iniciar %s\n", programa.c_str());
    return 1;
  }
  if (servidor.xoEsperarMensagemCliente("autenticarCliente", 0, 30000).is_null()) {
    std::fprintf(stderr, "o programa não se conectou ao servidor local\n");
    // The child does not end with this process by itself, so it is killed and then reaped before
    // leaving.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return 1;
  }
  std::this_thread::sleep_for(3s);  // the start-up settles

  const long tiquesPorSegundo = sysconf(_SC_CLK_TCK);
  const long long cpuAntes = xnTiquesCpu(pid);
  const auto threadsAntes = xoTiquesPorThread(pid);
  const auto inicio = std::chrono::steady_clock::now();
  long rssMaximo = 0;
  for (int i = 0; i < segundos; ++i) {
    std::this_thread::sleep_for(1s);
    // A peak that falls between two samples is not seen.
    rssMaximo = std::max(rssMaximo, xnRssKb(pid));
  }
  const long long cpuDepois = xnTiquesCpu(pid);
  const auto threadsDepois = xoTiquesPorThread(pid);
  // The real elapsed time is used, not `segundos`, because each sleep may overrun and the reads of
  // /proc take time too.
  const double decorridos =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  // Ticks become seconds and then a share of one core: 18 ticks at 100 per second over 60 s are
  // 0.18 s, or 0.3 %.
  const double cpu = 100.0 * static_cast<double>(cpuDepois - cpuAntes) /
                     static_cast<double>(tiquesPorSegundo) / decorridos;
  std::printf(
      "cliente ocioso conectado por %.0f s: CPU %.3f %% de um núcleo (meta < 0,5 %%), "
      "memória residente %.1f MB no máximo (meta < 80 MB)\n",
      decorridos, cpu, static_cast<double>(rssMaximo) / 1024.0);
  // Where the time went, by thread (clock ticks of 1/CLK_TCK s).
  for (const auto& [nome, tiques] : threadsDepois) {
    const auto antes = threadsAntes.find(nome);
    // A thread started during the measurement has no earlier reading, so its whole count is
    // charged to it. One that ended meanwhile is not listed, so these lines can add up to less
    // than the process total.
    const long long gasto = tiques - (antes != threadsAntes.end() ? antes->second : 0);
    if (gasto > 0) std::printf("  thread %s: %lld tiques\n", nome.c_str(), gasto);
  }
  kill(pid, SIGTERM);
  // The folder is removed only after the program has ended, so it cannot write there again.
  waitpid(pid, nullptr, 0);
  std::filesystem::remove_all(pasta);
  return 0;
}
