/*
 * Checks how a remote input command turns into the list of X11 input records to be played, without
 * touching a display. xoMontarEntradas gets the command, a callback that says which keys are down,
 * and an optional map from the shared region to the whole desktop. Pointer commands use the map,
 * key commands the keysym table, and a release command the callback. xMapearPonto and
 * xnKeysymTecla, the two conversions, are also tested on their own.
 */
#include "tela/InjecaoEntrada.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vantor {
namespace {

TEST(InjecaoEntrada, MapearPontoNaAreaVirtual) {
  struct Caso {
    const char* nome;
    MapaEntrada mapa;
    double fx, fy;
    long ax, ay;
  };
  // The first five numbers are the shared region and its divisor, the last four the whole desktop,
  // whose origin may be negative.
  const MapaEntrada direita{1920, 0, 1920, 1080, 1, 0, 0, 3840, 1080};
  const MapaEntrada esquerda{-1920, 0, 1920, 1080, 1, -1920, 0, 3840, 1080};
  const MapaEntrada todos{0, 0, 3840, 1080, 1, 0, 0, 3840, 1080};
  // All monitors halved: the fractions still span the whole desktop region.
  const MapaEntrada reduzido{0, 0, 7680, 2160, 2, 0, 0, 7680, 2160};
  // The pixel is left + fraction * (width - 1), scaled so that the desktop's last pixel is 65535,
  // and rounded only at the end. The right monitor's middle is 1920 + 0.5 * 1919 = 2879.5, and
  // 2879.5 * 65535 / 3839 = 49155.5 gives 49156. The left monitor's right edge is 1919 pixels from
  // the desktop's origin, which gives 32759.
  const Caso casos[] = {
      {"monitor à direita (0,0)", direita, 0, 0, 32776, 0},
      {"monitor à direita (1,1)", direita, 1, 1, 65535, 65535},
      {"monitor à direita (0.5,0.5)", direita, 0.5, 0.5, 49156, 32768},
      {"monitor à esquerda (0,0)", esquerda, 0, 0, 0, 0},
      {"monitor à esquerda (1,1)", esquerda, 1, 1, 32759, 65535},
      {"todos os monitores (0.5,0.25)", todos, 0.5, 0.25, 32768, 16384},
      {"divisor 2 (1,1)", reduzido, 1, 1, 65535, 65535},
      {"divisor 2 (0.25,0.5)", reduzido, 0.25, 0.5, 16384, 32768},
      {"frações fora de 0..1 são limitadas", direita, -3, 7, 32776, 65535},
  };
  for (const Caso& k : casos) {
    // No case expects -1, so an output left unwritten fails.
    long ax = -1, ay = -1;
    xMapearPonto(k.mapa, k.fx, k.fy, ax, ay);
    EXPECT_EQ(ax, k.ax) << k.nome;
    EXPECT_EQ(ay, k.ay) << k.nome;
  }
}

ComandoEntrada xoComando(int tipo) {
  ComandoEntrada c;
  c.tipo = tipo;
  return c;
}

// Stands for a keyboard with no key down.
const auto kNada = [](uint16_t) { return false; };

TEST(InjecaoEntrada, MoverEBotoes) {
  ComandoEntrada m = xoComando(kEntradaMover);
  m.x = 0.5;
  m.y = 0.5;
  // Without a map (or with an unusable one) the fractions span the principal monitor.
  const MapaEntrada inutil{0, 0, 0, 1080, 1, 0, 0, 3840, 1080};
  // The cast is needed because both list elements must have one type for the loop to deduce it.
  for (const MapaEntrada* mapa : {static_cast<const MapaEntrada*>(nullptr), &inutil}) {
    const auto r = xoMontarEntradas(m, kNada, mapa);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].tipo, RegistroEntrada::kMover);
    EXPECT_EQ(r[0].ax, 32768);
    EXPECT_EQ(r[0].ay, 32768);
    EXPECT_FALSE(r[0].areaVirtual);
  }

  const MapaEntrada mapa{1920, 0, 1920, 1080, 1, 0, 0, 3840, 1080};
  for (int botao = 0; botao < 3; ++botao) {
    for (bool pressionado : {true, false}) {
      ComandoEntrada b = xoComando(kEntradaBotao);
      b.botao = botao;
      b.pressionado = pressionado;
      const auto r = xoMontarEntradas(b, kNada, &mapa);
      // A button record follows a move, so the click lands where the command points even if the
      // pointer was elsewhere. With no position set, 32776 is the left edge of the right monitor.
      ASSERT_EQ(r.size(), 2u);
      EXPECT_EQ(r[0].tipo, RegistroEntrada::kMover);
      EXPECT_TRUE(r[0].areaVirtual);
      EXPECT_EQ(r[0].ax, 32776);
      EXPECT_EQ(r[1].tipo, RegistroEntrada::kBotao);
      // The command numbers its buttons left, middle, right from 0; the index picks the matching X
      // button.
      const int botoesX[] = {kBotaoEsquerdo, kBotaoMeio, kBotaoDireito};
      EXPECT_EQ(r[1].botao, botoesX[botao]);
      EXPECT_EQ(r[1].pressionado, pressionado);
    }
  }
}

