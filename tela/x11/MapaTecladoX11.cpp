#include "tela/x11/MapaTecladoX11.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <bit>
#include <map>

#include "tela/MapaTecladoTabela.h"

namespace vantor {

namespace {

// Levels chosen by these modifiers only: Caps Lock and Num Lock change
// what a key gives, they are never pressed to reach a level.
constexpr unsigned kModificadoresDeNivel = ShiftMask | Mod1Mask | Mod3Mask | Mod4Mask | Mod5Mask;

// The key that sets a modifier: of the keys the modifier map gives it, one
// that is Shift or AltGr itself, else the first.
uint32_t xnTeclaModificador(XkbDescPtr xkb, unsigned bit) {
  uint32_t primeira = 0;
  for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc) {
    if ((xkb->map->modmap[kc] & bit) == 0 || XkbKeyNumGroups(xkb, kc) == 0) continue;
    const KeySym s = XkbKeySymEntry(xkb, kc, 0, 0);
    if (s == XK_Shift_L || s == XK_ISO_Level3_Shift) return kc;
    if (primeira == 0) primeira = kc;
  }
  return primeira;
}

// The modifiers that select `nivel` of a key of that type (the fewest), or
// false when only other modifiers reach it.
bool xlModificadoresNivel(XkbKeyTypePtr tipo, int nivel, unsigned& mods) {
  if (nivel == 0) {
    mods = 0;
    return true;
  }
  bool achou = false;
  for (int i = 0; i < tipo->map_count; ++i) {
    const XkbKTMapEntryRec& e = tipo->map[i];
    if (!e.active || e.level != nivel || (e.mods.mask & ~kModificadoresDeNivel) != 0) continue;
    if (!achou || std::popcount(e.mods.mask) < std::popcount(mods)) mods = e.mods.mask;
    achou = true;
  }
  return achou;
}

}  // namespace

uint32_t xnKeysymUnicode(uint32_t s) {
  if (s >= XK_dead_grave && s <= XK_dead_greek) return 0;
  const uint32_t c = xkb_keysym_to_utf32(s);
  if (c == 0) return 0;
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return c;
  return 0x01000000u | c;
}

std::unique_ptr<MapaTeclado> xoCriarMapaTecladoX11(const std::string& nome, std::string& erro) {
  Display* d = XOpenDisplay(nome.empty() ? nullptr : nome.c_str());
  if (d == nullptr) {
    erro = "o display X " + (nome.empty() ? std::string("($DISPLAY)") : nome) + " não abriu";
    return nullptr;
  }
  int opcode = 0, evento = 0, falha = 0, maior = XkbMajorVersion, menor = XkbMinorVersion;
  XkbDescPtr xkb = nullptr;
  if (XkbQueryExtension(d, &opcode, &evento, &falha, &maior, &menor)) {
    xkb = XkbGetMap(d, XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask, XkbUseCoreKbd);
  }
  if (xkb == nullptr) {
    erro = "o display X não deu o mapa do teclado (XKB)";
    XCloseDisplay(d);
    return nullptr;
  }
  XkbStateRec estado{};
  XkbGetState(d, XkbUseCoreKbd, &estado);
  auto mapa = std::make_unique<MapaTecladoTabela>();
  std::map<unsigned, uint32_t> teclasModificador;
  const auto teclaModificador = [&](unsigned bit) {
    auto m = teclasModificador.find(bit);
    if (m == teclasModificador.end()) {
      m = teclasModificador.emplace(bit, xnTeclaModificador(xkb, 1u << bit)).first;
    }
    return m->second;
  };
  for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc) {
    const int grupos = XkbKeyNumGroups(xkb, kc);
    if (grupos == 0) continue;
    const int grupo = estado.group < grupos ? estado.group : 0;
    XkbKeyTypePtr tipo = XkbKeyKeyType(xkb, kc, grupo);
    for (int nivel = 0; nivel < XkbKeyGroupWidth(xkb, kc, grupo); ++nivel) {
      const KeySym s = XkbKeySymEntry(xkb, kc, nivel, grupo);
      unsigned mods = 0;
      if (s == NoSymbol || !xlModificadoresNivel(tipo, nivel, mods)) continue;
      mapa->xOferecer(static_cast<uint32_t>(s), static_cast<uint32_t>(kc), mods, teclaModificador);
      const uint32_t unicode = xnKeysymUnicode(static_cast<uint32_t>(s));
      if (unicode != 0 && unicode != s) {
        mapa->xOferecer(unicode, static_cast<uint32_t>(kc), mods, teclaModificador);
      }
    }
  }
  XkbFreeKeyboard(xkb, 0, True);
  XCloseDisplay(d);
  return mapa;
}

}  // namespace vantor
