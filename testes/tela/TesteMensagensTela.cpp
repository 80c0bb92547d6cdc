/*
 * Pins the exact JSON texts for screen size and monitor list: keys come out alphabetically,
 * monitor positions are left out, and an empty list still yields a message.
 */
#include "tela/MensagensTela.h"

#include <gtest/gtest.h>

namespace vantor {
namespace {

TEST(MensagensTela, TamanhoEMonitores) {
  EXPECT_EQ(xaMsgTamanhoTela(1366, 768), R"({"h":768,"t":"tela","w":1366})");
  EXPECT_EQ(xaMsgMonitores({{-1920, 0, 1920, 1080, false}, {0, 0, 1366, 768, true}}, -1),
            R"({"atual":-1,"lista":[{"h":1080,"principal":false,"w":1920},)"
            R"({"h":768,"principal":true,"w":1366}],"t":"monitores"})");
  EXPECT_EQ(xaMsgMonitores({}, 0), R"({"atual":0,"lista":[],"t":"monitores"})");
}

}  // namespace
}  // namespace vantor
