#pragma once

#include "tela/InjetorEntrada.h"

#include <memory>
#include <string>

namespace vantor {

// Input through XTest on display `nome`, on a connection of its own. Keys
// are found by keysym in the current keyboard map; a character the map
// lacks is typed through a spare keycode mapped to it for the time being
// (the spares are put back when the injector ends). Null with a reason when
// the display or XTest is unavailable.
std::unique_ptr<InjetorEntrada> xoCriarInjetorX11(const std::string& nome, std::string& erro);

}  // namespace vantor
