#pragma once

// What every voice-engine test sets up the same way: the program's log in a
// fresh folder (the engine reports much of what it does there), the engine
// it checks, and a wait for a condition. The engine goes before the log.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "base/Log.h"
#include "testes/comum/PastaTeste.h"
#include "voz/MotorVoz.h"

namespace vantor::testes {

// True once `condicao` holds; false when `limite` passes first.
inline bool xlAte(const std::function<bool()>& condicao,
                  std::chrono::milliseconds limite = std::chrono::milliseconds(10000)) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  while (!condicao()) {
    if (std::chrono::steady_clock::now() > fim) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class TesteComMotorVoz : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(pasta_.xoCaminho().empty());
    xIniciarLog(pasta_ / "suporte.log");
  }
  void TearDown() override {
    motor.reset();
    xIniciarLog({});
  }

  std::string xaLog() const {
    std::ifstream arquivo(pasta_ / "suporte.log");
    std::stringstream s;
    s << arquivo.rdbuf();
    return s.str();
  }
  // True once the log holds `texto`.
  bool xlNoLog(const std::string& texto,
               std::chrono::milliseconds limite = std::chrono::milliseconds(10000)) const {
    return xlAte([&] { return xaLog().find(texto) != std::string::npos; }, limite);
  }

  std::unique_ptr<MotorVoz> motor;

 private:
  PastaTemporaria pasta_{"motorvoz"};
};

}  // namespace vantor::testes
