/*
 * Plays input commands on an X display through XTest. xoMontarEntradas splits a command into
 * records and xnEnviar sends each one as a motion, button or key event; a character that the
 * layout lacks is typed by remapping an empty keycode. `presas` records what this injector holds
 * down, so that it can be released on request or at destruction. The mutex guards the public
 * operations and the destructor, and the private methods rely on the caller for it. A sync ends
 * each operation, pushing out the queued events and clearing the recorded errors.
 */
#include "tela/x11/InjetorX11.h"

#include "tela/EntradaPresa.h"
#include "tela/x11/ConexaoX11.h"
#include "tela/x11/MonitoresX11.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

namespace vantor {

namespace {

// The keysym that types a code point: Latin-1 keysyms equal their code
// point, every other character has the Unicode keysym 0x01000000 + code.
KeySym xnKeysymCaractere(char32_t c) {
  // For example, U+00E9 stays 0xE9, while U+20AC becomes 0x010020AC.
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return c;
  return 0x01000000u | c;
}

// How many characters outside the layout can be mapped at once; one more takes over the oldest
// spare. A layout with fewer empty keycodes gives fewer spares, perhaps none.
constexpr std::size_t kMaximoReservas = 16;

class InjetorX11 final : public InjetorEntrada {
 public:
  explicit InjetorX11(std::unique_ptr<ConexaoX11> c) : conexao(std::move(c)) {
    Display* d = conexao->xoDisplay();
    XDisplayKeycodes(d, &menorCodigo, &maiorCodigo);
    xLerMapa();
    // Spare keycodes: those the map leaves empty, taken from the top.
    for (int k = maiorCodigo; k >= menorCodigo && reservas.size() < kMaximoReservas; --k) {
      if (xlCodigoVazio(k)) reservas.push_back({static_cast<KeyCode>(k), NoSymbol, 0});
    }
  }

  ~InjetorX11() override {
    std::lock_guard<std::mutex> trava(mutex);
    // Held keys are released while their spares are still mapped.
    xSoltarTudoTravado();
    // The spares go back to empty.
    Display* d = conexao->xoDisplay();
    for (const Reserva& r : reservas) {
      if (r.keysym == NoSymbol) continue;
      KeySym vazio[2] = {NoSymbol, NoSymbol};
      // The mapping belongs to the server and is shared by its clients, so it would remain after
      // this connection closes.
      XChangeKeyboardMapping(d, r.codigo, 2, vazio, 1);
    }
    conexao->xlSincronizar();
  }

  int xnExecutar(const ComandoEntrada& comando, const MapaEntrada* mapa) override {
    std::lock_guard<std::mutex> trava(mutex);
    Display* d = conexao->xoDisplay();
    const bool teclado = comando.tipo == kEntradaTecla || comando.tipo == kEntradaTexto ||
                         comando.tipo == kEntradaSoltar;
    // The layout may have changed since the last command, so it is read again before keys are
    // looked up. Pointer commands skip this round trip.
    if (teclado) xLerMapa();
    char estado[32] = {};
    // Only a release command needs the real key state; for the others the zeros make `pressionada`
    // answer false.
    if (comando.tipo == kEntradaSoltar) XQueryKeymap(d, estado);
    const auto pressionada = [&](uint16_t tecla) {
      const KeyCode k = xnCodigo(xnKeysymTecla(tecla), nullptr);
      // One bit per keycode: keycode 50 is bit 2 of byte 6.
      return k != 0 && (estado[k / 8] & (1 << (k % 8))) != 0;
    };
    int enviados = 0;
    for (const RegistroEntrada& r : xoMontarEntradas(comando, pressionada, mapa)) {
      enviados += xnEnviar(r, mapa);
    }
    if (comando.tipo == kEntradaSoltar) enviados += xSoltarTudoTravado();
    // An error found here does not lower the count, which is of events sent.
    conexao->xlSincronizar();
    return enviados;
  }

  void xSoltarTudo() override {
    std::lock_guard<std::mutex> trava(mutex);
    xSoltarTudoTravado();
    conexao->xlSincronizar();
  }

 private:
  struct Reserva {
    KeyCode codigo;
    KeySym keysym;  // what it types now; NoSymbol while unused
    uint64_t uso;   // when it was last used, for reuse of the oldest
  };
  // What a character's press used, kept so that its release lifts the same keycode even if the
  // layout has changed in between.
  struct Digitando {
    KeyCode codigo;
    bool maiuscula;
  };

