// The update's installer (base/AjudanteAtualizacao.h), run as root by pkexec
// under the polkit action br.com.sistemasvantor.SuporteVantor.atualizar:
//
//   pkexec /usr/libexec/suporte-vantor/instalar-atualizacao --versao=<a.b.c>
//          --sha256=<hex> --tamanho=<bytes> --arquivo=<pacote>
//
// (the version and the SHA-256 first: polkit's question shows the command
// line, so the administrator reads what will be installed). It trusts
// nothing but its arguments, pkexec's PKEXEC_UID (who asked) and the
// system's own files, and starts from a known state whatever its caller
// had (pacote/InicioConhecido.h); its last line of output is the sentence
// for the customer, its exit code the outcome.

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ExecucaoProcesso.h"
#include "base/VersaoDebian.h"
#include "pacote/InicioConhecido.h"
#include "pacote/InstalacaoConferida.h"
#include "pacote/SaidaApt.h"

namespace {

using vantor::SaidaAjudante;

// The package system is never cut short: dpkg killed halfway leaves the
// package half-installed and every apt operation of the computer failing.
// A week only bounds a package system that hangs for good.
constexpr int kSegundosApt = 7 * 24 * 3600;

int xnSair(SaidaAjudante saida, const std::string& mensagem) {
  std::printf("%s\n", mensagem.c_str());
  std::fflush(stdout);
  return static_cast<int>(saida);
}

bool xlRodar(const char* programa, const std::vector<std::string>& argumentos, std::string& erro) {
  const vantor::ResultadoProcesso r =
      vantor::xoExecutarProcesso(programa, argumentos, kSegundosApt, nullptr, nullptr);
  if (r.codigo == 0) return true;
  const std::string nome = std::filesystem::path(programa).filename().string();
  if (!r.erro.empty()) {
    erro = nome + ": " + r.erro;
  } else {
    const std::string erros = vantor::xaErrosApt(r.saida);
    erro = nome +
           (erros.empty() ? " terminou com o código " + std::to_string(r.codigo) : ": " + erros);
  }
  return false;
}

// apt installs the copy and whatever it newly depends on, asking nothing,
// keeping every configuration file, removing no other package.
bool xlInstalarComApt(const std::filesystem::path& copia, std::string& erro) {
  return xlRodar(
      "/usr/bin/apt-get",
      {"install", "--yes", "--quiet", "--no-remove", "-o", "Dpkg::Use-Pty=0", "-o",
       "Dpkg::Options::=--force-confdef", "-o", "Dpkg::Options::=--force-confold", copia.string()},
      erro);
}

// The checked copy unpacked over a package left halfway: dpkg takes in what
// its interrupted run left in its journal and the package no longer needs
// reinstalling; apt then configures it.
bool xlDesempacotarComDpkg(const std::filesystem::path& copia, std::string& erro) {
  return xlRodar("/usr/bin/dpkg",
                 {"--unpack", "--force-confdef", "--force-confold", copia.string()}, erro);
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
  // Who asked, as pkexec tells it; nothing else of the environment counts.
  const char* quem = std::getenv("PKEXEC_UID");
  const std::string uid = quem == nullptr ? "" : quem;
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
  vantor::PedidoAtualizacao pedido;
  if (!vantor::xlLerPedidoAtualizacao(std::vector<std::string>(argv + 1, argv + argc), pedido,
                                      erro)) {
    return xnSair(SaidaAjudante::usoInvalido, erro);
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
  return xnSair(saida, mensagem);
}
