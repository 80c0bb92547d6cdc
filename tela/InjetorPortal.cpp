#include "tela/InjetorPortal.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

#include "tela/EntradaPresa.h"

namespace vantor {

namespace {

// The keysym that types a code point: Latin-1 keysyms equal their code
// point, every other character has the Unicode keysym 0x01000000 + code.
uint32_t xnKeysymCaractere(char32_t c) {
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return c;
  return 0x01000000u | c;
}

// The stream holding a desktop point; for a point on none (beside a
// smaller monitor, on the picture of all of them) the nearest one.
const FluxoPortal* xoFluxoMaisPerto(const std::vector<FluxoPortal>& fluxos, double px, double py) {
  const FluxoPortal* alvo = &fluxos[0];
  double melhor = -1;
  for (const FluxoPortal& f : fluxos) {
    const double dx = std::max({f.x - px, 0.0, px - (f.x + f.largura - 1.0)});
    const double dy = std::max({f.y - py, 0.0, py - (f.y + f.altura - 1.0)});
    const double d = dx * dx + dy * dy;
    if (melhor < 0 || d < melhor) {
      alvo = &f;
      melhor = d;
    }
    if (d == 0) break;
  }
  return alvo;
}

// What typing a character left pressed, released in reverse when the
// character's key is let go: keys by evdev code (modifiers first), or a
// keysym.
struct Digitado {
  std::vector<uint32_t> codigos;
  uint32_t keysym = 0;
};

class InjetorPortal final : public InjetorEntrada {
 public:
  InjetorPortal(std::function<std::shared_ptr<SessaoPortal>()> s,
                std::shared_ptr<const MapaTeclado> m)
      : sessaoAtual(std::move(s)), teclado(std::move(m)) {}

  ~InjetorPortal() override { xSoltarTudo(); }

  int xnExecutar(const ComandoEntrada& comando, const MapaEntrada* mapa) override {
    std::lock_guard<std::mutex> trava(mutex);
    const std::shared_ptr<SessaoPortal> sessao = sessaoAtual ? sessaoAtual() : nullptr;
    if (!sessao) return 0;
    const auto pressionada = [&](uint16_t tecla) {
      return presas.xlPresa(TipoPresa::tecla, xnKeysymTecla(tecla));
    };
    int enviados = 0;
    for (const RegistroEntrada& r : xoMontarEntradas(comando, pressionada, mapa)) {
      enviados += xnEnviar(*sessao, r, mapa);
    }
    if (comando.tipo == kEntradaSoltar) enviados += xnSoltarTravado(*sessao);
    return enviados;
  }

  void xSoltarTudo() override {
    std::lock_guard<std::mutex> trava(mutex);
    const std::shared_ptr<SessaoPortal> sessao = sessaoAtual ? sessaoAtual() : nullptr;
    if (sessao) {
      xnSoltarTravado(*sessao);
    } else {
      presas.xEsquecer();
    }
  }

 private:
  int xnTecla(SessaoPortal& s, uint32_t keysym, bool pressionar) {
    if (!s.xlTecla(keysym, pressionar)) return 0;
    presas.xRegistrar(TipoPresa::tecla, keysym, pressionar);
    return 1;
  }

  int xnCodigo(SessaoPortal& s, uint32_t codigo, bool pressionar) {
    if (!s.xlCodigoTecla(codigo, pressionar)) return 0;
    presas.xRegistrar(TipoPresa::codigo, codigo, pressionar);
    return 1;
  }

  // Presses what types `keysym`: its key with the modifiers of its level
  // where the layout has it, else the keysym itself. What was pressed goes
  // into `feito`; 0 when the portal refused the key.
  int xnPressionarSimbolo(SessaoPortal& s, uint32_t keysym, Digitado& feito) {
    CombinacaoTecla c;
    if (teclado && teclado->xlCombinacao(keysym, c)) {
      c.modificadores.push_back(c.codigo);
      for (const uint32_t codigo : c.modificadores) {
        if (!xnCodigo(s, codigo, true)) {
          // Nothing stays held from a key the portal refused.
          xnSoltarDigitado(s, feito);
          feito = Digitado{};
          return 0;
        }
        feito.codigos.push_back(codigo);
      }
      return 1;
    }
    if (!xnTecla(s, keysym, true)) return 0;
    feito.keysym = keysym;
    return 1;
  }

