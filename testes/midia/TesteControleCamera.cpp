#include "midia/ControleCamera.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor {
namespace {

TEST(ControleCamera, TextosMontados) {
  EXPECT_EQ(xaMsgCamera(true, 640, 480), R"({"ativa":true,"h":480,"t":"camera","w":640})");
  EXPECT_EQ(xaMsgCamera(false, 640, 480), R"({"ativa":false,"t":"camera"})");
  EXPECT_EQ(xaMsgPedirChaveCamera(), R"({"t":"chave"})");
}

TEST(ControleCamera, Interpretacao) {
  struct Caso {
    std::string texto;
    bool aceito;
    bool pedirChave = false, ativa = false;
    int largura = 0, altura = 0;
  };
  const Caso casos[] = {
      {R"({"t":"chave"})", true, true, false, 0, 0},
      {R"({"t":"chave","x":1})", false, true, false, 0, 0},
      {R"({"t":"camera","ativa":true,"w":1920,"h":1080})", true, false, true, 1920, 1080},
      {R"({"t":"camera","ativa":true,"w":16,"h":16})", true, false, true, 16, 16},
      {R"({"t":"camera","ativa":true,"w":15,"h":100})", false},
      {R"({"t":"camera","ativa":true,"w":1921,"h":100})", false},
      {R"({"t":"camera","ativa":true,"w":640,"h":1081})", false},
      {R"({"t":"camera","ativa":true,"w":640.0,"h":480})", false},
      {R"({"t":"camera","ativa":true,"w":640})", false},
      {R"({"t":"camera","ativa":true,"w":640,"h":480,"x":0})", false},
      {R"({"t":"camera","ativa":"true"})", false},
      {R"({"t":"camera"})", false},
      {R"({"t":"camera","ativa":false})", true, false, false, 0, 0},
      {R"({"t":"camera","ativa":false,"w":640})", false},
      {R"({"t":"Camera","ativa":false})", false},
      {R"({"t":1})", false},
      {R"([])", false},
      {R"({"t":"chave"}{})", false},
      {"", false},
      {R"({"t":"chave"})" + std::string(256 - 13, ' '), true, true, false, 0, 0},
      {R"({"t":"chave"})" + std::string(257 - 13, ' '), false},
  };
  for (const Caso& caso : casos) {
    ControleCamera c{true, true, 9, 9};
    EXPECT_EQ(xlInterpretarControleCamera(caso.texto, c), caso.aceito) << caso.texto;
    if (caso.aceito) {
      EXPECT_EQ(c.pedirChave, caso.pedirChave) << caso.texto;
      EXPECT_EQ(c.ativa, caso.ativa) << caso.texto;
      EXPECT_EQ(c.largura, caso.largura) << caso.texto;
      EXPECT_EQ(c.altura, caso.altura) << caso.texto;
    }
  }
}

}  // namespace
}  // namespace vantor