TEST(InjecaoEntrada, RodaCliclaOBotaoDaDirecao) {
  for (int dy : {3, -2, 10}) {
    ComandoEntrada w = xoComando(kEntradaRoda);
    w.dy = dy;
    const auto r = xoMontarEntradas(w, kNada, nullptr);
    // Each wheel step is a press and a release of a button, so -2 gives 4 records.
    ASSERT_EQ(r.size(), std::size_t(2 * std::abs(dy))) << dy;
    for (std::size_t i = 0; i < r.size(); ++i) {
      EXPECT_EQ(r[i].tipo, RegistroEntrada::kBotao);
      // Positive steps scroll down (towards the user).
      EXPECT_EQ(r[i].botao, dy > 0 ? kRodaBaixo : kRodaCima);
      EXPECT_EQ(r[i].pressionado, i % 2 == 0);
    }
  }
}

TEST(InjecaoEntrada, TeclasPelaTabela) {
  struct Caso {
    int tecla;
    uint32_t keysym;
  };
  // The rows take both ends of the runs of digits, letters, keypad digits and function keys, so a
  // shifted run shows up. Letters give the lowercase keysym, and codes without a key give 0.
  const Caso casos[] = {
      {8, XK_BackSpace},
      {13, XK_Return},
      {27, XK_Escape},
      {32, XK_space},
      {46, XK_Delete},
      {37, XK_Left},
      {40, XK_Down},
      {'0', XK_0},
      {'9', XK_9},
      {'A', XK_a},
      {'Z', XK_z},
      {96, XK_KP_0},
      {105, XK_KP_9},
      {111, XK_KP_Divide},
      {112, XK_F1},
      {135, XK_F24},
      {160, XK_Shift_L},
      {161, XK_Shift_R},
      {163, XK_Control_R},
      {165, XK_Alt_R},
      {91, XK_Super_L},
      {93, XK_Menu},
      {186, XK_semicolon},
      {187, XK_equal},
      {188, XK_comma},
      {189, XK_minus},
      {190, XK_period},
      {191, XK_slash},
      {192, XK_grave},
      {219, XK_bracketleft},
      {220, XK_backslash},
      {221, XK_bracketright},
      {222, XK_apostrophe},
      {173, XF86XK_AudioMute},
      {7, 0},
      {58, 0},
      {255, 0},
      {230, 0},
  };
  for (const Caso& k : casos) EXPECT_EQ(xnKeysymTecla(k.tecla), k.keysym) << k.tecla;

  ComandoEntrada t = xoComando(kEntradaTecla);
  t.tecla = 46;
  t.pressionado = false;
  auto r = xoMontarEntradas(t, kNada, nullptr);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].tipo, RegistroEntrada::kTecla);
  EXPECT_EQ(r[0].keysym, uint32_t{XK_Delete});
  EXPECT_FALSE(r[0].pressionado);
  t.tecla = 58;  // no key of its own
  // The table gives 0 for this code, and no record is made rather than one with an empty keysym.
  EXPECT_TRUE(xoMontarEntradas(t, kNada, nullptr).empty());
}

TEST(InjecaoEntrada, TextoPorCaractereComParesSubstitutosUnidos) {
  ComandoEntrada u = xoComando(kEntradaTexto);
  // The emoji takes two UTF-16 units, so five units make four characters and eight records; i / 2
  // below picks the character of each press and release pair.
  u.texto = u"o\u00e7\U0001F600k";
  const auto r = xoMontarEntradas(u, kNada, nullptr);
  const std::vector<char32_t> esperados = {U'o', U'\u00e7', U'\U0001F600', U'k'};
  ASSERT_EQ(r.size(), esperados.size() * 2);
  for (std::size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(r[i].tipo, RegistroEntrada::kCaractere);
    EXPECT_EQ(r[i].caractere, esperados[i / 2]);
    EXPECT_EQ(r[i].pressionado, i % 2 == 0);
  }
}

TEST(InjecaoEntrada, SoltarLiberaOsModificadoresPressionadosNaOrdem) {
  // The set iterates as 65, 91, 160, 165, but the releases come as 160, 165, 91: the order is that
  // of the translation, not of the codes or of the callback's data.
  const std::set<uint16_t> abaixo = {165, 91, 160, 65};
  const auto r = xoMontarEntradas(
      xoComando(kEntradaSoltar), [&](uint16_t t) { return abaixo.count(t) > 0; }, nullptr);
  ASSERT_EQ(r.size(), 3u);  // the letter is not a modifier
  EXPECT_EQ(r[0].tecla, 160);
  EXPECT_EQ(r[1].tecla, 165);
  EXPECT_EQ(r[1].keysym, uint32_t{XK_Alt_R});
  EXPECT_EQ(r[2].tecla, 91);
  for (const auto& x : r) EXPECT_FALSE(x.pressionado);
  EXPECT_TRUE(xoMontarEntradas(xoComando(kEntradaSoltar), kNada, nullptr).empty());
}

TEST(InjecaoEntrada, ComandosSemEntrada) {
  for (int tipo : {kEntradaChave, kEntradaMonitor, kEntradaDesenho}) {
    // The callback reports every key as down, so a command wrongly treated as a release would
    // produce records.
    EXPECT_TRUE(xoMontarEntradas(
                    xoComando(tipo), [](uint16_t) { return true; }, nullptr)
                    .empty())
        << tipo;
  }
}

}  // namespace
}  // namespace vantor
