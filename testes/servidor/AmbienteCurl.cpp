// libcurl's global set-up once for the whole test executable of this folder
// (the HTTP and WebSocket tests both use it).
#include "servidor/Http.h"

#include <gtest/gtest.h>

namespace vantor {
namespace {

class AmbienteCurl : public ::testing::Environment {
 public:
  void SetUp() override { xIniciarCurlGlobal(); }
  void TearDown() override { xEncerrarCurlGlobal(); }
};
[[maybe_unused]] auto* const ambiente = ::testing::AddGlobalTestEnvironment(new AmbienteCurl);

}  // namespace
}  // namespace vantor
