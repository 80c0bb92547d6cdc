#pragma once

#include <string>
#include <vector>

namespace vantor {

// One ICE server (STUN or TURN) for the peer connections of a call.
struct ServidorIce {
  std::vector<std::string> urls;  // 1..8, "stun:", "turn:" or "turns:"
  std::string username;           // empty when the server sent none
  std::string credential;         // empty exactly when username is empty

  friend bool operator==(const ServidorIce&, const ServidorIce&) = default;
};

}  // namespace vantor
