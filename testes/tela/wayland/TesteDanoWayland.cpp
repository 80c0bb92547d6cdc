// Whether each desktop's compositor tells what changed in a frame
// (SPA_META_VideoDamage) and the capture passes it on: a character typed
// into the native window is read as a few small rectangles, not as the whole
// screen. A compositor that does not send the metadata is stated as such
// (skipped with the reason), never passed as if it did.

#include <gtest/gtest.h>

#include "base/Log.h"
#include "midia/ConversaoPixels.h"
#include "testes/comum/wayland/BancadaWayland.h"
#include "testes/tela/wayland/TelaWaylandTeste.h"

#include <algorithm>
#include <chrono>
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
// smaller than the 1920 × 1080 monitor; so does every capture on the way.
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
    // Told, but as the whole frame (GNOME 48): the conversion then finds
    // what differs macroblock by macroblock (TesteConversaoCaptura).
    GTEST_SKIP() << "o compositor de " << bancada.qual
                 << " envia o dano dos quadros, mas como o quadro inteiro: " << xaRetangulos(r);
  }
  EXPECT_LT(xnArea(r), 1920L * 1080 / 20) << xaRetangulos(r);
  std::printf("[ dano ] %ld pixels mudaram em %d colunas; retângulos (%ld pixels): %s\n", d.pixels,
              d.colunas, xnArea(r), xaRetangulos(r).c_str());
}

INSTANTIATE_TEST_SUITE_P(, DanoWayland,
                         ::testing::Values(testes::kBancadaGnome, testes::kBancadaKde),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param);
                         });

}  // namespace
}  // namespace vantor
