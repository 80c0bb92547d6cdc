#pragma once

#include "base/Relogio.h"
#include "tela/SessaoPortal.h"

#include <memory>
#include <string>

namespace vantor {

// A portal session over GDBus on a private connection to the session bus at
// `endereco` ("" for this session's own bus). Null with a reason when the bus
// cannot be reached. The portal's time to answer is measured on `relogio`,
// which must outlive the session.
std::unique_ptr<SessaoPortal> xoCriarSessaoPortal(const std::string& endereco, std::string& erro,
                                                  Relogio& relogio = xoRelogioSistema());

// Whether the bus at `endereco` ("" for this session's) has a desktop portal
// with remote desktop (version 1 or later) and screen cast (version 4 or
// later); erro says what is missing.
bool xlPortalDisponivel(const std::string& endereco, std::string& erro);

}  // namespace vantor
