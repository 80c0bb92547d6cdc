#pragma once

#include "tela/CapturaTela.h"
#include "tela/InjetorEntrada.h"
#include "tela/MonitoresTela.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vantor {

// The user's own display: its monitors, captures of it and input injected
// into it. The remote-screen engine takes one by its constructor; tests give
// a double.
//
// Threads: every function may be called on any thread; each call that needs
// the display opens its own connection (captures and injectors keep theirs
// for their lifetime).
class TelaLocal {
 public:
  virtual ~TelaLocal() = default;

  // The monitors, ordered and capped by xoOrdenarMonitores. Never empty while
  // the display is reachable: without monitor information the whole screen
  // stands in as the one principal monitor (sizes rounded down to even). An
  // unreachable display gives an empty list.
  virtual std::vector<MonitorTela> xoMonitores() = 0;
  // The virtual desktop (the root window): false when the display is
  // unreachable.
  virtual bool xlAreaVirtual(int& x, int& y, int& largura, int& altura) = 0;
  // A new idle capture.
  virtual std::unique_ptr<CapturaTela> xoNovaCaptura() = 0;
  // A new injector for one connection of the attendant; null with a reason
  // in erro when the display or its input extension is unavailable.
  virtual std::unique_ptr<InjetorEntrada> xoNovoInjetor(std::string& erro) = 0;
  // The support call in service: its id when one opens, 0 when it closes.
  // A screen that needs the customer's consent (the desktop portal on
  // Wayland) asks once per call: the share she granted serves every capture
  // of that call and ends with it, and her refusal, or her stop of the
  // share, holds until the call ends. Other screens ignore it.
  virtual void xDefinirChamado(std::int64_t chamadoId) { (void)chamadoId; }
  // How the screen is captured, for the diagnosis.
  virtual std::string xaDescricao() const { return "captura X11 (XShm)"; }
};

// Starts a capture of the principal monitor (the capture test's region).
bool xlIniciarCapturaPrincipal(TelaLocal& tela, CapturaTela& captura, std::string& erro);

}  // namespace vantor
