#pragma once

#include <cstdint>

namespace vantor {

// One ISO-8601 time as read from the wire; the fraction of a second is
// dropped. Without a zone, temFuso is false and minutosFuso 0.
struct DataIso {
  int32_t ano = 0;
  int32_t mes = 0;
  int32_t dia = 0;
  int32_t hora = 0;
  int32_t minuto = 0;
  int32_t segundo = 0;
  bool temFuso = false;
  int32_t minutosFuso = 0;  // offset from UTC, east positive

  friend bool operator==(const DataIso&, const DataIso&) = default;
};

}  // namespace vantor
