/*
 * Connects to PulseAudio, waits for its asynchronous results and tears streams and context down
 * again. The waits follow one pattern: with the loop locked, the code tests a state, sleeps in
 * pa_threaded_mainloop_wait, which gives up the lock meanwhile, and tests again once a callback
 * has signalled. The two small callbacks at the top do nothing but that signalling, for context
 * and stream states. Streams depend on the context and the context on the loop, so they are
 * released in that order.
 */
#include "voz/pulse/ConexaoPulse.h"

#include <unistd.h>

#include "midia/linux/LimiteTempoReal.h"

namespace vantor {

namespace {

void xAcordar(pa_context*, void* laco) {
  pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(laco), 0);
}

void xAcordarFluxo(pa_stream*, void* laco) {
  pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(laco), 0);
}

}  // namespace

ConexaoPulse::~ConexaoPulse() {
  // Order matters: the lock must be free again before the stop, which joins the loop's thread, and
  // that thread needs the lock to finish.
  if (contexto) {
    {
      TravaPulse trava(laco);
      pa_context_set_state_callback(contexto, nullptr, nullptr);
      pa_context_disconnect(contexto);
    }
    pa_threaded_mainloop_stop(laco);
    pa_context_unref(contexto);
  }
  if (laco) {
    pa_threaded_mainloop_stop(laco);
    pa_threaded_mainloop_free(laco);
  }
  // The loop's thread has ended: it holds no real-time priority any more.
  if (tidLaco_ > 0) xLiberarTempoReal(tidLaco_);
}

bool ConexaoPulse::xlConectar(std::string& erro) {
  laco = pa_threaded_mainloop_new();
  if (!laco) {
    erro = "PulseAudio: sem memória";
    return false;
  }
  contexto = pa_context_new(pa_threaded_mainloop_get_api(laco), "Suporte Vantor");
  if (!contexto) {
    erro = "PulseAudio: sem memória";
    return false;
  }
  pa_context_set_state_callback(contexto, xAcordar, laco);
  if (pa_context_connect(contexto, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
    erro = "PulseAudio: " + xaErro();
    return false;
  }
  if (pa_threaded_mainloop_start(laco) < 0) {
    erro = "PulseAudio: o laço de eventos não iniciou";
    return false;
  }
  // The state may have moved on before this lock is taken, so the loop reads it first and sleeps
  // only while the connection is still in progress.
  TravaPulse trava(laco);
  for (;;) {
    const pa_context_state_t estado = pa_context_get_state(contexto);
    if (estado == PA_CONTEXT_READY) return true;
    if (!PA_CONTEXT_IS_GOOD(estado)) {
      erro = "PulseAudio: " + xaErro();
      return false;
    }
    pa_threaded_mainloop_wait(laco);
  }
}

bool ConexaoPulse::xlEsperar(pa_operation* operacao) {
  if (!operacao) return false;
  // Also ends when the context fails, since a lost server would not complete the operation.
  while (pa_operation_get_state(operacao) == PA_OPERATION_RUNNING && xlPronta())
    pa_threaded_mainloop_wait(laco);
  const bool ok = pa_operation_get_state(operacao) == PA_OPERATION_DONE;
  if (!ok) pa_operation_cancel(operacao);
  pa_operation_unref(operacao);
  return ok;
}

int64_t ConexaoPulse::xnTidLaco() {
  if (!laco) return 0;
  struct Pedido {
    pa_threaded_mainloop* laco;
    int64_t tid = 0;
    bool feito = false;
  } pedido{laco};
  // pedido lives on this stack and the loop's thread writes into it, so the method must not return
  // before feito is set.
  TravaPulse trava(laco);
  pa_mainloop_api_once(
      pa_threaded_mainloop_get_api(laco),
      [](pa_mainloop_api*, void* u) {
        auto* p = static_cast<Pedido*>(u);
        p->tid = static_cast<int64_t>(gettid());
        p->feito = true;
        pa_threaded_mainloop_signal(p->laco, 0);
      },
      &pedido);
  while (!pedido.feito) pa_threaded_mainloop_wait(laco);
  tidLaco_ = pedido.tid;
  return pedido.tid;
}

bool ConexaoPulse::xlPronta() const {
  return contexto && pa_context_get_state(contexto) == PA_CONTEXT_READY;
}

std::string ConexaoPulse::xaErro() const {
  return pa_strerror(contexto ? pa_context_errno(contexto) : PA_ERR_UNKNOWN);
}

bool xlAbrirFluxo(ConexaoPulse& conexao, pa_stream*& fluxo, int resultadoConexao,
                  std::string& erro) {
  if (resultadoConexao >= 0) {
    for (;;) {
      const pa_stream_state_t estado = pa_stream_get_state(fluxo);
      if (estado == PA_STREAM_READY) return true;
      if (!PA_STREAM_IS_GOOD(estado) || !conexao.xlPronta()) break;
      pa_threaded_mainloop_wait(conexao.laco);
    }
  }
  // Taken before the release below makes further calls on the same context.
  erro = conexao.xaErro();
  xFecharFluxo(fluxo);
  return false;
}

void xFecharFluxo(pa_stream*& fluxo) {
  if (!fluxo) return;
  // Cleared first so that disconnecting calls nothing back into an owner that may be going away.
  pa_stream_set_state_callback(fluxo, nullptr, nullptr);
  pa_stream_set_write_callback(fluxo, nullptr, nullptr);
  if (PA_STREAM_IS_GOOD(pa_stream_get_state(fluxo))) pa_stream_disconnect(fluxo);
  pa_stream_unref(fluxo);
  fluxo = nullptr;
}

void xVigiarFluxo(pa_stream* fluxo, pa_threaded_mainloop* laco) {
  pa_stream_set_state_callback(fluxo, xAcordarFluxo, laco);
}

}  // namespace vantor
