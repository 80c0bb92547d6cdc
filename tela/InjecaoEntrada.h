#pragma once

#include "tela/ComandoEntrada.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vantor {

// Where the captured region lies on the virtual desktop; the pointer
// fractions of the attendant's commands are placed with it. The names are
// also the members of the "mapa" object that carries it.
struct MapaEntrada {
  int32_t x = 0;  // top-left of the captured region (desktop pixels)
  int32_t y = 0;
  int32_t l = 0;  // its width and height (desktop pixels)
  int32_t a = 0;
  int32_t e = 1;   // the region's divisor; carried along, not used for placing
  int32_t vx = 0;  // top-left of the virtual desktop
  int32_t vy = 0;
  int32_t vl = 0;  // its width and height
  int32_t va = 0;
};

constexpr long kCoordenadaAbsolutaMaxima = 65535;

// Absolute coordinates 0..65535 over the virtual desktop for the fractions
// (clamped to 0..1) of the region; rounded to nearest, halves away from zero.
void xMapearPonto(const MapaEntrada& mapa, double fracaoX, double fracaoY, long& ax, long& ay);

// X pointer buttons.
enum BotaoX : int {
  kBotaoEsquerdo = 1,
  kBotaoMeio = 2,
  kBotaoDireito = 3,
  kRodaCima = 4,
  kRodaBaixo = 5,
};

// One input event to inject, in the order of the vector.
struct RegistroEntrada {
  enum Tipo : int {
    kMover,      // pointer to (ax, ay), 0..65535
    kBotao,      // X button `botao` pressed or released
    kTecla,      // the key of `keysym` (virtual key `tecla`) pressed or released
    kCaractere,  // the key typing `caractere` pressed or released
  };
  Tipo tipo = kMover;
  long ax = 0;
  long ay = 0;
  // kMover: true when (ax, ay) span the virtual desktop, false when they span
  // the principal monitor (no usable map).
  bool areaVirtual = false;
  int botao = 0;
  bool pressionado = false;
  int tecla = 0;
  uint32_t keysym = 0;
  char32_t caractere = 0;
};

// The X keysym of a Windows virtual-key code (US layout for punctuation);
// 0 for a code without one.
uint32_t xnKeysymTecla(int tecla);

// The events of one command, in sending order. teclaPressionada tells
// whether a virtual key is down now ("soltar" releases the modifiers that
// are). Without a map, or with one whose vl, va or l is 0 or less, pointer
// positions span the principal monitor. "w" clicks button 5 (down) or 4 (up)
// |dy| times; "u" types each code point (a surrogate pair is one character);
// a "k" without a keysym, "chave", "monitor" and "d" give nothing.
std::vector<RegistroEntrada> xoMontarEntradas(const ComandoEntrada& comando,
                                              const std::function<bool(uint16_t)>& teclaPressionada,
                                              const MapaEntrada* mapa);

}  // namespace vantor
