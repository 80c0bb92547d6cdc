// The update's installer (base/AjudanteAtualizacao.h), run as root by pkexec
// under the polkit action br.com.sistemasvantor.SuporteVantor.atualizar:
//
//   pkexec /usr/libexec/suporte-vantor/instalar-atualizacao
//          --versao=<versão do pacote> --sha256=<hex> --tamanho=<bytes>
//
// (polkit's question shows this command line, and nothing else the caller
// wrote can be in it: pacote/PedidoAtualizacao.h). It trusts nothing but
// its arguments, pkexec's PKEXEC_UID (who asked; the package is read from
// that user's package folder) and the system's own files, starts from a
// known state whatever its caller had (pacote/InicioConhecido.h) and
// installs outside anything the caller owns (pacote/ForaDoChamador.h): as a
// transient service of systemd, which runs this program again with the same
// arguments, or in a control group of root's. Its last line of output is the
// sentence for the customer, the lines before it notes for the program's
// log; its exit code the outcome.

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/Arquivos.h"
#include "base/Texto.h"
#include "base/VersaoDebian.h"
#include "pacote/EsperaSistemaPacotes.h"
#include "pacote/ForaDoChamador.h"
#include "pacote/InicioConhecido.h"
#include "pacote/InstalacaoConferida.h"
#include "pacote/TravaAtualizacao.h"

namespace {

using vantor::SaidaAjudante;

int xnSair(SaidaAjudante saida, const std::string& mensagem) {
  // One line, whatever the words it quotes hold.
  std::printf("%s\n", vantor::xaTextoVisivel(mensagem, 4096).c_str());
  std::fflush(stdout);
  return static_cast<int>(saida);
}

void xNota(const std::string& nota) {
  std::printf("%s\n", vantor::xaTextoVisivel(nota, 4096).c_str());
  std::fflush(stdout);
}

// apt installs the copy and whatever it newly depends on, asking nothing,
// keeping every configuration file, removing no other package, waiting for
// a package system another program holds.
bool xlInstalarComApt(const std::filesystem::path& copia, std::string& erro, bool& ocupado) {
  return vantor::xlRodarSistemaPacotes(
      "/usr/bin/apt-get",
      {"install", "--yes", "--quiet", "--no-remove", "-o", "Dpkg::Use-Pty=0", "-o",
       "DPkg::Lock::Timeout=" + std::to_string(vantor::kSegundosEsperaSistemaPacotes), "-o",
       "Dpkg::Options::=--force-confdef", "-o", "Dpkg::Options::=--force-confold", copia.string()},
      vantor::xoRelogioSistema(), erro, ocupado);
}

// The checked copy unpacked over a package left halfway: dpkg takes in what
// its interrupted run left in its journal and the package no longer needs
// reinstalling; apt then configures it.
bool xlDesempacotarComDpkg(const std::filesystem::path& copia, std::string& erro, bool& ocupado) {
  return vantor::xlRodarSistemaPacotes(
      "/usr/bin/dpkg", {"--unpack", "--force-confdef", "--force-confold", copia.string()},
      vantor::xoRelogioSistema(), erro, ocupado);
}

bool xlCodigoDoInstalador(int codigo) {
  return codigo == static_cast<int>(SaidaAjudante::instalado) ||
         (codigo >= static_cast<int>(SaidaAjudante::usoInvalido) &&
          codigo <= static_cast<int>(SaidaAjudante::ocupado));
}

// This program again, as a transient service of the system manager; waits
// for it. Its output (the sentence) goes straight to this one's.
int xnInstalarNaUnidade(const std::string& uid, const std::vector<std::string>& argumentos) {
  const std::string unidade =
      std::string(vantor::kGrupoProprio) + "-" + std::to_string(::getpid()) + ".service";
  xNota("a instalação roda na unidade " + unidade + " do gerenciador do sistema (systemd)");
  const std::vector<std::string> comando =
      vantor::xoComandoUnidade(unidade, uid, vantor::kAjudanteAtualizacao, argumentos);
  std::vector<char*> argv;
  std::string nome = vantor::kSystemdRun;
  argv.push_back(nome.data());
  std::vector<std::string> copias = comando;
  for (std::string& a : copias) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t filho = ::fork();
  if (filho < 0) {
    return xnSair(SaidaAjudante::falhou, "o instalador de atualizações não pôde abrir o systemd-run");
  }
  if (filho == 0) {
    ::execv(vantor::kSystemdRun, argv.data());
    ::_exit(127);
  }
  int estado = 0;
  while (::waitpid(filho, &estado, 0) < 0) {
    if (errno != EINTR) break;
  }
  const int codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
  if (xlCodigoDoInstalador(codigo)) return codigo;
  return xnSair(SaidaAjudante::falhou,
                "a unidade " + unidade + " do gerenciador do sistema terminou sem dizer o resultado "
                "da instalação (systemd-run terminou com o código " + std::to_string(codigo) + ")");
}

}  // namespace

