// libFuzzer target for the chat's text segmentation, link rules and safe
// file names
// (scripts/fuzz-chat.sh builds and runs it).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../PropriedadesChat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  const std::string entrada(reinterpret_cast<const char*>(dados), tamanho);
  const std::string erro = vantor::testes::xaConferirTudo(entrada);
  if (!erro.empty()) {
    std::fprintf(stderr, "propriedade quebrada: %s\n", erro.c_str());
    std::abort();
  }
  return 0;
}
