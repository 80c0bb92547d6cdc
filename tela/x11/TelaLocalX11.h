#pragma once

#include "tela/TelaLocal.h"

#include <memory>
#include <string>

namespace vantor {

// The X display `nome` ("" for $DISPLAY): monitors from RandR, captures
// through shared memory of the root window with the XFixes cursor drawn in,
// input through XTest. Nothing is opened until a function needs it.
std::unique_ptr<TelaLocal> xoCriarTelaLocalX11(const std::string& nome = "");

}  // namespace vantor
