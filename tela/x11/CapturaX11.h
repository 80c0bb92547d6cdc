#pragma once

#include "tela/CapturaTela.h"

#include <memory>
#include <string>

namespace vantor {

// A capture through shared memory (MIT-SHM) of the root window of display
// `nome`, on a connection of its own.
std::unique_ptr<CapturaTela> xoCriarCapturaX11(const std::string& nome);

}  // namespace vantor
