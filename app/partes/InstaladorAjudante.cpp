#include "app/partes/InstaladorAjudante.h"

#include <unistd.h>

#include <vector>

#include "base/Arquivos.h"
#include "base/ExecucaoProcesso.h"

namespace vantor {

namespace {

// The administrator may take minutes to answer, and apt to install.
constexpr int kSegundosInstalacao = 3600;
// pkexec's own codes.
constexpr int kPkexecDispensado = 126;
constexpr int kPkexecRecusado = 127;

// The last non-empty line of the output.
std::string xaUltimaLinha(const std::string& saida) {
  std::size_t fim = saida.find_last_not_of("\r\n ");
  if (fim == std::string::npos) return {};
  const std::size_t inicio = saida.find_last_of('\n', fim);
  return saida.substr(inicio == std::string::npos ? 0 : inicio + 1,
                      fim + 1 - (inicio == std::string::npos ? 0 : inicio + 1));
}

// pkexec's own line ("Error executing command as another user: ..."), else
// the last line.
std::string xaLinhaPkexec(const std::string& saida) {
  const std::size_t inicio = saida.find("Error executing command");
  if (inicio == std::string::npos) return xaUltimaLinha(saida);
  return saida.substr(inicio, saida.find('\n', inicio) - inicio);
}

class InstaladorAjudante final : public InstaladorPacotes {
 public:
  InstaladorAjudante(std::filesystem::path e, std::filesystem::path a)
      : elevador(std::move(e)), ajudante(std::move(a)) {}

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
    // The question is the desktop's authentication agent's only: pkexec's
    // own would ask on a terminal this program may have been started from.
    // The agent shows the command line in the question (the package's
    // polkit action): the version and the SHA-256 come first, so that what
    // will be installed is read before the path.
    const ResultadoProcesso r = xoExecutarProcesso(
        elevador,
        {"--disable-internal-agent", xaTextoCaminho(ajudante), "--versao=" + pacote.versao,
         "--sha256=" + pacote.sha256, "--tamanho=" + std::to_string(pacote.tamanho),
         "--arquivo=" + xaTextoCaminho(pacote.arquivo)},
        kSegundosInstalacao, nullptr, cancelar);
    const std::string linha = xaUltimaLinha(r.saida);
    if (!r.iniciou) {
      erro = "o pkexec não abriu (" + r.erro + ")";
      return ResultadoInstalacao::falhou;
    }
    if (r.cancelado) {
      erro = "a instalação foi cancelada";
      return ResultadoInstalacao::falhou;
    }
    if (r.tempoEsgotado) {
      erro = "a instalação não terminou em uma hora";
      return ResultadoInstalacao::falhou;
    }
    switch (r.codigo) {
      case static_cast<int>(SaidaAjudante::instalado):
        return ResultadoInstalacao::instalado;
      case static_cast<int>(SaidaAjudante::diferente):
        erro = linha;
        return ResultadoInstalacao::diferente;
      case kPkexecDispensado:
        erro = "pkexec: " + xaLinhaPkexec(r.saida);
        return ResultadoInstalacao::recusado;
      case kPkexecRecusado:
        erro = "pkexec: " + xaLinhaPkexec(r.saida);
        return r.saida.find("No authentication agent found") != std::string::npos
                   ? ResultadoInstalacao::semAutenticador
                   : ResultadoInstalacao::recusado;
      case static_cast<int>(SaidaAjudante::usoInvalido):
      case static_cast<int>(SaidaAjudante::arquivoRecusado):
      case static_cast<int>(SaidaAjudante::naoConfere):
      case static_cast<int>(SaidaAjudante::outroPacote):
      case static_cast<int>(SaidaAjudante::versaoNaoNova):
      case static_cast<int>(SaidaAjudante::falhou):
        erro = linha.empty() ? "o instalador de atualizações recusou o pacote" : linha;
        return ResultadoInstalacao::falhou;
      default:
        erro = "o instalador de atualizações terminou com o código " + std::to_string(r.codigo) +
               (linha.empty() ? "" : " (" + linha + ")");
        return ResultadoInstalacao::falhou;
    }
  }

 private:
  const std::filesystem::path elevador;
  const std::filesystem::path ajudante;
};

}  // namespace

std::unique_ptr<InstaladorPacotes> xoInstaladorAjudante(const std::filesystem::path& elevador,
                                                        const std::filesystem::path& ajudante) {
  return std::make_unique<InstaladorAjudante>(elevador, ajudante);
}

}  // namespace vantor
