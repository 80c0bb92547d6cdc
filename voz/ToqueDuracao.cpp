/*
 * Synthesises the ring tone and wraps it in a 44-byte WAV header, and separately formats call
 * durations. The samples are generated first because the header needs their total size; the small
 * append helpers then write every number low byte first, whatever the host's byte order.
 */
#include "voz/ToqueDuracao.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace vantor {

namespace {

constexpr int kAmostrasPorSegundo = 16000;
constexpr int kAmostrasTom = 1439;        // ~90 ms
constexpr int kAmostrasPausa = 3200;      // 200 ms after each burst
constexpr int kAmostrasSilencio = 28800;  // 1.8 s before the next ring
constexpr int kAmostrasSubida = 80;       // fade-in
constexpr int kInicioDescida = 1360;      // fade-out over the last 79 samples
constexpr double kVolume = 0.3;

void xAnexar16(std::vector<uint8_t>& saida, uint16_t valor) {
  saida.push_back(static_cast<uint8_t>(valor & 0xFF));
  saida.push_back(static_cast<uint8_t>(valor >> 8));
}

void xAnexar32(std::vector<uint8_t>& saida, uint32_t valor) {
  for (int i = 0; i < 4; ++i) saida.push_back(static_cast<uint8_t>((valor >> (8 * i)) & 0xFF));
}

// The array of 5 is four letters and the terminator, which is not written.
void xAnexarTexto(std::vector<uint8_t>& saida, const char (&marca)[5]) {
  for (int i = 0; i < 4; ++i) saida.push_back(static_cast<uint8_t>(marca[i]));
}

// The gain rises from 0 (0.15 at i = 40) to 0.3 at 80, holds, then falls from 0.29625 at 1360 to
// 0.00375 at 1438. Starting and ending near zero avoids a click where tones meet, since each one
// restarts its sine at phase 0.
double xdEnvelope(int i) {
  if (i < kAmostrasSubida) return kVolume * i / kAmostrasSubida;
  if (i < kInicioDescida) return kVolume;
  return kVolume * (kAmostrasTom - i) / kAmostrasSubida;
}

}  // namespace

std::vector<uint8_t> xoGerarToqueWav() {
  std::vector<int16_t> amostras;
  for (int surto = 0; surto < 2; ++surto) {
    for (int tom = 0; tom < 4; ++tom) {
      const double hertz = tom % 2 == 0 ? 784.0 : 659.0;
      const double omega = 2.0 * std::numbers::pi * hertz;
      for (int i = 0; i < kAmostrasTom; ++i) {
        const double valor = 32767.0 * xdEnvelope(i) * std::sin(omega * i / kAmostrasPorSegundo);
        // The peak is about 0.3 x 32767 = 9830, well inside int16_t.
        amostras.push_back(static_cast<int16_t>(std::lround(valor)));
      }
    }
    amostras.insert(amostras.end(), kAmostrasPausa, 0);
  }
  amostras.insert(amostras.end(), kAmostrasSilencio, 0);

  // 2 x (4 x 1439 + 3200) + 28800 = 46712 samples, so 93424 bytes.
  const uint32_t tamanhoDados = static_cast<uint32_t>(amostras.size() * 2);
  std::vector<uint8_t> wav;
  wav.reserve(44 + tamanhoDados);
  xAnexarTexto(wav, "RIFF");
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 plus the data.
  xAnexar32(wav, tamanhoDados + 36);
  xAnexarTexto(wav, "WAVE");
  xAnexarTexto(wav, "fmt ");
  xAnexar32(wav, 16);
  xAnexar16(wav, 1);  // PCM
  xAnexar16(wav, 1);  // mono
  xAnexar32(wav, kAmostrasPorSegundo);
  // Bytes per second, then bytes per frame and bits per sample; the three must agree with mono
  // 16-bit.
  xAnexar32(wav, kAmostrasPorSegundo * 2);
  xAnexar16(wav, 2);
  xAnexar16(wav, 16);
  xAnexarTexto(wav, "data");
  xAnexar32(wav, tamanhoDados);
  for (int16_t a : amostras) xAnexar16(wav, static_cast<uint16_t>(a));
  return wav;
}

std::string xaDuracaoVoz(int64_t segundos) {
  const long long s = segundos < 0 ? 0 : segundos;
  char texto[48];
  // 65 gives "1:05" and 3725 gives "1:02:05".
  if (s < 3600)
    std::snprintf(texto, sizeof texto, "%lld:%02lld", s / 60, s % 60);
  else
    std::snprintf(texto, sizeof texto, "%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
  return texto;
}

}  // namespace vantor
