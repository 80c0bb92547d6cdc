/*
 * Checks the text of call durations and the generated ring tone, byte by byte where the layout
 * matters. Small little-endian readers decode the WAV; the sample reader assumes a 44-byte header,
 * which the header test pins down.
 */
#include "voz/ToqueDuracao.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace vantor {
namespace {

TEST(DuracaoVoz, Textos) {
  // Negative values show as zero, hours appear only from 3600 s on and do not wrap at 24: 36309 s
  // is 10 h, 5 min and 9 s.
  struct {
    int64_t segundos;
    const char* texto;
  } casos[] = {{-5, "0:00"},      {0, "0:00"},         {9, "0:09"},         {59, "0:59"},
               {60, "1:00"},      {599, "9:59"},       {3599, "59:59"},     {3600, "1:00:00"},
               {3661, "1:01:01"}, {36309, "10:05:09"}, {86400, "24:00:00"}, {INT64_MIN, "0:00"}};
  for (const auto& c : casos) EXPECT_EQ(xaDuracaoVoz(c.segundos), c.texto) << c.segundos;
}

uint32_t xnLer32(const std::vector<uint8_t>& b, size_t pos) {
  // The top byte is widened before the shift, since as a plain int it could reach the sign bit.
  return b[pos] | b[pos + 1] << 8 | b[pos + 2] << 16 | static_cast<uint32_t>(b[pos + 3]) << 24;
}
uint16_t xnLer16(const std::vector<uint8_t>& b, size_t pos) {
  return static_cast<uint16_t>(b[pos] | b[pos + 1] << 8);
}
int16_t xnAmostra(const std::vector<uint8_t>& b, size_t i) {
  return static_cast<int16_t>(xnLer16(b, 44 + 2 * i));
}

TEST(ToqueWav, CabecalhoETamanho) {
  const std::vector<uint8_t> wav = xoGerarToqueWav();
  // 44 header bytes plus 46712 samples of 2 bytes; the RIFF size below leaves out the first 8
  // bytes.
  ASSERT_EQ(wav.size(), 93468u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(xnLer32(wav, 4), 93460u);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(xnLer32(wav, 16), 16u);
  EXPECT_EQ(xnLer16(wav, 20), 1);  // PCM
  EXPECT_EQ(xnLer16(wav, 22), 1);  // mono
  EXPECT_EQ(xnLer32(wav, 24), 16000u);
  EXPECT_EQ(xnLer32(wav, 28), 32000u);
  EXPECT_EQ(xnLer16(wav, 32), 2);
  EXPECT_EQ(xnLer16(wav, 34), 16);
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  EXPECT_EQ(xnLer32(wav, 40), 93424u);
  // A second call must give identical bytes.
  EXPECT_EQ(xoGerarToqueWav(), wav);
}

TEST(ToqueWav, Amostras) {
  const std::vector<uint8_t> wav = xoGerarToqueWav();
  ASSERT_EQ(wav.size(), 93468u);
  const int16_t inicio[] = {0, 37, 142, 294, 463, 614, 709, 717, 617, 401};
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(xnAmostra(wav, i), inicio[i]) << i;

  // Each tone starts at phase 0 with no volume.
  for (size_t tom : {0, 1439, 2878, 4317, 8956, 10395, 11834, 13273}) {
    EXPECT_EQ(xnAmostra(wav, tom), 0) << tom;
    // A nonzero neighbour tells the start of a tone from plain silence.
    EXPECT_NE(xnAmostra(wav, tom + 1), 0) << tom;
  }
  bool silencio = true;
  int maximo = 0;
  for (size_t i = 0; i < 46712; ++i) {
    const int a = xnAmostra(wav, i);
    maximo = std::max(maximo, std::abs(a));
    // Four tones of 1439 samples end at 5756; 3200 silent samples (200 ms) follow, then four more
    // tones up to 14712 and 2 s of silence.
    if ((i >= 5756 && i <= 8955) || i >= 14712) silencio = silencio && a == 0;
  }
  EXPECT_TRUE(silencio);
  EXPECT_LE(maximo, 9830);
  EXPECT_GT(maximo, 9700);  // the plateau reaches close to 0.3 of full scale
  // The last sample of a tone is faded out (1/80 of the plateau at most).
  EXPECT_LE(std::abs(xnAmostra(wav, 1438)), 123);
}

}  // namespace
}  // namespace vantor
