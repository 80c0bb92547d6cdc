#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantor {

// One monitor in pixels of the virtual desktop (the X root window).
struct MonitorTela {
  int32_t x = 0;
  int32_t y = 0;
  int32_t largura = 0;
  int32_t altura = 0;
  bool principal = false;
};

// The part of the virtual desktop being captured. The picture is
// largura / divisor by altura / divisor (see xlTamanhoCaptura).
struct RegiaoCaptura {
  int32_t x = 0;
  int32_t y = 0;
  int32_t largura = 0;
  int32_t altura = 0;
  int32_t divisor = 1;
};

constexpr std::size_t kMaximoMonitores = 16;
// Above this size the picture of all monitors is halved.
constexpr int32_t kLarguraMaximaSemReducao = 3840;
constexpr int32_t kAlturaMaximaSemReducao = 2160;

// Monitors with no area removed, the rest sorted stably by x then y, at most
// the first 16 kept.
std::vector<MonitorTela> xoOrdenarMonitores(std::vector<MonitorTela> monitores);

// The list with a principal monitor when it has none marked (an X server may
// name no primary output): the first one at 0,0, else the first of the list.
// A list that already marks one, or an empty list, comes back unchanged.
std::vector<MonitorTela> xoComPrincipal(std::vector<MonitorTela> monitores);

// Index of the first monitor marked principal; 0 when none is (or no monitor).
int xnIndicePrincipal(const std::vector<MonitorTela>& monitores);

// The region for a monitor index, or with -1 (and at least two monitors) the
// bounding box of all, halved when wider than 3840 or taller than 2160. An
// index out of range falls back to the principal monitor, then the first.
// An empty list gives an empty region with divisor 1.
RegiaoCaptura xoRegiaoMonitor(const std::vector<MonitorTela>& monitores, int indice);

// The picture size of a region: each side divided by the divisor, rounded
// down to even. False with "tamanho da tela inválido" when a quotient is
// below 2 or the divisor is not 1 or 2.
bool xlTamanhoCaptura(const RegiaoCaptura& regiao, int& largura, int& altura, std::string& erro);

}  // namespace vantor
