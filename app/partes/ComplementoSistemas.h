#pragma once

// The maker's systems in the main window: the "Sistemas" tab (general
// actions, one page per customer's system with its backup buttons and
// tools), the customer's systems sent by support ("sistemasCliente"), the
// actions run on the window's task worker with their follow-ups, the
// opening actions on the `conferencias` sequence under the part's life
// (base/Vida.h), the check reports kept for the
// attendant ("resultadoConferencia") and the component update requests of
// support ("atualizarVersao", "andamentoAtualizacao").
//
// What it shows and the boxes it opens go through VistaSistemas (the
// program's is VistaSistemasJanela over the window's "Sistemas" page, given
// by the composition root), the work through ServicosSistemas: its logic
// runs with no frame.
//
// Thread rules: every member runs on the UI thread; the workers only post
// back to the window, send through the WebSocket client and read the local
// configuration (which has its own lock).

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/partes/ConferenciasGuardadas.h"
#include "app/partes/VistaSistemas.h"
#include "app/sessao/ComplementosJanela.h"
#include "base/Vida.h"
#include "contratante/AcoesContratante.h"
#include "contratante/VersaoContratante.h"

namespace vantor {

class AnfitriaoComplementos;
class SessaoComplementos;

// The services the part calls; the program's by default, doubles in tests.
struct ServicosSistemas {
  std::function<ResultadoAcaoContratante(const std::string& id, const std::string& sistema,
                                         const std::string& parametro, ConfiguracaoLocal& local,
                                         const std::atomic<bool>* cancelar)>
      executarAcao;
  std::function<ListaParaExcluir(const std::string& id, const std::string& sistema,
                                 ConfiguracaoLocal& local, const std::atomic<bool>* cancelar)>
      listarParaExcluir;
  std::function<ResultadoAcaoContratante(
      const std::string& id, const std::string& sistema, const std::vector<std::string>& escolhidos,
      ConfiguracaoLocal& local, const std::atomic<bool>* cancelar)>
      excluirSelecionados;
  std::function<PreparoVersao(const std::string& acao, const std::string& componente,
                              ConfiguracaoLocal& local, const ConfigFabrica& fabrica,
                              const std::atomic<bool>* cancelar)>
      prepararVersao;
  std::function<ResultadoAcaoContratante(
      const std::string& acao, const std::string& componente, const PreparoVersao& preparo,
      ConfiguracaoLocal& local, const ConfigFabrica& fabrica,
      const std::function<void(int, const std::string&)>& progresso,
      const std::atomic<bool>* cancelar)>
      executarVersao;
};
// The failure text of a service the part was given none of (as the worker
// has always told it), and of a service that threw `e`.
std::string xaErroServicoAusente();
std::string xaErroInesperado(const std::exception& e);

// The program's services on that machine (null: each fails, saying so); the
// stages not to be cut short go into the platform's registry.
ServicosSistemas xoServicosSistemas(contratante::PlataformaContratante* plataforma);

// Support gets an update's progress only when the percent changed and at
// least 700 ms passed since the last one sent.
class LimiteAndamentoVersao {
 public:
  explicit LimiteAndamentoVersao(std::int64_t inicioMs) : ultimoEnvio(inicioMs - 10000) {}
  bool xlEnviar(int percentual, std::int64_t agoraMs);

 private:
  int ultimoPercentual = -1;
  std::int64_t ultimoEnvio;
};

class ComplementoSistemas : public ComplementosJanela {
 public:
  // A backup the user starts from a system's page (system, modality).
  using IniciarBackup = std::function<void(const std::string&, const std::string&)>;

  // Fills `vista` (the general actions and a tab per customer's system);
  // `servicos`: the program's are xoServicosSistemas.
  ComplementoSistemas(SessaoComplementos& sessao, AnfitriaoComplementos& anfitriao,
                      std::unique_ptr<VistaSistemas> vista, ServicosSistemas servicos,
                      IniciarBackup iniciarBackup = {});
  // Ends the part's life: the opening actions are cancelled and waited for,
  // nothing it posted runs.
  ~ComplementoSistemas() override;

