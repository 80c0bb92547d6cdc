#pragma once

#include "base/Relogio.h"
#include "midia/linux/SequenciaGlib.h"
#include "tela/SessaoPortal.h"

#include <memory>
#include <string>

namespace vantor {

// A portal session over GDBus on a private connection to the session bus at
// `endereco` ("" for this session's own). Null with a reason when the bus
// cannot be reached. Its calls and the portal's signals go through `glib`;
// every time limit (a call's answer, the user's) is measured on `relogio`,
// which must outlive the session.
std::unique_ptr<SessaoPortal> xoCriarSessaoPortal(const std::string& endereco,
                                                  std::shared_ptr<SequenciaGlib> glib,
                                                  Relogio& relogio, std::string& erro);

// Whether the bus at `endereco` ("" for this session's) has a desktop portal
// with remote desktop (version 1 or later) and screen cast (version 4 or
// later); erro says what is missing. The calls as the session's.
bool xlPortalDisponivel(const std::string& endereco, std::shared_ptr<SequenciaGlib> glib,
                        Relogio& relogio, std::string& erro);

}  // namespace vantor
