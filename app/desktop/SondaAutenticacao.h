#pragma once

// Whether a "not authorized" from a service that asked polkit (PackageKit
// says it with the same words either way) means that nobody could be asked:
// polkit needed a password for `acao` and this process's session has no
// authentication agent to ask it (with Debian's rules, a session without a
// desktop's agent), or it is in no session. Told apart on the system bus
// `conexao` (the one the service was asked on): polkit's CheckAuthorization
// without interaction says whether a password would have helped (a rule
// that says no is a refusal); logind gives the session, and an agent for it
// exists when polkit refuses to register another one (the probe's
// registration is undone at once). Anything unclear is false (a refusal).
// The calls go through `chamadas` (the service's caller's, whose end cancels
// them), each answered within 10 s of its clock.

#include <gio/gio.h>

#include "midia/linux/ChamadasGlib.h"

namespace vantor {

bool xlSemAutenticador(ChamadasGlib& chamadas, GDBusConnection* conexao, const char* acao);

}  // namespace vantor
