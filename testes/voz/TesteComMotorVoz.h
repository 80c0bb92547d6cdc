#pragma once

// What every voice-engine test sets up the same way: the log's lines since
// the test began (the engine reports much of what it does there), the engine
// it checks, and a wait for a condition.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "testes/comum/Espera.h"
#include "testes/comum/LogTeste.h"
#include "voz/MotorVoz.h"

namespace vantor::testes {

class TesteComMotorVoz : public ::testing::Test {
 protected:
  void SetUp() override { marcaLog_.xMarcar(); }
  void TearDown() override { motor.reset(); }

  std::string xaLog() const { return marcaLog_.xaTexto(); }
  // True once the log holds `texto`.
  bool xlNoLog(const std::string& texto) const {
    return xlEsperar([&] { return xaLog().find(texto) != std::string::npos; }, 10000);
  }

  std::unique_ptr<MotorVoz> motor;

 private:
  MarcaLog marcaLog_;
};

}  // namespace vantor::testes
