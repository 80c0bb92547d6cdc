#include "base/Fabrica.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vantor {
namespace {

TEST(Fabrica, ValoresCompilados) {
  const ConfigFabrica config = xoConfigFabrica();
  EXPECT_TRUE(config.urlServidor.rfind("https://", 0) == 0);
  EXPECT_EQ(config.nomeMarca, "Sistemas Vantor");
  EXPECT_EQ(config.corPrimaria, "#0054A6");
  EXPECT_EQ(config.corTextoPrimaria, "#FFFFFF");
  EXPECT_EQ(config.corFundo, "#F4F6F9");
  ASSERT_NE(config.logoPng, nullptr);
  ASSERT_GT(config.tamanhoLogoPng, 24u);
  // A PNG with an IHDR of 142 x 118, 8-bit RGBA, not interlaced.
  EXPECT_EQ(std::memcmp(config.logoPng, "\x89PNG\r\n\x1a\n", 8), 0);
  const unsigned char ihdr[] = {0, 0, 0, 142, 0, 0, 0, 118, 8, 6, 0, 0, 0};
  EXPECT_EQ(std::memcmp(config.logoPng + 16, ihdr, sizeof ihdr), 0);
}

TEST(Fabrica, Identificador) {
  EXPECT_EQ(xaIdentificadorApp(), "SuporteVantor");
  EXPECT_EQ(xaIdentificadorAppW(), L"SuporteVantor");
}

TEST(Fabrica, Urls) {
  ConfigFabrica config = xoConfigFabrica();
  config.urlServidor = "https://suporte.exemplo.com.br";
  EXPECT_EQ(xaUrlApi(config, "cliente/ativar"), "https://suporte.exemplo.com.br/api/cliente/ativar");
  EXPECT_EQ(xaUrlApi(config, ""), "https://suporte.exemplo.com.br/api/");
  EXPECT_EQ(xaUrlWebSocket(config), "wss://suporte.exemplo.com.br/ws");
  EXPECT_EQ(xaUrlTus(config), "https://suporte.exemplo.com.br/arquivos/");
  config.urlServidor = "https://localhost:8443";
  EXPECT_EQ(xaUrlWebSocket(config), "wss://localhost:8443/ws");
}

}  // namespace
}  // namespace vantor
