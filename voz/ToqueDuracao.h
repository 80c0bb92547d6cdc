#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantor {

// The ring tone of an incoming voice call: a whole 16 kHz mono 16-bit PCM
// WAV file (93468 bytes), the same on every call. Played looped, so the
// silence at its end is the pause between rings.
std::vector<uint8_t> xoGerarToqueWav();

// A call's duration as "m:ss", or "h:mm:ss" from one hour on; a negative
// count reads as 0.
std::string xaDuracaoVoz(int64_t segundos);

}  // namespace vantor
