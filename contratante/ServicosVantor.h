#pragma once

// Entry points of the customer's-systems services for the rest of the program.

#include <string>

namespace vantor {

// Display name of an updatable component (Pirel, Ferlo, Quiso, Nodra); any
// other text comes back unchanged.
std::string xaNomeComponenteVersao(const std::string& componente);

}  // namespace vantor
