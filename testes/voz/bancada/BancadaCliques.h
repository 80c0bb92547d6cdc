#pragma once

// The voice benchmark's rig, whoever's chain the clicks go through: a
// private sound server whose combined sink "ambos" plays each click into the
// microphone's sink "boca" and the speaker "saida" at once, so that the
// speaker's monitor (the ear) hears it twice, directly and through the chain;
// the gap between the two is the chain's mouth-to-ear time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "testes/voz/pulse/ServidorPulseTeste.h"

namespace vantor::bancada {

constexpr double kSemMedida = std::numeric_limits<double>::quiet_NaN();

double xnMediana(std::vector<double> v);  // 0 when empty

// A 5 ms burst of 1 kHz about every two seconds, the n-th sample (48 kHz).
float xdClique(uint64_t n);

// Start of every click (|sample| above 0.2 after 10 ms of quiet).
std::vector<std::size_t> xoCliques(const std::vector<float>& v);

// Loads the combined sink on a server that came up; false (said on standard
// error) otherwise.
bool xlMontarBancada(ServidorPulseTeste& servidor);

// The gaps from each click the ear heard to the next within 20–1000 ms,
// sorted: the direct click, then its copy through the chain (the gap from
// the copy to the next direct click is the longer one).
std::vector<double> xoAtrasos(const std::vector<float>& ouvido);

// Plays the clicks into the rig and, once `preparar` (called with the clicks
// already playing) returned true, for `segundos` more, sampling every 100 ms
// what each stream of the sound server holds (and whatever `tambem`
// samples). False when `preparar` returned false.
bool xlTocarCliques(
    ServidorPulseTeste& servidor, int segundos, std::map<std::string, std::vector<double>>& fluxos,
    const std::function<void()>& tambem,
    const std::function<bool()>& preparar = [] { return true; });

// Prints whatever the streams of the sound server held (the mouth's and the
// ear's too: the two outputs of the combined sink should hold alike) and
// returns what the output to the microphone held more than the one to the
// ear (medians), or kSemMedida. The click reaches the microphone through the
// first and the ear directly through the second: that difference is in the
// gap measured, though no part of the path.
double xdDiferencaSaidas(const std::map<std::string, std::vector<double>>& fluxos);

}  // namespace vantor::bancada
