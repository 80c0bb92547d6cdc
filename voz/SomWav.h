#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantor {

// Where the samples of a PCM WAV file lie and how to play them.
struct SomWav {
  uint16_t canais = 0;
  uint32_t taxa = 0;
  uint16_t bits = 0;        // 8 (unsigned) or 16 (signed little-endian)
  std::size_t inicio = 0;   // offset of the first sample byte in the file
  std::size_t tamanho = 0;  // sample bytes, a whole number of frames, > 0
};

// Reads the RIFF/WAVE header of an uncompressed 8- or 16-bit PCM file of 1 to
// 8 channels at 8,000 to 192,000 Hz. False with `erro` set for anything
// else, or when the chunks run past the end of the bytes.
bool xlLerWav(const std::vector<uint8_t>& bytes, SomWav& som, std::string& erro);

}  // namespace vantor