  // A pending rebuild of the tab is applied on the tick.
  void xTique(std::int64_t, bool) override { xAplicarSistemasCliente(); }
  // The tab follows the state (its buttons are enabled only while no task
  // runs).
  void xAtualizar(const TextosStatus&) override { xAtualizarSistemas(); }
  // The reports kept for the attendant go out while a call is in service.
  void xEmAtendimento() override { xEnviarParaAtendente(); }
  void xAplicarSistemasCliente();
  void xAtualizarSistemas();
  void xEnviarParaAtendente();

  // An action asked for (button, follow-up). Ignored while a task runs.
  void xAoAcaoContratante(const std::string& id, const std::string& sistema, bool pedePasta,
                          std::string parametro, bool abreListaExcluir);
  // Runs once in the window's life, when the customer has systems.
  void xIniciarAcoesAoAbrir();
  // The systems' tabs rebuilt from the catalogue and the customer's
  // systems; true when the page is a tab of the main notebook afterwards.
  // Called by the window's rebuild (AnfitriaoComplementos::
  // xMontarAbasDosSistemas), which the part asks for in its turn.
  bool xlMontarAbasDosSistemas();
  // The button of one action: its title, its description as the tool tip
  // and its click, which runs the action (xAoAcaoContratante) once the
  // click's own handling is over.
  VistaSistemas::Botao xoBotaoAcao(const AcaoContratante& acao);
  // The view the part draws through, for the window's own button of an
  // action (JanelaPrincipal::xoBotaoAcao: the view makes it from xoBotaoAcao).
  VistaSistemas& xoVista() { return *vista; }

  // The shut-down cancels the opening actions, waits for them and joins them.
  void xAoIniciarEncerramento(std::int64_t) override { vida.xCancelar(); }
  bool xlOcupado() override { return vida.xlOcupada(); }
  void xFinalizar(EtapaFinal etapa) override;

  // For tests: the rebuild waiting for a tick, the opening worker's state.
  bool xlRemontagemPendente() const { return remontagemPendente; }
  bool xlAcoesAoAbrirOcupadas() const { return vida.xlOcupada(); }

 private:
  // "sistemasCliente" (the customer's list, stored) and "atualizarVersao".
  void xAoSistemasCliente(const MensagemServidor& msg);
  void xAoPedidoVersao(std::int64_t chamadoId, std::int64_t pedidoId, const std::string& sistema,
                       const std::string& acao);
  void xRodarAcaoContratante(const std::string& id, const std::string& sistema,
                             std::function<ResultadoAcaoContratante()> tarefa);
  void xAoFimAcaoContratante(const std::string& id, const std::string& sistema,
                             const ResultadoAcaoContratante& resultado);
  void xListarParaExcluir(const std::string& id, const std::string& sistema);
  void xAoListaParaExcluir(const std::string& id, const std::string& sistema,
                           const ListaParaExcluir& lista);
  void xAoResultadoAoAbrir(const AcaoContratante& acao, const ResultadoAcaoContratante& resultado);
  void xGuardarParaAtendente(const ResultadoAcaoContratante& resultado,
                             const std::string& tituloPadrao);
  void xAtualizarLinhaConferencias();
  void xAoPreparoVersao(
      const std::string& acao, const std::string& sistema, const std::string& nome,
      const std::function<void(const std::string&, int, const std::string&)>& enviarAndamento,
      const PreparoVersao& preparo);

  SessaoComplementos& sessao;
  AnfitriaoComplementos& janela;
  std::unique_ptr<VistaSistemas> vista;
  ServicosSistemas servicos;
  IniciarBackup iniciarBackup;
  bool remontagemPendente = false;
  bool abasNoNotebook = false;  // the last rebuild left the page in the main notebook
  bool acoesAoAbrirIniciadas = false;
  ConferenciasGuardadas conferencias;
  // Last, so that it ends first: the opening actions (on the `conferencias`
  // sequence, not the task worker: they run beside the tasks the user starts
  // meanwhile) and every call the part posts hold a token of it.
  Vida vida;
};

}  // namespace vantor
