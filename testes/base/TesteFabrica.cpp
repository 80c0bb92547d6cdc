/*
 * Checks the configuration built into the program, its validation and the addresses derived from
 * it. The validation tests start from the compiled values and spoil chosen fields, so each
 * expected text can be traced to what was changed. The address tests replace only the server's
 * address, then compare the API, WebSocket and upload URLs built from it.
 */
#include "base/Fabrica.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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
  // The header fields start at byte 16, after the 8-byte signature, the 4-byte chunk length and
  // the 4-byte chunk type. Width and height are big-endian, then come bit depth 8, colour type 6
  // (RGBA), compression, filter and interlace.
  const unsigned char ihdr[] = {0, 0, 0, 142, 0, 0, 0, 118, 8, 6, 0, 0, 0};
  EXPECT_EQ(std::memcmp(config.logoPng + 16, ihdr, sizeof ihdr), 0);
}

TEST(Fabrica, ValidacaoDoCompilado) {
  // The list starts with an old entry because validation must replace its contents, not append to
  // them.
  std::vector<std::string> erros = {"resto de antes"};
  EXPECT_TRUE(xlValidarFabrica(xoConfigFabrica(), erros));
  EXPECT_TRUE(erros.empty());
}

TEST(Fabrica, ValidacaoUmTextoPorVerificacaoEmOrdem) {
  const std::string kUrl = "urlServidor deve ser https://host[:porta], sem caminho";
  const std::string kMarca = "nomeMarca inválido";
  const std::string kCores = "cores devem estar no formato #RRGGBB";
  std::string marca60;
  for (int i = 0; i < 60; ++i) marca60 += "\xC3\xA7";  // 60 characters, 120 bytes
  struct Caso {
    const char* nome;
    // A plain function pointer takes only lambdas without captures, so the 60-character name is
    // passed as an argument instead of captured.
    void (*mudar)(ConfigFabrica&, const std::string&);
    std::vector<std::string> esperado;
  };
  const Caso casos[] = {
      {"http",
       [](ConfigFabrica& c, const std::string&) { c.urlServidor = "http://suporte.example.com"; },
       {kUrl}},
      {"caminho",
       [](ConfigFabrica& c, const std::string&) { c.urlServidor = "https://s.example.com/api"; },
       {kUrl}},
      {"barra final",
       [](ConfigFabrica& c, const std::string&) { c.urlServidor = "https://s.example.com/"; },
       {kUrl}},
      {"com porta",
       [](ConfigFabrica& c, const std::string&) { c.urlServidor = "https://localhost:8443"; },
       {}},
      {"marca de 60", [](ConfigFabrica& c, const std::string& m) { c.nomeMarca = m; }, {}},
      {"marca de 61",
       [](ConfigFabrica& c, const std::string& m) { c.nomeMarca = m + "a"; },
       {kMarca}},
      {"marca vazia", [](ConfigFabrica& c, const std::string&) { c.nomeMarca.clear(); }, {kMarca}},
      {"marca bidi",
       [](ConfigFabrica& c, const std::string&) { c.nomeMarca = "Vantor\xE2\x80\xAE"; },
       {kMarca}},
      {"uma cor", [](ConfigFabrica& c, const std::string&) { c.corFundo = "#F4F6F"; }, {kCores}},
      {"tres cores, um texto",
       [](ConfigFabrica& c, const std::string&) {
         // Three different faults, a missing '#', digits that are not hexadecimal and an empty
         // value, still give a single text, since the colours count as one check.
         c.corPrimaria = "0054A6";
         c.corTextoPrimaria = "#GGGGGG";
         c.corFundo = "";
       },
       {kCores}},
      {"tudo errado",
       [](ConfigFabrica& c, const std::string&) {
         // One fault per check, the tab being the one in the name: validation must go on after the
         // first failure and report in the order address, name, colours.
         c.urlServidor = "";
         c.nomeMarca = "a\tb";
         c.corTextoPrimaria = "#FFF";
       },
       {kUrl, kMarca, kCores}},
  };
  for (const auto& caso : casos) {
    // A fresh copy for each case keeps one case's changes out of the next.
    ConfigFabrica config = xoConfigFabrica();
    config.logoPng = nullptr;  // the logo is not part of the validation
    caso.mudar(config, marca60);
    std::vector<std::string> erros = {"resto de antes"};
    // The result must be true exactly when no text is expected, so the return value and the list
    // cannot disagree.
    EXPECT_EQ(xlValidarFabrica(config, erros), caso.esperado.empty()) << caso.nome;
    EXPECT_EQ(erros, caso.esperado) << caso.nome;
  }
}

TEST(Fabrica, Identificador) {
  EXPECT_EQ(xaIdentificadorApp(), "SuporteVantor");
  EXPECT_EQ(xaIdentificadorAppW(), L"SuporteVantor");
}

TEST(Fabrica, Urls) {
  ConfigFabrica config = xoConfigFabrica();
  config.urlServidor = "https://suporte.exemplo.com.br";
  EXPECT_EQ(xaUrlApi(config, "cliente/ativar"),
            "https://suporte.exemplo.com.br/api/cliente/ativar");
  // An empty route still gets the prefix and its final slash.
  EXPECT_EQ(xaUrlApi(config, ""), "https://suporte.exemplo.com.br/api/");
  EXPECT_EQ(xaUrlWebSocket(config), "wss://suporte.exemplo.com.br/ws");
  EXPECT_EQ(xaUrlTus(config), "https://suporte.exemplo.com.br/arquivos/");
  config.urlServidor = "https://localhost:8443";
  // Only the scheme changes, https to wss; the port stays in place before the path.
  EXPECT_EQ(xaUrlWebSocket(config), "wss://localhost:8443/ws");
}

}  // namespace
}  // namespace vantor
