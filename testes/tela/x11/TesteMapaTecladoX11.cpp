// The keyboard layout read from an X display: which key and which modifiers
// type each symbol, on a Brazilian (ABNT2) layout set on a display of the
// test's own.
#include <gtest/gtest.h>

#include "XvfbProprio.h"
#include "tela/x11/MapaTecladoX11.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace vantor {
namespace {

// evdev codes of the keys below (the PC keyboard's positions).
constexpr uint32_t kShift = 42, kAltGr = 100, kLvl3 = 84;

TEST(MapaTecladoX11, NiveisDoLayoutBrasileiro) {
  XvfbProprio servidor(640, 480);
  ASSERT_FALSE(servidor.xaNome().empty()) << "Xvfb não iniciou";
  ASSERT_EQ(std::system(("setxkbmap -display " + servidor.xaNome() + " br").c_str()), 0);
  std::string erro;
  const auto mapa = xoCriarMapaTecladoX11(servidor.xaNome(), erro);
  ASSERT_TRUE(mapa) << erro;
  // AltGr is whichever key of the layout sets the third level's modifier.
  CombinacaoTecla altgr;
  ASSERT_TRUE(mapa->xlCombinacao(0xfe03, altgr));  // ISO_Level3_Shift
  const uint32_t nivel3 = altgr.codigo;
  EXPECT_TRUE(nivel3 == kAltGr || nivel3 == kLvl3) << nivel3;
  struct Caso {
    uint32_t keysym;
    std::vector<uint32_t> esperado;  // modifiers, then the key
  };
  const Caso casos[] = {
      {'a', {30}},
      {'A', {kShift, 30}},
      {'<', {kShift, 51}},           // Shift + comma
      {'>', {kShift, 52}},           // Shift + period
      {'/', {89}},                   // the ABNT2 key beside Right Shift, not AltGr + Q
      {'?', {kShift, 89}},
      {'~', {nivel3, 40}},           // AltGr on the tilde's dead key
      {'^', {kShift, nivel3, 40}},   // its fourth level
      {'`', {kShift, nivel3, 26}},   // Shift + AltGr on the acute's dead key
      {0xfe53, {40}},                // dead_tilde
      {0xfe52, {kShift, 40}},        // dead_circumflex
      {0xfe51, {26}},                // dead_acute
      {0xfe50, {kShift, 26}},        // dead_grave
      {0xe7, {39}},                  // ç
      {0xc7, {kShift, 39}},          // Ç
      {'"', {kShift, 41}},
      {'\'', {41}},
      {'|', {kShift, 86}},
      {'\\', {86}},
      {0xaa, {nivel3, 27}},          // ª
      {0x1002022, {nivel3, 51}},     // • (U2022)
  };
  for (const Caso& c : casos) {
    CombinacaoTecla t;
    ASSERT_TRUE(mapa->xlCombinacao(c.keysym, t)) << std::hex << c.keysym;
    std::vector<uint32_t> obtido = t.modificadores;
    obtido.push_back(t.codigo);
    EXPECT_EQ(obtido, c.esperado) << std::hex << c.keysym;
  }
  // No key of the layout types a ready-made ã, nor €.
  CombinacaoTecla nada;
  EXPECT_FALSE(mapa->xlCombinacao(0xe3, nada));
  EXPECT_FALSE(mapa->xlCombinacao(0x10020ac, nada));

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
