/*
 * Connects the backup's general entry points to the services of the maker's systems. Both backup
 * functions first obtain the system folder, then check that the requested system is in it, and
 * only then collect. The collecting function chooses the collector by mode and reports a reason on
 * failure; the checking function runs only the nightly collector and turns its outcome into a
 * status and one line of text.
 */
#include "contratante/ServicosVantor.h"

#include <filesystem>

#include "base/Arquivos.h"
#include "base/Catalogo.h"
#include "base/Log.h"
#include "contratante/AtualizacaoVantor.h"
#include "contratante/BackupVantor.h"
#include "contratante/PastaSistema.h"
#include "contratante/Quorvane.h"

namespace vantor {

namespace fs = std::filesystem;

std::string xaNomeComponenteVersao(const std::string& componente) {
  return contratante::xaNomeComponente(componente);
}

bool xlColetarBackupContratante(contratante::PlataformaContratante* plataforma,
                                const std::string& sistema, const std::string& modalidade,
                                ConfiguracaoLocal& local, ColetaBackup& coleta,
                                const std::function<void(int, const std::string&)>& progresso,
                                const std::atomic<bool>* cancelar, std::string& erro) {
  if (plataforma == nullptr) {
    erro = contratante::kSemPlataforma;
    return false;
  }
  fs::path pasta;
  // Already sets `erro` on failure, so its reason is passed on unchanged.
  if (!contratante::xlPastaSistema(*plataforma, local, pasta, progresso, cancelar, erro)) {
    return false;
  }
  const fs::path propria = contratante::xoCaminhoNoSistema(pasta, sistema);
  std::error_code ec;
  // An empty name is refused on its own, whatever folder it leads to, because it designates no
  // system.
  if (sistema.empty() || !fs::is_directory(propria, ec)) {
    erro = "O " + local.xoCatalogo().xaNomeSistema(sistema) + " não está nesta pasta (" +
           xaTextoCaminho(propria) + ").";
    return false;
  }
  xLogInfo("backup " + sistema + " " + modalidade + ": pasta do sistema " + xaTextoCaminho(pasta));
  if (modalidade == "madrugada") {
    if (progresso) progresso(4, "Procurando o backup da madrugada");
    return contratante::xlColetarMadrugada(local.xoCatalogo(), pasta, sistema, coleta,
                                           plataforma->xnAgoraParedeSegundos(), erro);
  }
  if (modalidade == "agora") {
    if (progresso) progresso(3, "Verificando se o servidor de aplicações está parado");
    // Handed over as a function so that the collector itself decides when to search; a search
    // listens for up to 5 seconds before it falls back to the stored address.
    auto ondeServidor = [plataforma, &local, cancelar]() {
      return contratante::xaQuorvaneEmExecucao(*plataforma, local, 5000, cancelar);
    };
    if (!contratante::xlColetarAgora(local.xoCatalogo(), pasta, sistema, ondeServidor, coleta,
                                     cancelar, erro)) {
      return false;
    }
    const std::string nome = local.xoCatalogo().xaNomeSistema(sistema);
    // This check is kept in `coleta` and runs after this function has returned. The platform,
    // `local` and the cancel flag are held by pointer or reference and must live until then, while
    // `nome` is copied because it is a local variable here.
    coleta.conferirNoFim = [plataforma, &local, cancelar, nome](std::string& erroFim) {
      const std::string onde =
          contratante::xaQuorvaneEmExecucao(*plataforma, local, 2000, cancelar);
      // Empty means that no announcement came within 2 seconds and the stored address did not
      // answer; any other text is shown to the user as the place where the server runs.
      if (onde.empty()) return true;
      erroFim = "O servidor de aplicações foi aberto durante o backup (" + onde + "). Feche o " +
                nome + " e o quorvane e tente novamente.";
      return false;
    };
    return true;
  }
  if (modalidade == "img") {
    if (progresso) progresso(4, "Listando as imagens");
    return contratante::xlColetarImagens(local.xoCatalogo(), pasta, sistema, coleta, cancelar,
                                         erro);
  }
  erro = "modalidade de backup desconhecida: " + modalidade;
  return false;
}

SituacaoItem xoConferirBackupContratante(contratante::PlataformaContratante* plataforma,
                                         const std::string& sistema, ConfiguracaoLocal& local,
                                         const std::atomic<bool>* cancelar, std::string& linha) {
  if (plataforma == nullptr) {
    linha = contratante::kSemPlataforma;
    return SituacaoItem::FALHA;
  }
  fs::path pasta;
  std::string erro;
  // The empty progress function means the check reports no percentages while the folder is
  // searched for.
  if (!contratante::xlPastaSistema(*plataforma, local, pasta, {}, cancelar, erro)) {
    linha = erro;
    return SituacaoItem::FALHA;
  }
  const fs::path propria = contratante::xoCaminhoNoSistema(pasta, sistema);
  std::error_code ec;
  if (sistema.empty() || !fs::is_directory(propria, ec)) {
    linha = "o " + local.xoCatalogo().xaNomeSistema(sistema) + " não está na pasta do sistema " +
            xaTextoCaminho(pasta);
    // A missing platform or system folder is a failure, but a folder that lacks this one system is
    // only a warning.
    return SituacaoItem::AVISO;
  }
  linha = "pasta do sistema " + xaTextoCaminho(pasta);
  // Filled only to learn the label, the number of files and the notice; it is discarded on return.
  ColetaBackup coleta;
  if (!contratante::xlColetarMadrugada(local.xoCatalogo(), pasta, sistema, coleta,
                                       plataforma->xnAgoraParedeSegundos(), erro)) {
    linha += "; madrugada: " + erro + " (os backups agora e imagens continuam possíveis)";
    return SituacaoItem::AVISO;
  }
  linha += "; " + coleta.rotulo + " (" + std::to_string(coleta.itens.size()) + " arquivos)";
  // The result is OK only when the collector left no notice; otherwise the notice joins the line
  // and lowers it to a warning.
  if (coleta.aviso.empty()) return SituacaoItem::OK;
  linha += "; " + coleta.aviso;
  return SituacaoItem::AVISO;
}

}  // namespace vantor
