#include "app/partes/InstaladorAjudante.h"

#include <unistd.h>

#include <csignal>
#include <cstring>
#include <vector>

#include "base/Arquivos.h"
#include "base/EstadoPacoteDpkg.h"
#include "base/ExecucaoProcesso.h"
#include "base/Log.h"
#include "base/Texto.h"

namespace vantor {

namespace {

// The program waits while root installs, however long apt takes: a year
// only bounds a wait that nothing would end.
constexpr int kSegundosInstalacao = 365 * 24 * 3600;
// pkexec's own codes (pkexec(1)): 126 the question was dismissed; 127 not
// authorised, nobody could be asked, or pkexec refused the request itself.
constexpr int kPkexecDispensado = 126;
constexpr int kPkexecRecusado = 127;
constexpr std::size_t kMaiorLinha = 1000;
constexpr char kPrefixoLog[] = "atualização do app: ";

// The output's non-empty lines, each shown safely (base/Texto.h).
std::vector<std::string> xoLinhas(const std::string& saida) {
  std::vector<std::string> linhas;
  for (const std::string& linha : xoLinhasTexto(saida)) {
    const std::string aparada = xaAparar(linha);
    if (!aparada.empty()) linhas.push_back(xaTextoVisivel(aparada, kMaiorLinha));
  }
  return linhas;
}

// pkexec's own line ("Error executing command as another user: ...", "The
// value for the SHELL variable was not found the /etc/shells file"…): the
// first that is not its "This incident has been reported.".
std::string xaLinhaPkexec(const std::string& saida) {
  for (const std::string& linha : xoLinhas(saida)) {
    if (linha != "This incident has been reported.") return linha;
  }
  return {};
}

// The package's Debian version, from its file name
// ("suporte-vantor_<versão>_<arquitetura>.deb"); empty for another form.
std::string xaVersaoDoArquivo(const std::filesystem::path& arquivo) {
  const std::string nome = arquivo.filename().string();
  const std::string inicio = "suporte-vantor_";
  const std::size_t fim = nome.rfind('_');
  if (nome.rfind(inicio, 0) != 0 || fim == std::string::npos || fim <= inicio.size() ||
      !xlTerminaCom(nome, ".deb")) {
    return {};
  }
  return nome.substr(inicio.size(), fim - inicio.size());
}

std::string xaVersaoInstaladaDpkg() {
  const EstadoPacoteDpkg estado = xoEstadoPacoteDpkg("suporte-vantor", "/var/lib/dpkg");
  return estado.xlInstalado() ? estado.versao : std::string();
}

class InstaladorAjudante final : public InstaladorPacotes {
 public:
  InstaladorAjudante(std::filesystem::path e, std::filesystem::path a,
                     std::function<std::string()> v)
      : elevador(std::move(e)), ajudante(std::move(a)), versaoInstalada(std::move(v)) {}

  ResultadoInstalacao xoInstalar(const PacoteBaixado& pacote, const std::atomic<bool>* cancelar,
                                 const std::function<void(int)>& /*progresso*/,
                                 std::string& erro) override {
    if (::access(elevador.c_str(), X_OK) != 0) {
      erro = "este computador não tem o pkexec, que pede a senha do administrador (pacote pkexec)";
      return ResultadoInstalacao::semServico;
    }
    if (::access(ajudante.c_str(), X_OK) != 0) {
      erro = "o instalador de atualizações do Suporte não está neste computador (" +
             xaTextoCaminho(ajudante) + ")";
      return ResultadoInstalacao::semServico;
    }
    const std::string versao = xaVersaoDoArquivo(pacote.arquivo);
    if (versao.empty()) {
      erro = "o pacote baixado não tem o nome de um pacote do Suporte";
      return ResultadoInstalacao::falhou;
    }
    // The question is the desktop's authentication agent's only: pkexec's
    // own would ask on a terminal this program may have been started from.
    // The agent shows the command line in the question (the package's
    // polkit action): the version, the SHA-256 and the size, nothing else.
    // The installer reads the package by that version from the user's
    // package folder.
    const ResultadoProcesso r = xoExecutarProcesso(
        elevador,
        {"--disable-internal-agent", xaTextoCaminho(ajudante), "--versao=" + versao,
         "--sha256=" + pacote.sha256, "--tamanho=" + std::to_string(pacote.tamanho)},
        kSegundosInstalacao, nullptr, cancelar);
    if (!r.iniciou) {
      erro = "o pkexec não abriu (" + r.erro + ")";
      return ResultadoInstalacao::falhou;
    }
    const ResultadoInstalacao resultado = xoResultado(r, erro);
    if (resultado != ResultadoInstalacao::falhou) return resultado;
    // What happened is not known (the wait stopped, pkexec or the
    // installer ended by a signal…): the package system knows whether the
    // version asked for is installed.
    if (versaoInstalada && versaoInstalada() == versao) {
      xLogInfo(std::string(kPrefixoLog) + erro + "; mas o sistema de pacotes tem a versão " + versao +
               " instalada");
      erro.clear();
      return ResultadoInstalacao::instalado;
    }
    return resultado;
  }

