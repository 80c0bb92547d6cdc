/*
 * Connects a test to a running Wayland desktop and runs programs in its session. The wait fills a
 * BancadaWayland from environment variables and from files the desktop writes in and beside its
 * runtime folder. ProgramaBancada then turns those values into a child's environment, so the wait
 * must succeed first. Target windows build on it, and their state comes back to the test through a
 * log file that is polled.
 */
#include "testes/comum/wayland/BancadaWayland.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace vantor::testes {

namespace {

// An unset variable and an empty one both give "", so callers test only for empty.
std::string xaVariavel(const char* nome) {
  const char* v = std::getenv(nome);
  return v != nullptr ? v : "";
}

// A file that does not exist reads as "", which lets callers poll for one not written yet. Line
// ends at the tail are dropped so the text compares equal to a plain word such as "pronto".
std::string xaLerArquivo(const std::string& caminho) {
  std::ifstream f(caminho);
  std::stringstream s;
  s << f.rdbuf();
  std::string t = s.str();
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  return t;
}

}  // namespace

bool xlCorPerto(const uint8_t* p, const int (&cor)[3]) {
  for (int i = 0; i < 3; ++i) {
    // The bytes are promoted to int, so the difference can be negative without wrapping. For 192
    // in `cor`, 186 to 198 pass and 199 fails.
    if (std::abs(p[i] - cor[i]) > 6) return false;
  }
  return true;
}

bool xlSobCi() { return xaVariavel("CI") == "true"; }

bool xlExigirBancadaWayland() {
  return xlSobCi() || xaVariavel("SUPORTE_BANCADAS_EXIGIDAS") == "1";
}

bool xlKwinSemCompartilhamento(const BancadaWayland& b) {
  // atoi stops at the first dot: "6.3.6" gives 6, "5.27" gives 5, and an unknown version ("")
  // gives 0, which does not match.
  return b.qual == kBancadaKde && std::atoi(b.versaoKwin.c_str()) >= 6 &&
         b.composicaoKwin == "qpainter";
}

bool xlEsperarBancadaWayland(BancadaWayland& b, std::string& motivo, int limiteMs) {
  if (b.qual != kBancadaGnome && b.qual != kBancadaKde) {
    motivo = "bancada desconhecida: " + b.qual;
    return false;
  }
  const std::string prefixo = b.qual == kBancadaKde ? "SUPORTE_KDE_" : "SUPORTE_WAYLAND_";
  const auto variavel = [&](const char* nome) { return xaVariavel((prefixo + nome).c_str()); };
  // A reason given here ends the call at once, without spending the time limit on a desktop that
  // will not come.
  const std::string ausente = variavel("AUSENTE");
  if (!ausente.empty()) {
    motivo = ausente;
    return false;
  }
  b.barramento = variavel("DBUS");
  b.wayland = variavel("DISPLAY");
  b.runtime = variavel("RUNTIME");
  b.x11 = variavel("X11");
  if (b.barramento.empty() || b.runtime.empty() || b.wayland.empty()) {
    motivo = prefixo + "DBUS/DISPLAY/RUNTIME não definidas (rode por scripts/testar.sh)";
    return false;
  }
  // The desktop writes its state next to its runtime folder.
  const std::string arquivo = b.runtime + "/../estado";
  std::string estado;
  // Any text ends the wait, not just "pronto": a desktop that reports a failure is noticed at the
  // next poll, and its text becomes the reason.
  xlEsperar(
      [&] {
        estado = xaLerArquivo(arquivo);
        return !estado.empty();
      },
      limiteMs, 50);
  if (estado == "pronto") {
    // XWayland's display (written as soon as the compositor named it) and
    // its authority file: mutter's in the runtime folder, the one KWin gave
    // its clients (none in KWin 5.27) written down by the KDE desktop.
    if (b.x11.empty()) b.x11 = xaLerArquivo(b.runtime + "/x11");
    b.xauthority = b.qual == kBancadaKde ? xaLerArquivo(b.runtime + "/xauthority") : "";
    if (b.qual == kBancadaKde) {
      b.versaoKwin = xaLerArquivo(b.runtime + "/kwin-versao");
      b.composicaoKwin = xaLerArquivo(b.runtime + "/kwin-composicao");
    }
    std::error_code erro;
    // The file's name has a varying ending, so it is found by its prefix. With the error code, a
    // folder that cannot be opened gives an empty loop instead of an exception.
    for (const auto& item : std::filesystem::directory_iterator(b.runtime, erro)) {
      if (item.path().filename().string().rfind(".mutter-Xwaylandauth.", 0) == 0) {
        b.xauthority = item.path().string();
      }
    }
    return true;
  }
  motivo = estado.empty() ? "a bancada não ficou pronta a tempo" : estado;
  return false;
}

