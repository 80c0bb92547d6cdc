#pragma once

// The desktop portal's replies read into our own values. A reply comes from
// another process on the bus: every value is checked for its type and range
// here, before anything uses it, and a reply that is not what the portal
// promises is refused as a whole with a reason (nothing partly taken).
//
// Pure functions of the reply; any thread.

#include "tela/SessaoPortal.h"

#include <glib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vantor {

// Devices the remote-desktop session may grant (bits of "devices").
constexpr uint32_t kDispositivoTeclado = 1;
constexpr uint32_t kDispositivoPonteiro = 2;

// A stream's side and position limits (a monitor's pixels; beyond them no
// real monitor lies, and the picture's arithmetic stays far from overflow).
constexpr int32_t kLadoMaximoFluxo = 16384;
constexpr int32_t kPosicaoMaximaFluxo = 32767;

// What Start gave: the devices granted (keyboard and pointer bits only) and
// the streams, in the portal's order.
struct InicioPortal {
  uint32_t dispositivos = 0;
  std::vector<FluxoPortal> fluxos;
};

// The answer of a Request ("Response" signal's parameters, "(ua{sv})"):
// the code and the results (a new reference the caller unrefs). False when
// the parameters are not of that type.
bool xlLerRespostaPedido(GVariant* parametros, uint32_t& codigo, GVariant*& resultados);

// CreateSession's results: "session_handle", an object path (as "o", or as
// "s" from portals older than the object path type).
bool xlLerSessaoCriada(GVariant* resultados, std::string& sessao, std::string& erro);

// Start's results: "devices" (absent: none granted, view only) and
// "streams" (at least one, at most kMaximoMonitores; each with its own node
// id other than 0 and 0xFFFFFFFF, a "size" within kLadoMaximoFluxo and, when
// given, a "position" within ±kPosicaoMaximaFluxo; all of them together
// within kLadoMaximoFluxo on each side). A stream without a position lies at
// 0,0 (KDE's one stream of the whole workspace); several streams of which
// any has none are laid side by side in the portal's order.
bool xlLerInicio(GVariant* resultados, InicioPortal& inicio, std::string& erro);

// OpenPipeWireRemote's reply "(h)": the index into the descriptor list of
// `quantos` descriptors; false when it is not one of them.
bool xlLerIndiceDescritor(GVariant* resposta, int quantos, int& indice, std::string& erro);

}  // namespace vantor
