#pragma once

// Texts the tests build.

#include <cstddef>
#include <string>

namespace vantor::testes {

// `n` copies of a UTF-8 character (or any piece of text).
inline std::string xaRepetir(const std::string& pedaco, std::size_t n) {
  std::string s;
  s.reserve(pedaco.size() * n);
  for (std::size_t i = 0; i < n; ++i) s += pedaco;
  return s;
}

}  // namespace vantor::testes
