#include "voz/CapturaCamera.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "testes/comum/Espera.h"
#include "testes/voz/CamerasFalsas.h"

namespace vantor {
namespace {

TEST(EscolherTamanhoCamera, PrefereOMenorDePeloMenos640DentroDe1280x720) {
  struct Caso {
    std::vector<TamanhoCamera> tamanhos;
    int32_t esperado;
  } casos[] = {
      {{{1920, 1080}, {1280, 720}, {640, 480}, {320, 240}}, 2},
      {{{320, 240}, {160, 120}}, 0},
      {{{160, 120}, {320, 240}}, 1},
      {{{1920, 1080}}, -1},
      {{{1280, 721}, {1281, 720}, {0, 480}, {640, 0}}, -1},
      {{{320, 240}, {1280, 720}, {800, 600}}, 2},  // any 640-wide beats a narrower one
      {{{640, 480}, {800, 360}}, 1},               // smaller area
      {{{640, 480}, {800, 384}}, 0},               // equal areas: the earlier
      {{{640, 480}, {480, 640}, {640, 480}}, 0},   // 480 wide loses; equal areas keep the first
      {{}, -1},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(xnEscolherTamanhoCamera(c.tamanhos), c.esperado) << c.tamanhos.size();
}

TEST(ReduzirBgra, CabeNoMaximoComLadosParesSemAmpliar) {
  struct Caso {
    int32_t largura, altura, esperadaLargura, esperadaAltura;
  } casos[] = {
      {1280, 720, 640, 360}, {640, 480, 480, 360}, {320, 240, 320, 240},
      {1, 1, 2, 2},          {3, 3, 2, 2},         {1280, 1, 640, 2},
  };
  for (const Caso& c : casos) {
    std::vector<uint8_t> pixels(static_cast<std::size_t>(c.largura) * c.altura * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i / 4);
    std::vector<uint8_t> saida;
    int32_t w = -1, h = -1;
    xReduzirBgra(pixels.data(), c.largura, c.altura, 640, 360, saida, w, h);
    EXPECT_EQ(w, c.esperadaLargura) << c.largura << "x" << c.altura;
    EXPECT_EQ(h, c.esperadaAltura) << c.largura << "x" << c.altura;
    EXPECT_EQ(saida.size(), static_cast<std::size_t>(w) * h * 4);
  }
  // 3x3 keeps its top-left 2x2 pixels; 1x1 is repeated.
  std::vector<uint8_t> nove;
  for (uint8_t p = 0; p < 9; ++p) nove.insert(nove.end(), {p, p, p, 255});
  std::vector<uint8_t> saida;
  int32_t w = 0, h = 0;
  xReduzirBgra(nove.data(), 3, 3, 640, 360, saida, w, h);
  const std::vector<uint8_t> esperado = {0, 0, 0, 255, 1, 1, 1, 255, 3, 3, 3, 255, 4, 4, 4, 255};
  EXPECT_EQ(saida, esperado);
  xReduzirBgra(nove.data(), 0, 3, 640, 360, saida, w, h);
  EXPECT_TRUE(saida.empty());
  EXPECT_EQ(w, 0);
}

// Three rows of four pixels: pixel (i, j) carries the byte 10 * i + j.
std::vector<uint8_t> xoQuadro(int32_t passo, bool deBaixoParaCima) {
  const int32_t salto = passo < 0 ? -passo : passo;
  std::vector<uint8_t> q(static_cast<std::size_t>(salto) * 3, 0xee);
  for (int i = 0; i < 3; ++i) {
    const int linha = deBaixoParaCima ? 2 - i : i;
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k)
        q[static_cast<std::size_t>(linha * salto + j * 4 + k)] = static_cast<uint8_t>(10 * i + j);
  }
  return q;
}

struct Imagens {
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> lista;
  testes::RelogioTeste relogio;  // the capture's and the camera's clock, where the test sets it
  std::vector<std::int64_t> horas;  // of each image, on `relogio`
  CapturaCamera::AoImagem xoFuncao() {
    return [this](const uint8_t* p, int32_t w, int32_t h) {
      std::lock_guard<std::mutex> trava(mutex);
      lista.emplace_back(p, p + static_cast<std::size_t>(w) * h * 4);
      horas.push_back(relogio.xnAgoraMs());
    };
  }
  std::size_t xnQuantas() {
    std::lock_guard<std::mutex> trava(mutex);
    return lista.size();
  }
};

using testes::xlEsperar;

TEST(CapturaCamera, EntregaImagensDeCimaParaBaixoNoMaximoACada62ms) {
  struct Caso {
    const char* nome;
    int32_t passo;
    bool deBaixoParaCima;
  } casos[] = {
      {"compacta", 16, false},
      {"linhas com sobra", 24, false},
      {"de baixo para cima", -16, true},
      {"de baixo para cima com sobra", -20, true},
  };
  std::vector<uint8_t> esperado;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j)
      esperado.insert(esperado.end(), 4, static_cast<uint8_t>(10 * i + j));
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    auto cameras = std::make_shared<CamerasFalsas>();
    cameras->e->nome = "Câmera HD";
    cameras->e->passo = c.passo;
    cameras->e->quadro = xoQuadro(c.passo, c.deBaixoParaCima);
    // A camera much faster than the hand-outs, so that frames between them
    // are dropped; its frames move the capture's clock, so the time between
    // images is exact whatever the machine's load (one every 70 ms).
    cameras->e->intervalo = std::chrono::milliseconds(10);
    Imagens imagens;
    cameras->e->relogio = &imagens.relogio;
    CapturaCamera captura(cameras);
    captura.relogio = &imagens.relogio;
    std::string erro;
    ASSERT_TRUE(captura.xlIniciar(imagens.xoFuncao(), erro)) << erro;
    EXPECT_EQ(captura.xaNome(), "Câmera HD");
    EXPECT_EQ(cameras->e->indicePedido, 2);  // 640x480 of the three
    ASSERT_TRUE(xlEsperar([&] { return imagens.xnQuantas() >= 4; }));
    captura.xParar();
    std::lock_guard<std::mutex> trava(imagens.mutex);
    for (const auto& imagem : imagens.lista) EXPECT_EQ(imagem, esperado);
    for (std::size_t i = 1; i < imagens.horas.size(); ++i)
      EXPECT_EQ(imagens.horas[i] - imagens.horas[i - 1], 70);
    // The frames in between are read and dropped, not left queued in the
    // device (about five for each one handed out).
    EXPECT_GE(cameras->e->leituras, static_cast<int>(2 * imagens.lista.size() - 1));
  }
}