  int xnSoltarDigitado(SessaoPortal& s, const Digitado& feito) {
    int n = feito.keysym != 0 ? xnTecla(s, feito.keysym, false) : 0;
    for (auto it = feito.codigos.rbegin(); it != feito.codigos.rend(); ++it) n += xnCodigo(s, *it, false);
    return n;
  }

  int xnBotao(SessaoPortal& s, int botao, bool pressionar) {
    if (botao == kRodaCima || botao == kRodaBaixo) {
      // A wheel click is one discrete step, sent when pressed.
      if (!pressionar) return 0;
      return s.xlRoda(botao == kRodaBaixo ? 1 : -1) ? 1 : 0;
    }
    const int codigo = botao == kBotaoEsquerdo ? kBotaoEvdevEsquerdo
                       : botao == kBotaoMeio   ? kBotaoEvdevMeio
                       : botao == kBotaoDireito ? kBotaoEvdevDireito
                                                : 0;
    if (codigo == 0 || !s.xlBotao(codigo, pressionar)) return 0;
    presas.xRegistrar(TipoPresa::botao, static_cast<uint32_t>(codigo), pressionar);
    return 1;
  }

  int xnMover(SessaoPortal& s, const RegistroEntrada& r, const MapaEntrada* m) {
    const std::vector<FluxoPortal> fluxos = s.xoFluxos();
    if (fluxos.empty()) return 0;
    // Back from 0..65535 to desktop pixels: over the virtual desktop with a
    // map, over the first stream (the monitor being shown) without one.
    double ox = fluxos[0].x, oy = fluxos[0].y, l = fluxos[0].largura, a = fluxos[0].altura;
    if (r.areaVirtual && m) ox = m->vx, oy = m->vy, l = m->vl, a = m->va;
    // Rounded to whole pixels first: 0..65535 carries less than a pixel of
    // error, which must not move a point across a monitor's edge.
    const double px =
        std::round(ox + static_cast<double>(r.ax) * std::max(l - 1, 0.0) / kCoordenadaAbsolutaMaxima);
    const double py =
        std::round(oy + static_cast<double>(r.ay) * std::max(a - 1, 0.0) / kCoordenadaAbsolutaMaxima);
    const FluxoPortal* alvo = xoFluxoMaisPerto(fluxos, px, py);
    const double x = std::clamp(px - alvo->x, 0.0, std::max(alvo->largura - 1, 0) * 1.0);
    const double y = std::clamp(py - alvo->y, 0.0, std::max(alvo->altura - 1, 0) * 1.0);
    return s.xlMoverPonteiro(alvo->no, x, y) ? 1 : 0;
  }

  // A character: its own key where the layout has one; else, with an
  // accent, the dead key then the base letter (the portal drops a ready-made
  // letter the layout has no key for); else its keysym.
  int xnCaractere(SessaoPortal& s, char32_t c, bool pressionar) {
    if (!pressionar) {
      const std::optional<Digitado> feito = presas.xoSoltouCaractere(c);
      return feito ? xnSoltarDigitado(s, *feito) : 0;
    }
    uint32_t morta = 0;
    char32_t base = c;
    CombinacaoTecla propria;
    int n = 0;
    if (!(teclado && teclado->xlCombinacao(xnKeysymCaractere(c), propria)) &&
        xlDecomporAcento(c, morta, base)) {
      Digitado acento;
      n += xnPressionarSimbolo(s, morta, acento);
      n += xnSoltarDigitado(s, acento);
    }
    Digitado feito;
    const int pressionou = xnPressionarSimbolo(s, xnKeysymCaractere(base), feito);
    if (pressionou) presas.xDigitou(c, std::move(feito));
    return n + pressionou;
  }

