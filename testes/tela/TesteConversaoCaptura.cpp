#include "tela/ConversaoCaptura.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TelaLocalFalsa.h"

namespace vantor {
namespace {

constexpr int kLargura = 64;
constexpr int kAltura = 48;

// A BGRA picture of noise (so that every macroblock differs from a picture
// of another seed).
std::vector<uint8_t> xoRuido(unsigned semente) {
  std::vector<uint8_t> p(static_cast<std::size_t>(kLargura) * kAltura * 4);
  for (uint8_t& b : p) {
    semente = semente * 1103515245u + 12345u;
    b = static_cast<uint8_t>(semente >> 16);
  }
  return p;
}

struct PlanosTeste {
  std::vector<uint8_t> dados = std::vector<uint8_t>(kLargura * kAltura * 3 / 2);
  PlanosI420 xoPlanos() {
    uint8_t* y = dados.data();
    uint8_t* u = y + kLargura * kAltura;
    return {y, kLargura, u, kLargura / 2, u + kLargura * kAltura / 4, kLargura / 2};
  }
};

// After a first whole picture, a change of a few pixels in one macroblock
// (the one at column 2, row 1), told by the capture in each way it can tell
// it: what the encoder's picture becomes (the new picture converted whole)
// and which macroblocks are marked for encoding.
TEST(ConversaoCaptura, SoOQueMudouEhMarcado) {
  struct Caso {
    const char* nome;
    bool diz;
    std::vector<RetanguloPixels> ditos;
    int marcados;  // macroblocks marked, that one among them
  };
  const Caso casos[] = {
      {"não sabe dizer", false, {}, 1},
      {"diz o retângulo", true, {{32, 16, 16, 16}}, 1},
      // A compositor that damages every frame whole: taken as unknown.
      {"diz a imagem inteira", true, {{0, 0, kLargura, kAltura}}, 1},
      {"diz a imagem inteira em pedaços", true,
       {{0, 0, kLargura, 16}, {0, 16, kLargura, kAltura - 16}}, 1},
      // Told more than changed: what is told is converted and marked.
      {"diz mais do que mudou", true, {{0, 0, kLargura, 32}}, 8},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    auto registro = std::make_shared<RegistroTelaFalsa>();
    CapturaFalsa captura(registro);
    std::string erro;
    ASSERT_TRUE(captura.xlIniciar({0, 0, kLargura, kAltura, 1}, erro)) << erro;
    registro->imagem = xoRuido(1);
    ASSERT_TRUE(captura.xlCapturar());
    PlanosTeste destino;
    ConversaoCaptura conversao;
    conversao.xConverter(captura, 1, destino.xoPlanos(), kLargura, kAltura, false);

    for (int y = 20; y < 24; ++y) {
      for (int x = 36; x < 40; ++x) registro->imagem[(y * kLargura + x) * 4] ^= 0xff;
    }
    registro->dizRetangulos = c.diz;
    registro->retangulosDitos = c.ditos;
    ASSERT_TRUE(captura.xlCapturar());
    conversao.xConverter(captura, 1, destino.xoPlanos(), kLargura, kAltura, true);

    EXPECT_TRUE(conversao.xlParcial());
    const std::vector<uint8_t>& mudados = conversao.xoMudados();
    ASSERT_EQ(mudados.size(), 4u * 3u);
    int marcados = 0;
    for (uint8_t m : mudados) marcados += m;
    EXPECT_EQ(marcados, c.marcados);
    EXPECT_EQ(mudados[1 * 4 + 2], 1);
    PlanosTeste inteiro;
    PlanosI420 p = inteiro.xoPlanos();
    xConverterBgraParaI420(registro->imagem.data(), kLargura * 4, kLargura, kAltura, p.y, p.passoY,
                           p.u, p.passoU, p.v, p.passoV);
    EXPECT_EQ(destino.dados, inteiro.dados);
  }
}

}  // namespace
}  // namespace vantor