  void xLerMapa() {
    int n = 0;
    KeySym* m = XGetKeyboardMapping(conexao->xoDisplay(), static_cast<KeyCode>(menorCodigo),
                                    maiorCodigo - menorCodigo + 1, &n);
    porCodigo = n;
    // One row of `n` keysyms per keycode, starting at menorCodigo. With 8 as the lowest keycode
    // and n = 7, the second level of keycode 38 is at (38 - 8) * 7 + 1 = 211.
    mapa.assign(m, m + static_cast<std::size_t>(n) * (maiorCodigo - menorCodigo + 1));
    XFree(m);
  }

  bool xlCodigoVazio(int k) const {
    for (int i = 0; i < porCodigo; ++i) {
      if (mapa[static_cast<std::size_t>(k - menorCodigo) * porCodigo + i] != NoSymbol) return false;
    }
    return true;
  }

  // The keycode whose first (or, with shift, second) level is `ks`; 0 when
  // the map has none. The first level wins.
  KeyCode xnCodigo(KeySym ks, bool* maiuscula) const {
    if (ks == NoSymbol) return 0;
    // Further levels, such as those of AltGr, are not searched; a character found only there is
    // typed through a spare.
    for (int nivel = 0; nivel < std::min(porCodigo, 2); ++nivel) {
      for (int k = menorCodigo; k <= maiorCodigo; ++k) {
        if (mapa[static_cast<std::size_t>(k - menorCodigo) * porCodigo + nivel] == ks) {
          if (maiuscula) *maiuscula = nivel == 1;
          return static_cast<KeyCode>(k);
        }
      }
    }
    return 0;
  }

  int xnTecla(KeyCode k, bool pressionar) {
    if (!XTestFakeKeyEvent(conexao->xoDisplay(), k, pressionar ? True : False, CurrentTime))
      return 0;
    // Recorded only once the event was sent, so `presas` does not list a press that failed.
    presas.xRegistrar(TipoPresa::tecla, k, pressionar);
    return 1;
  }

  int xnBotao(int b, bool pressionar) {
    if (!XTestFakeButtonEvent(conexao->xoDisplay(), static_cast<unsigned>(b),
                              pressionar ? True : False, CurrentTime)) {
      return 0;
    }
    presas.xRegistrar(TipoPresa::botao, static_cast<std::uint32_t>(b), pressionar);
    return 1;
  }

  int xnMover(const RegistroEntrada& r, const MapaEntrada* m) {
    Display* d = conexao->xoDisplay();
    const int tela = DefaultScreen(d);
    int ox = 0, oy = 0, l = DisplayWidth(d, tela), a = DisplayHeight(d, tela);
    // The coordinates span the map's area, or the principal monitor when the record is not for the
    // virtual area. Without a map or a monitor list, they span the whole X screen.
    if (r.areaVirtual && m) {
      ox = m->vx, oy = m->vy, l = m->vl, a = m->va;
    } else if (!r.areaVirtual) {
      const std::vector<MonitorTela> monitores = xoMonitoresX11(d);
      if (!monitores.empty()) {
        const MonitorTela& p = monitores[static_cast<std::size_t>(xnIndicePrincipal(monitores))];
        ox = p.x, oy = p.y, l = p.largura, a = p.altura;
      }
    }
    const auto pixel = [](long abs, int origem, int tamanho) {
      // Scaling by the size minus one puts the largest coordinate on the last pixel: for a monitor
      // at x = 1920 that is 1280 wide, 0 gives 1920 and the maximum gives 3199.
      return origem +
             static_cast<int>(std::lround(static_cast<double>(abs) * std::max(tamanho - 1, 0) /
                                          kCoordenadaAbsolutaMaxima));
    };
    // The map's area may reach past the X screen, so the point is brought back inside it.
    const int x = std::clamp(pixel(r.ax, ox, l), 0, std::max(DisplayWidth(d, tela) - 1, 0));
    const int y = std::clamp(pixel(r.ay, oy, a), 0, std::max(DisplayHeight(d, tela) - 1, 0));
    return XTestFakeMotionEvent(d, tela, x, y, CurrentTime) ? 1 : 0;
  }

