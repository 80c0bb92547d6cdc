/*
 * Checks that a video frame cut up by xoPedacosQuadro comes back whole from MontadorQuadros. A
 * piece is a five-byte header, one flag byte (1 for a key frame, 2 for the last piece) and a
 * little-endian timestamp, followed by payload. The assembler keeps state between calls to
 * xlAdicionar, so pieces go in frame order; true means the closing piece filled the output. A
 * badly sized piece, or one that would pass the frame limit, also drops what was held.
 */
#include "midia/PedacosVideo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vantor {
namespace {

std::vector<uint8_t> xoQuadroTeste(unsigned tamanho) {
  std::vector<uint8_t> q(tamanho);
  // The i / 251 term keeps pieces distinguishable: 61440 is a multiple of 256, so i * 7 alone
  // would give the first two full pieces equal bytes. With it, byte 0 is 0 and byte 61440 is 244,
  // and swapped pieces show up.
  for (unsigned i = 0; i < tamanho; ++i) q[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return q;
}

std::vector<uint8_t> xoPecaCheia(uint8_t flags) {
  std::vector<uint8_t> p(kCabecalhoPedaco + kCargaMaximaPedaco, 0xAB);
  p[0] = flags;
  p[1] = p[2] = p[3] = p[4] = 0;
  return p;
}

TEST(PedacosVideo, QuadroDe150000BytesEmTresPedacos) {
  const auto quadro = xoQuadroTeste(150000);
  const unsigned pts = 0x12345678;
  for (bool chave : {true, false}) {
    // 150000 = 61440 + 61440 + 27120, and five header bytes on each piece give the sizes below.
    const auto pedacos = xoPedacosQuadro(quadro.data(), 150000, chave, pts, kCargaMaximaPedaco);
    ASSERT_EQ(pedacos.size(), 3u);
    EXPECT_EQ(pedacos[0].size(), 61445u);
    EXPECT_EQ(pedacos[1].size(), 61445u);
    EXPECT_EQ(pedacos[2].size(), 27125u);
    for (std::size_t i = 0; i < 3; ++i) {
      // The key bit goes on all three pieces, the last bit on the third alone: 1, 1, 3 for a key
      // frame and 0, 0, 2 otherwise.
      const uint8_t esperado = (chave ? 1 : 0) | (i == 2 ? 2 : 0);
      EXPECT_EQ(pedacos[i][0], esperado);
      // Timestamp little-endian in every piece.
      EXPECT_EQ(pedacos[i][1], 0x78);
      EXPECT_EQ(pedacos[i][2], 0x56);
      EXPECT_EQ(pedacos[i][3], 0x34);
      EXPECT_EQ(pedacos[i][4], 0x12);
    }

    MontadorQuadros montador;
    QuadroMontado montado;
    EXPECT_FALSE(montador.xlAdicionar(pedacos[0].data(), 61445, montado));
    EXPECT_FALSE(montador.xlAdicionar(pedacos[1].data(), 61445, montado));
    ASSERT_TRUE(montador.xlAdicionar(pedacos[2].data(), 27125, montado));
    EXPECT_EQ(montado.bytes, quadro);
    EXPECT_EQ(montado.chave, chave);
    EXPECT_EQ(montado.pts, pts);
  }
}

TEST(PedacosVideo, BordasDaDivisao) {
  const auto quadro = xoQuadroTeste(61441);
  // A payload limit of zero could never advance through the frame, so the result is no pieces at
  // all.
  EXPECT_TRUE(xoPedacosQuadro(quadro.data(), 100, false, 1, 0).empty());

  // An empty frame still gives one piece, header only: flags 3 (key and last), then timestamp 9.
  const auto vazio = xoPedacosQuadro(nullptr, 0, true, 9, kCargaMaximaPedaco);
  ASSERT_EQ(vazio.size(), 1u);
  EXPECT_EQ(vazio[0], (std::vector<uint8_t>{3, 9, 0, 0, 0}));

  // An exact fit must not be followed by an empty closing piece.
  const auto exato = xoPedacosQuadro(quadro.data(), 61440, false, 0, kCargaMaximaPedaco);
  ASSERT_EQ(exato.size(), 1u);
  EXPECT_EQ(exato[0].size(), 61445u);
  EXPECT_EQ(exato[0][0], 2);

  const auto um = xoPedacosQuadro(quadro.data(), 61441, false, 0, kCargaMaximaPedaco);
  ASSERT_EQ(um.size(), 2u);
  EXPECT_EQ(um[1].size(), 6u);
  // Index 5 is the first byte after the header, here the one byte that did not fit in the first
  // piece.
  EXPECT_EQ(um[1][5], quadro[61440]);
  EXPECT_EQ(um[0][0], 0);
  EXPECT_EQ(um[1][0], 2);

  const auto miudos = xoPedacosQuadro(quadro.data(), 5, false, 0, 2);
  ASSERT_EQ(miudos.size(), 3u);
  EXPECT_EQ(miudos[2].size(), 6u);
}

TEST(PedacosVideo, PecaRuimDescartaOQuadroEmMontagem) {
  const auto quadro = xoQuadroTeste(1000);
  const auto pedacos = xoPedacosQuadro(quadro.data(), 1000, true, 5, 400);
  ASSERT_EQ(pedacos.size(), 3u);
  // One byte short of a header; the next one is a single byte over the largest piece.
  const std::vector<uint8_t> curta(4, 0);
  const std::vector<uint8_t> longa(kCabecalhoPedaco + kCargaMaximaPedaco + 1, 0);

  for (const auto* ruim : {&curta, &longa}) {
    MontadorQuadros montador;
    QuadroMontado montado;
    EXPECT_FALSE(montador.xlAdicionar(pedacos[0].data(), pedacos[0].size(), montado));
    EXPECT_FALSE(montador.xlAdicionar(ruim->data(), ruim->size(), montado));
    // What was assembled before is gone: the next pieces start a new frame.
    EXPECT_FALSE(montador.xlAdicionar(pedacos[1].data(), pedacos[1].size(), montado));
    ASSERT_TRUE(montador.xlAdicionar(pedacos[2].data(), pedacos[2].size(), montado));
    // The pieces carry 400, 400 and 200 bytes; with the first lost, the 600 from offset 400 on are
    // delivered.
    EXPECT_EQ(montado.bytes, std::vector<uint8_t>(quadro.begin() + 400, quadro.end()));
  }
  MontadorQuadros montador;
  QuadroMontado montado;
  EXPECT_FALSE(montador.xlAdicionar(nullptr, 10, montado));
}

TEST(PedacosVideo, LimiteDe4MiBPorQuadro) {
  MontadorQuadros montador;
  QuadroMontado montado;
  const auto cheia = xoPecaCheia(0);
  for (int i = 0; i < 68; ++i)
    ASSERT_FALSE(montador.xlAdicionar(cheia.data(), cheia.size(), montado));
  // 68 * 61440 = 4177920 bytes held; a last piece that fits still completes.
  auto fim = std::vector<uint8_t>(kCabecalhoPedaco + (kTamanhoMaximoQuadro - 4177920), 0xCD);
  fim[0] = 2;
  fim[1] = fim[2] = fim[3] = fim[4] = 0;
  // The limit is inclusive: 4177920 + 16384 is exactly 4194304.
  ASSERT_TRUE(montador.xlAdicionar(fim.data(), fim.size(), montado));
  EXPECT_EQ(montado.bytes.size(), kTamanhoMaximoQuadro);

  for (int i = 0; i < 68; ++i)
    ASSERT_FALSE(montador.xlAdicionar(cheia.data(), cheia.size(), montado));
  // The 69th full piece would pass 4 MiB: refused and the frame dropped, so
  // the closing piece completes only its own bytes.
  EXPECT_FALSE(montador.xlAdicionar(cheia.data(), cheia.size(), montado));
  const std::vector<uint8_t> ultima{2, 0, 0, 0, 0, 0x11, 0x22};
  ASSERT_TRUE(montador.xlAdicionar(ultima.data(), ultima.size(), montado));
  EXPECT_EQ(montado.bytes, (std::vector<uint8_t>{0x11, 0x22}));
}

TEST(PedacosVideo, QuadroVazioNaoEEntregue) {
  MontadorQuadros montador;
  QuadroMontado montado;
  const std::vector<uint8_t> vazio{3, 1, 0, 0, 0};
  EXPECT_FALSE(montador.xlAdicionar(vazio.data(), vazio.size(), montado));
  const std::vector<uint8_t> peca{2, 1, 0, 0, 0, 42};
  ASSERT_TRUE(montador.xlAdicionar(peca.data(), peca.size(), montado));
  EXPECT_EQ(montado.bytes, std::vector<uint8_t>{42});
  // The key flag of the empty frame before must not leak into this one.
  EXPECT_FALSE(montado.chave);
  EXPECT_EQ(montado.pts, 1u);
}

}  // namespace
}  // namespace vantor
