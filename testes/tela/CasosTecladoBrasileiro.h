#pragma once

// What a Brazilian (ABNT2) layout must give, whichever way it was read: the
// key and the modifier keys for each symbol, and what no key gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tela/MapaTeclado.h"

namespace vantor::testes {

// evdev codes of the keys below (the PC keyboard's positions).
constexpr uint32_t kShift = 42, kAltGr = 100, kLvl3 = 84;

inline void xConferirTecladoBrasileiro(const MapaTeclado& mapa) {
  // AltGr is whichever key of the layout sets the third level's modifier.
  CombinacaoTecla altgr;
  ASSERT_TRUE(mapa.xlCombinacao(0xfe03, altgr));  // ISO_Level3_Shift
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
    ASSERT_TRUE(mapa.xlCombinacao(c.keysym, t)) << std::hex << c.keysym;
    std::vector<uint32_t> obtido = t.modificadores;
    obtido.push_back(t.codigo);
    EXPECT_EQ(obtido, c.esperado) << std::hex << c.keysym;
  }
  // No key of the layout types a ready-made ã, nor €.
  CombinacaoTecla nada;
  EXPECT_FALSE(mapa.xlCombinacao(0xe3, nada));
  EXPECT_FALSE(mapa.xlCombinacao(0x10020ac, nada));
}

}  // namespace vantor::testes