int main(int argc, char** argv) {
  if (::geteuid() != 0) {
    return xnSair(SaidaAjudante::usoInvalido,
                  "o instalador de atualizações do Suporte roda como administrador, pelo pkexec");
  }
  std::string erro;
  if (!vantor::xlPartirDoEstadoConhecido(erro)) {
    return xnSair(
        SaidaAjudante::falhou,
        "o instalador de atualizações não pôde partir de um estado conhecido (" + erro + ")");
  }
  // Who asked, as pkexec tells it, or as the installer that started this
  // one as a service of the system manager tells it (pkexec always sets
  // PKEXEC_UID, so no caller of pkexec reaches the second form); nothing
  // else of the environment counts.
  const char* pkexec = std::getenv("PKEXEC_UID");
  const char* daUnidade = std::getenv(vantor::kVariavelUsuarioUnidade);
  const bool naUnidade = pkexec == nullptr && daUnidade != nullptr;
  const std::string uid = pkexec != nullptr ? pkexec : (daUnidade != nullptr ? daUnidade : "");
  ::clearenv();
  ::setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
  ::setenv("DEBIAN_FRONTEND", "noninteractive", 1);
  ::setenv("LC_ALL", "C.UTF-8", 1);
  if (uid.empty() || uid.size() > 10 || uid.find_first_not_of("0123456789") != std::string::npos) {
    return xnSair(SaidaAjudante::usoInvalido,
                  "o instalador de atualizações do Suporte é aberto pelo pkexec");
  }
  const struct passwd* usuario = ::getpwuid(static_cast<uid_t>(std::stoul(uid)));
  if (usuario == nullptr || usuario->pw_dir == nullptr || usuario->pw_dir[0] != '/') {
    return xnSair(SaidaAjudante::usoInvalido, "o usuário " + uid + " não tem pasta pessoal");
  }
  const std::vector<std::string> argumentos(argv + 1, argv + argc);
  vantor::PedidoAtualizacao pedido;
  if (!vantor::xlLerPedidoAtualizacao(argumentos, pedido, erro)) {
    return xnSair(SaidaAjudante::usoInvalido, erro);
  }
  if (!naUnidade) {
    if (vantor::xlSystemdPresente()) return xnInstalarNaUnidade(uid, argumentos);
    std::string grupo;
    if (vantor::xlEntrarGrupoProprio("/sys/fs/cgroup", grupo, erro)) {
      xNota("a instalação roda no grupo de controle " + grupo + " do administrador");
    } else {
      xNota("a instalação roda no grupo de controle de quem a pediu: sem systemd, e " + erro);
    }
  }
  bool ocupado = false;
  const vantor::Descritor trava(
      vantor::xnTravarAtualizacao(vantor::kArquivoTravaAtualizacao, ocupado, erro));
  if (trava.xnValor() < 0) {
    return ocupado ? xnSair(SaidaAjudante::ocupado, vantor::kTextoOutraInstalacao)
                   : xnSair(SaidaAjudante::falhou, erro);
  }
  vantor::AmbienteAtualizacao ambiente;
  ambiente.usuario = usuario->pw_uid;
  ambiente.casa = usuario->pw_dir;
  ambiente.debian = vantor::xaVersaoDebianDoSistema();
  ambiente.arquitetura = vantor::xaArquiteturaDebian();
  ambiente.instalar = xlInstalarComApt;
  ambiente.desempacotar = xlDesempacotarComDpkg;
  std::string mensagem;
  const SaidaAjudante saida = vantor::xoInstalarConferido(pedido, ambiente, mensagem);
  // The caller may be gone (its group ended): the sentence then has no
  // reader, which must not end this process before it is done.
  ::signal(SIGPIPE, SIG_IGN);
  return xnSair(saida, mensagem);
}
