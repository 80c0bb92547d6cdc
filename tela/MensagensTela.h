#pragma once

#include "tela/MonitoresTela.h"

#include <string>
#include <vector>

namespace vantor {

// {"h":<altura>,"t":"tela","w":<largura>}: the size of the picture being sent.
std::string xaMsgTamanhoTela(int largura, int altura);

// {"atual":<atual>,"lista":[{"h":..,"principal":..,"w":..},...],"t":"monitores"}:
// the monitors in list order; atual is the index shown, -1 for all.
std::string xaMsgMonitores(const std::vector<MonitorTela>& monitores, int atual);

// {"t":"semControle"}: the customer let the screen be seen but not
// controlled; the attendant's input is not carried out.
std::string xaMsgSemControle();

// {"motivo":<motivo>,"t":"falhaTela"}: the share the customer granted could
// not go on (no picture came, the capture failed); the screen connection
// ends right after it.
std::string xaMsgFalhaTela(const std::string& motivo);

}  // namespace vantor
