#pragma once

// What the main window offers the parts that plug into it (chat, voice,
// backups, the maker's systems, self-update, ratings): the link with the
// support server, the call's state (read-only), the status line, the one
// task worker, the shut-down's state and a way back to the UI thread.
// Implemented by the main window; a part keeps a reference for its life,
// which ends before the window's.
//
// Thread rules: UI thread only, except xlEnviar and xPostar (any thread) and
// the task worker's flags (see TarefaJanela).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/MaquinaChamado.h"
#include "app/RoteadorMensagens.h"
#include "app/TarefaJanela.h"
#include "base/Catalogo.h"
#include "base/Fabrica.h"
#include "base/Relogio.h"
#include "servidor/ClienteWs.h"
#include "servidor/RegistrosServidor.h"

class wxFrame;
class wxNotebook;
class wxSizer;
class wxWindow;

namespace vantor {

class ConfiguracaoLocal;
class EtapasInadiaveis;
namespace contratante {
class PlataformaContratante;
}

// Where the parts put their controls in the main window.
struct AreasJanela {
  // The "Suporte" page, laid out again after a change of its controls.
  wxWindow* pagina = nullptr;
  // The "Situação" box: the parent of a part's controls there and the sizer
  // they are added to, under the status and the window's buttons.
  wxWindow* situacao = nullptr;
  wxSizer* sizerSituacao = nullptr;
  // The row of buttons under the status (parent `situacao`): a part inserts
  // its own before the last one, the window's "Desconectar".
  wxSizer* botoes = nullptr;
  // The main notebook, for a part's own tab.
  wxNotebook* abas = nullptr;
};

class AnfitriaoComplementos {
 public:
  virtual ~AnfitriaoComplementos() = default;

  // The main window: the parent of the parts' boxes; a part may show, raise
  // or restore it and ask for the user's attention.
  virtual wxFrame& xoJanela() = 0;
  virtual const ConfigFabrica& xoFabrica() const = 0;
  virtual ConfiguracaoLocal& xoConfig() = 0;
  virtual const std::filesystem::path& xoPastaTemporaria() const = 0;
  virtual AreasJanela xoAreas() = 0;
  // The window's monotonic clock, and its milliseconds.
  virtual Relogio& xoRelogio() const = 0;
  virtual std::int64_t xnAgora() const = 0;
  // The machine under the maker's systems' services (null: they fail,
  // saying so).
  virtual contratante::PlataformaContratante* xoPlataforma() const = 0;
  // Where the services register the steps the window's shut-down waits for.
  virtual EtapasInadiaveis& xoRegistroEtapas() const = 0;

  // Where a part registers, while it is built, the server messages it
  // handles (the window keeps the call flow, the attendants and the remote
  // screen's).
  virtual RoteadorMensagens& xoRoteador() = 0;

  // Any thread. Sends one JSON text to the server; false when there is no
  // connection or it was not queued.
  virtual bool xlEnviar(const std::string& texto) = 0;
  virtual EstadoWs xoEstadoWs() const = 0;

  // The support call as the window runs it.
  virtual const MaquinaChamado& xoChamado() const = 0;
  // The attendant's name the chat shows.
  virtual std::string xaAtendenteChat() const = 0;
  // The relay servers of the call in service (empty otherwise).
  virtual const std::vector<ServidorIce>& xoServidoresIce() const = 0;

  // Any thread. Runs `acao` later on the UI thread, unless the window is
  // gone by then.
  virtual void xPostar(std::function<void()> acao) = 0;

  // The status line: a notice while no call runs, and the refresh of the
  // window's state (which reaches every part's refresh).
  virtual void xDefinirAvisoStatus(const std::string& aviso) = 0;
  virtual void xAtualizarStatus() = 0;

  // The one task worker.
  virtual TarefaJanela& xoTarefa() = 0;

  // The shut-down began: the parts stop starting anything.
  virtual bool xlEncerrando() const = 0;
  // The window closes for good as a restart (a new version was installed):
  // no question, nothing hides.
  virtual void xFecharParaReiniciar() = 0;

  // Which of the maker's systems this computer uses: read from suporte.ini
  // when the window is built, replaced by the part that receives the
  // customer's list from the server (and stores it).
  virtual const SistemasCliente& xoSistemasCliente() const = 0;
  virtual void xDefinirSistemasCliente(const SistemasCliente& sistemas) = 0;
};

}  // namespace vantor
