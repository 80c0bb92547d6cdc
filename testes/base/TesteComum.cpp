/*
 * Pins down the edge behaviour of small text, path, time and waiting helpers. Text results are
 * compared with literals, timestamps with a digit pattern because the clock's value is not known
 * beforehand, and waits by elapsed steady-clock time, once while a second thread sets the stop
 * flag.
 */
#include "base/Comum.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vantor {
namespace {

TEST(Comum, AparaSomenteBrancosTabsCrLf) {
  EXPECT_EQ(xaAparar(" \t\r\n \n"), "");
  EXPECT_EQ(xaAparar("  a b \t"), "a b");
  // Vertical tab counts as content here, although isspace would take it as white space.
  EXPECT_EQ(xaAparar("\va\n"), "\va");
  EXPECT_EQ(xaAparar(""), "");
}

TEST(Comum, MinusculasApenasAscii) {
  // '@' and '[' are the ASCII neighbours of 'A' and 'Z', so a range that is off by one would show.
  EXPECT_EQ(xaMinusculas("ABC xyz Z@["), "abc xyz z@[");
  EXPECT_EQ(xaMinusculas("\xC3\x89"), "\xC3\x89");  // capital E acute stays
}

TEST(Comum, ComecaETerminaCom) {
  EXPECT_TRUE(xlComecaCom("abc", ""));
  EXPECT_TRUE(xlComecaCom("abc", "ab"));
  EXPECT_FALSE(xlComecaCom("ab", "abc"));
  EXPECT_TRUE(xlTerminaCom("a.zip", ".zip"));
  EXPECT_FALSE(xlTerminaCom("A.ZIP", ".zip"));
  EXPECT_TRUE(xlTerminaCom("x", ""));
  EXPECT_FALSE(xlTerminaCom("p", "zip"));
}

TEST(Comum, ConversaoLargaTolerante) {
  EXPECT_TRUE(xaParaLargo("").empty());
  // The literal is split because "\xFFb" would read b as one more hex digit.
  EXPECT_EQ(xaParaLargo("a\xFF" "b"), std::wstring(L"a\uFFFDb"));
  EXPECT_EQ(xaParaLargo("\xC3\xA9\xF0\x9F\x98\x80"), std::wstring(L"\u00E9\U0001F600"));
  // Overlong form, encoded surrogate and a cut sequence are each replaced.
  EXPECT_EQ(xaParaLargo("\xC0\xAF"), std::wstring(L"\uFFFD\uFFFD"));
  // After 0xED a valid second byte ends at 0x9F, so 0xA0 does not continue it and the three bytes
  // are replaced one by one.
  EXPECT_EQ(xaParaLargo("\xED\xA0\x80"), std::wstring(L"\uFFFD\uFFFD\uFFFD"));
  // E2 82 is a valid start that merely lacks its last byte, so the pair yields a single
  // replacement.
  EXPECT_EQ(xaParaLargo("x\xE2\x82"), std::wstring(L"x\uFFFD"));

  EXPECT_EQ(xaDeLargo(L"\u00E9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
  std::wstring invalido;
  invalido.push_back(static_cast<wchar_t>(0xD800));
  // One past the last code point, U+10FFFF; holding it takes a 32-bit wchar_t, as on Linux.
  invalido.push_back(static_cast<wchar_t>(0x110000));
  EXPECT_EQ(xaDeLargo(invalido), "\xEF\xBF\xBD\xEF\xBF\xBD");
  const std::string misto = "a\xC3\xA7\xE2\x82\xAC\xF0\x90\x8D\x88";
  EXPECT_EQ(xaDeLargo(xaParaLargo(misto)), misto);
}

TEST(Comum, CaminhosSemAlteracao) {
  EXPECT_TRUE(xoCaminho("").empty());
  EXPECT_EQ(xaTextoCaminho(xoCaminho("a/b\\c//d")), "a/b\\c//d");
  EXPECT_EQ(xaTextoCaminho(xoCaminho("/tmp/\xC3\xA7")), "/tmp/\xC3\xA7");
}

// Checks a text against a pattern where '9' stands for any digit.
bool xlFormato(const std::string& texto, const std::string& modelo) {
  if (texto.size() != modelo.size()) return false;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    const bool digito = texto[i] >= '0' && texto[i] <= '9';
    if (modelo[i] == '9' ? !digito : texto[i] != modelo[i]) return false;
  }
  return true;
}

TEST(Comum, CarimbosDeTempo) {
  EXPECT_TRUE(xlFormato(xaDataHoraAgora(), "9999-99-99 99:99:99"));
  EXPECT_TRUE(xlFormato(xaCarimboArquivo(), "99999999-999999"));
}

TEST(Comum, EsperaInterrompivel) {
  using relogio = std::chrono::steady_clock;
  const auto medir = [](auto&& f) {
    const auto t0 = relogio::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(relogio::now() - t0).count();
  };
  EXPECT_GE(medir([] { xEsperarInterrompivel(250, nullptr); }), 250);
  EXPECT_LT(medir([] { xEsperarInterrompivel(0, nullptr); }), 20);
  EXPECT_LT(medir([] { xEsperarInterrompivel(-5, nullptr); }), 20);

  std::atomic<bool> ja{true};
  EXPECT_LT(medir([&] { xEsperarInterrompivel(5000, &ja); }), 20);

  std::atomic<bool> flag{false};
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    flag = true;
  });
  const auto ms = medir([&] { xEsperarInterrompivel(5000, &flag); });
  // The thread writes to the local flag, so it is joined before that goes out of scope.
  t.join();
  EXPECT_GE(ms, 150);
  EXPECT_LT(ms, 1000);  // ends with the slice in which the flag was set
}

}  // namespace
}  // namespace vantor
