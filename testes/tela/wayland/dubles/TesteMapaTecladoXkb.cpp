// The layout read from the keymap a Wayland compositor hands its clients
// (XKB's text form), here compiled by xkbcommon from the layout's names as a
// compositor does; and the compositor's reader where there is none.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <string>

#include "tela/wayland/MapaTecladoXkb.h"
#include "tela/wayland/TecladoCompositor.h"
#include "testes/tela/CasosTecladoBrasileiro.h"

namespace vantor {
namespace {

std::string xaKeymap(const char* layouts) {
  xkb_context* c = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  const xkb_rule_names nomes{"evdev", "pc105", layouts, "", ""};
  xkb_keymap* k = xkb_keymap_new_from_names(c, &nomes, XKB_KEYMAP_COMPILE_NO_FLAGS);
  std::string texto;
  if (k != nullptr) {
    char* t = xkb_keymap_get_as_string(k, XKB_KEYMAP_FORMAT_TEXT_V1);
    texto = t;
    free(t);
    xkb_keymap_unref(k);
  }
  xkb_context_unref(c);
  return texto;
}

TEST(MapaTecladoXkb, NiveisDoLayoutBrasileiro) {
  const std::string texto = xaKeymap("br");
  ASSERT_FALSE(texto.empty()) << "o xkbcommon não compilou o layout br";
  std::string erro;
  const auto mapa = xoMapaTecladoDoKeymap(texto, 0, erro);
  ASSERT_TRUE(mapa) << erro;
  testes::xConferirTecladoBrasileiro(*mapa);
}

// With several layouts, the one in use: the ABNT2 "ç" key is ";" on a US one.
TEST(MapaTecladoXkb, OGrupoEmUsoDecide) {
  const std::string texto = xaKeymap("us,br");
  ASSERT_FALSE(texto.empty());
  std::string erro;
  const auto americano = xoMapaTecladoDoKeymap(texto, 0, erro);
  const auto brasileiro = xoMapaTecladoDoKeymap(texto, 1, erro);
  ASSERT_TRUE(americano && brasileiro) << erro;
  CombinacaoTecla c;
  ASSERT_TRUE(americano->xlCombinacao(';', c));
  EXPECT_EQ(c.codigo, 39u);
  EXPECT_FALSE(americano->xlCombinacao(0xe7, c));
  testes::xConferirTecladoBrasileiro(*brasileiro);
  // A group beyond the keys' own is the first.
  const auto alem = xoMapaTecladoDoKeymap(texto, 7, erro);
  ASSERT_TRUE(alem);
  ASSERT_TRUE(alem->xlCombinacao(';', c));
  EXPECT_EQ(c.codigo, 39u);
}

TEST(MapaTecladoXkb, TextoQueNaoEKeymapDizPorque) {
  for (const std::string& texto : {std::string(), std::string("xkb_keymap {"),
                                  std::string("\xff\xfe lixo"), xaKeymap("br").substr(0, 200)}) {
    std::string erro;
    EXPECT_FALSE(xoMapaTecladoDoKeymap(texto, 0, erro)) << texto;
    EXPECT_FALSE(erro.empty());
  }
}

TEST(TecladoCompositor, SemCompositorDizPorque) {
  std::string erro;
  EXPECT_FALSE(xoCriarMapaTecladoCompositor("/nao/existe/wayland-9", erro));
  EXPECT_NE(erro.find("/nao/existe/wayland-9"), std::string::npos) << erro;
}

}  // namespace
}  // namespace vantor
