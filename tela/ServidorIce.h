#pragma once

#include <string>
#include <vector>

namespace vantor {

// One ICE server handed out by the support server with an accepted call,
// already validated: URLs beginning "stun:", "turn:" or "turns:"; user name
// and credential both present or both empty.
struct ServidorIce {
  std::vector<std::string> urls;
  std::string username;
  std::string credential;
};

}  // namespace vantor
