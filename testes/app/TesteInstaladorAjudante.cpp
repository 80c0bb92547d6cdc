// The program's side of the update's installer: a stand-in for pkexec and
// one for the installer (small scripts) answer as the real ones do, and each
// answer is told apart: pkexec's own (dismissed, refused, no agent, its own
// refusal of the request, its end by a signal), the installer's codes, its
// last line as the reason, quoted text shown escaped; where the outcome is
// not known, the version the package system has installed decides.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/partes/InstaladorAjudante.h"
#include "base/Arquivos.h"
#include "testes/comum/PastaTeste.h"

namespace vantor::testes {
namespace {

namespace fs = std::filesystem;

// pkexec as the program runs it: without its own terminal agent, then the
// installer with its arguments.
constexpr char kPkexecQueRepassa[] =
    "[ \"$1\" = --disable-internal-agent ] || exit 99\nshift\nexec \"$@\"";

class InstaladorAjudanteTeste : public PastaTeste {
 protected:
  fs::path xoScript(const std::string& nome, const std::string& corpo) {
    const fs::path caminho = pasta / nome;
    xGravar(caminho, "#!/bin/sh\n" + corpo + "\n");
    fs::permissions(caminho, fs::perms::owner_all);
    return caminho;
  }
  PacoteBaixado xoPacote() {
    return {pasta / "pacotes" / "suporte-vantor_1.2.2-1~deb12_amd64.deb", 4096,
            std::string(64, 'a'), "1.2.2"};
  }
  ResultadoInstalacao xoInstalar(const fs::path& elevador, const fs::path& ajudante,
                                 std::string& erro, const std::atomic<bool>* cancelar = nullptr) {
    return xoInstaladorAjudante(elevador, ajudante, [this] { return instalada; })
        ->xoInstalar(xoPacote(), cancelar, {}, erro);
  }
  // The version the stand-in package system has installed.
  std::string instalada = "1.2.1-1~deb12";
};

// A stand-in program's script and what the installer's caller makes of it.
struct CasoResposta {
  const char* nome;
  std::string corpo;
  ResultadoInstalacao resultado;
  std::string erro;
};

// The installer gets the package's path and what it was checked against,
// through the elevating program; each of its answers means what it says.
TEST_F(InstaladorAjudanteTeste, CadaRespostaComSeuSentido) {
  const fs::path elevador = xoScript("pkexec", kPkexecQueRepassa);
  const fs::path argumentos = pasta / "argumentos";
  for (const CasoResposta& caso : {
           CasoResposta{"instalado", "echo versão 1.2.2-1~deb12 instalada e conferida; exit 0",
                        ResultadoInstalacao::instalado, ""},
           CasoResposta{
               "diferente",
               "echo Reading package lists...; echo 'o pacote que o sistema instalou não é o "
               "que foi conferido (x)'; exit 16",
               ResultadoInstalacao::diferente,
               "o pacote que o sistema instalou não é o que foi conferido (x)"},
           CasoResposta{
               "outro Debian",
               "echo 'o pacote baixado (1.2.2-1~deb13) é do Debian 13, e este computador tem o "
               "Debian 12'; exit 13",
               ResultadoInstalacao::falhou,
               "o pacote baixado (1.2.2-1~deb13) é do Debian 13, e este computador tem o Debian "
               "12"},
           CasoResposta{
               "SHA-256",
               "echo 'o pacote baixado não é o conferido (o SHA-256 dele não é a)'; exit 12",
               ResultadoInstalacao::falhou,
               "o pacote baixado não é o conferido (o SHA-256 dele não é a)"},
           CasoResposta{"código desconhecido", "echo quebrou; exit 3", ResultadoInstalacao::falhou,
                        "o pkexec terminou com o código 3 sem dizer o resultado (quebrou)"},
           CasoResposta{
               "outra instalação",
               "echo 'a instalação roda no grupo de controle /suporte-vantor-atualizacao do "
               "administrador'; echo 'outro programa está instalando pacotes neste computador "
               "(outra instalação do Suporte está em andamento)'; exit 17",
               ResultadoInstalacao::falhou,
               "outro programa está instalando pacotes neste computador (outra instalação do "
               "Suporte está em andamento)"},
           CasoResposta{"motivo com controles",
                        "printf 'o pacote baixado é x\\033[2J\\001y, não o do Suporte\\n'; exit 13",
                        ResultadoInstalacao::falhou,
                        "o pacote baixado é x\\x1b[2J\\x01y, não o do Suporte"},
       }) {
    SCOPED_TRACE(caso.nome);
    const fs::path ajudante = xoScript(
        "ajudante", "printf '%s\\n' \"$@\" > '" + argumentos.string() + "'\n" + caso.corpo);
    std::string erro;
    EXPECT_EQ(xoInstalar(elevador, ajudante, erro), caso.resultado);
    EXPECT_EQ(erro, caso.erro);
    std::string lidos;
    ASSERT_TRUE(xlLerArquivo(argumentos, lidos, 4096));
    // The three values, in their order: the question shows the command line.
    EXPECT_EQ(lidos,
              "--versao=1.2.2-1~deb12\n--sha256=" + std::string(64, 'a') + "\n--tamanho=4096\n");
  }
}

// pkexec's own answers: dismissed and not authorised are the
// administrator's refusal, nobody to ask is told as such, pkexec's own
// refusal of the request (its environment, a parent gone) is not the
// administrator's, nor is pkexec's end by a signal; the installer never ran.
TEST_F(InstaladorAjudanteTeste, RespostasDoPkexec) {
  const fs::path marca = pasta / "rodou";
  const fs::path ajudante = xoScript("ajudante", "touch '" + marca.string() + "'");
  for (const CasoResposta& caso : {
           CasoResposta{
               "dispensado",
               "echo 'Error executing command as another user: Request dismissed' >&2; exit 126",
               ResultadoInstalacao::recusado,
               "pkexec: Error executing command as another user: Request dismissed"},
           CasoResposta{
               "recusado",
               "echo 'Error executing command as another user: Not authorized' >&2; echo >&2; "
               "echo 'This incident has been reported.' >&2; exit 127",
               ResultadoInstalacao::recusado,
               "pkexec: Error executing command as another user: Not authorized"},
           CasoResposta{
               "sem agente",
               "echo 'Error executing command as another user: No authentication agent found.' "
               ">&2; exit 127",
               ResultadoInstalacao::semAutenticador,
               "pkexec: Error executing command as another user: No authentication agent "
               "found."},
           CasoResposta{
               "o pkexec recusou o ambiente",
               "echo 'The value for the SHELL variable was not found the /etc/shells file' >&2; "
               "echo >&2; echo 'This incident has been reported.' >&2; exit 127",
               ResultadoInstalacao::falhou,
               "o pkexec recusou o pedido sem a autorização do administrador (pkexec: The value "
               "for the SHELL variable was not found the /etc/shells file)"},
           CasoResposta{
               "o pkexec morreu", "kill -ABRT $$", ResultadoInstalacao::falhou,
               "o pkexec ou o instalador de atualizações terminou pelo sinal 6 (SIGABRT) antes "
               "de dizer o resultado"},
       }) {
    SCOPED_TRACE(caso.nome);
    std::string erro;
    EXPECT_EQ(xoInstalar(xoScript("pkexec", caso.corpo), ajudante, erro), caso.resultado);
    EXPECT_EQ(erro, caso.erro);
    EXPECT_FALSE(fs::exists(marca));
  }
}

// Without pkexec or without the installer nothing can install it; a wait
// for the administrator ends when the update is cancelled.
TEST_F(InstaladorAjudanteTeste, SemPkexecSemInstaladorECancelado) {
  const fs::path elevador = xoScript("pkexec", kPkexecQueRepassa);
  const fs::path ajudante = xoScript("ajudante", "exit 0");
  std::string erro;
  EXPECT_EQ(xoInstalar(pasta / "sem-pkexec", ajudante, erro), ResultadoInstalacao::semServico);
  EXPECT_EQ(erro,
            "este computador não tem o pkexec, que pede a senha do administrador (pacote pkexec)");
  EXPECT_EQ(xoInstalar(elevador, pasta / "sem-ajudante", erro), ResultadoInstalacao::semServico);
  EXPECT_EQ(erro, "o instalador de atualizações do Suporte não está neste computador (" +
                      (pasta / "sem-ajudante").string() + ")");

  std::atomic<bool> cancelar{false};
  std::thread cancelador([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancelar = true;
  });
  EXPECT_EQ(xoInstalar(xoScript("pkexec", "sleep 60"), ajudante, erro, &cancelar),
            ResultadoInstalacao::falhou);
  cancelador.join();
  EXPECT_EQ(erro, "a espera pela instalação foi interrompida antes do resultado");
}

// The outcome not known, and the package system has the version asked for:
// installed (the program's own comparison comes after). Another version
// installed leaves the sentence as it was.
TEST_F(InstaladorAjudanteTeste, DesfechoDesconhecidoPelaVersaoInstalada) {
  const fs::path elevador = xoScript("pkexec", "kill -KILL $$");
  const fs::path ajudante = xoScript("ajudante", "exit 0");
  std::string erro;
  EXPECT_EQ(xoInstalar(elevador, ajudante, erro), ResultadoInstalacao::falhou);
  EXPECT_EQ(erro,
            "o pkexec ou o instalador de atualizações terminou pelo sinal 9 (SIGKILL) antes de "
            "dizer o resultado");
  instalada = "1.2.2-1~deb12";
  EXPECT_EQ(xoInstalar(elevador, ajudante, erro), ResultadoInstalacao::instalado);
  EXPECT_EQ(erro, "");
  // A refusal by the administrator stays one, whatever is installed.
  EXPECT_EQ(xoInstalar(xoScript("pkexec",
                                "echo 'Error executing command as another user: Not authorized' "
                                ">&2; exit 127"),
                       ajudante, erro),
            ResultadoInstalacao::recusado);
}

// Root's waiting installer ends alone (a signal) while the unit of the
// system manager still installs: the unit holds the program's pipe (its
// output is the program's, systemd-run --pipe), so the program asks dpkg
// only once the unit ended, and the version it installed counts.
TEST_F(InstaladorAjudanteTeste, EsperaPeloFimDaUnidadeQueSeguraASaida) {
  const fs::path instalou = pasta / "instalou";
  const fs::path elevador = xoScript("pkexec", kPkexecQueRepassa);
  // The "unit" goes on after the installer that waited for it is gone (a
  // zombie: the program reaps it only once its output closed; reaped
  // early, it is gone from /proc, and the unit goes on all the same).
  const fs::path ajudante =
      xoScript("ajudante",
               "( while [ -e /proc/$$ ] && [ \"$(cut -d' ' -f3 /proc/$$/stat)\" != Z ]; do\n"
               "    sleep 0.02\n  done\n"
               "  echo 'versão 1.2.2-1~deb12 instalada e conferida'; touch '" +
                   instalou.string() + "' ) &\nkill -KILL $$");
  std::string erro;
  const ResultadoInstalacao resultado =
      xoInstaladorAjudante(elevador, ajudante, [&] {
        return fs::exists(instalou) ? std::string("1.2.2-1~deb12") : std::string("1.2.1-1~deb12");
      })->xoInstalar(xoPacote(), nullptr, {}, erro);
  EXPECT_EQ(resultado, ResultadoInstalacao::instalado) << erro;
}

}  // namespace
}  // namespace vantor::testes
