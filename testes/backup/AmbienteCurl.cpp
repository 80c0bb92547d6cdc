// libcurl's global state, once for the whole test program.

#include <gtest/gtest.h>

#include "servidor/Http.h"

namespace {

class AmbienteCurl : public ::testing::Environment {
 public:
  void SetUp() override { vantor::xIniciarCurlGlobal(); }
  void TearDown() override { vantor::xEncerrarCurlGlobal(); }
};

[[maybe_unused]] auto* const ambiente = ::testing::AddGlobalTestEnvironment(new AmbienteCurl);

}  // namespace
