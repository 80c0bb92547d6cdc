#include "testes/voz/bancada/BancadaCliques.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <thread>

namespace vantor::bancada {

double xnMediana(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

float xdClique(uint64_t n) {
  // The period is no whole number of 20 ms blocks (nor of 5 ms steps), so
  // successive clicks meet the blocks and the loops at other phases and the
  // median is not one phase's luck.
  const uint64_t fase = n % (96000 + 107);
  return fase < 240
             ? static_cast<float>(0.8 * std::sin(2 * std::numbers::pi * 1000.0 * fase / 48000.0))
             : 0.0f;
}

std::vector<std::size_t> xoCliques(const std::vector<float>& v) {
  // 10 ms of quiet before a start: a click lasts 5 ms, and its copy may come
  // as little as 100 ms after it (a wait of 100 ms lost such copies).
  std::vector<std::size_t> inicios;
  std::size_t quieto = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (std::fabs(v[i]) > 0.2f) {
      if (quieto > 480) inicios.push_back(i);
      quieto = 0;
    } else {
      ++quieto;
    }
  }
  return inicios;
}

bool xlMontarBancada(ServidorPulseTeste& servidor) {
  if (!servidor.xlPronto()) {
    std::fprintf(stderr, "%s\n", servidor.erro.c_str());
    return false;
  }
  return servidor.xnCarregar("module-combine-sink", "sink_name=ambos slaves=boca,saida") >= 0;
}

std::vector<double> xoAtrasos(const std::vector<float>& ouvido) {
  const std::vector<std::size_t> cliques = xoCliques(ouvido);
  std::vector<double> atrasos;
  for (std::size_t i = 0; i + 1 < cliques.size(); ++i) {
    const double ms = (cliques[i + 1] - cliques[i]) / 48.0;
    if (ms > 20 && ms < 1000) atrasos.push_back(ms);
  }
  std::sort(atrasos.begin(), atrasos.end());
  return atrasos;
}

bool xlTocarCliques(ServidorPulseTeste& servidor, int segundos,
                    std::map<std::string, std::vector<double>>& fluxos,
                    const std::function<void()>& tambem, const std::function<bool()>& preparar) {
  GeradorPulse boca("ambos", xdClique);
  if (!preparar()) return false;
  const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
  while (std::chrono::steady_clock::now() < fim) {
    tambem();
    for (const auto& [nome, ms] : servidor.xoLatenciasFluxos()) fluxos[nome].push_back(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

double xdDiferencaSaidas(const std::map<std::string, std::vector<double>>& fluxos) {
  double paraBoca = -1, paraOuvido = -1;
  for (const auto& [nome, ms] : fluxos) {
    std::printf("  servidor de som: %s: mediana %.1f ms, máxima %.1f ms\n", nome.c_str(),
                xnMediana(ms), *std::max_element(ms.begin(), ms.end()));
    if (nome.starts_with("Simultaneous output") && nome.ends_with("→ boca"))
      paraBoca = xnMediana(ms);
    if (nome.starts_with("Simultaneous output") && nome.ends_with("→ saida"))
      paraOuvido = xnMediana(ms);
  }
  return paraBoca >= 0 && paraOuvido >= 0 ? paraBoca - paraOuvido : kSemMedida;
}

}  // namespace vantor::bancada
