#include "midia/linux/ChamadasGlib.h"

#include <gio/gunixfdlist.h>

#include <algorithm>
#include <chrono>

#include "base/Log.h"

namespace vantor {

namespace {

// How often a wait reads the clock.
constexpr std::int64_t kLeituraRelogioMs = 50;

}  // namespace

struct ChamadasGlib::Chamada {
  ChamadasGlib* dono;
  GCancellable* cancelavel;
  bool comDescritores;
  bool terminou = false;
  GVariant* resposta = nullptr;
  GUnixFDList* descritores = nullptr;
  GError* erro = nullptr;
};

ChamadasGlib::ChamadasGlib(std::shared_ptr<SequenciaGlib> s, Relogio& r)
    : sequencia(std::move(s)), relogio(r) {}

ChamadasGlib::~ChamadasGlib() { xEncerrar(); }

GVariant* ChamadasGlib::xoChamar(GDBusConnection* conexao, const char* destino, const char* objeto,
                                 const char* interface, const char* metodo, GVariant* parametros,
                                 const GVariantType* tipoResposta, GDBusCallFlags flags,
                                 int limiteMs, GError** erro, GUnixFDList** descritores) {
  GVariant* p = parametros != nullptr ? g_variant_ref_sink(parametros) : nullptr;
  // The answer comes only through the sequence's thread: waiting for it
  // there would wait for ever.
  if (!sequencia->xlPodeEsperar("ChamadasGlib::xoChamar")) {
    if (p != nullptr) g_variant_unref(p);
    g_set_error_literal(erro, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK,
                        "chamada D-Bus feita na thread da sequência GLib, a única que traria "
                        "a resposta");
    return nullptr;
  }
  Chamada chamada{this, g_cancellable_new(), descritores != nullptr};
  bool aceita = false;
  {
    std::lock_guard<std::mutex> t(trava);
    if (!encerrado) {
      pendentes.insert(&chamada);
      aceita = true;
    }
  }
  if (!aceita) {
    if (p != nullptr) g_variant_unref(p);
    g_object_unref(chamada.cancelavel);
    g_set_error_literal(erro, G_IO_ERROR, G_IO_ERROR_CANCELLED,
                        g_dgettext("glib20", "Operation was cancelled"));
    return nullptr;
  }
  // Started on the sequence so that its answer comes there, as one of its
  // operations, which its stop ends. GDBus's own limit is off: the deadline
  // is the clock's.
  const bool postada = sequencia->xlPostar([this, &chamada, conexao, destino, objeto, interface,
                                            metodo, p, tipoResposta, flags] {
    if (!sequencia->xlAbrirOperacao(chamada.cancelavel)) {
      // Started while the sequence stops: it would answer nowhere.
      xRecusar(chamada, p);
      return;
    }
    if (chamada.comDescritores) {
      g_dbus_connection_call_with_unix_fd_list(conexao, destino, objeto, interface, metodo, p,
                                               tipoResposta, flags, G_MAXINT, nullptr,
                                               chamada.cancelavel, &ChamadasGlib::xAoResponder,
                                               &chamada);
    } else {
      g_dbus_connection_call(conexao, destino, objeto, interface, metodo, p, tipoResposta, flags,
                             G_MAXINT, chamada.cancelavel, &ChamadasGlib::xAoResponder, &chamada);
    }
    if (p != nullptr) g_variant_unref(p);
  });
  // Refused, the start was dropped unrun: what it held is ours to free.
  if (!postada) xRecusar(chamada, p);

  xlEsperar([&] { return chamada.terminou; }, relogio.xnAgoraMs() + limiteMs);
  std::unique_lock<std::mutex> t(trava);
  // Neither answered nor cut short by the end: the clock's limit passed.
  const bool venceu = !chamada.terminou && !encerrado;
  if (!chamada.terminou) {
    // GIO always calls back, with G_IO_ERROR_CANCELLED, soon after: the
    // sequence, even when it stops, waits for it.
    g_cancellable_cancel(chamada.cancelavel);
    mudou.wait(t, [&] { return chamada.terminou; });
  }
  // Cancelled neither by the clock nor by the end: by the sequence's stop.
  const bool parada = !venceu && !encerrado;
  pendentes.erase(&chamada);
  t.unlock();
  mudou.notify_all();
  g_object_unref(chamada.cancelavel);

  if (chamada.resposta != nullptr) {
    if (descritores != nullptr) {
      *descritores = chamada.descritores;
    } else if (chamada.descritores != nullptr) {
      g_object_unref(chamada.descritores);
    }
    return chamada.resposta;
  }
  if ((venceu || parada) && g_error_matches(chamada.erro, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_clear_error(&chamada.erro);
    if (venceu) {
      g_set_error_literal(&chamada.erro, G_IO_ERROR, G_IO_ERROR_TIMED_OUT,
                          g_dgettext("glib20", "Timeout was reached"));
    } else {
      g_set_error_literal(&chamada.erro, G_IO_ERROR, G_IO_ERROR_CLOSED,
                          "a sequência GLib parou antes da resposta da chamada D-Bus");
    }
  }
  g_propagate_error(erro, chamada.erro);
  return nullptr;
}

void ChamadasGlib::xRecusar(Chamada& chamada, GVariant* parametros) {
  if (parametros != nullptr) g_variant_unref(parametros);
  xLogErro("ChamadasGlib::xoChamar: recusado, a sequência GLib já parou");
  std::lock_guard<std::mutex> t(trava);
  g_set_error_literal(&chamada.erro, G_IO_ERROR, G_IO_ERROR_CLOSED,
                      "chamada D-Bus recusada: a sequência GLib já parou");
  chamada.terminou = true;
  mudou.notify_all();
}

void ChamadasGlib::xAoResponder(GObject* fonte, GAsyncResult* resultado, gpointer dados) {
  auto* chamada = static_cast<Chamada*>(dados);
  GError* e = nullptr;
  GUnixFDList* descritores = nullptr;
  GVariant* resposta =
      chamada->comDescritores
          ? g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(fonte), &descritores,
                                                            resultado, &e)
          : g_dbus_connection_call_finish(G_DBUS_CONNECTION(fonte), resultado, &e);
  ChamadasGlib* dono = chamada->dono;
  // Before the waiter may go: the sequence (which its owner holds) stops
  // once every operation is closed.
  dono->sequencia->xFecharOperacao(chamada->cancelavel);
  std::lock_guard<std::mutex> t(dono->trava);
  chamada->resposta = resposta;
  chamada->descritores = descritores;
  chamada->erro = e;
  chamada->terminou = true;
  // Under the lock: the waiter cannot end the call (nor its owner) before
  // this returns.
  dono->mudou.notify_all();
}

guint ChamadasGlib::xnAssinar(GDBusConnection* conexao, const char* remetente,
                              const char* interface, const char* membro, const char* objeto,
                              const char* arg0, GDBusSignalCallback aoSinal, gpointer dados) {
  if (xlEncerrado()) return 0;
  guint assinatura = 0;
  sequencia->xExecutar([&] {
    assinatura = g_dbus_connection_signal_subscribe(conexao, remetente, interface, membro, objeto,
                                                    arg0, G_DBUS_SIGNAL_FLAGS_NONE, aoSinal, dados,
                                                    nullptr);
  });
  return assinatura;
}

void ChamadasGlib::xCancelarAssinatura(GDBusConnection* conexao, guint assinatura) {
  if (assinatura == 0) return;
  // On the sequence's thread, where its signals are delivered: GDBus drops
  // a signal whose subscription is gone when it is dispatched.
  sequencia->xExecutar([&] { g_dbus_connection_signal_unsubscribe(conexao, assinatura); });
}

bool ChamadasGlib::xlEsperar(const std::function<bool()>& pronto, std::int64_t prazo) {
  std::unique_lock<std::mutex> t(trava);
  while (!pronto() && !encerrado && !sequencia->xlParada()) {
    std::int64_t falta = kLeituraRelogioMs;
    if (prazo != kSemPrazo) {
      falta = prazo - relogio.xnAgoraMs();
      if (falta <= 0) break;
    }
    mudou.wait_for(t, std::chrono::milliseconds(std::min(falta, kLeituraRelogioMs)));
  }
  return pronto();
}

void ChamadasGlib::xEncerrar() {
  std::unique_lock<std::mutex> t(trava);
  encerrado = true;
  for (Chamada* c : pendentes) g_cancellable_cancel(c->cancelavel);
  mudou.notify_all();
  mudou.wait(t, [&] { return pendentes.empty(); });
}

bool ChamadasGlib::xlEncerrado() {
  std::lock_guard<std::mutex> t(trava);
  return encerrado;
}

}  // namespace vantor
