/*
 * Takes one monitor list for both index and region, so the two cannot disagree.
 */
#include "tela/TelaLocal.h"

namespace vantor {

bool xlIniciarCapturaPrincipal(TelaLocal& tela, CapturaTela& captura, std::string& erro) {
  const std::vector<MonitorTela> monitores = tela.xoMonitores();
  return captura.xlIniciar(xoRegiaoMonitor(monitores, xnIndicePrincipal(monitores)), erro);
}

}  // namespace vantor
