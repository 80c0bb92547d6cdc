#pragma once

#include "tela/JanelaDesenho.h"

#include <memory>
#include <string>

namespace vantor {

// The overlay as an override-redirect X window on display `nome` ("" for
// $DISPLAY), on a connection of its own opened at the first show: its
// bounding shape is the painted pixels, its input shape is empty (clicks go
// to the windows below), the picture is its background pixmap (the server
// repaints it, so no events are needed). Works without a compositor.
std::unique_ptr<SuperficieDesenho> xoCriarSuperficieDesenhoX11(const std::string& nome = "");

}  // namespace vantor
