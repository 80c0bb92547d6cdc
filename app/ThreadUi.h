#pragma once

// The UI thread's two rules, checked: entry points that only the UI thread
// may call say so with xExigirThreadUi, and workers reach the UI thread only
// through a PostagemUi, which drops what they post once its target is gone.

#include <functional>
#include <memory>
#include <mutex>

class wxEvtHandler;

namespace vantor {

// Called from another thread than the UI thread: logs an error naming
// `onde`; in sanitized builds (the tests) the process aborts there.
void xExigirThreadUi(const char* onde);

// Posts calls to the UI thread through one window's event queue. Any thread
// may post; a call runs on the UI thread, in the order posted, unless the
// target was gone by then (xEncerrar, or its destruction), and is silently
// dropped otherwise. The target's owner calls xEncerrar on the UI thread
// before the target is destroyed; copies share the target.
class PostagemUi {
 public:
  explicit PostagemUi(wxEvtHandler* alvo);

  void xPostar(std::function<void()> acao) const;
  // UI thread: no call posted before or after this one runs.
  void xEncerrar();
  bool xlAtiva() const;

 private:
  struct Estado {
    mutable std::mutex trava;
    wxEvtHandler* alvo = nullptr;
  };
  std::shared_ptr<Estado> estado;
};

}  // namespace vantor
