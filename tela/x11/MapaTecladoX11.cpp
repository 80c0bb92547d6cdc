#include "tela/x11/MapaTecladoX11.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <bit>
#include <map>
#include <tuple>

namespace vantor {

namespace {

// X keycodes are evdev codes plus 8.
constexpr uint32_t kDeslocamentoEvdev = 8;
// Levels chosen by these modifiers only: Caps Lock and Num Lock change
// what a key gives, they are never pressed to reach a level.
constexpr unsigned kModificadoresDeNivel = ShiftMask | Mod1Mask | Mod3Mask | Mod4Mask | Mod5Mask;

class MapaTecladoX11 final : public MapaTeclado {
 public:
  bool xlCombinacao(uint32_t keysym, CombinacaoTecla& combinacao) const override {
    const auto it = tabela.find(keysym);
    if (it == tabela.end()) return false;
    combinacao = it->second;
    return true;
  }

  std::map<uint32_t, CombinacaoTecla> tabela;
};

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
  auto mapa = std::make_unique<MapaTecladoX11>();
  std::map<unsigned, uint32_t> teclasModificador;
  // Best first: fewer modifiers, Shift before AltGr, then the lower key.
  std::map<uint32_t, std::tuple<int, unsigned, int>> ordem;
  const auto anotar = [&](uint32_t keysym, int kc, unsigned mods) {
    const std::tuple<int, unsigned, int> chave{std::popcount(mods), mods, kc};
    const auto it = ordem.find(keysym);
    if (it != ordem.end() && it->second <= chave) return;
    CombinacaoTecla c;
    c.codigo = static_cast<uint32_t>(kc) - kDeslocamentoEvdev;
    for (unsigned bit = 1; bit <= Mod5Mask; bit <<= 1) {
      if ((mods & bit) == 0) continue;
      auto m = teclasModificador.find(bit);
      if (m == teclasModificador.end()) m = teclasModificador.emplace(bit, xnTeclaModificador(xkb, bit)).first;
      if (m->second <= kDeslocamentoEvdev) return;  // nothing sets it
      c.modificadores.push_back(m->second - kDeslocamentoEvdev);
    }
    ordem[keysym] = chave;
    mapa->tabela[keysym] = std::move(c);
  };
  for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc) {
    if (kc <= static_cast<int>(kDeslocamentoEvdev)) continue;
    const int grupos = XkbKeyNumGroups(xkb, kc);
    if (grupos == 0) continue;
    const int grupo = estado.group < grupos ? estado.group : 0;
    XkbKeyTypePtr tipo = XkbKeyKeyType(xkb, kc, grupo);
    for (int nivel = 0; nivel < XkbKeyGroupWidth(xkb, kc, grupo); ++nivel) {
      const KeySym s = XkbKeySymEntry(xkb, kc, nivel, grupo);
      unsigned mods = 0;
      if (s == NoSymbol || !xlModificadoresNivel(tipo, nivel, mods)) continue;
      anotar(static_cast<uint32_t>(s), kc, mods);
      const uint32_t unicode = xnKeysymUnicode(static_cast<uint32_t>(s));
      if (unicode != 0 && unicode != s) anotar(unicode, kc, mods);
    }
  }
  XkbFreeKeyboard(xkb, 0, True);
  XCloseDisplay(d);
  return mapa;
}

}  // namespace vantor