  int xnEnviar(SessaoPortal& s, const RegistroEntrada& r, const MapaEntrada* m) {
    switch (r.tipo) {
      case RegistroEntrada::kMover:
        return xnMover(s, r, m);
      case RegistroEntrada::kBotao:
        return xnBotao(s, r.botao, r.pressionado);
      case RegistroEntrada::kTecla:
        return r.keysym != 0 ? xnTecla(s, r.keysym, r.pressionado) : 0;
      case RegistroEntrada::kCaractere:
        return xnCaractere(s, r.caractere, r.pressionado);
    }
    return 0;
  }

  int xnSoltarTravado(SessaoPortal& s) {
    int n = 0;
    for (const Presa& p : presas.xoPresas()) {
      switch (p.tipo) {
        case TipoPresa::tecla:
          n += xnTecla(s, p.numero, false);
          break;
        case TipoPresa::botao:
          n += s.xlBotao(static_cast<int>(p.numero), false) ? 1 : 0;
          break;
        case TipoPresa::codigo:
          n += xnCodigo(s, p.numero, false);
          break;
      }
    }
    presas.xEsquecer();
    return n;
  }

  std::mutex mutex;
  std::function<std::shared_ptr<SessaoPortal>()> sessaoAtual;
  std::shared_ptr<const MapaTeclado> teclado;
  // Held through this injector: keys by keysym and by evdev code, buttons
  // by evdev code.
  EntradaPresa<Digitado> presas;
};

}  // namespace

bool xlDecomporAcento(char32_t c, uint32_t& teclaMorta, char32_t& base) {
  constexpr uint32_t kGrave = 0xfe50, kAgudo = 0xfe51, kCircunflexo = 0xfe52, kTil = 0xfe53,
                     kTrema = 0xfe57;
  struct Acento {
    char32_t c;
    uint32_t morta;
    char base;
  };
  static constexpr Acento kTabela[] = {
      {U'à', kGrave, 'a'},       {U'á', kAgudo, 'a'},  {U'â', kCircunflexo, 'a'},
      {U'ã', kTil, 'a'},         {U'ä', kTrema, 'a'},  {U'è', kGrave, 'e'},
      {U'é', kAgudo, 'e'},       {U'ê', kCircunflexo, 'e'}, {U'ë', kTrema, 'e'},
      {U'ì', kGrave, 'i'},       {U'í', kAgudo, 'i'},  {U'î', kCircunflexo, 'i'},
      {U'ï', kTrema, 'i'},       {U'ò', kGrave, 'o'},  {U'ó', kAgudo, 'o'},
      {U'ô', kCircunflexo, 'o'}, {U'õ', kTil, 'o'},    {U'ö', kTrema, 'o'},
      {U'ù', kGrave, 'u'},       {U'ú', kAgudo, 'u'},  {U'û', kCircunflexo, 'u'},
      {U'ü', kTrema, 'u'},       {U'ý', kAgudo, 'y'},  {U'ÿ', kTrema, 'y'},
      {U'ñ', kTil, 'n'},
  };
  // Latin-1 capitals sit 0x20 below their small letters (× is no letter).
  const bool maiuscula = c >= 0xC0 && c <= 0xDE && c != 0xD7;
  const char32_t minuscula = maiuscula ? c + 0x20 : c;
  for (const Acento& a : kTabela) {
    if (a.c == minuscula) {
      teclaMorta = a.morta;
      base = maiuscula ? static_cast<char32_t>(a.base - 0x20) : static_cast<char32_t>(a.base);
      return true;
    }
  }
  return false;
}

std::unique_ptr<InjetorEntrada> xoCriarInjetorPortal(
    std::function<std::shared_ptr<SessaoPortal>()> sessaoAtual,
    std::shared_ptr<const MapaTeclado> teclado) {
  return std::make_unique<InjetorPortal>(std::move(sessaoAtual), std::move(teclado));
}

}  // namespace vantor
