// Whether each desktop's compositor tells what changed in a frame
// (SPA_META_VideoDamage) and the capture passes it on: a character typed
// into the native window is read as a few small rectangles, not as the whole
// screen. A compositor that does not send the metadata is stated as such
// (skipped with the reason), never passed as if it did.

#include <gtest/gtest.h>

#include "base/Log.h"
#include "midia/ConversaoPixels.h"
#include "midia/MacroblocosI420.h"
#include "tela/ConversaoCaptura.h"
#include "testes/comum/wayland/BancadaWayland.h"
#include "testes/tela/wayland/TelaWaylandTeste.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace vantor {
namespace {

constexpr const char* kComDano = "os quadros trazem o que mudou (dano)";
constexpr const char* kSemDano = "os quadros não trazem o que mudou (sem dano)";

class DanoWayland : public testes::TelaWaylandTeste {
 protected:
  void TearDown() override { xIniciarLog(""); }

  std::string xaLog() const {
    std::ifstream f(pasta + "/log.txt");
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
};

bool xlCobre(const std::vector<RetanguloPixels>& r, int x, int y) {
  return std::any_of(r.begin(), r.end(), [&](const RetanguloPixels& q) {
    return x >= q.x && x < q.x + q.largura && y >= q.y && y < q.y + q.altura;
  });
}

// The pixels that differ between two pictures of `largura` × `altura`
// (B, G, R, unused): how many, how many of them `r` leaves out, and the
// width of the columns they span.
struct Diferenca {
  long pixels = 0;
  long descobertos = 0;
  int colunas = 0;
};

Diferenca xoDiferenca(const std::vector<uint8_t>& antes, const uint8_t* agora, int largura,
                      int altura, const std::vector<RetanguloPixels>& r) {
  Diferenca d;
  int x0 = largura, x1 = -1;
  for (int y = 0; y < altura; ++y) {
    const std::size_t linha = static_cast<std::size_t>(y) * largura * 4;
    if (std::memcmp(antes.data() + linha, agora + linha, static_cast<std::size_t>(largura) * 4) ==
        0)
      continue;
    for (int x = 0; x < largura; ++x) {
      const std::size_t i = linha + static_cast<std::size_t>(x) * 4;
      if (std::memcmp(antes.data() + i, agora + i, 3) == 0) continue;
      ++d.pixels;
      if (!xlCobre(r, x, y)) ++d.descobertos;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
    }
  }
  d.colunas = x1 < 0 ? 0 : x1 - x0 + 1;
  return d;
}

long xnArea(const std::vector<RetanguloPixels>& r) {
  long soma = 0;
  for (const RetanguloPixels& q : r) soma += long{q.largura} * q.altura;
  return soma;
}

std::string xaRetangulos(const std::vector<RetanguloPixels>& r) {
  std::ostringstream s;
  for (const RetanguloPixels& q : r)
    s << q.x << "," << q.y << " " << q.largura << "×" << q.altura << "; ";
  return s.str();
}

// A character typed into the window's entry: the capture that shows it
// tells a few rectangles that cover every pixel it changed, together far
// smaller than the 1920 × 1080 monitor (or, from a compositor that damages
// every frame whole, the whole frame); so does every capture on the way.
TEST_P(DanoWayland, CaractereDigitadoLidoComoRetangulosPequenos) {
  SUPORTE_SEM_NA_BANCADA(bancada, testes::kBancadaKde, testes::kSemQuadrosKde);
  xIniciarLog(pasta + "/log.txt");
  auto captura = tela->xoNovaCaptura();
  std::string erro;
  ASSERT_TRUE(xlCompartilhar(*captura, {}, erro)) << erro;
  ASSERT_EQ(captura->xnLargura(), 1920);
  ASSERT_EQ(captura->xnAltura(), 1080);
  std::string visto;
  ASSERT_TRUE(xlChegaCor(*captura, 960, 540, testes::kAzulAlvo, visto)) << visto;
  // The stream's buffers were agreed before its first frame.
  const std::string log = xaLog();
  const bool comDano = log.find(kComDano) != std::string::npos;
  ASSERT_TRUE(comDano || log.find(kSemDano) != std::string::npos) << log;

  std::string e;
  auto injetor = tela->xoNovoInjetor(e);
  ASSERT_TRUE(injetor) << e;
  ASSERT_TRUE(xlEsperarTeclado(*injetor, 20000));
  ASSERT_TRUE(captura->xlCapturar());
  std::vector<uint8_t> anterior(captura->xoPixels(), captura->xoPixels() + 1920 * 1080 * 4);

  EXPECT_EQ(xnEntrada(*injetor, R"({"t":"k","c":66,"d":true})"), 1);
  EXPECT_EQ(xnEntrada(*injetor, R"({"t":"k","c":66,"d":false})"), 1);
  ASSERT_TRUE(alvo->xlEsperarLinha([](const std::string& l) { return l == "text b"; }, 10000));

  // The frames until one shows the character (wider than the entry's
  // blinking caret); each capture held against the one before it.
  bool mostrou = false, conhecidos = false;
  std::vector<RetanguloPixels> r;
  Diferenca d;
  const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!mostrou && std::chrono::steady_clock::now() < prazo) {
    captura->xlAguardarMudanca(500);
    if (!captura->xlCapturar()) continue;
    conhecidos = captura->xlRetangulosMudados(r);
    if (!conhecidos) r.clear();
    d = xoDiferenca(anterior, captura->xoPixels(), 1920, 1080, r);
    if (conhecidos) {
      EXPECT_EQ(d.descobertos, 0) << d.pixels << " pixels mudaram; retângulos: " << xaRetangulos(r);
    } else if (comDano) {
      ADD_FAILURE() << "com o dano nos quadros, uma captura foi dada como inteira";
    }
    mostrou = d.colunas >= 4;
    std::memcpy(anterior.data(), captura->xoPixels(), anterior.size());
  }
  ASSERT_TRUE(mostrou) << "o caractere digitado não apareceu na imagem";
  if (!comDano) {
    // Without the metadata the capture cannot tell: the whole picture.
    EXPECT_FALSE(conhecidos) << xaRetangulos(r);
    GTEST_SKIP() << "o compositor de " << bancada.qual
                 << " não envia o dano dos quadros (SPA_META_VideoDamage ausente dos buffers "
                    "negociados): cada quadro conta inteiro";
  }
  ASSERT_TRUE(conhecidos);
  EXPECT_FALSE(r.empty());
  if (xnArea(r) >= 1920L * 1080) {
    // Told as the whole frame (mutter 48 damages every frame whole): the
    // conversion then finds what differs macroblock by macroblock
    // (TesteConversaoCaptura), and nothing is lost by it.
    std::printf("[ dano ] %ld pixels mudaram em %d colunas; o compositor diz o quadro inteiro: %s\n",
                d.pixels, d.colunas, xaRetangulos(r).c_str());
    return;
  }
  EXPECT_LT(xnArea(r), 1920L * 1080 / 20) << xaRetangulos(r);
  std::printf("[ dano ] %ld pixels mudaram em %d colunas; retângulos (%ld pixels): %s\n", d.pixels,
              d.colunas, xnArea(r), xaRetangulos(r).c_str());
}

// The I420 values (Y, U, V) of a solid colour (0xRRGGBB), as the
// conversion gives them.
std::array<int, 3> xoYuv(uint32_t cor) {
  std::vector<uint8_t> bgra(16 * 16 * 4);
  for (std::size_t i = 0; i < bgra.size(); i += 4) {
    bgra[i] = cor & 0xff, bgra[i + 1] = (cor >> 8) & 0xff, bgra[i + 2] = (cor >> 16) & 0xff;
    bgra[i + 3] = 0xff;
  }
  std::vector<uint8_t> y(256), u(64), v(64);
  xConverterBgraParaI420(bgra.data(), 64, 16, 16, y.data(), 16, u.data(), 8, v.data(), 8);
  return {y[0], u[0], v[0]};
}

// The colour of the i-th change: each one its own.
uint32_t xnCorMudanca(int i) {
  return static_cast<uint32_t>(((40 + (i * 53) % 180) << 16) | ((40 + (i * 97) % 180) << 8) |
                               (40 + (i * 29) % 180));
}

double xnPercentil(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Every change of the screen reaches the picture the attendant is sent:
// the target window's colour changed 60 times one after another (each as
// soon as the one before was there, lost when not there within 5 s: a busy
// machine's frame may take seconds) and then 12 times, each left alone for
// 3 s; the capture's pictures go into the encoder's kept picture as the
// transmitter puts them (only what the capture tells changed, the rest
// compared macroblock by macroblock where it cannot tell), and each colour
// must show there. Each buffer of the stream (its sequence, whether it had
// a picture, its damage) is recorded in buffers.log in the test's folder.
TEST_P(DanoWayland, CadaMudancaChegaAImagemMantida) {
  SUPORTE_SEM_NA_BANCADA(bancada, testes::kBancadaKde, testes::kSemQuadrosKde);
  const std::string registro = pasta + "/buffers.log";
  setenv("SUPORTE_REGISTRO_BUFFERS", registro.c_str(), 1);
  auto captura = tela->xoNovaCaptura();
  std::string erro;
  const bool compartilhou = xlCompartilhar(*captura, {}, erro);
  unsetenv("SUPORTE_REGISTRO_BUFFERS");
  ASSERT_TRUE(compartilhou) << erro;
  std::string visto;
  ASSERT_TRUE(xlChegaCor(*captura, 960, 540, testes::kAzulAlvo, visto)) << visto;

  constexpr int l = 1920, a = 1080, x = 960, y = 540;
  std::vector<uint8_t> i420(static_cast<std::size_t>(l) * a * 3 / 2);
  const PlanosI420 planos{i420.data(), l, i420.data() + l * a, l / 2,
                          i420.data() + l * a * 5 / 4, l / 2};
  ConversaoCaptura conversao;
  conversao.xConverter(*captura, 1, planos, l, a, false);
  const auto mostra = [&](uint32_t cor) {
    const std::array<int, 3> e = xoYuv(cor);
    const int v[3] = {planos.y[y * l + x], planos.u[(y / 2) * (l / 2) + x / 2],
                      planos.v[(y / 2) * (l / 2) + x / 2]};
    for (int i = 0; i < 3; ++i)
      if (std::abs(v[i] - e[i]) > 4) return false;
    return true;
  };
  const std::string arquivoCor = pasta + "/alvo.log.cor";
  // Change i; true once it shows in the kept picture within `limiteMs`
  // (its delay in `atraso`); the capture goes on for `sozinhaMs` in all.
  const auto mudar = [&](int i, int limiteMs, int sozinhaMs, double& atraso) {
    char texto[16];
    std::snprintf(texto, sizeof texto, "#%06x", xnCorMudanca(i));
    {
      std::ofstream f(arquivoCor + ".novo");
      f << texto << "\n";
    }
    std::rename((arquivoCor + ".novo").c_str(), arquivoCor.c_str());
    const auto inicio = std::chrono::steady_clock::now();
    const auto passou = [&] {
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio)
          .count();
    };
    bool chegou = false;
    while (passou() < (chegou ? sozinhaMs : std::max(limiteMs, sozinhaMs))) {
      captura->xlAguardarMudanca(20);
      if (captura->xlCapturar()) conversao.xConverter(*captura, 1, planos, l, a, true);
      if (!chegou && mostra(xnCorMudanca(i))) {
        chegou = true;
        atraso = passou();
      }
      if (!chegou && passou() >= limiteMs) break;
    }
    return chegou;
  };
  std::vector<double> atrasos;
  // Changes de..ate-1; how many were lost.
  const auto serie = [&](int de, int ate, int limiteMs, int sozinhaMs) {
    int perdidas = 0;
    for (int i = de; i < ate; ++i) {
      double atraso = 0;
      if (mudar(i, limiteMs, sozinhaMs, atraso)) {
        atrasos.push_back(atraso);
      } else {
        ++perdidas;
      }
    }
    return perdidas;
  };
  const int perdidasSeguidas = serie(0, 60, 5000, 0);
  const int perdidasSozinhas = serie(60, 72, 3000, 3000);
  std::ifstream f(registro);
  int buffers = 0, faltaram = 0, ilegiveis = 0, desconhecidos = 0, parciais = 0;
  for (std::string linha; std::getline(f, linha);) {
    ++buffers;
    if (linha.find("ilegível") != std::string::npos) std::printf("%s\n", linha.c_str());
    faltaram += linha.find("(faltou)") != std::string::npos;
    ilegiveis += linha.find("ilegível") != std::string::npos;
    desconhecidos += linha.find("dano desconhecido") != std::string::npos;
    parciais += linha.find(" dano ") != std::string::npos &&
                linha.find("desconhecido") == std::string::npos &&
                linha.find(" 0,0+1920x1080") == std::string::npos;
  }
  std::printf("%s", ("registro: " + registro + "\n").c_str());
  std::printf("[ perdas ] %s: seguidas %d de 60 perdidas, sozinhas %d de 12 (cada uma parada 3 s "
              "quando perdida); atraso mediana %.0f ms, p95 %.0f ms; buffers %d (faltaram %d, "
              "ilegíveis %d, dano desconhecido %d, dano parcial %d)\n",
              bancada.qual.c_str(), perdidasSeguidas, perdidasSozinhas, xnPercentil(atrasos, 0.5),
              xnPercentil(atrasos, 0.95), buffers, faltaram, ilegiveis, desconhecidos, parciais);
  EXPECT_EQ(perdidasSeguidas, 0);
  EXPECT_EQ(perdidasSozinhas, 0);
}

INSTANTIATE_TEST_SUITE_P(, DanoWayland,
                         ::testing::Values(testes::kBancadaGnome, testes::kBancadaKde),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param);
                         });

}  // namespace
}  // namespace vantor
