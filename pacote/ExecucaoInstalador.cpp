/*
 * Takes one update request from the caller's identity to an exit code. It settles who asked, reads
 * the request, and then either hands the work to a systemd unit or goes on in this process, where
 * it picks a control group, takes the update lock and calls the install. The installer started in
 * the unit comes through this same function with its user's variable set, which stops it from
 * starting another unit. Refusals go through Saida, which writes a line and yields the code.
 */
#include "pacote/ExecucaoInstalador.h"

#include <pwd.h>
#include <unistd.h>

#include "base/Arquivos.h"
#include "pacote/ForaDoChamador.h"
#include "pacote/PedidoAtualizacao.h"

namespace vantor {

namespace {

// Holds the environment by reference, so it must not outlive it.
class Saida {
 public:
  explicit Saida(const AmbienteInstalador& a) : ambiente(a) {}
  void xNota(const std::string& nota) const {
    xlEscreverLinhaInstalador(ambiente.saida, nota, ambiente.msEsperaSaida);
  }
  int xnSair(SaidaAjudante saida, const std::string& mensagem) const {
    xNota(mensagem);
    return static_cast<int>(saida);
  }

 private:
  const AmbienteInstalador& ambiente;
};

}  // namespace

int xnExecutarInstalador(const std::vector<std::string>& argumentos,
                         const AmbienteInstalador& ambiente) {
  const Saida saida(ambiente);
  // PKEXEC_UID wins when both are set: with it at 1000 and the unit's at 1001, uid is 1000 and
  // this is not the unit.
  const bool naUnidade = !ambiente.pkexecUid && ambiente.uidDaUnidade;
  const std::string uid = ambiente.pkexecUid ? *ambiente.pkexecUid
                                             : ambiente.uidDaUnidade.value_or(std::string());
  // Digits only, since stoul below throws on a word and accepts a sign.
  if (uid.empty() || uid.size() > 10 || uid.find_first_not_of("0123456789") != std::string::npos) {
    return saida.xnSair(SaidaAjudante::usoInvalido,
                        "o instalador de atualizações do Suporte é aberto pelo pkexec");
  }
  const struct passwd* usuario = ::getpwuid(static_cast<uid_t>(std::stoul(uid)));
  if (usuario == nullptr || usuario->pw_dir == nullptr || usuario->pw_dir[0] != '/') {
    return saida.xnSair(SaidaAjudante::usoInvalido, "o usuário " + uid + " não tem pasta pessoal");
  }
  AmbienteAtualizacao atualizacao = ambiente.atualizacao;
  // Copied at once: getpwuid's record is static storage that a later lookup may overwrite.
  atualizacao.usuario = usuario->pw_uid;
  atualizacao.casa = usuario->pw_dir;
  PedidoAtualizacao pedido;
  std::string erro;
  if (!xlLerPedidoAtualizacao(argumentos, pedido, erro)) {
    return saida.xnSair(SaidaAjudante::usoInvalido, erro);
  }
  if (!naUnidade && ambiente.systemd) {
    // The unit starts with the system's limits: the caller's do not count.
    PedidoUnidade unidade = ambiente.unidade;
    unidade.unidade = std::string(kGrupoProprio) + "-" + std::to_string(::getpid()) + ".service";
    unidade.uid = uid;
    unidade.argumentos = argumentos;
    unidade.versao = pedido.versao;
    unidade.pastaDpkg = atualizacao.pastaDpkg;
    unidade.saida = ambiente.saida;
    const ResultadoUnidade resultado = xoInstalarNaUnidade(unidade);
    // No message means no line to add here, only the code to pass on.
    if (resultado.mensagem.empty()) return static_cast<int>(resultado.saida);
    return saida.xnSair(resultado.saida, resultado.mensagem);
  }
  // From here the install runs in this process's limits.
  if (!ambiente.limiteCurto.empty()) {
    return saida.xnSair(SaidaAjudante::falhou,
                        "o instalador de atualizações não pôde partir de um estado conhecido (" +
                            ambiente.limiteCurto + ")");
  }
  if (naUnidade) {
    saida.xNota("a instalação roda na unidade " +
                ambiente.nomeDaUnidade.value_or(std::string("(sem nome)")) +
                " do gerenciador do sistema (systemd)");
  } else {
    std::string grupo;
    // Failing to join a group does not stop the install; the reason goes into the note.
    if (xlEntrarGrupoProprio(ambiente.montagemCgroup, grupo, erro)) {
      saida.xNota("a instalação roda no grupo de controle " + grupo + " do administrador");
    } else {
      saida.xNota("a instalação roda no grupo de controle de quem a pediu: sem systemd, e " + erro);
    }
  }
  bool ocupado = false;
  Descritor trava(xnTravarAtualizacao(ambiente.arquivoTrava, ocupado, erro));
  // A negative descriptor means no lock, and ocupado tells another install from a real failure.
  if (trava.xnValor() < 0) {
    return ocupado ? saida.xnSair(SaidaAjudante::ocupado, kTextoOutraInstalacao)
                   : saida.xnSair(SaidaAjudante::falhou, erro);
  }
  std::string mensagem;
  const SaidaAjudante resultado = ambiente.instalar(pedido, atualizacao, mensagem);
  // The lock first: a caller that never reads the sentence holds no update
  // of the computer's.
  trava.xFechar();
  return saida.xnSair(resultado, mensagem);
}

}  // namespace vantor
