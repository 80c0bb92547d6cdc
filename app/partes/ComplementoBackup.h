#pragma once

// Backups in the main window: the authorisation windows of the server's
// batches ("confirmarBackup", "respostaBackup", "confirmacaoBackupEncerrada")
// and the runs on the session's task worker, ordered by support
// ("gerarBackup") or started by the user from the "Sistemas" tab, with
// their progress in the "Andamento" box and their outcome. What it shows,
// the authorisation windows included, goes through VistaBackup (the
// program's is VistaBackupJanela, given by the composition root): its logic
// runs with no frame.
//
// Thread rules: every member runs on the UI thread; the worker only posts
// back through the session, under the part's life (base/Vida.h), and sends
// through it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/partes/VistaBackup.h"
#include "app/sessao/ComplementosJanela.h"
#include "backup/ExecutorBackup.h"
#include "backup/TarefaBackup.h"
#include "base/Relogio.h"
#include "base/Vida.h"

namespace vantor {

namespace contratante {
class PlataformaContratante;
}

class AnfitriaoComplementos;
class SessaoComplementos;

class ComplementoBackup : public ComplementosJanela {
 public:
  // One run, on the task worker: xoExecutarTarefaBackup.
  using ExecutarBackup = std::function<ResultadoBackup(const TarefaBackup&, Relogio&)>;

  // `vista`: the runs' progress, the boxes and the authorisation windows;
  // `coletor`: the collection of the maker's systems' modalities (the
  // program's is xoColetorBackupContratante); `tempos`: the backups' waits
  // and time limits (tests shorten them); `executar` empty:
  // xoExecutarTarefaBackup.
  ComplementoBackup(SessaoComplementos& sessao, AnfitriaoComplementos& anfitriao,
                    std::unique_ptr<VistaBackup> vista, ColetorBackup coletor,
                    TemposBackup tempos = {}, ExecutarBackup executar = {});
  // Drops what the run posts from now on and closes every authorisation
  // window.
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
  std::unique_ptr<VistaBackup> vista;
  ColetorBackup coletor;
  TemposBackup tempos;
  ExecutarBackup executar;
  std::map<std::int64_t, std::unique_ptr<VisaoPedidoBackup>> pedidosBackup;
  // Last, so that it ends first: every call the run posts holds a token of
  // it.
  Vida vida;
};

// The program's collection of the maker's systems' modalities, on that
// machine (null: each fails, saying so).
ColetorBackup xoColetorBackupContratante(contratante::PlataformaContratante* plataforma);

}  // namespace vantor
