/*
 * Checks the shape of the time stamps and how long the interruptible wait really lasts. Durations
 * come from the steady clock, so a change of the system time cannot disturb them.
 */
#include "base/Tempo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vantor {
namespace {

// Checks a text against a pattern where '9' stands for any digit.
bool xlFormato(const std::string& texto, const std::string& modelo) {
  if (texto.size() != modelo.size()) return false;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    // In the pattern only '9' is special: "99:99" accepts "14:03" but not "14-03".
    const bool digito = texto[i] >= '0' && texto[i] <= '9';
    if (modelo[i] == '9' ? !digito : texto[i] != modelo[i]) return false;
  }
  return true;
}

TEST(Tempo, CarimbosDeTempo) {
  EXPECT_TRUE(xlFormato(xaDataHoraAgora(), "9999-99-99 99:99:99"));
  EXPECT_TRUE(xlFormato(xaCarimboArquivo(), "99999999-999999"));
  EXPECT_TRUE(xlFormato(xaDataHoje(), "99999999"));
}

TEST(Tempo, EsperaInterrompivel) {
  using relogio = std::chrono::steady_clock;
  const auto medir = [](auto&& f) {
    const auto t0 = relogio::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(relogio::now() - t0).count();
  };
  EXPECT_GE(medir([] { xEsperarInterrompivel(250, nullptr); }), 250);
  EXPECT_LT(medir([] { xEsperarInterrompivel(0, nullptr); }), 20);
  EXPECT_LT(medir([] { xEsperarInterrompivel(-5, nullptr); }), 20);

  // A flag set beforehand must end the wait at once, despite the 5000 ms asked for.
  std::atomic<bool> ja{true};
  EXPECT_LT(medir([&] { xEsperarInterrompivel(5000, &ja); }), 20);

  std::atomic<bool> flag{false};
  // Sets the flag during the wait. The thread captures locals by reference, so it is joined before
  // they go away.
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    flag = true;
  });
  const auto ms = medir([&] { xEsperarInterrompivel(5000, &flag); });
  t.join();
  EXPECT_GE(ms, 150);
  EXPECT_LT(ms, 1000);  // ends with the slice in which the flag was set
}

}  // namespace
}  // namespace vantor
