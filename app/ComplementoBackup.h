#pragma once

// Backups in the main window: the authorisation windows of the server's
// batches ("confirmarBackup", "respostaBackup", "confirmacaoBackupEncerrada")
// and the runs on the session's task worker, ordered by support
// ("gerarBackup") or started by the user from the "Sistemas" tab, with
// their progress in the "Andamento" box and their outcome. Without a main
// window (a part's logic tests) the page shows nothing; the boxes, the
// authorisation windows and the runs are then the test's own.
//
// Thread rules: every member runs on the UI thread; the worker only posts
// back through the session and sends through it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/ComplementosJanela.h"
#include "app/DialogosJanela.h"
#include "app/VisaoPedidoBackup.h"
#include "backup/ExecutorBackup.h"
#include "backup/TarefaBackup.h"
#include "base/Relogio.h"

namespace vantor {

class AnfitriaoComplementos;
class SessaoComplementos;
class PaginaSistemas;

class ComplementoBackup : public ComplementosJanela {
 public:
  // One run, on the task worker: xoExecutarTarefaBackup.
  using ExecutarBackup = std::function<ResultadoBackup(const TarefaBackup&, Relogio&)>;

  // `pagina`: where the runs show their progress; `coletor`: the
  // collection of the maker's systems' modalities; `tempos`: the backups'
  // waits and time limits (tests shorten them). `abrirPedido` empty: the
  // real authorisation windows; `executar` empty: xoExecutarTarefaBackup.
  ComplementoBackup(SessaoComplementos& sessao, AnfitriaoComplementos& anfitriao,
                    std::shared_ptr<PaginaSistemas> pagina, ColetorBackup coletor,
                    DialogosJanela dialogos, TemposBackup tempos = {},
                    AbrirPedidoBackup abrirPedido = {}, ExecutarBackup executar = {});
  ComplementoBackup(SessaoComplementos& sessao, AnfitriaoComplementos& anfitriao,
                    std::shared_ptr<PaginaSistemas> pagina);
  // Closes every authorisation window.
  ~ComplementoBackup() override;

  // pedidoId 0: the user started it and an id is asked first. Ignored for a
  // system or modality the catalogue does not have and while a task runs.
  void xIniciarBackup(std::int64_t pedidoId, const std::string& sistema,
                      const std::string& modalidade);
  // The shut-down ends every authorisation window without an answer.
  void xAoIniciarEncerramento(std::int64_t) override { xFecharPedidosBackup(); }
  // An authorisation window is open.
  bool xlPedidoBackupAberto();

  // Closes every authorisation window and forgets the batches.
  void xFecharPedidosBackup();
  // The open window of a batch (null when none, or once it went by itself).
  VisaoPedidoBackup* xoJanelaPedido(std::int64_t lote) const;

 private:
  // "gerarBackup" (refused while a task runs or for a system the customer
  // does not have), "confirmarBackup" (the authorisation window) and
  // "confirmacaoBackupEncerrada" (its end by the server).
  void xRegistrarMensagens();
  void xAoGerarBackup(const MensagemServidor& msg);
  void xAoConfirmarBackup(const MensagemServidor& msg);
  void xEncerrarPedidoBackup(std::int64_t lote);
  bool xlResponder(std::int64_t lote, bool autorizado);
  void xAoProgressoBackup(int percentual, const std::string& etapa);
  void xAoFimBackup(const ResultadoBackup& resultado, bool pedidoDoCliente);

  SessaoComplementos& sessao;
  AnfitriaoComplementos& janela;
  std::shared_ptr<PaginaSistemas> pagina;
  ColetorBackup coletor;
  DialogosJanela dialogos;
  TemposBackup tempos;
  AbrirPedidoBackup abrirPedido;
  ExecutarBackup executar;
  std::map<std::int64_t, std::unique_ptr<VisaoPedidoBackup>> pedidosBackup;
};

}  // namespace vantor
