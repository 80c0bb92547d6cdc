// Input through the portal session: where pointer positions land, buttons
// and wheel, keys, accented text through dead keys, release of what is held.
#include <gtest/gtest.h>

#include "MapaTecladoFalso.h"
#include "SessaoPortalFalsa.h"
#include "tela/InjetorPortal.h"

namespace vantor {
namespace {

class InjetorPortalTeste : public testing::Test {
 protected:
  int xnExecutar(const std::string& json, const MapaEntrada* mapa) {
    ComandoEntrada c;
    EXPECT_TRUE(xlInterpretarEntrada(json, c)) << json;
    return injetor->xnExecutar(c, mapa);
  }

  std::shared_ptr<SessaoPortalFalsa> sessao = std::make_shared<SessaoPortalFalsa>();
  std::unique_ptr<InjetorEntrada> injetor = xoCriarInjetorPortal([this] { return sessao; });
};

TEST_F(InjetorPortalTeste, PonteiroCaiNoFluxoQueContemOPonto) {
  // Two monitors side by side; the region is the right one.
  sessao->fluxos = {{7, 0, 0, 1920, 1080}, {9, 1920, 0, 1280, 1024}};
  const MapaEntrada direita{1920, 0, 1280, 1024, 1, 0, 0, 3200, 1080};
  EXPECT_EQ(xnExecutar(R"({"t":"m","x":0,"y":0})", &direita), 1);
  EXPECT_EQ(xnExecutar(R"({"t":"m","x":1,"y":1})", &direita), 1);
  // Without a map the fractions span the first stream.
  EXPECT_EQ(xnExecutar(R"({"t":"m","x":0.5,"y":0.5})", nullptr), 1);
  EXPECT_EQ(sessao->xoChamadas(), (std::vector<std::string>{
                                      "ponteiro 9 0 0", "ponteiro 9 1279 1023", "ponteiro 7 960 540"}));
}

// Three monitors of different sizes, one left of 0,0: the attendant's
// pointer on each monitor shown, and on the picture of all of them, lands on
// the stream under it in that stream's own pixels; a point beside the
// shorter monitors lands on the nearest one's edge.
TEST_F(InjetorPortalTeste, PonteiroEmCadaMonitorVaiAoSeuFluxo) {
  sessao->fluxos = {{40, 0, 0, 1920, 1080}, {41, 1920, 0, 1280, 1024}, {42, -1280, 56, 1280, 1024}};
  // The virtual desktop: all three.
  const MapaEntrada esquerda{-1280, 56, 1280, 1024, 1, -1280, 0, 4480, 1080};
  const MapaEntrada meio{0, 0, 1920, 1080, 1, -1280, 0, 4480, 1080};
  const MapaEntrada direita{1920, 0, 1280, 1024, 1, -1280, 0, 4480, 1080};
  const MapaEntrada todos{-1280, 0, 4480, 1080, 2, -1280, 0, 4480, 1080};
  struct Caso {
    const MapaEntrada* mapa;
    double x, y;
    const char* chamada;
  };
  const std::vector<Caso> casos = {
      {&esquerda, 0, 0, "ponteiro 42 0 0"},
      {&esquerda, 1, 1, "ponteiro 42 1279 1023"},
      {&esquerda, 0.5, 0.5, "ponteiro 42 640 511"},  // (567.5 on the desktop)
      {&meio, 0, 0, "ponteiro 40 0 0"},
      {&meio, 1, 1, "ponteiro 40 1919 1079"},
      {&direita, 0.25, 0.5, "ponteiro 41 320 512"},
      {&direita, 1, 1, "ponteiro 41 1279 1023"},
      {&todos, 0.5, 0.5, "ponteiro 40 960 540"},
      {&todos, 0.9, 0.2, "ponteiro 41 831 216"},
      // Below the right monitor (1024 high) and above the left one (from 56).
      {&todos, 0.9, 1, "ponteiro 41 831 1023"},
      {&todos, 0.1, 0, "ponteiro 42 448 0"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.chamada);
    const std::size_t antes = sessao->xoChamadas().size();
    EXPECT_EQ(xnExecutar(R"({"t":"m","x":)" + std::to_string(c.x) + R"(,"y":)" +
                             std::to_string(c.y) + "}",
                         c.mapa),
              1);
    const auto chamadas = sessao->xoChamadas();
    ASSERT_EQ(chamadas.size(), antes + 1);
    EXPECT_EQ(chamadas.back(), c.chamada);
  }
}

TEST_F(InjetorPortalTeste, BotoesRodaETeclas) {
  const MapaEntrada mapa{0, 0, 1920, 1080, 1, 0, 0, 1920, 1080};
  EXPECT_EQ(xnExecutar(R"({"t":"b","b":2,"d":true,"x":0,"y":0})", &mapa), 2);
  EXPECT_EQ(xnExecutar(R"({"t":"b","b":2,"d":false,"x":0,"y":0})", &mapa), 2);
  EXPECT_EQ(xnExecutar(R"({"t":"b","b":1,"d":true,"x":0,"y":0})", &mapa), 2);
  EXPECT_EQ(xnExecutar(R"({"t":"w","dy":-2})", &mapa), 2);
  EXPECT_EQ(xnExecutar(R"({"t":"k","c":46,"d":true})", &mapa), 1);  // Delete
  EXPECT_EQ(sessao->xoChamadas(),
            (std::vector<std::string>{"ponteiro 7 0 0", "botao 273 1", "ponteiro 7 0 0",
                                      "botao 273 0", "ponteiro 7 0 0", "botao 274 1", "roda -1",
                                      "roda -1", "tecla 65535 1"}));
  // "soltar" lets go of the middle button and the held key.
  EXPECT_EQ(xnExecutar(R"({"t":"soltar"})", nullptr), 2);
  const auto c = sessao->xoChamadas();
  EXPECT_EQ(std::vector<std::string>(c.end() - 2, c.end()),
            (std::vector<std::string>{"tecla 65535 0", "botao 274 0"}));
}

TEST_F(InjetorPortalTeste, TextoComAcentoPelaTeclaMorta) {
  EXPECT_GT(xnExecutar(R"({"t":"u","s":"ãÉçx€"})", nullptr), 0);
  EXPECT_EQ(sessao->xoChamadas(),
            (std::vector<std::string>{
                "tecla 65107 1", "tecla 65107 0", "tecla 97 1", "tecla 97 0",  // dead tilde, a
                "tecla 65105 1", "tecla 65105 0", "tecla 69 1", "tecla 69 0",  // dead acute, E
                "tecla 231 1", "tecla 231 0",                                   // ç as it is
                "tecla 120 1", "tecla 120 0",                                   // x
                "tecla 16785580 1", "tecla 16785580 0"}));                      // € by Unicode
}

// With the desktop's layout, each character goes as its key with the
// modifiers of its level held (a keysym alone lands on the wrong level on
// KDE); an accent the layout has no key for as the dead key's combination and
// the base letter's; what the layout lacks by keysym.
TEST_F(InjetorPortalTeste, TextoPeloLayoutComModificadores) {
  injetor = xoCriarInjetorPortal([this] { return sessao; }, std::make_shared<MapaTecladoFalso>());
  EXPECT_GT(xnExecutar(R"({"t":"u","s":"<^ãÉçx"})", nullptr), 0);
  EXPECT_EQ(sessao->xoChamadas(),
            (std::vector<std::string>{
                "codigo 42 1", "codigo 51 1", "codigo 51 0", "codigo 42 0",  // Shift + comma
                "codigo 42 1", "codigo 100 1", "codigo 40 1",                // Shift + AltGr + tilde key
                "codigo 40 0", "codigo 100 0", "codigo 42 0",
                "codigo 40 1", "codigo 40 0", "codigo 30 1", "codigo 30 0",  // dead tilde, a
                "codigo 26 1", "codigo 26 0",                                // dead acute,
                "codigo 42 1", "codigo 18 1", "codigo 18 0", "codigo 42 0",  // Shift + e
                "codigo 39 1", "codigo 39 0",                                // ç has its key
                "tecla 120 1", "tecla 120 0"}));                             // x: not in the table
}

TEST_F(InjetorPortalTeste, SemControleOuSemSessaoNadaSai) {
  sessao->controle = false;
  EXPECT_EQ(xnExecutar(R"({"t":"m","x":0.5,"y":0.5})", nullptr), 0);
  EXPECT_EQ(xnExecutar(R"({"t":"u","s":"a"})", nullptr), 0);
  sessao.reset();
  EXPECT_EQ(xnExecutar(R"({"t":"k","c":65,"d":true})", nullptr), 0);
}

}  // namespace
}  // namespace vantor