 private:
  // pkexec's answers by its code and words, the installer's by its code,
  // its last line being the sentence and the lines before it notes for the
  // log.
  ResultadoInstalacao xoResultado(const ResultadoProcesso& r, std::string& erro) const {
    const std::vector<std::string> linhas = xoLinhas(r.saida);
    const std::string ultima = linhas.empty() ? std::string() : linhas.back();
    if (r.cancelado || r.codigo == kCodigoAindaAtivo) {
      erro = "a espera pela instalação foi interrompida antes do resultado";
      return ResultadoInstalacao::falhou;
    }
    const int codigo = r.codigo;
    const bool doInstalador = xlCodigoDoInstalador(codigo);
    if (doInstalador) {
      for (std::size_t i = 0; i + 1 < linhas.size(); ++i) {
        xLogInfo(std::string(kPrefixoLog) + "instalador: " + linhas[i]);
      }
    }
    if (codigo == static_cast<int>(SaidaAjudante::instalado)) return ResultadoInstalacao::instalado;
    if (codigo == static_cast<int>(SaidaAjudante::diferente)) {
      erro = ultima;
      return ResultadoInstalacao::diferente;
    }
    if (doInstalador) {
      erro = ultima.empty() ? "o instalador de atualizações recusou o pacote" : ultima;
      return ResultadoInstalacao::falhou;
    }
    const std::string linhaPkexec = xaLinhaPkexec(r.saida);
    if (codigo == kPkexecDispensado) {
      erro = "pkexec: " + linhaPkexec;
      return ResultadoInstalacao::recusado;
    }
    if (codigo == kPkexecRecusado) {
      erro = "pkexec: " + linhaPkexec;
      if (linhaPkexec.find("No authentication agent found") != std::string::npos) {
        return ResultadoInstalacao::semAutenticador;
      }
      if (linhaPkexec.find("Not authorized") != std::string::npos) {
        return ResultadoInstalacao::recusado;
      }
      erro = "o pkexec recusou o pedido sem a autorização do administrador (pkexec: " +
             (linhaPkexec.empty() ? std::string("sem motivo dado") : linhaPkexec) + ")";
      return ResultadoInstalacao::falhou;
    }
    if (codigo > 128 && codigo < 128 + NSIG) {
      const char* nome = sigabbrev_np(codigo - 128);
      erro = "o pkexec ou o instalador de atualizações terminou pelo sinal " +
             std::to_string(codigo - 128) + (nome != nullptr ? " (SIG" + std::string(nome) + ")" : "") +
             " antes de dizer o resultado";
      return ResultadoInstalacao::falhou;
    }
    erro = "o pkexec terminou com o código " + std::to_string(codigo) + " sem dizer o resultado" +
           (linhaPkexec.empty() ? "" : " (" + linhaPkexec + ")");
    return ResultadoInstalacao::falhou;
  }

  const std::filesystem::path elevador;
  const std::filesystem::path ajudante;
  const std::function<std::string()> versaoInstalada;
};

}  // namespace

std::unique_ptr<InstaladorPacotes> xoInstaladorAjudante(
    const std::filesystem::path& elevador, const std::filesystem::path& ajudante,
    std::function<std::string()> versaoInstalada) {
  if (!versaoInstalada) versaoInstalada = xaVersaoInstaladaDpkg;
  return std::make_unique<InstaladorAjudante>(elevador, ajudante, std::move(versaoInstalada));
}

}  // namespace vantor
