/*
 * Holds the figures in drawing order and turns commands into changes of that list: grow the last
 * stroke, replace a figure in place, append or clear. A running total of coordinates is kept
 * beside the list, and limits are checked before anything changes, so a refused command leaves the
 * drawing as it was.
 */
#include "tela/ModeloDesenho.h"

#include <algorithm>

namespace vantor {

bool ModeloDesenho::xlAplicar(const ComandoEntrada& c) {
  if (c.tipo != kEntradaDesenho) return false;
  if (c.acao == 'l') {
    const bool havia = !tracos.empty();
    xLimpar();
    return havia;
  }
  if (c.pontos.empty()) return false;
  const int32_t n = static_cast<int32_t>(c.pontos.size());
  // Only the last figure can grow; after another is appended, points with the same id begin a new
  // stroke.
  if (c.acao == 'p') {
    // The stroke being drawn grows (its colour stays the first one).
    if (!tracos.empty() && tracos.back().tipo == 'p' && tracos.back().id == c.id) {
      if (totalCoordenadas + n > kMaximoCoordenadas) return false;
      tracos.back().pontos.insert(tracos.back().pontos.end(), c.pontos.begin(), c.pontos.end());
      totalCoordenadas += n;
      return true;
    }
  } else if (c.acao == 's' || c.acao == 'r' || c.acao == 'x') {
    // The same figure moved or changed: in place, keeping its drawing order.
    const auto it = std::find_if(tracos.begin(), tracos.end(), [&](const TracoDesenho& t) {
      return t.id == c.id && t.tipo == c.acao;
    });
    if (it != tracos.end()) {
      // The old points leave the total before the new ones count: 100 held, 4 replaced by 6, gives
      // 102.
      const int32_t novoTotal = totalCoordenadas - static_cast<int32_t>(it->pontos.size()) + n;
      if (novoTotal > kMaximoCoordenadas) return false;
      it->cor = c.cor;
      it->pontos.assign(c.pontos.begin(), c.pontos.end());
      it->texto = c.textoDesenho;
      totalCoordenadas = novoTotal;
      return true;
    }
  } else {
    return false;
  }
  if (tracos.size() >= kMaximoTracos || totalCoordenadas + n > kMaximoCoordenadas) return false;
  TracoDesenho t;
  t.tipo = c.acao;
  t.id = c.id;
  t.cor = c.cor;
  t.pontos.assign(c.pontos.begin(), c.pontos.end());
  if (c.acao == 'x') t.texto = c.textoDesenho;
  tracos.push_back(std::move(t));
  totalCoordenadas += n;
  return true;
}

void ModeloDesenho::xLimpar() {
  tracos.clear();
  totalCoordenadas = 0;
}

uint32_t xnCorDesenho(int indice) {
  static constexpr uint32_t kPaleta[] = {0xE5392B, 0xFFC800, 0x2EAF50,
                                         0x1E7AE0, 0xFFFFFF, 0x101010};
  return kPaleta[std::clamp(indice, 0, 5)];
}

int xnLarguraCaneta(int largura, int altura) {
  const int menor = std::min(largura, altura);
  // Starts at 880 because 880 / 220 is 4, one above the fixed 3; 1080 also gives 4.
  return menor > 879 ? menor / 220 : 3;
}

// A height of 760 gives 19, just above the minimum of 18; 1080 gives 27.
int xnAlturaFonte(int altura) { return altura > 759 ? altura / 40 : 18; }

int xnPixelDesenho(int32_t valor, int lado) {
  // Ten-thousandths of the side, truncated: 5000 on 1920 gives 960. The product is 64-bit so it
  // cannot overflow before the division.
  return static_cast<int>(int64_t{valor} * lado / 10000);
}

}  // namespace vantor
