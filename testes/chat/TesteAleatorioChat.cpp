#include <gtest/gtest.h>

#include <random>

#include "PropriedadesChat.h"

namespace vantor {
namespace {

// Pieces that the rules react to; random texts are glued from them so that
// fences, backticks, schemes, hosts, ports, trimming, extensions, reserved
// names and length cuts meet often.
const std::string kPecas[] = {
    "http://",
    "https://",
    "HTTPS://",
    "www.",
    "WWW.",
    "`",
    "```",
    "```py",
    "\n",
    "\r",
    "\t",
    " ",
    ".",
    "..",
    ",",
    ";",
    ":",
    "!",
    "?",
    "(",
    ")",
    "[",
    "]",
    "<",
    ">",
    "\"",
    "'",
    "@",
    "/",
    "\\",
    "#",
    "%",
    "-",
    "_",
    "a",
    "Z",
    "0",
    "9",
    "com",
    "com.br",
    "exemplo",
    "localhost",
    ":8080",
    ":0",
    ":65536",
    "[::1]",
    "1.2.3.4",
    "con",
    "LPT1",
    ".exe",
    ".EXE",
    ".desktop",
    ".settingcontent-ms",
    "\xE2\x80\x8B",
    "\xEF\xBB\xBF",
    "\x7F",
    "\xC3\xA7",
    "\xE2\x80\xAE",
    "\xFF",
    std::string(64, 'x'),
    std::string(100, 'y'),
};

std::string xaTextoAleatorio(std::mt19937& gerador) {
  std::uniform_int_distribution<int> quantas(0, 40);
  std::uniform_int_distribution<std::size_t> qual(0, std::size(kPecas) - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string texto;
  for (int n = quantas(gerador); n > 0; --n) {
    if (qual(gerador) == 0) {
      texto += static_cast<char>(byte(gerador));
    } else {
      texto += kPecas[qual(gerador)];
    }
  }
  return texto;
}

// A fixed seed and a fixed number of inputs: a failure replays exactly.
TEST(AleatorioChat, RegrasDeTextoLinksENomesValemParaQualquerEntrada) {
  std::mt19937 gerador(20240611);
  for (int rodada = 0; rodada < 40000; ++rodada) {
    const std::string entrada = xaTextoAleatorio(gerador);
    const std::string erro = testes::xaConferirTudo(entrada);
    ASSERT_EQ(erro, "") << "rodada " << rodada
                        << ", entrada: " << ::testing::PrintToString(entrada);
  }
}

}  // namespace
}  // namespace vantor
