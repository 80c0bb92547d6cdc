/*
 * Walks the chunks of a WAV held in memory until it meets the data chunk, checking each size
 * against the bytes left before the body is read. Results gather in a local SomWav and reach som
 * only on success, so a failure leaves the caller's value as it was. No samples are copied: inicio
 * and tamanho refer to the caller's bytes.
 */
#include "voz/SomWav.h"

#include <cstring>

namespace vantor {

namespace {

uint32_t xnLer32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t xnLer16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

bool xlLerWav(const std::vector<uint8_t>& bytes, SomWav& som, std::string& erro) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    erro = "não é um arquivo WAV";
    return false;
  }
  SomWav lido;
  bool temFormato = false;
  std::size_t pos = 12;
  // pos never exceeds the size here, so the unsigned subtraction can't wrap.
  while (bytes.size() - pos >= 8) {
    const uint8_t* cabeca = bytes.data() + pos;
    const std::size_t tamanho = xnLer32(cabeca + 4);
    pos += 8;
    if (tamanho > bytes.size() - pos) {
      erro = "WAV truncado";
      return false;
    }
    const uint8_t* corpo = bytes.data() + pos;
    if (std::memcmp(cabeca, "fmt ", 4) == 0) {
      // The fields read below end at byte 16 of the body.
      if (tamanho < 16 || xnLer16(corpo) != 1) {
        erro = "WAV não é PCM";
        return false;
      }
      lido.canais = xnLer16(corpo + 2);
      lido.taxa = xnLer32(corpo + 4);
      lido.bits = xnLer16(corpo + 14);
      if (lido.canais < 1 || lido.canais > 8 || lido.taxa < 8000 || lido.taxa > 192000 ||
          (lido.bits != 8 && lido.bits != 16) ||
          xnLer16(corpo + 12) != lido.canais * lido.bits / 8) {
        erro = "formato de WAV sem suporte";
        return false;
      }
      temFormato = true;
    } else if (std::memcmp(cabeca, "data", 4) == 0) {
      // Zero only without a format, and the test below then stops before the modulo.
      const std::size_t quadro = temFormato ? lido.canais * lido.bits / 8u : 0;
      if (!temFormato || tamanho == 0 || tamanho % quadro != 0) {
        erro = temFormato ? "WAV sem amostras inteiras" : "WAV sem formato antes dos dados";
        return false;
      }
      lido.inicio = pos;
      lido.tamanho = tamanho;
      som = lido;
      return true;
    }
    pos += tamanho + (tamanho & 1);  // chunks are padded to an even length
    // If the last odd chunk lacks its padding byte, pos is one past the end and the loop condition
    // would wrap.
    if (pos > bytes.size()) break;
  }
  erro = "WAV sem dados";
  return false;
}

}  // namespace vantor
