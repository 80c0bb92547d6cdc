#pragma once

// The UI thread's two rules, checked, for every folder's windows: entry
// points that only the UI thread may call say so with xExigirThreadUi
// (base/ThreadUi.h), and a call is posted back to the UI thread (from a
// worker, or deferred on the UI thread itself) only through a PostagemUi (a
// Postagem, base/Postagem.h), which drops what was posted once its target
// is gone. That is the program's one liveness idiom for
// posting back; a counter that tells a stale result of an older request from
// the current one is another matter (staleness) and lives beside it.

#include <functional>
#include <memory>
#include <mutex>

#include "base/Postagem.h"
#include "base/ThreadUi.h"

class wxEvtHandler;

namespace vantor {

// Posts calls to the UI thread through one event queue (a window's, or the
// application's for a target that is no window). Any thread may post; a
// call runs on the UI thread, in the order posted, unless the target was
// gone by then (xEncerrar), and is silently dropped otherwise. The target's
// owner calls xEncerrar on the UI thread before the target, or the queue's
// handler, is destroyed; copies share the target.
class PostagemUi final : public Postagem {
 public:
  explicit PostagemUi(wxEvtHandler* fila);

  void xPostar(std::function<void()> acao) const override;
  // UI thread: no call posted before or after this one runs.
  void xEncerrar() override;
  bool xlAtiva() const;

 private:
  struct Estado {
    mutable std::mutex trava;
    wxEvtHandler* fila = nullptr;
  };
  std::shared_ptr<Estado> estado;
};

}  // namespace vantor
