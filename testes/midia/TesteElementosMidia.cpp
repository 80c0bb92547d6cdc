#include "midia/ElementosMidia.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vantor {
namespace {

TEST(ElementosMidia, FaltandoAgrupadosPorPacote) {
  const std::set<std::string> ausentes = {"webrtcbin", "sctpdec", "nicesrc", "nicesink",
                                          "clocksync"};
  const auto existe = [&](const char* nome) { return ausentes.count(nome) == 0; };
  const std::vector<ElementoMidia> faltando = xoElementosFaltando(existe);
  ASSERT_EQ(faltando.size(), ausentes.size());
  EXPECT_EQ(xaTextoElementosFaltando(faltando),
            "faltam elementos do GStreamer: webrtcbin, sctpdec (pacote gstreamer1.0-plugins-bad); "
            "nicesrc, nicesink (pacote gstreamer1.0-nice); clocksync (pacote "
            "libgstreamer1.0-0)");
  EXPECT_EQ(xaTextoElementosFaltando({{"appsink", "gstreamer1.0-plugins-base"}}),
            "faltam elementos do GStreamer: appsink (pacote gstreamer1.0-plugins-base)");
  EXPECT_TRUE(xoElementosFaltando([](const char*) { return true; }).empty());
  EXPECT_EQ(xaTextoElementosFaltando({}), "");
  // Nothing found at all: every element, each package once.
  EXPECT_EQ(xoElementosFaltando([](const char*) { return false; }).size(),
            xoElementosMidia().size());
}

// One row per element, and each package's rows together (the text names a
// package once).
TEST(ElementosMidia, TabelaSemRepeticao) {
  std::set<std::string> elementos, pacotesVistos;
  std::string pacoteAnterior;
  for (const ElementoMidia& e : xoElementosMidia()) {
    EXPECT_TRUE(elementos.insert(e.elemento).second) << e.elemento;
    if (e.pacote != pacoteAnterior) {
      EXPECT_TRUE(pacotesVistos.insert(e.pacote).second) << e.pacote;
      pacoteAnterior = e.pacote;
    }
  }
}

}  // namespace
}  // namespace vantor
