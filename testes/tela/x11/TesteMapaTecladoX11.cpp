// The keyboard layout read from an X display: which key and which modifiers
// type each symbol, on a Brazilian (ABNT2) layout set on a display of the
// test's own.
#include <gtest/gtest.h>

#include "XvfbProprio.h"
#include "testes/tela/CasosTecladoBrasileiro.h"
#include "tela/x11/MapaTecladoX11.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace vantor {
namespace {

TEST(MapaTecladoX11, NiveisDoLayoutBrasileiro) {
  XvfbProprio servidor(640, 480);
  ASSERT_FALSE(servidor.xaNome().empty()) << "Xvfb não iniciou";
  ASSERT_EQ(std::system(("setxkbmap -display " + servidor.xaNome() + " br").c_str()), 0);
  std::string erro;
  const auto mapa = xoCriarMapaTecladoX11(servidor.xaNome(), erro);
  ASSERT_TRUE(mapa) << erro;
  testes::xConferirTecladoBrasileiro(*mapa);

  CombinacaoTecla altgr;
  ASSERT_TRUE(mapa->xlCombinacao(0xfe03, altgr));
  const uint32_t nivel3 = altgr.codigo;
  // On a Portuguese one € is AltGr + E: its Unicode keysym finds the
  // layout's EuroSign.
  ASSERT_EQ(std::system(("setxkbmap -display " + servidor.xaNome() + " pt").c_str()), 0);
  const auto portugues = xoCriarMapaTecladoX11(servidor.xaNome(), erro);
  ASSERT_TRUE(portugues) << erro;
  CombinacaoTecla euro;
  ASSERT_TRUE(portugues->xlCombinacao(0x10020ac, euro));
  EXPECT_EQ(euro.codigo, 18u);
  EXPECT_EQ(euro.modificadores, (std::vector<uint32_t>{nivel3}));
}

TEST(MapaTecladoX11, SemDisplayDizPorque) {
  std::string erro;
  EXPECT_FALSE(xoCriarMapaTecladoX11(":9999", erro));
  EXPECT_NE(erro.find(":9999"), std::string::npos) << erro;
}

}  // namespace
}  // namespace vantor