TEST(CapturaCamera, QuadroCurtoEDescartadoSemAtrasarOProximo) {
  auto cameras = std::make_shared<CamerasFalsas>();
  cameras->e->passo = -20;
  cameras->e->quadro = xoQuadro(-20, true);
  cameras->e->quadro.resize(2 * 20 + 15);  // the last row one byte short
  cameras->e->intervalo = std::chrono::milliseconds(5);
  Imagens imagens;
  CapturaCamera captura(cameras);
  std::string erro;
  ASSERT_TRUE(captura.xlIniciar(imagens.xoFuncao(), erro)) << erro;
  ASSERT_TRUE(xlEsperar([&] { return cameras->e->leituras >= 10; }));
  EXPECT_EQ(imagens.xnQuantas(), 0u);
  {
    std::lock_guard<std::mutex> trava(cameras->e->mutex);
    cameras->e->quadro.push_back(0);  // exactly long enough: |step| x 2 + the last row
  }
  ASSERT_TRUE(xlEsperar([&] { return imagens.xnQuantas() >= 1; }));
}

TEST(CapturaCamera, FalhasDePartidaDevolvemOTextoEParamOLeitor) {
  struct Caso {
    const char* nome;
    std::string erroAbrir, erroConfigurar;
    int32_t largura;
    std::chrono::milliseconds atraso, espera;
    std::string esperado;
  } casos[] = {
      // A refusal ends the wait as soon as the reader reports it, however
      // long the wait may be.
      {"não abre", "a câmera não abriu (em uso por outro programa?)", "", 4,
       std::chrono::milliseconds(0), std::chrono::seconds(30),
       "a câmera não abriu (em uso por outro programa?)"},
      {"recusa BGRA", "", "a câmera não entrega imagem em RGB32", 4, std::chrono::milliseconds(0),
       std::chrono::seconds(30), "a câmera não entrega imagem em RGB32"},
      {"tamanho grande demais", "", "", 4097, std::chrono::milliseconds(0),
       std::chrono::seconds(30), "tamanho de imagem da câmera inválido"},
      // A camera that would open fine, long after the wait is over (the
      // margin covers a starved waiting thread on a busy machine).
      {"não responde", "", "", 4, std::chrono::milliseconds(2000), std::chrono::milliseconds(50),
       "a câmera não respondeu"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    auto cameras = std::make_shared<CamerasFalsas>();
    cameras->e->erroAbrir = c.erroAbrir;
    cameras->e->erroConfigurar = c.erroConfigurar;
    cameras->e->largura = c.largura;
    cameras->e->passo = c.largura * 4;
    cameras->e->atrasoAbrir = c.atraso;
    Imagens imagens;
    CapturaCamera captura(cameras);
    captura.esperaPartida = c.espera;
    std::string erro = "intocado";
    EXPECT_FALSE(captura.xlIniciar(imagens.xoFuncao(), erro));
    EXPECT_EQ(erro, c.esperado);
    EXPECT_EQ(imagens.xnQuantas(), 0u);
  }
}

TEST(CapturaCamera, CameraQueParaEncerraOLeitorEPararVoltaLogo) {
  auto cameras = std::make_shared<CamerasFalsas>();
  cameras->e->quadro = xoQuadro(16, false);
  Imagens imagens;
  CapturaCamera captura(cameras);
  std::string erro;
  ASSERT_TRUE(captura.xlIniciar(imagens.xoFuncao(), erro)) << erro;
  ASSERT_TRUE(xlEsperar([&] { return imagens.xnQuantas() >= 1; }));
  int antesDaFalha;
  {
    std::lock_guard<std::mutex> trava(cameras->e->mutex);
    cameras->e->falhar = true;
    antesDaFalha = cameras->e->leituras;
  }
  ASSERT_TRUE(xlEsperar([&] {
    std::lock_guard<std::mutex> trava(cameras->e->mutex);
    return cameras->e->leituras > antesDaFalha;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int leituras;
  {
    std::lock_guard<std::mutex> trava(cameras->e->mutex);
    leituras = cameras->e->leituras;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(cameras->e->leituras, leituras);  // the reader ended at the failure
  const auto antes = std::chrono::steady_clock::now();
  captura.xParar();
  EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::milliseconds(50));
}

}  // namespace
}  // namespace vantor
