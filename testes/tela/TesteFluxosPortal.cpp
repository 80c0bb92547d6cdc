// The streams of a portal share as monitors: the list the attendant gets,
// which streams a monitor switch reads, and the picture of all monitors put
// together from the streams' frames.
#include <gtest/gtest.h>

#include "tela/FluxosPortal.h"

#include <string>
#include <vector>

namespace vantor {
namespace {

std::string xaMonitores(const std::vector<MonitorTela>& m) {
  std::string t;
  for (const MonitorTela& x : m) {
    t += std::to_string(x.x) + "," + std::to_string(x.y) + " " + std::to_string(x.largura) + "x" +
         std::to_string(x.altura) + (x.principal ? "*" : "") + ";";
  }
  return t;
}

std::vector<uint32_t> xoNos(const std::vector<FluxoPortal>& f) {
  std::vector<uint32_t> n;
  for (const FluxoPortal& x : f) n.push_back(x.no);
  return n;
}

TEST(FluxosPortal, ListaDeMonitoresDasImagens) {
  const std::vector<FluxoPortal> gnome = {{41, 1920, 0, 1280, 1024}, {40, 0, 0, 1920, 1080}};
  struct Caso {
    const char* nome;
    std::vector<FluxoPortal> fluxos;
    MonitorTela principal;  // XWayland's
    const char* esperado;
  };
  const std::vector<Caso> casos = {
      {"o principal do XWayland", gnome, {1920, 0, 1280, 1024, true},
       "0,0 1920x1080;1920,0 1280x1024*;"},
      {"sem XWayland: o que está em 0,0", gnome, {}, "0,0 1920x1080*;1920,0 1280x1024;"},
      {"o do XWayland não é uma das imagens", gnome, {0, 0, 2560, 1440, true},
       "0,0 1920x1080*;1920,0 1280x1024;"},
      {"à esquerda de 0,0", {{5, 0, 0, 1920, 1080}, {6, -1280, 200, 1280, 720}}, {},
       "-1280,200 1280x720;0,0 1920x1080*;"},
      {"nenhuma em 0,0: a primeira da lista", {{5, 100, 0, 800, 600}, {6, 900, 0, 800, 600}}, {},
       "100,0 800x600*;900,0 800x600;"},
      // KDE: one stream of the whole workspace, without a position.
      {"a área de trabalho inteira do KDE", {{9, 0, 0, 3200, 1080}}, {1920, 0, 1280, 1024, true},
       "0,0 3200x1080*;"},
      {"nenhuma imagem", {}, {0, 0, 1920, 1080, true}, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(xaMonitores(xoMonitoresFluxos(c.fluxos, c.principal)), c.esperado);
  }
}

// The attendant's pick (an index of the list, or -1 for all) becomes a
// region, and the region the streams it is read from.
TEST(FluxosPortal, TrocaDeMonitorLeAsImagensCertas) {
  const std::vector<FluxoPortal> fluxos = {{41, 1920, 0, 1280, 1024}, {40, 0, 0, 1920, 1080},
                                           {42, -1280, 0, 1280, 1024}};
  const std::vector<MonitorTela> monitores = xoMonitoresFluxos(fluxos, {});
  struct Caso {
    int indice;
    std::vector<uint32_t> nos;
  };
  for (const Caso& c : {Caso{0, {42}}, Caso{1, {40}}, Caso{2, {41}}, Caso{-1, {41, 40, 42}},
                        Caso{7, {40}}}) {
    SCOPED_TRACE(c.indice);
    EXPECT_EQ(xoNos(xoFluxosDaRegiao(fluxos, xoRegiaoMonitor(monitores, c.indice))), c.nos);
  }
  struct Regiao {
    const char* nome;
    RegiaoCaptura r;
    std::vector<uint32_t> nos;
  };
  const std::vector<Regiao> regioes = {
      {"parte de um monitor", {100, 100, 640, 480, 1}, {40}},
      {"sobre dois monitores", {1800, 0, 400, 400, 1}, {41, 40}},
      {"todos, reduzidos à metade", {-1280, 0, 4480, 1080, 2}, {41, 40, 42}},
      {"parte de um monitor, reduzida", {0, 0, 1920, 1080, 2}, {40}},
      {"fora das imagens (a lista do XWayland)", {0, 0, 2560, 1440, 1}, {}},
      {"à direita de tudo", {3200, 0, 100, 100, 1}, {}},
      {"vazia", {0, 0, 0, 0, 1}, {}},
  };
  for (const Regiao& c : regioes) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(xoNos(xoFluxosDaRegiao(fluxos, c.r)), c.nos);
  }
  EXPECT_TRUE(xoFluxosDaRegiao({}, {0, 0, 100, 100, 1}).empty());
}

// A frame of one colour per stream, `escala` times the stream's size (a
// scaled monitor), with a marked pixel at the stream's logical (mx, my).
std::vector<uint8_t> xoQuadro(const FluxoPortal& f, int escala, uint8_t cor, int mx, int my) {
  const int l = f.largura * escala, a = f.altura * escala;
  std::vector<uint8_t> q(static_cast<std::size_t>(l) * a * 4, cor);
  for (int i = 0; i < 4; ++i) q[(static_cast<std::size_t>(my * escala) * l + mx * escala) * 4 + i] = 0xEE;
  return q;
}

TEST(FluxosPortal, TodosOsMonitoresNumaImagem) {
  // Side by side, the right one shorter: below it the picture stays black.
  const FluxoPortal esquerda{40, 0, 0, 40, 30}, direita{41, 40, 0, 20, 20};
  struct Caso {
    const char* nome;
    RegiaoCaptura regiao;
    int escala;  // frame pixels per logical pixel
    int largura, altura;
  };
  const std::vector<Caso> casos = {
      {"inteira", {0, 0, 60, 30, 1}, 1, 60, 30},
      {"reduzida à metade", {0, 0, 60, 30, 2}, 1, 30, 15},
      {"monitores com escala 2", {0, 0, 60, 30, 1}, 2, 60, 30},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto qe = xoQuadro(esquerda, c.escala, 0x11, 10, 6);
    const auto qd = xoQuadro(direita, c.escala, 0x22, 4, 2);
    std::vector<uint8_t> imagem(static_cast<std::size_t>(c.largura) * c.altura * 4, 0);
    xComporFluxo(qe.data(), esquerda.largura * c.escala, esquerda.altura * c.escala,
                 esquerda.largura * c.escala * 4, esquerda, c.regiao, imagem.data(), c.largura,
                 c.altura);
    xComporFluxo(qd.data(), direita.largura * c.escala, direita.altura * c.escala,
                 direita.largura * c.escala * 4, direita, c.regiao, imagem.data(), c.largura,
                 c.altura);
    const int d = c.regiao.divisor;
    const auto pixel = [&](int lx, int ly) {
      return imagem[(static_cast<std::size_t>(ly / d) * c.largura + lx / d) * 4];
    };
    EXPECT_EQ(pixel(0, 0), 0x11);
    EXPECT_EQ(pixel(38, 28), 0x11);
    EXPECT_EQ(pixel(10, 6), 0xEE);  // the marks land where they lie on the desktop
    EXPECT_EQ(pixel(44, 2), 0xEE);
    EXPECT_EQ(pixel(40, 0), 0x22);
    EXPECT_EQ(pixel(58, 18), 0x22);
    EXPECT_EQ(pixel(40, 20), 0);  // below the shorter monitor
    EXPECT_EQ(pixel(58, 28), 0);
  }
}

// One monitor's part (the region inside its stream), read by the frame's
// own row stride.
TEST(FluxosPortal, ParteDeUmMonitor) {
  const FluxoPortal f{40, 100, 50, 40, 30};
  const int passo = 40 * 4 + 8;
  std::vector<uint8_t> q(static_cast<std::size_t>(passo) * 30, 0x11);
  for (int i = 0; i < 4; ++i) q[static_cast<std::size_t>(10) * passo + 20 * 4 + i] = 0xEE;
  // The stream's (20, 10) is the picture's (10, 5).
  std::vector<uint8_t> imagem(12 * 12 * 4, 0);
  xComporFluxo(q.data(), 40, 30, passo, f, {110, 55, 12, 12, 1}, imagem.data(), 12, 12);
  EXPECT_EQ(imagem[(5 * 12 + 10) * 4], 0xEE);
  EXPECT_EQ(imagem[(5 * 12 + 9) * 4], 0x11);
  EXPECT_EQ(imagem[(11 * 12 + 11) * 4], 0x11);
  // A stride shorter than the frame's rows, or no frame: nothing is read.
  std::vector<uint8_t> intacta(10 * 10 * 4, 7);
  xComporFluxo(q.data(), 40, 30, 40 * 4 - 4, f, {110, 55, 10, 10, 1}, intacta.data(), 10, 10);
  xComporFluxo(nullptr, 40, 30, passo, f, {110, 55, 10, 10, 1}, intacta.data(), 10, 10);
  EXPECT_EQ(intacta, std::vector<uint8_t>(10 * 10 * 4, 7));
}

}  // namespace
}  // namespace vantor
