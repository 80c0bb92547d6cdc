/*
 * Checks the WAV reader against the generated ring tone and against small files built in memory,
 * one field or size varied at a time where possible. The reader reports the format and where the
 * samples lie, or refuses the bytes with an error text.
 */
#include "voz/SomWav.h"

#include <gtest/gtest.h>

#include "voz/ToqueDuracao.h"

namespace vantor {
namespace {

void xAnexar32(std::vector<uint8_t>& v, uint32_t x) {
  // Lowest byte first, as WAV requires: 16000 (0x3E80) becomes 80 3E 00 00.
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// A WAV with the given format chunk fields and `dados` sample bytes, extra
// chunks before the format when asked.
std::vector<uint8_t> xoWav(uint16_t formato, uint16_t canais, uint32_t taxa, uint16_t bits,
                           uint32_t dados, bool blocoExtra = false, uint32_t dadosDeclarados = 0) {
  // The RIFF size stays 0, and the accepted case below shows that the reader does not depend on
  // it.
  std::vector<uint8_t> v = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  // Room for the longest header and the data up front (it also spares GCC 12's
  // -O3 a bogus -Warray-bounds on the inserts below).
  v.reserve(std::size_t{56} + dados);
  if (blocoExtra) {
    // Declares 3 bytes but occupies 4; a reader that ignored the padding would look for the next
    // chunk one byte early.
    v.insert(v.end(), {'L', 'I', 'S', 'T', 3, 0, 0, 0, 1, 2, 3, 0});  // odd size, padded
  }
  v.insert(v.end(), {'f', 'm', 't', ' ', 16, 0, 0, 0});
  // The 16-bit fields get only their low byte here, so format, channels, bits and bytes per frame
  // must stay below 256.
  v.push_back(static_cast<uint8_t>(formato));
  v.push_back(0);
  v.push_back(static_cast<uint8_t>(canais));
  v.push_back(0);
  xAnexar32(v, taxa);
  xAnexar32(v, taxa * canais * bits / 8);
  v.push_back(static_cast<uint8_t>(canais * bits / 8));
  v.push_back(0);
  v.push_back(static_cast<uint8_t>(bits));
  v.push_back(0);
  v.insert(v.end(), {'d', 'a', 't', 'a'});
  // Zero means the true size; declaring 1000 over 64 real bytes makes a chunk that runs past the
  // end.
  xAnexar32(v, dadosDeclarados ? dadosDeclarados : dados);
  v.insert(v.end(), dados, 0);
  return v;
}

TEST(SomWav, LeOToqueDaChamada) {
  SomWav som;
  std::string erro;
  const std::vector<uint8_t> toque = xoGerarToqueWav();
  ASSERT_TRUE(xlLerWav(toque, som, erro)) << erro;
  EXPECT_EQ(som.canais, 1);
  EXPECT_EQ(som.taxa, 16000u);
  EXPECT_EQ(som.bits, 16);
  // 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header.
  EXPECT_EQ(som.inicio, 44u);
  EXPECT_EQ(som.tamanho, toque.size() - 44);
}

TEST(SomWav, AceitaSoPcmInteiroEBlocosDentroDoArquivo) {
  struct Caso {
    const char* nome;
    std::vector<uint8_t> bytes;
    bool aceito;
  } casos[] = {
      {"estéreo 8 bits com bloco extra", xoWav(1, 2, 44100, 8, 100, true), true},
      {"não PCM (float)", xoWav(3, 1, 48000, 32, 64), false},
      {"24 bits", xoWav(1, 1, 48000, 24, 60), false},
      {"taxa baixa demais", xoWav(1, 1, 4000, 16, 64), false},
      {"sem canais", xoWav(1, 0, 16000, 16, 64), false},
      {"dados que passam do fim", xoWav(1, 1, 16000, 16, 64, false, 1000), false},
      {"amostra partida", xoWav(1, 1, 16000, 16, 63), false},
      {"sem dados", xoWav(1, 1, 16000, 16, 0), false},
      {"não RIFF", std::vector<uint8_t>(64, 'x'), false},
      {"vazio", {}, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    SomWav som;
    std::string erro;
    EXPECT_EQ(xlLerWav(c.bytes, som, erro), c.aceito) << erro;
    EXPECT_EQ(erro.empty(), c.aceito);
  }
}

}  // namespace
}  // namespace vantor
