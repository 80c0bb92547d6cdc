#pragma once

#include <cstdint>
#include <string>

namespace vantor {

// The server's answer to the enrolment of this computer, once validated.
// Whoever holds one overwrites the token and the zip password when done.
struct RespostaAtivacao {
  std::string token;           // 64 hexadecimal digits, either case
  std::int64_t clienteId = 0;  // 1..4294967295
  std::string nomeCliente;     // display name, 1..120 characters
  std::string senhaZip;        // 8..128 printable ASCII bytes, no blank
};

}  // namespace vantor
