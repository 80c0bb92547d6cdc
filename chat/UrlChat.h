#pragma once

// The rules that decide which links of a chat text may be opened.

#include <string>

namespace vantor {

// True when the address may be offered and opened: at most 2048 bytes,
// "http://" or "https://" (any case), no byte up to 0x20 nor 0x7F, and an
// authority with a dotted ASCII host name, an optional port 1..65535 and no
// user information.
bool xlUrlAbrivel(const std::string& endereco);

// The host of an openable address in lower case, without port; empty when
// the address is not openable.
std::string xaDominioUrl(const std::string& endereco);

}  // namespace vantor
