#pragma once

// A stand-in for the desktop's keyboard layout: a table of keysym →
// combination (a few keys of a Brazilian ABNT2 layout by default).

#include "tela/MapaTeclado.h"

#include <map>

namespace vantor {

class MapaTecladoFalso : public MapaTeclado {
 public:
  static constexpr uint32_t kShift = 42, kAltGr = 100;

  bool xlCombinacao(uint32_t keysym, CombinacaoTecla& c) const override {
    const auto it = tabela.find(keysym);
    if (it == tabela.end()) return false;
    c = it->second;
    return true;
  }

  std::map<uint32_t, CombinacaoTecla> tabela = {
      {'a', {30, {}}},          {'A', {30, {kShift}}},       {'e', {18, {}}},
      {'E', {18, {kShift}}},    {'<', {51, {kShift}}},       {'~', {40, {kAltGr}}},
      {'^', {40, {kShift, kAltGr}}}, {0xfe53, {40, {}}} /* dead_tilde */,
      {0xfe51, {26, {}}} /* dead_acute */, {0xe7, {39, {}}} /* ç */,
  };
};

}  // namespace vantor
