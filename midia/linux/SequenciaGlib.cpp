#include "midia/linux/SequenciaGlib.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

#include "base/Log.h"

namespace vantor {

struct SequenciaGlib::Estado {
  Estado() : contexto(g_main_context_new()), laco(g_main_loop_new(contexto, FALSE)) {}
  ~Estado() {
    g_main_loop_unref(laco);
    g_main_context_unref(contexto);
  }
  Estado(const Estado&) = delete;
  Estado& operator=(const Estado&) = delete;

  // Queues `acao` unless the thread has ended; false then.
  bool xlAdicionar(std::function<void()> acao);
  // The thread's body: the loop, then the drain.
  void xRodar();

  GMainContext* const contexto;
  GMainLoop* const laco;
  // Guards what follows, and the queueing against the thread's last look.
  mutable std::mutex trava;
  // The loop ended: no operation opens any more.
  bool parando = false;
  // The thread iterates the context no more.
  bool terminada = false;
  // The operations started and not yet called back.
  std::set<GCancellable*> operacoes;
};

namespace {

void xAdicionarFonte(GMainContext* contexto, std::function<void()> acao) {
  GSource* fonte = g_idle_source_new();
  g_source_set_priority(fonte, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      fonte,
      [](gpointer dados) -> gboolean {
        (*static_cast<std::function<void()>*>(dados))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(acao)),
      [](gpointer dados) { delete static_cast<std::function<void()>*>(dados); });
  g_source_attach(fonte, contexto);
  g_source_unref(fonte);
}

}  // namespace

bool SequenciaGlib::Estado::xlAdicionar(std::function<void()> acao) {
  std::lock_guard<std::mutex> t(trava);
  if (terminada) return false;
  xAdicionarFonte(contexto, std::move(acao));
  return true;
}

void SequenciaGlib::Estado::xRodar() {
  g_main_context_push_thread_default(contexto);
  g_main_loop_run(laco);
  // The operations still open are cancelled: their callbacks come while
  // the context drains.
  std::vector<GCancellable*> abertas;
  {
    std::lock_guard<std::mutex> t(trava);
    parando = true;
    for (GCancellable* c : operacoes) abertas.push_back(G_CANCELLABLE(g_object_ref(c)));
  }
  for (GCancellable* c : abertas) {
    g_cancellable_cancel(c);
    g_object_unref(c);
  }
  // What was still queued (replies and signals of connections already
  // closed) goes with the context; what comes while it drains too. The
  // last look and the end are one step under the lock, so that nothing is
  // queued for a thread that is gone.
  for (;;) {
    while (g_main_context_iteration(contexto, FALSE)) {
    }
    std::unique_lock<std::mutex> t(trava);
    if (g_main_context_pending(contexto)) continue;
    if (operacoes.empty()) {
      terminada = true;
      break;
    }
    // A callback GIO is about to queue (an answer that came as its call
    // was cancelled): waited for.
    t.unlock();
    g_main_context_iteration(contexto, TRUE);
  }
  g_main_context_pop_thread_default(contexto);
}

SequenciaGlib::SequenciaGlib() {
  // GLib's default context, which it keeps for the process, is made on this
  // thread, not in the sequence's, whose own blocks end with it.
  g_main_context_default();
  estado = std::make_shared<Estado>();
  // A GLib thread: GLib's own data of the thread ends with it. It holds the
  // state for as long as it runs.
  linha = g_thread_new(
      "sequencia-glib",
      [](gpointer dados) -> gpointer {
        auto* e = static_cast<std::shared_ptr<Estado>*>(dados);
        (*e)->xRodar();
        delete e;
        return nullptr;
      },
      new std::shared_ptr<Estado>(estado));
}

SequenciaGlib::~SequenciaGlib() {
  xParar();
  if (linha != nullptr) {
    // On its own thread, which cannot wait for itself: it ends alone, with
    // the state it holds.
    g_thread_unref(linha);
  }
}

bool SequenciaGlib::xlNaFila() const { return g_main_context_is_owner(estado->contexto); }

void SequenciaGlib::xParar() {
  if (!pararPedido) {
    pararPedido = true;
    // The loop may not run yet (its thread just started): a quit now would
    // be lost. It goes through the loop's own context instead.
    estado->xlAdicionar([l = estado->laco] { g_main_loop_quit(l); });
  }
  if (linha == nullptr || xlNaFila()) return;
  g_thread_join(linha);
  linha = nullptr;
}

bool SequenciaGlib::xlParada() const {
  std::lock_guard<std::mutex> t(estado->trava);
  return estado->terminada;
}

bool SequenciaGlib::xlAbrirOperacao(GCancellable* cancelavel) {
  std::lock_guard<std::mutex> t(estado->trava);
  if (estado->parando) return false;
  estado->operacoes.insert(cancelavel);
  return true;
}

void SequenciaGlib::xFecharOperacao(GCancellable* cancelavel) {
  std::lock_guard<std::mutex> t(estado->trava);
  estado->operacoes.erase(cancelavel);
}

void SequenciaGlib::xExecutar(const std::function<void()>& acao) {
  if (xlNaFila()) {
    acao();
    return;
  }
  struct Feito {
    std::mutex trava;
    std::condition_variable mudou;
    bool pronto = false;
  };
  auto feito = std::make_shared<Feito>();
  // Once queued it runs, the drain included: the wait ends.
  const bool aceita = estado->xlAdicionar([&acao, feito] {
    acao();
    std::lock_guard<std::mutex> t(feito->trava);
    feito->pronto = true;
    feito->mudou.notify_all();
  });
  if (!aceita) {
    xLogErro("SequenciaGlib::xExecutar: recusado, a sequência GLib já parou");
    return;
  }
  std::unique_lock<std::mutex> t(feito->trava);
  feito->mudou.wait(t, [&] { return feito->pronto; });
}

bool SequenciaGlib::xlPostar(std::function<void()> acao) {
  return estado->xlAdicionar(std::move(acao));
}

}  // namespace vantor
