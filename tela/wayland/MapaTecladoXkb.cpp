/*
 * Turns a compositor's keymap text into a table that gives, for a keysym or its character code,
 * the key to press and the modifier keys to hold with it. After xkbcommon compiles the text, a
 * first pass presses each key alone to learn which key sets which modifier. A second pass walks
 * the levels of every key and offers each symbol to the table with the modifiers that reach it.
 * The second looks modifier keys up in what the first found, so the order matters.
 */
#include "tela/wayland/MapaTecladoXkb.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <bit>
#include <map>

#include "tela/MapaTecladoTabela.h"

#include "tela/x11/MapaTecladoX11.h"

namespace vantor {

namespace {

// Keycodes are evdev codes plus 8, as on X.
constexpr xkb_keycode_t kDeslocamentoEvdev = 8;
// Keys past X's last keycode never reach a window of XWayland: the text
// goes by the keys both kinds of window get.
constexpr xkb_keycode_t kUltimaTeclaX = 255;
constexpr xkb_keysym_t kShiftL = 0xffe1, kNivel3 = 0xfe03;

// Frees both xkbcommon objects on every return, the keymap before the context; either may still be
// null after an early failure.
struct Liberar {
  xkb_context* contexto = nullptr;
  xkb_keymap* keymap = nullptr;
  ~Liberar() {
    if (keymap != nullptr) xkb_keymap_unref(keymap);
    if (contexto != nullptr) xkb_context_unref(contexto);
  }
};

}  // namespace

std::unique_ptr<MapaTeclado> xoMapaTecladoDoKeymap(const std::string& texto, uint32_t grupo,
                                                   std::string& erro) {
  Liberar x;
  // The text is complete in itself: no include path, nothing from the
  // environment.
  x.contexto = xkb_context_new(
      static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
  if (x.contexto == nullptr) {
    erro = "o xkbcommon não iniciou";
    return nullptr;
  }
  xkb_context_set_log_level(x.contexto, XKB_LOG_LEVEL_CRITICAL);
  x.keymap = xkb_keymap_new_from_buffer(x.contexto, texto.data(), texto.size(),
                                        XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (x.keymap == nullptr) {
    erro = "o mapa do teclado do compositor não é um keymap XKB válido";
    return nullptr;
  }
  // Levels chosen by these modifiers only: Caps Lock, Num Lock and Control
  // are never pressed to reach a level.
  xkb_mod_mask_t deNivel = 0;
  // A name the keymap lacks adds no bit. With the usual X order (Shift 0, Lock 1, Control 2, Mod1
  // 3 to Mod5 7) the mask is 0xE9.
  for (const char* nome : {XKB_MOD_NAME_SHIFT, "Mod1", "Mod3", "Mod4", "Mod5"}) {
    const xkb_mod_index_t i = xkb_keymap_mod_get_index(x.keymap, nome);
    if (i != XKB_MOD_INVALID && i < 32) deNivel |= 1u << i;
  }
  const xkb_keycode_t primeira = xkb_keymap_min_keycode(x.keymap);
  const xkb_keycode_t ultima = std::min(xkb_keymap_max_keycode(x.keymap), kUltimaTeclaX);

  // The key that sets each modifier (held down alone): one that is Shift or
  // AltGr itself, else the lowest.
  std::map<unsigned, xkb_keycode_t> teclaModificador;
  std::map<unsigned, bool> preferida;
  for (xkb_keycode_t kc = primeira; kc <= ultima && kc != 0; ++kc) {
    if (kc <= kDeslocamentoEvdev || xkb_keymap_num_layouts_for_key(x.keymap, kc) == 0) continue;
    // A fresh state for each key: in a shared one the keys pressed before would still count as
    // held.
    xkb_state* s = xkb_state_new(x.keymap);
    if (s == nullptr) continue;
    xkb_state_update_key(s, kc, XKB_KEY_DOWN);
    const xkb_mod_mask_t mods = xkb_state_serialize_mods(s, XKB_STATE_MODS_DEPRESSED);
    xkb_state_unref(s);
    const xkb_keysym_t* simbolos = nullptr;
    const int n = xkb_keymap_key_get_syms_by_level(x.keymap, kc, 0, 0, &simbolos);
    const bool propria = n > 0 && (simbolos[0] == kShiftL || simbolos[0] == kNivel3);
    for (unsigned bit = 0; bit < 32; ++bit) {
      if ((mods & (1u << bit)) == 0) continue;
      // If keys 50 and 62 both set bit 0 and only 62 is Shift_L, 62 replaces 50; if 50 is, it
      // stays.
      if (teclaModificador.count(bit) == 0 || (propria && !preferida[bit])) {
        teclaModificador[bit] = kc;
        preferida[bit] = propria;
      }
    }
  }

  auto mapa = std::make_unique<MapaTecladoTabela>();
  // 0 means no key sets the modifier; it can't be a real answer, as the first pass records only
  // codes above 8.
  const auto teclaDe = [&](unsigned bit) -> uint32_t {
    const auto m = teclaModificador.find(bit);
    return m == teclaModificador.end() ? 0 : m->second;
  };
  for (xkb_keycode_t kc = primeira; kc <= ultima && kc != 0; ++kc) {
    const xkb_layout_index_t grupos = xkb_keymap_num_layouts_for_key(x.keymap, kc);
    if (grupos == 0) continue;
    // With grupo 1, a key that has a single layout is read from layout 0.
    const xkb_layout_index_t g = grupo < grupos ? grupo : 0;
    const xkb_level_index_t niveis = xkb_keymap_num_levels_for_key(x.keymap, kc, g);
    for (xkb_level_index_t nivel = 0; nivel < niveis; ++nivel) {
      const xkb_keysym_t* simbolos = nullptr;
      if (xkb_keymap_key_get_syms_by_level(x.keymap, kc, g, nivel, &simbolos) != 1) continue;
      const xkb_keysym_t s = simbolos[0];
      xkb_mod_mask_t mods = 0;
      if (nivel > 0) {
        xkb_mod_mask_t mascaras[32];
        const std::size_t n =
            xkb_keymap_key_get_mods_for_level(x.keymap, kc, g, nivel, mascaras, 32);
        bool achou = false;
        // The mask with the fewest modifiers wins, the earlier on a tie. For a letter's capital
        // reached by Lock (0x02) or Shift (0x01), Lock is dropped as outside deNivel and Shift
        // stays; a level with no usable mask is not offered.
        for (std::size_t i = 0; i < n; ++i) {
          if (mascaras[i] == 0 || (mascaras[i] & ~deNivel) != 0) continue;
          if (!achou || std::popcount(mascaras[i]) < std::popcount(mods)) mods = mascaras[i];
          achou = true;
        }
        if (!achou) continue;
      }
      mapa->xOferecer(s, kc, mods, teclaDe);
      // A keysym equal to its character code, as 0x61 for "a", is offered once only.
      const uint32_t unicode = xnKeysymUnicode(s);
      if (unicode != 0 && unicode != s) mapa->xOferecer(unicode, kc, mods, teclaDe);
    }
  }
  return mapa;
}

}  // namespace vantor
