#pragma once

// The kinds of a WebRTC signal ("tipo" inside the "dados" of "sinalTela" and
// "sinalVoz"), once: the records keep the wire text (DadosSinal, DadosVoz);
// code that decides by kind reads it once through xoTipoSinal and switches
// on the enum.

#include <cstddef>
#include <iterator>
#include <string_view>

namespace vantor {

#define VANTOR_TIPOS_SINAL(X) \
  X(pronto)                   \
  X(oferta)                   \
  X(resposta)                 \
  X(candidato)                \
  X(fim)                      \
  X(retransmitindo)           \
  X(retransmitir)             \
  X(chamar)                   \
  X(atender)                  \
  X(recusar)                  \
  X(desligar)                 \
  X(mudo)

// `desconhecido`: any other text (never sent, refused when received).
enum class TipoSinal {
#define VANTOR_SINAL_ENUMERADOR(nome) nome,
  VANTOR_TIPOS_SINAL(VANTOR_SINAL_ENUMERADOR)
#undef VANTOR_SINAL_ENUMERADOR
      desconhecido,
};

inline constexpr std::string_view kNomesTiposSinal[] = {
#define VANTOR_SINAL_NOME(nome) #nome,
    VANTOR_TIPOS_SINAL(VANTOR_SINAL_NOME)
#undef VANTOR_SINAL_NOME
};
static_assert(std::size(kNomesTiposSinal) == static_cast<std::size_t>(TipoSinal::desconhecido));

// The wire text of a kind; empty for `desconhecido`.
constexpr std::string_view xaTipoSinal(TipoSinal tipo) {
  const auto i = static_cast<std::size_t>(tipo);
  return i < std::size(kNomesTiposSinal) ? kNomesTiposSinal[i] : std::string_view();
}

// The kind of a wire text, compared exactly (case included).
constexpr TipoSinal xoTipoSinal(std::string_view texto) {
  for (std::size_t i = 0; i < std::size(kNomesTiposSinal); ++i) {
    if (kNomesTiposSinal[i] == texto) return static_cast<TipoSinal>(i);
  }
  return TipoSinal::desconhecido;
}

}  // namespace vantor
