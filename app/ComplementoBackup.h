#pragma once

// Backups in the main window: the authorisation windows of the server's
// batches ("confirmarBackup", "respostaBackup", "confirmacaoBackupEncerrada")
// and the runs on the window's task worker, ordered by support
// ("gerarBackup") or started by the user from the "Sistemas" tab, with
// their progress in the "Andamento" box and their outcome.
//
// Thread rules: every member runs on the UI thread; the worker only posts
// back to the window and sends through the WebSocket client.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

#include "app/ComplementosJanela.h"
#include "app/DialogosJanela.h"
#include "backup/ExecutorBackup.h"
#include "backup/JanelaPedidoBackup.h"

#include <wx/weakref.h>

namespace vantor {

class AnfitriaoComplementos;
class SessaoComplementos;
class PaginaSistemas;

class ComplementoBackup : public ComplementosJanela {
 public:
  // `pagina`: where the runs show their progress; `coletor`: the
  // collection of the maker's systems' modalities; `tempos`: the backups'
  // waits and time limits (tests shorten them).
  ComplementoBackup(SessaoComplementos& sessao, AnfitriaoComplementos& anfitriao,
                    std::shared_ptr<PaginaSistemas> pagina, ColetorBackup coletor,
                    DialogosJanela dialogos, TemposBackup tempos = {});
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
  // The open window of a batch (null when none).
  JanelaPedidoBackup* xoJanelaPedido(std::int64_t lote) const;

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
  std::map<std::int64_t, wxWeakRef<JanelaPedidoBackup>> pedidosBackup;
};

}  // namespace vantor
