// The update's installer (base/AjudanteAtualizacao.h), run as root by pkexec
// under the polkit action br.com.sistemasvantor.SuporteVantor.atualizar:
//
//   pkexec /usr/libexec/suporte-vantor/instalar-atualizacao --arquivo=<pacote>
//          --tamanho=<bytes> --sha256=<hex> --versao=<a.b.c>
//
// It trusts nothing but its arguments, pkexec's PKEXEC_UID (who asked) and
// the system's own files; its last line of output is the sentence for the
// customer, its exit code the outcome.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/ExecucaoProcesso.h"
#include "base/VersaoDebian.h"
#include "pacote/InstalacaoConferida.h"

namespace {

using vantor::SaidaAjudante;

constexpr int kSegundosApt = 1800;

int xnSair(SaidaAjudante saida, const std::string& mensagem) {
  std::printf("%s\n", mensagem.c_str());
  std::fflush(stdout);
  return static_cast<int>(saida);
}

// The last lines of the package system's output, on one line.
std::string xaFimSaida(const std::string& saida) {
  std::vector<std::string> linhas;
  std::string atual;
  for (char c : saida + "\n") {
    if (c != '\n') {
      atual += c;
      continue;
    }
    if (!atual.empty()) linhas.push_back(atual);
    atual.clear();
  }
  std::string fim;
  for (std::size_t i = linhas.size() > 3 ? linhas.size() - 3 : 0; i < linhas.size(); ++i) {
    fim += (fim.empty() ? "" : " / ") + linhas[i];
  }
  return fim;
}

// apt installs the copy and whatever it newly depends on, asking nothing,
// keeping every configuration file, removing no other package.
bool xlInstalarComApt(const std::filesystem::path& copia, std::string& erro) {
  const vantor::ResultadoProcesso r = vantor::xoExecutarProcesso(
      "/usr/bin/apt-get",
      {"install", "--yes", "--quiet", "--no-remove", "-o", "Dpkg::Options::=--force-confdef", "-o",
       "Dpkg::Options::=--force-confold", copia.string()},
      kSegundosApt, nullptr, nullptr);
  if (r.codigo == 0) return true;
  erro = r.erro.empty() ? "apt-get: " + xaFimSaida(r.saida) : r.erro;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (::geteuid() != 0) {
    return xnSair(SaidaAjudante::usoInvalido,
                  "o instalador de atualizações do Suporte roda como administrador, pelo pkexec");
  }
  // Who asked, as pkexec tells it; nothing else of the environment counts.
  const char* quem = std::getenv("PKEXEC_UID");
  const std::string uid = quem == nullptr ? "" : quem;
  ::clearenv();
  ::setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
  ::setenv("DEBIAN_FRONTEND", "noninteractive", 1);
  ::setenv("LC_ALL", "C.UTF-8", 1);
  ::umask(022);
  if (uid.empty() || uid.size() > 10 || uid.find_first_not_of("0123456789") != std::string::npos) {
    return xnSair(SaidaAjudante::usoInvalido,
                  "o instalador de atualizações do Suporte é aberto pelo pkexec");
  }
  const struct passwd* usuario = ::getpwuid(static_cast<uid_t>(std::stoul(uid)));
  if (usuario == nullptr || usuario->pw_dir == nullptr || usuario->pw_dir[0] != '/') {
    return xnSair(SaidaAjudante::usoInvalido, "o usuário " + uid + " não tem pasta pessoal");
  }
  vantor::PedidoAtualizacao pedido;
  std::string erro;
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
  std::string mensagem;
  const SaidaAjudante saida = vantor::xoInstalarConferido(pedido, ambiente, mensagem);
  return xnSair(saida, mensagem);
}
