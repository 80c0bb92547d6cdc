#pragma once

#include "tela/MonitoresTela.h"

#include <X11/Xlib.h>

#include <vector>

namespace vantor {

// The monitors of the display's RandR configuration, ordered and capped, with
// a principal one even when RandR names no primary output (xoComPrincipal);
// without RandR monitors, the whole screen as the one principal monitor.
std::vector<MonitorTela> xoMonitoresX11(Display* d);

}  // namespace vantor
