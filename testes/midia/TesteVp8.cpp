#include "midia/ConversaoPixels.h"
#include "midia/Vp8.h"

#include <gtest/gtest.h>
#include <vpx/vpx_image.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace vantor {
namespace {

struct QuadroCodificado {
  std::vector<uint8_t> bytes;
  bool chave;
  int64_t pts;
};

// A screen-like BGRA picture: flat areas, sharp edges and a moving bar.
std::vector<uint8_t> xoCena(int l, int a, int passo) {
  std::vector<uint8_t> p(static_cast<std::size_t>(l) * a * 4);
  for (int y = 0; y < a; ++y) {
    for (int x = 0; x < l; ++x) {
      uint8_t* q = &p[(static_cast<std::size_t>(y) * l + x) * 4];
      const bool barra = ((x + passo * 8) / 16) % 4 == 0;
      q[0] = static_cast<uint8_t>(barra ? 30 : (x * 255) / l);
      q[1] = static_cast<uint8_t>(barra ? 200 : (y * 255) / a);
      q[2] = static_cast<uint8_t>(y < a / 2 ? 220 : 40);
      q[3] = 0;
    }
  }
  return p;
}

void xPreencher(CodificadorVp8& c, const std::vector<uint8_t>& bgra, int l, int a) {
  vpx_image* img = c.xoImagem();
  xConverterBgraParaI420(bgra.data(), l * 4, l, a, img->planes[VPX_PLANE_Y],
                         img->stride[VPX_PLANE_Y], img->planes[VPX_PLANE_U],
                         img->stride[VPX_PLANE_U], img->planes[VPX_PLANE_V],
                         img->stride[VPX_PLANE_V]);
}

// Peak signal-to-noise ratio between the source picture and the decoded RGB.
double xnPsnr(const std::vector<uint8_t>& bgra, const ImagemRgb& rgb) {
  double soma = 0;
  const std::size_t n = static_cast<std::size_t>(rgb.largura) * rgb.altura;
  for (std::size_t i = 0; i < n; ++i) {
    for (int c = 0; c < 3; ++c) {
      const double d = double(bgra[i * 4 + 2 - c]) - rgb.pixels[i * 3 + c];
      soma += d * d;
    }
  }
  const double mse = soma / (n * 3.0);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::vector<QuadroCodificado> xoCodificar(CodificadorVp8& c, int l, int a, int quadros,
                                          int chaveEm = -1, int primeiro = 0) {
  std::vector<QuadroCodificado> saida;
  for (int i = 0; i < quadros; ++i) {
    xPreencher(c, xoCena(l, a, i), l, a);
    std::string erro;
    EXPECT_TRUE(c.xlCodificar(
        (primeiro + i) * 66, 66, i == chaveEm,
        [&](const uint8_t* d, unsigned t, bool chave, int64_t pts) {
          saida.push_back({std::vector<uint8_t>(d, d + t), chave, pts});
        },
        erro))
        << erro;
  }
  return saida;
}

TEST(Vp8, CodificarSemIniciarFalha) {
  CodificadorVp8 c;
  std::string erro;
  EXPECT_EQ(c.xoImagem(), nullptr);
  EXPECT_FALSE(c.xlCodificar(
      0, 66, false, [](const uint8_t*, unsigned, bool, int64_t) {}, erro));
  EXPECT_EQ(erro, "codificador não iniciado");
}

TEST(Vp8, IniciarComTamanhoInvalidoFalhaENaoFicaIniciado) {
  CodificadorVp8 c;
  std::string erro;
  EXPECT_FALSE(c.xlIniciar({0, 0, 500, 1, 8}, erro));
  EXPECT_EQ(erro.rfind("vpx_codec_enc_init: ", 0), 0u) << erro;
  EXPECT_EQ(c.xoImagem(), nullptr);
}

TEST(Vp8, IdaEVoltaComQualidadeEChaveQuandoPedida) {
  // 1500 kbit/s for a 320 × 240 scene is generous: after the first frames the
  // picture must be close to the source. 30 dB is where block artefacts in
  // flat screen content start to be visible; a wrong plane, stride or colour
  // formula lands far below (under 20 dB).
  const int l = 320, a = 240;
  for (int threads : {1, 2}) {
    CodificadorVp8 c;
    std::string erro;
    ASSERT_TRUE(c.xlIniciar({l, a, 1500, threads, 10}, erro)) << erro;
    const auto quadros = xoCodificar(c, l, a, 12, 8);
    ASSERT_EQ(quadros.size(), 12u);
    EXPECT_TRUE(quadros[0].chave);
    EXPECT_TRUE(quadros[8].chave);  // forced
    EXPECT_FALSE(quadros[5].chave);
    EXPECT_EQ(quadros[3].pts, 3 * 66);

    DecodificadorVp8 d;
    ASSERT_TRUE(d.xlIniciar(erro)) << erro;
    ImagemRgb img;
    for (std::size_t i = 0; i < quadros.size(); ++i) {
      ASSERT_TRUE(d.xlDecodificar(quadros[i].bytes.data(), unsigned(quadros[i].bytes.size()),
                                  quadros[i].chave, img))
          << i;
    }
    ASSERT_EQ(img.largura, l);
    ASSERT_EQ(img.altura, a);
    ASSERT_EQ(img.pixels.size(), std::size_t(l) * a * 3);
    EXPECT_GT(xnPsnr(xoCena(l, a, 11), img), 30.0) << "threads " << threads;
  }
}

// The cost control's size step: the live encoder takes half the size and
// then the whole again, each change starting with a key frame the attendant's
// decoder (one for the whole stream) takes at its new size, in good quality.
TEST(Vp8, AjustarTamanhoSemRefazerOCodificador) {
  const int l = 320, a = 240;
  CodificadorVp8 c;
  std::string erro;
  ASSERT_TRUE(c.xlIniciar({l, a, 1500, 1, 10}, erro)) << erro;
  DecodificadorVp8 d;
  ASSERT_TRUE(d.xlIniciar(erro)) << erro;
  const vpx_image* imagem = c.xoImagem();
  struct Etapa {
    int largura, altura;
  };
  int feitos = 0;
  for (const Etapa& e : {Etapa{l, a}, Etapa{l / 2, a / 2}, Etapa{l, a}, Etapa{l / 2 + 2, a / 2}}) {
    SCOPED_TRACE(std::to_string(e.largura) + "x" + std::to_string(e.altura));
    ASSERT_TRUE(c.xlAjustar(e.largura, e.altura, erro)) << erro;
    EXPECT_EQ(c.xoImagem(), imagem);
    EXPECT_EQ(int(c.xoImagem()->d_w), e.largura);
    const auto quadros = xoCodificar(c, e.largura, e.altura, 6, -1, feitos);
    feitos += 6;
    ASSERT_EQ(quadros.size(), 6u);
    EXPECT_TRUE(quadros[0].chave);
    EXPECT_FALSE(quadros[1].chave);
    ImagemRgb img;
    for (std::size_t i = 0; i < quadros.size(); ++i) {
      ASSERT_TRUE(d.xlDecodificar(quadros[i].bytes.data(), unsigned(quadros[i].bytes.size()),
                                  quadros[i].chave, img))
          << i;
    }
    ASSERT_EQ(img.largura, e.largura);
    ASSERT_EQ(img.altura, e.altura);
    EXPECT_GT(xnPsnr(xoCena(e.largura, e.altura, 5), img), 30.0);
  }
  // Beyond the size it was made with, or odd: refused, the size unchanged.
  for (const Etapa& e : {Etapa{l + 2, a}, Etapa{l, a + 2}, Etapa{l / 2 + 1, a / 2}, Etapa{0, a}}) {
    EXPECT_FALSE(c.xlAjustar(e.largura, e.altura, erro)) << e.largura << "x" << e.altura;
    EXPECT_EQ(int(c.xoImagem()->d_w), l / 2 + 2);
  }
  CodificadorVp8 parado;
  EXPECT_FALSE(parado.xlAjustar(l, a, erro));
}

// A still picture sent again: a frame of a few bytes that decodes to the
// same picture; the next change is encoded whole again.
TEST(Vp8, RepetirUmaImagemParadaCustaPoucosBytes) {
  const int l = 320, a = 240;
  CodificadorVp8 c;
  std::string erro;
  ASSERT_TRUE(c.xlIniciar({l, a, 1500, 1, 10}, erro)) << erro;
  DecodificadorVp8 d;
  ASSERT_TRUE(d.xlIniciar(erro)) << erro;
  ImagemRgb img;
  auto decodificar = [&](const std::vector<QuadroCodificado>& quadros) {
    for (const QuadroCodificado& q : quadros)
      ASSERT_TRUE(d.xlDecodificar(q.bytes.data(), unsigned(q.bytes.size()), q.chave, img));
  };
  decodificar(xoCodificar(c, l, a, 4));
  const ImagemRgb antes = img;
  for (int i = 0; i < 3; ++i) {
    std::vector<QuadroCodificado> repetido;
    ASSERT_TRUE(c.xlRepetir(
        (4 + i) * 66, 66,
        [&](const uint8_t* b, unsigned t, bool chave, int64_t pts) {
          repetido.push_back({std::vector<uint8_t>(b, b + t), chave, pts});
        },
        erro))
        << erro;
    ASSERT_EQ(repetido.size(), 1u);
    EXPECT_FALSE(repetido[0].chave);
    EXPECT_LT(repetido[0].bytes.size(), 64u);
    decodificar(repetido);
    EXPECT_EQ(img.pixels, antes.pixels);
  }
  // A new picture: whole again, in good quality.
  decodificar(xoCodificar(c, l, a, 3, -1, 20));
  EXPECT_GT(xnPsnr(xoCena(l, a, 2), img), 30.0);
}

TEST(Vp8, DecodificadorEsperaUmaChave) {
  const int l = 64, a = 48;
  CodificadorVp8 c;
  std::string erro;
  ASSERT_TRUE(c.xlIniciar({l, a, 300, 1, 10}, erro)) << erro;
  const auto quadros = xoCodificar(c, l, a, 6, 4);
  ASSERT_TRUE(quadros[0].chave);
  ASSERT_FALSE(quadros[1].chave);
  ASSERT_TRUE(quadros[4].chave);

  DecodificadorVp8 d;
  ImagemRgb img;
  // Not started: nothing.
  EXPECT_FALSE(
      d.xlDecodificar(quadros[0].bytes.data(), unsigned(quadros[0].bytes.size()), true, img));
  ASSERT_TRUE(d.xlIniciar(erro));
  // A delta frame first is ignored, even a real one.
  EXPECT_FALSE(
      d.xlDecodificar(quadros[1].bytes.data(), unsigned(quadros[1].bytes.size()), false, img));
  EXPECT_EQ(img.largura, 0);
  EXPECT_TRUE(
      d.xlDecodificar(quadros[0].bytes.data(), unsigned(quadros[0].bytes.size()), true, img));
  EXPECT_TRUE(
      d.xlDecodificar(quadros[1].bytes.data(), unsigned(quadros[1].bytes.size()), false, img));

  // A corrupt frame sends it back to waiting: good deltas are refused until
  // the next key frame.
  std::vector<uint8_t> lixo(quadros[2].bytes.size(), 0xFF);
  EXPECT_FALSE(d.xlDecodificar(lixo.data(), unsigned(lixo.size()), true, img));
  EXPECT_FALSE(
      d.xlDecodificar(quadros[2].bytes.data(), unsigned(quadros[2].bytes.size()), false, img));
  EXPECT_FALSE(
      d.xlDecodificar(quadros[3].bytes.data(), unsigned(quadros[3].bytes.size()), false, img));
  EXPECT_TRUE(
      d.xlDecodificar(quadros[4].bytes.data(), unsigned(quadros[4].bytes.size()), true, img));

  // After xEncerrar: not started, then waiting again after a new start.
  d.xEncerrar();
  EXPECT_FALSE(
      d.xlDecodificar(quadros[4].bytes.data(), unsigned(quadros[4].bytes.size()), true, img));
  ASSERT_TRUE(d.xlIniciar(erro));
  EXPECT_FALSE(
      d.xlDecodificar(quadros[5].bytes.data(), unsigned(quadros[5].bytes.size()), false, img));
  EXPECT_FALSE(d.xlDecodificar(nullptr, 0, true, img));
}

TEST(Vp8, ImagemAlemDe4096PixelsNaoEEntregue) {
  // A 4098 × 16 key frame decodes but is not handed over; the output stays.
  const int l = 4098, a = 16;
  CodificadorVp8 c;
  std::string erro;
  ASSERT_TRUE(c.xlIniciar({l, a, 500, 1, 16}, erro)) << erro;
  const auto quadros = xoCodificar(c, l, a, 1);
  ASSERT_EQ(quadros.size(), 1u);
  DecodificadorVp8 d;
  ASSERT_TRUE(d.xlIniciar(erro));
  ImagemRgb img;
  img.largura = 7;
  img.altura = 9;
  EXPECT_FALSE(
      d.xlDecodificar(quadros[0].bytes.data(), unsigned(quadros[0].bytes.size()), true, img));
  EXPECT_EQ(img.largura, 7);
  EXPECT_EQ(img.altura, 9);
  EXPECT_TRUE(img.pixels.empty());
}

}  // namespace
}  // namespace vantor
