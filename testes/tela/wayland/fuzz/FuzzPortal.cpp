// libFuzzer target for the desktop portal's replies: any serialised value,
// read as the reply of CreateSession, Start, a Request's Response or
// OpenPipeWireRemote, must be refused or give values in range.
#include "tela/wayland/RespostasPortal.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Aborts rather than asserts, so a broken rule stops the fuzzer on that input even in a build with
// NDEBUG.
void xExigir(bool condicao) {
  if (!condicao) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  // The first byte is the selector; without it tamanho - 1 would wrap around.
  if (tamanho < 1) return 0;
  static const char* const tipos[] = {"a{sv}", "a{sv}", "(ua{sv})", "(h)"};
  // The low two bits pick type and reader together: a first byte of 6 gives 2, so the rest is read
  // as "(ua{sv})".
  const unsigned qual = dados[0] % 4;
  GBytes* bytes = g_bytes_new(dados + 1, tamanho - 1);
  // FALSE makes GLib check the serialised form as it reads. The new value is floating, so sinking
  // it gives this function the reference released at the end; the value keeps its own hold on the
  // bytes.
  GVariant* v = g_variant_ref_sink(
      g_variant_new_from_bytes(G_VARIANT_TYPE(tipos[qual]), bytes, FALSE));
  g_bytes_unref(bytes);
  std::string erro;
  switch (qual) {
    case 0: {
      std::string sessao;
      if (vantor::xlLerSessaoCriada(v, sessao, erro)) {
        xExigir(g_variant_is_object_path(sessao.c_str()));
      } else {
        xExigir(!erro.empty());
      }
      break;
    }
    case 1: {
      vantor::InicioPortal inicio;
      if (vantor::xlLerInicio(v, inicio, erro)) {
        xExigir(!inicio.fluxos.empty() && inicio.fluxos.size() <= 16);
        // Only bits 0 and 1 may be set.
        xExigir((inicio.dispositivos & ~3u) == 0);
        for (const vantor::FluxoPortal& f : inicio.fluxos) {
          xExigir(f.no != 0 && f.no != 0xFFFFFFFFu);
          xExigir(f.largura >= 1 && f.largura <= vantor::kLadoMaximoFluxo);
          xExigir(f.altura >= 1 && f.altura <= vantor::kLadoMaximoFluxo);
          xExigir(f.x >= -vantor::kPosicaoMaximaFluxo && f.x <= vantor::kPosicaoMaximaFluxo);
          xExigir(f.y >= -vantor::kPosicaoMaximaFluxo && f.y <= vantor::kPosicaoMaximaFluxo);
        }
      } else {
        // A refusal must also leave no streams behind, not even ones read before the bad entry.
        xExigir(!erro.empty() && inicio.fluxos.empty());
      }
      break;
    }
    case 2: {
      uint32_t codigo = 0;
      GVariant* resultados = nullptr;
      // Not an if: with the type already right, refusing any content counts as a failure.
      xExigir(vantor::xlLerRespostaPedido(v, codigo, resultados));
      xExigir(resultados != nullptr && g_variant_is_of_type(resultados, G_VARIANT_TYPE_VARDICT));
      // The results go on to the readers above, as in the program.
      std::string sessao;
      vantor::InicioPortal inicio;
      vantor::xlLerSessaoCriada(resultados, sessao, erro);
      vantor::xlLerInicio(resultados, inicio, erro);
      // The reader hands over a reference of its own, released apart from v.
      g_variant_unref(resultados);
      break;
    }
    default: {
      int indice = -1;
      // Bits 2 and 3 of the selector byte give 0 to 3 descriptors: a byte of 11 lands here with 2,
      // so only indices 0 and 1 pass. With 0, any acceptance aborts.
      const int quantos = dados[0] / 4 % 4;
      if (vantor::xlLerIndiceDescritor(v, quantos, indice, erro))
        xExigir(indice >= 0 && indice < quantos);
      break;
    }
  }
  g_variant_unref(v);
  return 0;
}