  // The keycode that types c, mapping a spare one when the map lacks it.
  KeyCode xnCodigoCaractere(char32_t c, bool& maiuscula) {
    const KeySym ks = xnKeysymCaractere(c);
    maiuscula = false;
    // A count of lookups, not a time. Spares not yet used have 0, so they are taken before any
    // used one is remapped.
    ++relogio;
    for (Reserva& r : reservas) {
      if (r.keysym == ks) {
        r.uso = relogio;
        return r.codigo;
      }
    }
    // The match is exact: a layout that lists the euro sign under its older keysym 0x20AC does not
    // match 0x010020AC, and a spare is used.
    if (const KeyCode k = xnCodigo(ks, &maiuscula)) return k;
    // The oldest spare that is not being held down.
    Reserva* escolhida = nullptr;
    for (Reserva& r : reservas) {
      // Remapping a held key would change its meaning before its release.
      if (presas.xlPresa(TipoPresa::tecla, r.codigo)) continue;
      if (!escolhida || r.uso < escolhida->uso) escolhida = &r;
    }
    if (!escolhida) return 0;
    // The same keysym on both levels gives the same character whether Shift is down or not.
    KeySym niveis[2] = {ks, ks};
    XChangeKeyboardMapping(conexao->xoDisplay(), escolhida->codigo, 2, niveis, 1);
    // The server must have the new mapping before the key event is sent. If it refused, the spare
    // keeps its old record.
    if (!conexao->xlSincronizar()) return 0;
    escolhida->keysym = ks;
    escolhida->uso = relogio;
    return escolhida->codigo;
  }

  int xnEnviar(const RegistroEntrada& r, const MapaEntrada* m) {
    switch (r.tipo) {
      case RegistroEntrada::kMover:
        return xnMover(r, m);
      case RegistroEntrada::kBotao:
        return xnBotao(r.botao, r.pressionado);
      case RegistroEntrada::kTecla: {
        const KeyCode k = xnCodigo(r.keysym, nullptr);
        return k ? xnTecla(k, r.pressionado) : 0;
      }
      case RegistroEntrada::kCaractere: {
        const KeyCode shift = xnCodigo(XK_Shift_L, nullptr);
        if (r.pressionado) {
          bool maiuscula = false;
          const KeyCode k = xnCodigoCaractere(r.caractere, maiuscula);
          // A second-level character cannot be typed without a Shift key in the map, so nothing is
          // pressed.
          if (!k || (maiuscula && !shift)) return 0;
          // Shift stays down until the character's release and is not counted in the result.
          if (maiuscula) xnTecla(shift, true);
          presas.xDigitou(r.caractere, {k, maiuscula});
          return xnTecla(k, true);
        }
        const std::optional<Digitando> feito = presas.xoSoltouCaractere(r.caractere);
        // A release without a recorded press sends nothing.
        if (!feito) return 0;
        const int n = xnTecla(feito->codigo, false);
        // Shift goes up after the key, the reverse of the press.
        if (feito->maiuscula) xnTecla(shift, false);
        return n;
      }
    }
    return 0;
  }

  // Expects the mutex to be held. A Shift pressed for a character is released here too, since
  // xnTecla recorded it like any other key.
  int xSoltarTudoTravado() {
    int n = 0;
    for (const Presa& p : presas.xoPresas()) {
      n += p.tipo == TipoPresa::tecla ? xnTecla(static_cast<KeyCode>(p.numero), false)
                                      : xnBotao(static_cast<int>(p.numero), false);
    }
    presas.xEsquecerDigitados();
    return n;
  }

  std::mutex mutex;
  std::unique_ptr<ConexaoX11> conexao;
  int menorCodigo = 8;
  int maiorCodigo = 255;
  int porCodigo = 0;
  std::vector<KeySym> mapa;
  std::vector<Reserva> reservas;
  uint64_t relogio = 0;
  EntradaPresa<Digitando> presas;  // held through this injector
};

}  // namespace

std::unique_ptr<InjetorEntrada> xoCriarInjetorX11(const std::string& nome, std::string& erro) {
  auto conexao = std::make_unique<ConexaoX11>(nome);
  if (!*conexao) {
    erro = xaErroAbrirDisplay(nome);
    return nullptr;
  }
  int evento, erroBase, maior, menor;
  // The injector's constructor uses the connection at once and its methods assume XTest, so both
  // are checked before it is made.
  if (!XTestQueryExtension(conexao->xoDisplay(), &evento, &erroBase, &maior, &menor)) {
    erro = "a tela X não oferece a extensão XTest";
    return nullptr;
  }
  return std::make_unique<InjetorX11>(std::move(conexao));
}

}  // namespace vantor
