#pragma once

#include "tela/CapturaTela.h"
#include "tela/wayland/EstadoWayland.h"

#include <memory>

namespace vantor {

// A capture through the desktop portal (tela/wayland/TelaLocalWayland.h):
// its first start asks the customer (or takes the share granted in this
// call); a region is shown from the streams it lies on — one monitor from
// its own stream, all of them put together from every stream — each read
// from PipeWire.
std::unique_ptr<CapturaTela> xoCriarCapturaPortal(std::shared_ptr<EstadoWayland> estado);

}  // namespace vantor
