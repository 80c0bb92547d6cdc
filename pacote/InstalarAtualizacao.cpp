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
// arguments, or in a control group of root's (pacote/ExecucaoInstalador.h).
// Its last line of output is the sentence for the customer, the lines before
// it notes for the program's log; its exit code the outcome.

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/Relogio.h"
#include "base/VersaoDebian.h"
#include "pacote/EsperaSistemaPacotes.h"
#include "pacote/ExecucaoInstalador.h"
#include "pacote/ForaDoChamador.h"
#include "pacote/InicioConhecido.h"

namespace {

using vantor::SaidaAjudante;

int xnSair(SaidaAjudante saida, const std::string& mensagem) {
  vantor::xlEscreverLinhaInstalador(STDOUT_FILENO, mensagem, vantor::kMsEsperaSaidaInstalador);
  return static_cast<int>(saida);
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

std::optional<std::string> xoVariavel(const char* nome) {
  const char* valor = std::getenv(nome);
  if (valor == nullptr) return std::nullopt;
  return std::string(valor);
}

}  // namespace

int main(int argc, char** argv) {
  if (::geteuid() != 0) {
    return xnSair(SaidaAjudante::usoInvalido,
                  "o instalador de atualizações do Suporte roda como administrador, pelo pkexec");
  }
  std::string erro;
  vantor::AmbienteInstalador ambiente;
  if (!vantor::xlPartirDoEstadoConhecido(erro, ambiente.limiteCurto)) {
    return xnSair(
        SaidaAjudante::falhou,
        "o instalador de atualizações não pôde partir de um estado conhecido (" + erro + ")");
  }
  // Who asked, as pkexec tells it, or as the installer that started this
  // one as a service of the system manager tells it; nothing else of the
  // environment counts.
  ambiente.pkexecUid = xoVariavel("PKEXEC_UID");
  ambiente.uidDaUnidade = xoVariavel(vantor::kVariavelUsuarioUnidade);
  ambiente.nomeDaUnidade = xoVariavel(vantor::kVariavelNomeUnidade);
  ::clearenv();
  ::setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
  ::setenv("DEBIAN_FRONTEND", "noninteractive", 1);
  ::setenv("LC_ALL", "C.UTF-8", 1);
  ambiente.systemd = vantor::xlSystemdPresente();
  ambiente.atualizacao.debian = vantor::xaVersaoDebianDoSistema();
  ambiente.atualizacao.arquitetura = vantor::xaArquiteturaDebian();
  ambiente.atualizacao.instalar = xlInstalarComApt;
  ambiente.atualizacao.desempacotar = xlDesempacotarComDpkg;
  return vantor::xnExecutarInstalador(std::vector<std::string>(argv + 1, argv + argc), ambiente);
}
