/*
 * Runs systemd-run as a child process, waits for it and turns the way it ended into the install's
 * outcome. An exit code that belongs to the installer is passed on as it is. A zero is confirmed
 * against dpkg's state, and any other end leads to polling the unit through systemctl before dpkg
 * is asked. The wait must come before that last question, because a unit still at work may not
 * have finished the package yet.
 */
#include "pacote/InstalacaoNaUnidade.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/EstadoPacoteDpkg.h"
#include "base/ExecucaoProcesso.h"
#include "base/Texto.h"

namespace vantor {

namespace {

constexpr int kMsEntreConsultas = 1000;
constexpr int kSegundosSystemctl = 30;

// How systemd-run ended, as a clause ("terminou com o código 1"); `codigo`
// its exit code, -1 when it has none.
struct FimSystemdRun {
  // With -1 both tests on the code in xoInstalarNaUnidade fail, so an end without an exit code
  // goes on to the wait for the unit.
  int codigo = -1;
  std::string como;
};

// erroAbrir is filled only when fork fails. A failed dup2 or execv happens in the child and comes
// back as exit code 127.
FimSystemdRun xoRodarSystemdRun(const PedidoUnidade& pedido, std::string& erroAbrir) {
  std::vector<std::string> textos = {pedido.systemdRun.string()};
  const std::vector<std::string> comando =
      xoComandoUnidade(pedido.unidade, pedido.uid, pedido.ajudante, pedido.argumentos);
  textos.insert(textos.end(), comando.begin(), comando.end());
  // The pointers refer to the strings in textos, which must not grow after this. Building argv
  // before the fork leaves the child only dup2, execv and _exit to call.
  std::vector<char*> argv;
  for (std::string& texto : textos) argv.push_back(texto.data());
  argv.push_back(nullptr);
  const pid_t filho = ::fork();
  if (filho < 0) {
    erroAbrir = std::strerror(errno);
    return {};
  }
  if (filho == 0) {
    if (pedido.saida != STDOUT_FILENO && ::dup2(pedido.saida, STDOUT_FILENO) < 0) ::_exit(127);
    ::execv(pedido.systemdRun.c_str(), argv.data());
    ::_exit(127);
  }
  int estado = 0;
  while (::waitpid(filho, &estado, 0) < 0) {
    if (errno == EINTR) continue;
    // Nothing is known of its end: never a 0.
    return {-1, "não pôde ser acompanhado (waitpid: " + std::string(std::strerror(errno)) + ")"};
  }
  if (WIFEXITED(estado)) {
    return {WEXITSTATUS(estado), "terminou com o código " + std::to_string(WEXITSTATUS(estado))};
  }
  // waitpid is called without WUNTRACED, so a child that did not exit was ended by a signal.
  // Signal 9 reads "terminou pelo sinal 9 (SIGKILL)"; one without a known name shows just its
  // number.
  const int sinal = WTERMSIG(estado);
  const char* nome = sigabbrev_np(sinal);
  return {-1, "terminou pelo sinal " + std::to_string(sinal) +
                  (nome != nullptr ? " (SIG" + std::string(nome) + ")" : "")};
}

// The unit's ActiveState ("active", "inactive", "failed"…; a unit the
// manager no longer has is "inactive"); empty when systemctl cannot say.
std::string xaEstadoUnidade(const PedidoUnidade& pedido) {
  const ResultadoProcesso r = xoExecutarProcesso(
      pedido.systemctl, {"show", "--property=ActiveState", "--value", "--", pedido.unidade},
      kSegundosSystemctl, nullptr, nullptr);
  // The caller takes an empty state as not running, so a query that fails ends the wait and leaves
  // the answer to dpkg.
  if (r.codigo != 0) return {};
  return xaAparar(r.saida);
}

// Waits while the unit runs, up to the bound; true when it is still
// running then.
bool xlUnidadeAindaRoda(const PedidoUnidade& pedido) {
  Relogio& relogio = pedido.relogio.get();
  // The 1000LL makes the product 64-bit; 1200 seconds give a limit 1200000 ms from now.
  const std::int64_t limite = relogio.xnAgoraMs() + pedido.segundosEsperaUnidade * 1000LL;
  while (true) {
    const std::string estado = xaEstadoUnidade(pedido);
    const bool roda = estado == "active" || estado == "activating" || estado == "deactivating" ||
                      estado == "reloading" || estado == "refreshing";
    if (!roda) return false;
    // The clock is looked at after the state, so a unit that ended during the last pause counts as
    // ended, and even a bound of 0 asks once.
    if (relogio.xnAgoraMs() >= limite) return true;
    relogio.xPausar(kMsEntreConsultas);
  }
}

// 1200 gives "20 minutos", while 90 is no whole number of minutes and gives "90 s".
std::string xaDuracao(int segundos) {
  return segundos % 60 == 0 ? std::to_string(segundos / 60) + " minutos"
                            : std::to_string(segundos) + " s";
}

// The version alone is not enough: dpkg must also show the package as installed.
bool xlVersaoInstalada(const PedidoUnidade& pedido) {
  const EstadoPacoteDpkg estado = xoEstadoPacoteDpkg("suporte-vantor", pedido.pastaDpkg);
  return estado.xlInstalado() && estado.versao == pedido.versao;
}

}  // namespace

ResultadoUnidade xoInstalarNaUnidade(const PedidoUnidade& pedido) {
  std::string erroAbrir;
  const FimSystemdRun fim = xoRodarSystemdRun(pedido, erroAbrir);
  if (!erroAbrir.empty()) {
    return {SaidaAjudante::falhou,
            "o instalador de atualizações não pôde abrir o systemd-run (" + erroAbrir + ")"};
  }
  // The message stays empty because the unit has already written its own sentence to the shared
  // output; a second one would repeat it.
  if (fim.codigo > 0 && xlCodigoDoInstalador(fim.codigo)) {
    return {static_cast<SaidaAjudante>(fim.codigo), ""};
  }
  if (fim.codigo == 0) {
    if (xlVersaoInstalada(pedido)) return {SaidaAjudante::instalado, ""};
    return {SaidaAjudante::falhou,
            "o systemd-run disse que a unidade " + pedido.unidade +
                " terminou bem, mas a versão " + pedido.versao +
                " não está instalada: o gerenciador do sistema (systemd) não rodou a instalação "
                "(uma condição posta na unidade pode tê-la pulado)"};
  }
  // The unit may still be installing: its end first, then dpkg.
  const bool aindaRoda = xlUnidadeAindaRoda(pedido);
  // Asked before aindaRoda is looked at, so a unit still open at the bound counts as a success if
  // dpkg already has the version.
  if (xlVersaoInstalada(pedido)) {
    return {SaidaAjudante::instalado, "versão " + pedido.versao +
                                          " instalada: o sistema de pacotes a tem (o systemd-run, "
                                          "que esperava pela unidade " +
                                          pedido.unidade + ", " + fim.como + ")"};
  }
  if (aindaRoda) {
    return {SaidaAjudante::falhou,
            "a unidade " + pedido.unidade + " do gerenciador do sistema ainda instalava a versão " +
                pedido.versao + " depois de " + xaDuracao(pedido.segundosEsperaUnidade) +
                ", e o systemd-run, que esperava por ela, " + fim.como};
  }
  return {SaidaAjudante::falhou,
          "a versão " + pedido.versao + " não foi instalada: o systemd-run, que pedia a instalação "
          "ao gerenciador do sistema (systemd) como a unidade " + pedido.unidade + ", " + fim.como +
              " sem dizer o resultado dela"};
}

}  // namespace vantor
