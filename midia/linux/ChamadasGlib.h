#pragma once

// One owner's D-Bus work on the GLib sequence (midia/linux/SequenciaGlib.h):
// its method calls, each with a GCancellable the owner holds, and its signal
// subscriptions, whose callbacks run on the sequence's thread. Every time
// limit is measured on the owner's `Relogio`: a call not answered in time is
// cancelled on the sequence, never left to GLib's own timer. The end
// (xEncerrar, the destructor) cancels what is still pending and waits for
// its own callbacks only, not for the sequence's other work. Each call is
// one of the sequence's operations: the sequence's stop cancels it and
// waits for its callback, so no wait here outlasts the sequence.
//
// Thread rules: any thread; the callbacks change what the waiters read under
// xoTrava() and then call xAvisar(). Subscribing and cancelling a
// subscription run on the sequence's thread, so once xCancelarAssinatura
// returns its callback never runs again.

#include <gio/gio.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "base/Relogio.h"
#include "midia/linux/SequenciaGlib.h"

namespace vantor {

class ChamadasGlib {
 public:
  // A wait with no time limit (still woken to read its condition).
  static constexpr std::int64_t kSemPrazo = INT64_MAX;

  // `relogio` must outlive the object.
  ChamadasGlib(std::shared_ptr<SequenciaGlib> sequencia, Relogio& relogio);
  ~ChamadasGlib();
  ChamadasGlib(const ChamadasGlib&) = delete;
  ChamadasGlib& operator=(const ChamadasGlib&) = delete;

  Relogio& xoRelogio() { return relogio; }

  // Calls `metodo` and waits for its answer, at most `limiteMs` of the
  // clock; past that the call is cancelled and the error is GIO's timeout
  // ("Timeout was reached", as the bus's own limit said). After xEncerrar,
  // or when it cuts the wait short, the error is G_IO_ERROR_CANCELLED.
  // Once the sequence stopped it fails at once with G_IO_ERROR_CLOSED (and
  // a line in the log); a call still unanswered when it stops is cancelled
  // by the stop and fails with G_IO_ERROR_CLOSED too, saying so.
  // `parametros` (floating) is taken. `descritores`, when given, gets the
  // answer's file descriptors (the caller unrefs them). Null on failure,
  // with `*erro` set (the caller frees it). Called on the sequence's own
  // thread, which alone could bring the answer, it fails at once with
  // G_IO_ERROR_WOULD_BLOCK (and a line in the log).
  GVariant* xoChamar(GDBusConnection* conexao, const char* destino, const char* objeto,
                     const char* interface, const char* metodo, GVariant* parametros,
                     const GVariantType* tipoResposta, GDBusCallFlags flags, int limiteMs,
                     GError** erro, GUnixFDList** descritores = nullptr);

  // Subscribes `aoSinal` (g_dbus_connection_signal_subscribe's arguments)
  // on the sequence. 0 after xEncerrar.
  guint xnAssinar(GDBusConnection* conexao, const char* remetente, const char* interface,
                  const char* membro, const char* objeto, const char* arg0,
                  GDBusSignalCallback aoSinal, gpointer dados);
  void xCancelarAssinatura(GDBusConnection* conexao, guint assinatura);

  // Waits until `pronto()` (read under xoTrava()) or the clock reaches
  // `prazo` (ms of xoRelogio()), or xEncerrar, or the sequence stopped
  // (what its callbacks would bring comes no more); what `pronto()` says at
  // the end. The clock and the sequence are read at least every 50 ms.
  bool xlEsperar(const std::function<bool()>& pronto, std::int64_t prazo);

  std::mutex& xoTrava() { return trava; }
  // Wakes the waiters; called after a change made under xoTrava().
  void xAvisar() { mudou.notify_all(); }

  // Cancels the pending calls and ends every wait; waits until no callback
  // of a call of this owner runs or will run. Further calls fail at once.
  void xEncerrar();
  bool xlEncerrado();

 private:
  struct Chamada;
  // Ends `chamada`, whose start the sequence refused or dropped, with the
  // error that says so; frees `parametros`.
  void xRecusar(Chamada& chamada, GVariant* parametros);
  static void xAoResponder(GObject* fonte, GAsyncResult* resultado, gpointer dados);

  std::shared_ptr<SequenciaGlib> sequencia;
  Relogio& relogio;
  std::mutex trava;
  std::condition_variable mudou;
  std::set<Chamada*> pendentes;
  bool encerrado = false;
};

}  // namespace vantor
