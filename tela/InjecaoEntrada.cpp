/*
 * Translates one command from the attendant into the list of records an injector is to carry out,
 * in order. xoMontarEntradas chooses by the command's type and the small builders fill in the
 * records; positions pass through xMapearPonto when there is a usable map, and key numbers through
 * xnKeysymTecla. No state is kept here: which keys are down is asked of the caller, and a command
 * that makes no sense gives an empty list.
 */
#include "tela/InjecaoEntrada.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>

namespace vantor {

namespace {

// Clamped before rounding, so a point outside the area ends on its border.
long xnArredondar(double v) {
  return std::lround(std::clamp(v, 0.0, static_cast<double>(kCoordenadaAbsolutaMaxima)));
}

bool xlMapaUtil(const MapaEntrada* mapa) {
  return mapa && mapa->vl > 0 && mapa->va > 0 && mapa->l > 0;
}

RegistroEntrada xoMover(double fracaoX, double fracaoY, const MapaEntrada* mapa) {
  RegistroEntrada r;
  r.tipo = RegistroEntrada::kMover;
  fracaoX = std::clamp(fracaoX, 0.0, 1.0);
  fracaoY = std::clamp(fracaoY, 0.0, 1.0);
  // areaVirtual records which scale the coordinates are on: the whole virtual area with a map,
  // otherwise the fraction stretched directly over the absolute range.
  if (xlMapaUtil(mapa)) {
    xMapearPonto(*mapa, fracaoX, fracaoY, r.ax, r.ay);
    r.areaVirtual = true;
  } else {
    r.ax = xnArredondar(fracaoX * kCoordenadaAbsolutaMaxima);
    r.ay = xnArredondar(fracaoY * kCoordenadaAbsolutaMaxima);
    r.areaVirtual = false;
  }
  return r;
}

RegistroEntrada xoBotao(int botao, bool pressionado) {
  RegistroEntrada r;
  r.tipo = RegistroEntrada::kBotao;
  r.botao = botao;
  r.pressionado = pressionado;
  return r;
}

RegistroEntrada xoTecla(int tecla, uint32_t keysym, bool pressionado) {
  RegistroEntrada r;
  r.tipo = RegistroEntrada::kTecla;
  r.tecla = tecla;
  r.keysym = keysym;
  r.pressionado = pressionado;
  return r;
}

RegistroEntrada xoCaractere(char32_t c, bool pressionado) {
  RegistroEntrada r;
  r.tipo = RegistroEntrada::kCaractere;
  r.caractere = c;
  r.pressionado = pressionado;
  return r;
}

// The modifiers that "soltar" releases when they are down, in this order.
constexpr int kModificadores[] = {160, 161, 162, 163, 164, 165, 91, 92};

}  // namespace

void xMapearPonto(const MapaEntrada& mapa, double fracaoX, double fracaoY, long& ax, long& ay) {
  fracaoX = std::clamp(fracaoX, 0.0, 1.0);
  fracaoY = std::clamp(fracaoY, 0.0, 1.0);
  // Fractions run from the first pixel to the last, hence the - 1 here and in dx. For a monitor
  // 1920 wide at x = 1920 in a virtual area of 3840 from 0, fraction 1 gives 1920 + 1919 = 3839,
  // and 3839 / 3839 is exactly the maximum coordinate.
  const double px = mapa.x + std::max(mapa.l - 1, 0) * fracaoX;
  const double py = mapa.y + std::max(mapa.a - 1, 0) * fracaoY;
  // An area one pixel wide would otherwise divide by zero.
  const double dx = mapa.vl - 1 > 0 ? mapa.vl - 1 : 1;
  const double dy = mapa.va - 1 > 0 ? mapa.va - 1 : 1;
  ax = xnArredondar((px - mapa.vx) * kCoordenadaAbsolutaMaxima / dx);
  ay = xnArredondar((py - mapa.vy) * kCoordenadaAbsolutaMaxima / dy);
}

// Names the key, not the character typed: letters give the lower-case keysym, and a capital comes
// from Shift sent as a key of its own. The ranges rely on consecutive keysyms, so 116 is XK_F1 +
// 4, which is XK_F5.
uint32_t xnKeysymTecla(int tecla) {
  if (tecla >= '0' && tecla <= '9') return XK_0 + static_cast<uint32_t>(tecla - '0');
  if (tecla >= 'A' && tecla <= 'Z') return XK_a + static_cast<uint32_t>(tecla - 'A');
  if (tecla >= 96 && tecla <= 105) return XK_KP_0 + static_cast<uint32_t>(tecla - 96);
  if (tecla >= 112 && tecla <= 135) return XK_F1 + static_cast<uint32_t>(tecla - 112);
  switch (tecla) {
    case 8:
      return XK_BackSpace;
    case 9:
      return XK_Tab;
    case 12:
      return XK_Clear;
    case 13:
      return XK_Return;
    // The modifiers without a side are taken as the left ones, so 16 and 160 give the same keysym.
    case 16:
      return XK_Shift_L;
    case 17:
      return XK_Control_L;
    case 18:
      return XK_Alt_L;
    case 19:
      return XK_Pause;
    case 20:
      return XK_Caps_Lock;
    case 27:
      return XK_Escape;
    case 32:
      return XK_space;
    case 33:
      return XK_Prior;
    case 34:
      return XK_Next;
    case 35:
      return XK_End;
    case 36:
      return XK_Home;
    case 37:
      return XK_Left;
    case 38:
      return XK_Up;
    case 39:
      return XK_Right;
    case 40:
      return XK_Down;
    case 41:
      return XK_Select;
    case 42:
      return XK_Print;
    case 43:
      return XK_Execute;
    case 44:
      return XK_Print;
    case 45:
      return XK_Insert;
    case 46:
      return XK_Delete;
    case 47:
      return XK_Help;
    case 91:
      return XK_Super_L;
    case 92:
      return XK_Super_R;
    case 93:
      return XK_Menu;
    case 106:
      return XK_KP_Multiply;
    case 107:
      return XK_KP_Add;
    case 108:
      return XK_KP_Separator;
    case 109:
      return XK_KP_Subtract;
    case 110:
      return XK_KP_Decimal;
    case 111:
      return XK_KP_Divide;
    case 144:
      return XK_Num_Lock;
    case 145:
      return XK_Scroll_Lock;
    case 160:
      return XK_Shift_L;
    case 161:
      return XK_Shift_R;
    case 162:
      return XK_Control_L;
    case 163:
      return XK_Control_R;
    case 164:
      return XK_Alt_L;
    case 165:
      return XK_Alt_R;
    case 166:
      return XF86XK_Back;
    case 167:
      return XF86XK_Forward;
    case 168:
      return XF86XK_Refresh;
    case 169:
      return XF86XK_Stop;
    case 170:
      return XF86XK_Search;
    case 171:
      return XF86XK_Favorites;
    case 172:
      return XF86XK_HomePage;
    case 173:
      return XF86XK_AudioMute;
    case 174:
      return XF86XK_AudioLowerVolume;
    case 175:
      return XF86XK_AudioRaiseVolume;
    case 176:
      return XF86XK_AudioNext;
    case 177:
      return XF86XK_AudioPrev;
    case 178:
      return XF86XK_AudioStop;
    case 179:
      return XF86XK_AudioPlay;
    case 180:
      return XF86XK_Mail;
    case 186:
      // Punctuation gives the symbol the key has without Shift.
      return XK_semicolon;
    case 187:
      return XK_equal;
    case 188:
      return XK_comma;
    case 189:
      return XK_minus;
    case 190:
      return XK_period;
    case 191:
      return XK_slash;
    case 192:
      return XK_grave;
    case 219:
      return XK_bracketleft;
    case 220:
      return XK_backslash;
    case 221:
      return XK_bracketright;
    case 222:
      return XK_apostrophe;
    case 226:
      return XK_less;
    default:
      // Zero means no keysym, and xoMontarEntradas then leaves the key out.
      return 0;
  }
}

std::vector<RegistroEntrada> xoMontarEntradas(const ComandoEntrada& comando,
                                              const std::function<bool(uint16_t)>& teclaPressionada,
                                              const MapaEntrada* mapa) {
  std::vector<RegistroEntrada> r;
  switch (comando.tipo) {
    case kEntradaMover:
      r.push_back(xoMover(comando.x, comando.y, mapa));
      break;
    case kEntradaBotao: {
      static constexpr int kBotoes[] = {kBotaoEsquerdo, kBotaoMeio, kBotaoDireito};
      // An unknown button drops the whole command, the pointer's move included; the check also
      // guards the index into kBotoes.
      if (comando.botao < 0 || comando.botao > 2) break;
      // The move comes first so that the press or release happens at the command's own position,
      // whatever moves came before.
      r.push_back(xoMover(comando.x, comando.y, mapa));
      r.push_back(xoBotao(kBotoes[comando.botao], comando.pressionado));
      break;
    }
    case kEntradaRoda: {
      // A positive dy turns the wheel towards the user (scrolls down).
      const int botao = comando.dy > 0 ? kRodaBaixo : kRodaCima;
      // Each notch is a press and a release of a wheel button. At most 10 go out per command, so a
      // dy of 25 gives 20 records and a dy of 0 none.
      const int passos = std::min(std::abs(comando.dy), 10);
      for (int i = 0; i < passos; ++i) {
        r.push_back(xoBotao(botao, true));
        r.push_back(xoBotao(botao, false));
      }
      break;
    }
    case kEntradaTecla: {
      const uint32_t keysym = xnKeysymTecla(comando.tecla);
      if (keysym != 0) r.push_back(xoTecla(comando.tecla, keysym, comando.pressionado));
      break;
    }
    case kEntradaTexto: {
      const std::u16string& t = comando.texto;
      for (std::size_t i = 0; i < t.size(); ++i) {
        char32_t c = t[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < t.size() && t[i + 1] >= 0xDC00 &&
            t[i + 1] <= 0xDFFF) {
          // Joins the two halves of a UTF-16 pair: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200
          // = 0x1F600. The extra ++i keeps the second half from being read again as a lone one.
          c = 0x10000 + ((c - 0xD800) << 10) + (t[i + 1] - 0xDC00);
          ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
          continue;  // a lone half names no character
        }
        // Released before the next character is pressed, so a doubled letter is two strokes.
        r.push_back(xoCaractere(c, true));
        r.push_back(xoCaractere(c, false));
      }
      break;
    }
    case kEntradaSoltar:
      for (int tecla : kModificadores) {
        // Only modifiers reported as down are released; without the callback the list stays empty.
        if (teclaPressionada && teclaPressionada(static_cast<uint16_t>(tecla))) {
          r.push_back(xoTecla(tecla, xnKeysymTecla(tecla), false));
        }
      }
      break;
    default:
      break;
  }
  return r;
}

}  // namespace vantor
