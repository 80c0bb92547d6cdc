#pragma once

// What the support session offers the parts plugged into the main window
// (chat, voice, backups, the maker's systems, self-update, ratings): the link
// with the support server and its router, the connection's and the call's
// state (read-only), the customer's systems, the clock, the configuration,
// the one task worker and the sequences, the shut-down's state and a way back to the UI thread.
// Implemented by SessaoSuporte; a part keeps a reference for its life, which
// ends before the session's.
//
// Thread rules: UI thread only, except xlEnviar and xPostar (any thread) the
// task worker's flags (see TarefaJanela) and the sequences (base/Sequencias.h).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/sessao/MaquinaChamado.h"
#include "app/sessao/RoteadorMensagens.h"
#include "app/sessao/TarefaJanela.h"
#include "base/Agenda.h"
#include "base/Catalogo.h"
#include "base/Fabrica.h"
#include "base/Relogio.h"
#include "base/Sequencias.h"
#include "servidor/ClienteWs.h"
#include "servidor/RegistrosServidor.h"

namespace vantor {

class ConfiguracaoLocal;
namespace contratante {
class PlataformaContratante;
}

class SessaoComplementos {
 public:
  virtual ~SessaoComplementos() = default;

  virtual const ConfigFabrica& xoFabrica() const = 0;
  virtual ConfiguracaoLocal& xoConfig() = 0;
  virtual const std::filesystem::path& xoPastaTemporaria() const = 0;
  // The session's monotonic clock, and its milliseconds.
  virtual Relogio& xoRelogio() const = 0;
  // The callbacks later on the UI thread (ticks, deadlines shown in a
  // window), on that clock.
  virtual Agenda& xoAgenda() const = 0;
  virtual std::int64_t xnAgora() const = 0;
  // The machine under the maker's systems' services (null: they fail,
  // saying so).
  virtual contratante::PlataformaContratante* xoPlataforma() const = 0;

  // Where a part registers, while it is built, the server messages it
  // handles (the session keeps the call flow, the attendants and the remote
  // screen's).
  virtual RoteadorMensagens& xoRoteador() = 0;

  // Any thread. Sends one JSON text to the server; false when there is no
  // connection or it was not queued.
  virtual bool xlEnviar(const std::string& texto) = 0;
  virtual EstadoWs xoEstadoWs() const = 0;

  // The support call as the session runs it.
  virtual const MaquinaChamado& xoChamado() const = 0;
  // The relay servers of the call in service (empty otherwise).
  virtual const std::vector<ServidorIce>& xoServidoresIce() const = 0;

  // Which of the maker's systems this computer uses: read from suporte.ini
  // when the session is built, replaced by the part that receives the
  // customer's list from the server (and stores it).
  virtual const SistemasCliente& xoSistemasCliente() const = 0;
  virtual void xDefinirSistemasCliente(const SistemasCliente& sistemas) = 0;

  // Any thread. Runs `acao` later on the UI thread, unless the session's
  // final steps ran by then.
  virtual void xPostar(std::function<void()> acao) = 0;

  // The one task worker.
  virtual TarefaJanela& xoTarefa() = 0;
  // The program's named sequences, for the work that runs beside a task
  // (each part hands it through its own life, base/Vida.h).
  virtual Sequencias& xoSequencias() = 0;

  // The shut-down began: the parts stop starting anything.
  virtual bool xlEncerrando() const = 0;
};

}  // namespace vantor
