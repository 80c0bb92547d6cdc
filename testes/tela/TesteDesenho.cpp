/*
 * Feeds JSON drawing commands through the input parser into a drawing model, then into a window
 * that holds such a model and reports to a fake surface. The model tests pin when a command
 * extends, replaces or adds a figure, and at which limits it is refused. The window test reads the
 * surface's call log to tell whether the window was shown, hidden or left alone. Its steps build
 * on each other, since one window and one log serve from start to end.
 */
#include "tela/JanelaDesenho.h"
#include "tela/ModeloDesenho.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testes/tela/SuperficieDesenhoFalsa.h"

namespace vantor {
namespace {

// A command that fails to parse is reported with its JSON but still returned, because EXPECT_TRUE
// does not stop the test.
ComandoEntrada xoDesenho(const std::string& json) {
  ComandoEntrada c;
  EXPECT_TRUE(xlInterpretarEntrada(json, c)) << json;
  return c;
}

// Joins the pairs i,5 with commas: 2 gives 0,5,1,5 and 16 gives 32 coordinates.
std::string xaPontos(int pares) {
  std::string p;
  for (int i = 0; i < pares; ++i) {
    if (i) p += ',';
    p += std::to_string(i) + ",5";
  }
  return p;
}

TEST(ModeloDesenho, TracoLivreCresceEnquantoForOUltimo) {
  ModeloDesenho m;
  EXPECT_TRUE(m.xlAplicar(xoDesenho(R"({"t":"d","a":"p","i":7,"c":1,"p":[0,0,10,10]})")));
  EXPECT_TRUE(m.xlAplicar(xoDesenho(R"({"t":"d","a":"p","i":7,"c":3,"p":[20,20]})")));
  ASSERT_EQ(m.xoTracos().size(), 1u);
  EXPECT_EQ(m.xoTracos()[0].pontos, (std::vector<int32_t>{0, 0, 10, 10, 20, 20}));
  EXPECT_EQ(m.xoTracos()[0].cor, 1);  // the colour of its first command
  // The total counts single numbers, not points: three x,y pairs make 6.
  EXPECT_EQ(m.xnTotalCoordenadas(), 6);

  // Another figure in between: the same id starts a new stroke.
  EXPECT_TRUE(m.xlAplicar(xoDesenho(R"({"t":"d","a":"r","i":7,"c":0,"p":[1,1,2,2]})")));
  EXPECT_TRUE(m.xlAplicar(xoDesenho(R"({"t":"d","a":"p","i":7,"c":2,"p":[30,30]})")));
  ASSERT_EQ(m.xoTracos().size(), 3u);
  EXPECT_EQ(m.xoTracos()[2].cor, 2);
  // 6 of the first stroke, 4 of the rectangle and 2 of the new stroke.
  EXPECT_EQ(m.xnTotalCoordenadas(), 12);
}

TEST(ModeloDesenho, FiguraComMesmoIdETipoMudaNoLugar) {
  ModeloDesenho m;
  m.xlAplicar(xoDesenho(R"({"t":"d","a":"r","i":5,"c":0,"p":[0,0,100,100]})"));
  m.xlAplicar(xoDesenho(R"({"t":"d","a":"x","i":6,"c":4,"p":[50,50],"s":"Aqui"})"));
  EXPECT_TRUE(m.xlAplicar(xoDesenho(R"({"t":"d","a":"r","i":5,"c":3,"p":[10,10,200,200]})")));
  EXPECT_TRUE(m.xlAplicar(xoDesenho(R"({"t":"d","a":"x","i":6,"c":5,"p":[60,60],"s":"Ali"})")));
  ASSERT_EQ(m.xoTracos().size(), 2u);
  EXPECT_EQ(m.xoTracos()[0].tipo, 'r');
  EXPECT_EQ(m.xoTracos()[0].cor, 3);
  EXPECT_EQ(m.xoTracos()[0].pontos, (std::vector<int32_t>{10, 10, 200, 200}));
  EXPECT_EQ(m.xoTracos()[1].texto, u"Ali");
  // Replaced coordinates leave the total: 4 + 2 remain, where plain adding would give 12.
  EXPECT_EQ(m.xnTotalCoordenadas(), 6);
  // An arrow with the rectangle's id is a new figure.
  EXPECT_TRUE(m.xlAplicar(xoDesenho(R"({"t":"d","a":"s","i":5,"c":0,"p":[0,0,9,9]})")));
  EXPECT_EQ(m.xoTracos().size(), 3u);
}

TEST(ModeloDesenho, LimitesDeFigurasECoordenadas) {
  ModeloDesenho m;
  // Each id differs from the one before, so no stroke is extended: 300 figures of 32 coordinates
  // make 9600.
  for (int i = 1; i <= 300; ++i) {
    ASSERT_TRUE(m.xlAplicar(xoDesenho(R"({"t":"d","a":"p","i":)" + std::to_string(i) +
                                      R"(,"c":0,"p":[)" + xaPontos(16) + "]}")));
  }
  EXPECT_EQ(m.xnTotalCoordenadas(), 9600);
  // The 301st figure is refused; the stroke of the last one still grows.
  EXPECT_FALSE(m.xlAplicar(xoDesenho(R"({"t":"d","a":"r","i":1,"c":0,"p":[0,0,1,1]})")));
  EXPECT_EQ(m.xoTracos().size(), 300u);
  // Id 300 is the last stroke, so these add no figure: 950 * 32 = 30400 on top of 9600 lands
  // exactly on 40000.
  for (int i = 0; i < 950; ++i) {
    ASSERT_TRUE(
        m.xlAplicar(xoDesenho(R"({"t":"d","a":"p","i":300,"c":0,"p":[)" + xaPontos(16) + "]}")))
        << i;
  }
  EXPECT_EQ(m.xnTotalCoordenadas(), 40000);
  EXPECT_FALSE(m.xlAplicar(xoDesenho(R"({"t":"d","a":"p","i":300,"c":0,"p":[1,1]})")));
  EXPECT_EQ(m.xnTotalCoordenadas(), 40000);

  // 'l' clears; on an empty drawing it changes nothing.
  EXPECT_TRUE(m.xlAplicar(xoDesenho(R"({"t":"d","a":"l"})")));
  EXPECT_EQ(m.xnTotalCoordenadas(), 0);
  EXPECT_FALSE(m.xlAplicar(xoDesenho(R"({"t":"d","a":"l"})")));
  // Commands of other kinds are not drawing.
  EXPECT_FALSE(m.xlAplicar(xoDesenho(R"({"t":"m","x":0,"y":0})")));
}

TEST(ModeloDesenho, PaletaCanetaEFonte) {
  EXPECT_EQ(xnCorDesenho(0), 0xE5392Bu);
  EXPECT_EQ(xnCorDesenho(-1), 0xE5392Bu);
  EXPECT_EQ(xnCorDesenho(3), 0x1E7AE0u);
  EXPECT_EQ(xnCorDesenho(9), 0x101010u);
  struct Caso {
    int w, h, caneta, fonte;
  };
  // The pen widths fit the shorter side / 220, cut to a whole number and at least 3: 880 gives 4,
  // 879 gives 3. The font heights fit the height / 40, cut and at least 18: 879 gives 21, and 600
  // gives 18 instead of 15.
  for (const Caso& k : {Caso{1920, 1080, 4, 27}, Caso{800, 600, 3, 18}, Caso{3840, 2160, 9, 54},
                        Caso{1000, 880, 4, 22}, Caso{1000, 879, 3, 21}, Caso{1000, 759, 3, 18}}) {
    EXPECT_EQ(xnLarguraCaneta(k.w, k.h), k.caneta) << k.w << "x" << k.h;
    EXPECT_EQ(xnAlturaFonte(k.h), k.fonte) << k.h;
  }
  // Coordinates count ten-thousandths of the side and the result is cut, not rounded: 3333 * 1080
  // / 10000 = 359.96 gives 359.
  EXPECT_EQ(xnPixelDesenho(10000, 1920), 1920);
  EXPECT_EQ(xnPixelDesenho(3333, 1080), 359);
}

TEST(JanelaDesenho, RegiaoDecideODesenhoEAJanelaSegueAsFiguras) {
  // The window takes ownership of the surface, so the log is shared with it and stays readable
  // here.
  const auto registro = std::make_shared<testes::RegistroSuperficie>();
  std::vector<std::string>& r = registro->chamadas;
  JanelaDesenho j(std::make_unique<testes::SuperficieFalsa>(registro));
  const RegiaoCaptura a{0, 0, 1920, 1080, 1};
  const auto seta = xoDesenho(R"({"t":"d","a":"s","i":1,"c":0,"p":[0,0,100,100]})");

  // No area: refused, nothing shown.
  EXPECT_FALSE(j.xlAplicar(seta, {0, 0, 0, 1080, 1}));
  EXPECT_TRUE(r.empty());
  // 'l' on an empty drawing: false, the window stays hidden.
  EXPECT_FALSE(j.xlAplicar(xoDesenho(R"({"t":"d","a":"l"})"), a));
  EXPECT_EQ(r, (std::vector<std::string>{"ocultar"}));

  EXPECT_TRUE(j.xlAplicar(seta, a));
  EXPECT_TRUE(j.xlAplicar(xoDesenho(R"({"t":"d","a":"r","i":2,"c":0,"p":[0,0,100,100]})"), a));
  // The last number is the count of figures, not the divisor: two here, one after the restart
  // below.
  EXPECT_EQ(r.back(), "mostrar 1920x1080 2");
  // Only the divisor differs: a new drawing.
  EXPECT_TRUE(j.xlAplicar(seta, {0, 0, 1920, 1080, 2}));
  EXPECT_EQ(r.back(), "mostrar 1920x1080 1");
  EXPECT_EQ(j.xoModelo().xoTracos().size(), 1u);

  // Refused while figures remain: the window is not touched.
  for (int i = 0; i < 299; ++i) {
    // One arrow plus 299 rectangles reach the limit of 300. The region must stay the same
    // throughout, or the drawing would start over.
    j.xlAplicar(
        xoDesenho(R"({"t":"d","a":"r","i":)" + std::to_string(i + 10) + R"(,"c":0,"p":[0,0,1,1]})"),
        {0, 0, 1920, 1080, 2});
  }
  const std::size_t pedidos = r.size();
  EXPECT_FALSE(j.xlAplicar(xoDesenho(R"({"t":"d","a":"r","i":999,"c":0,"p":[0,0,1,1]})"),
                           {0, 0, 1920, 1080, 2}));
  EXPECT_EQ(r.size(), pedidos);

  // 'l' on a drawing: true and hidden; "Limpar" hides too.
  EXPECT_TRUE(j.xlAplicar(xoDesenho(R"({"t":"d","a":"l"})"), {0, 0, 1920, 1080, 2}));
  EXPECT_EQ(r.back(), "ocultar");
  // Shows a figure again first; otherwise the last call would already be the "ocultar" of the 'l'
  // above.
  j.xlAplicar(seta, a);
  j.xLimpar();
  EXPECT_EQ(r.back(), "ocultar");
  EXPECT_TRUE(j.xoModelo().xoTracos().empty());
}

}  // namespace
}  // namespace vantor