ProgramaBancada::ProgramaBancada(const BancadaWayland& b, std::vector<std::string> argumentos,
                                 std::string saida) {
  // Everything the child needs is made here: between fork and exec it only
  // duplicates and execs. A thread of the test (a GLib sequence, GDBus's
  // worker) may hold the allocator's lock at the fork, and a child that
  // allocated would wait for it forever.
  const std::vector<std::pair<std::string, std::string>> trocadas = {
      {"DBUS_SESSION_BUS_ADDRESS", b.barramento},
      {"WAYLAND_DISPLAY", b.wayland},
      {"XDG_RUNTIME_DIR", b.runtime},
      {"GDK_BACKEND", "wayland"},
      {"LANG", "C.UTF-8"},
      {"LC_ALL", "C.UTF-8"},
      {"LANGUAGE", "C"}};
  // The sanitizer's preload stays out of Python; no X display.
  const std::vector<std::string> fora = {"DISPLAY", "LD_PRELOAD"};
  std::vector<std::string> ambiente;
  for (char** v = environ; *v != nullptr; ++v) {
    // Inherited entries that are replaced below are dropped first, so the child sees one value for
    // each of those names.
    const std::string item = *v;
    const std::string nome = item.substr(0, item.find('='));
    bool tirar = std::find(fora.begin(), fora.end(), nome) != fora.end();
    for (const auto& [n, valor] : trocadas) tirar = tirar || n == nome;
    if (!tirar) ambiente.push_back(item);
  }
  for (const auto& [nome, valor] : trocadas) ambiente.push_back(nome + "=" + valor);
  std::vector<char*> env;
  // These pointers lead into the strings of `ambiente`, which must not change from here until
  // execve; the same holds for `argumentos` and argv.
  for (std::string& a : ambiente) env.push_back(a.data());
  env.push_back(nullptr);
  std::vector<char*> argv;
  for (std::string& a : argumentos) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Append mode keeps what earlier runs wrote. O_CLOEXEC closes this descriptor at exec, while the
  // copies dup2 makes on 1 and 2 stay open.
  const int arquivo =
      saida.empty() ? -1 : open(saida.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);

  pid = fork();
  // The parent also leaves here when fork fails: pid is then -1 and xlIniciado gives false.
  if (pid != 0) {
    if (arquivo >= 0) close(arquivo);
    return;
  }
  if (arquivo >= 0) {
    dup2(arquivo, 1);
    dup2(arquivo, 2);
  }
  execve(argv[0], argv.data(), env.data());
  // Reached only if execve fails. _exit skips the exit handlers and stream flushing that belong to
  // the test process copied by fork.
  _exit(127);
}

ProgramaBancada::~ProgramaBancada() { xParar(3000); }

void ProgramaBancada::xParar(int limiteMs) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // Kept apart because xnEsperarFim clears `pid` once it has reaped the child; the SIGKILL path
  // works on this copy and reaps the child itself.
  const pid_t p = pid;
  if (xnEsperarFim(limiteMs) == -1) {
    kill(p, SIGKILL);
    waitpid(p, nullptr, 0);
  }
  pid = -1;
}

// Polls waitpid without blocking, which gives 0 while the child runs. Once reaped, `pid` is
// cleared, so a later xParar cannot signal a number the system may have reused. A normal exit
// gives its own code (3 gives 3), an end by signal gives 128.
int ProgramaBancada::xnEsperarFim(int limiteMs) {
  if (pid <= 0) return -1;
  int estado = 0;
  const bool fim =
      xlEsperar([&] { return waitpid(pid, &estado, WNOHANG) == pid; }, limiteMs, 50);
  if (!fim) return -1;
  pid = -1;
  return WIFEXITED(estado) ? WEXITSTATUS(estado) : 128;
}

namespace {

std::vector<std::string> xoArgumentosAlvo(const std::string& cor, const std::string& log,
                                          int monitor) {
  std::vector<std::string> a = {"/usr/bin/python3", SUPORTE_PASTA_WAYLAND_TESTES "/janela_alvo.py",
                                "Alvo Wayland", cor, log};
  if (monitor >= 0) a.push_back(std::to_string(monitor));
  return a;
}

}  // namespace

// `log` is declared before `programa` and so is built first, as the program's arguments need it.
// Without a monitor the log is "alvo.log", with monitor 1 "alvo-monitor1.log"; the program's own
// output goes beside it with ".saida" added.
JanelaAlvoWayland::JanelaAlvoWayland(const BancadaWayland& b, const std::string& cor,
                                     const std::string& pasta, int monitor)
    : log(pasta + (monitor < 0 ? "/alvo" : "/alvo-monitor" + std::to_string(monitor)) + ".log"),
      programa(b, xoArgumentosAlvo(cor, log, monitor), log + ".saida") {}

bool JanelaAlvoWayland::xlEsperarLinha(const std::function<bool(const std::string&)>& condicao,
                                       int limiteMs) {
  return xlEsperar(
      [&] {
        // The whole log is read again at each poll, so a line written before the call satisfies
        // the condition too.
        for (const std::string& l : xoLinhas()) {
          if (condicao(l)) return true;
        }
        return false;
      },
      limiteMs, 50);
}

std::vector<std::string> JanelaAlvoWayland::xoLinhas() const {
  std::ifstream f(log);
  std::vector<std::string> linhas;
  for (std::string l; std::getline(f, l);) linhas.push_back(l);
  return linhas;
}

std::vector<std::string> xoArgumentosResposta(const std::vector<std::string>& opcoes) {
  std::vector<std::string> a = {"/usr/bin/python3",
                                SUPORTE_PASTA_WAYLAND_TESTES "/responder_portal.py"};
  a.insert(a.end(), opcoes.begin(), opcoes.end());
  return a;
}

}  // namespace vantor::testes
