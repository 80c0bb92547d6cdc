/*
 * Asks RandR for the active monitors and runs the list through ordering and the choice of a
 * principal one; if nothing is left, the whole default screen stands in as a single monitor.
 */
#include "tela/x11/MonitoresX11.h"

#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace vantor {

std::vector<MonitorTela> xoMonitoresX11(Display* d) {
  std::vector<MonitorTela> lista;
  int evento, erro, maior = 0, menor = 0;
  // Monitors exist from RandR 1.5 on.
  if (XRRQueryExtension(d, &evento, &erro) && XRRQueryVersion(d, &maior, &menor) &&
      (maior > 1 || (maior == 1 && menor >= 5))) {
    int n = 0;
    XRRMonitorInfo* info = XRRGetMonitors(d, DefaultRootWindow(d), True, &n);
    for (int i = 0; info && i < n; ++i) {
      lista.push_back({info[i].x, info[i].y, info[i].width, info[i].height, info[i].primary != 0});
    }
    if (info) XRRFreeMonitors(info);
  }
  lista = xoComPrincipal(xoOrdenarMonitores(std::move(lista)));
  if (lista.empty()) {
    const int tela = DefaultScreen(d);
    MonitorTela m;
    // Clearing the lowest bit rounds down to an even size: a screen 1367 pixels wide gives 1366.
    m.largura = std::max(DisplayWidth(d, tela), 0) & ~1;
    m.altura = std::max(DisplayHeight(d, tela), 0) & ~1;
    m.principal = true;
    lista = xoOrdenarMonitores({m});
  }
  return lista;
}

}  // namespace vantor
