#pragma once

// Ratings of support calls that the server has not confirmed yet. They are
// kept in memory, one per call, and offered for sending until the server
// confirms or refuses them, or for at most 24 hours after the time the
// caller stored with them.

#include <cstdint>
#include <string>
#include <vector>

namespace vantor {

struct AvaliacaoPendente {
  int64_t chamadoId = 0;   // 1..4294967295
  int32_t nota = 0;        // 1..5
  std::string comentario;  // empty, or at most 500 code points of valid UTF-8
  int64_t instante = 0;    // ms of the process's monotonic clock
};

// A plain value; no lock (the main window uses it on its own thread).
class FilaAvaliacoes {
 public:
  static constexpr int64_t kValidadeMs = 86'400'000;

  // Refuses a rating with an invalid call id, note or comment (the queue
  // stays as it was). Otherwise replaces any rating of the same call and
  // puts this one at the end.
  bool xlGuardar(const AvaliacaoPendente& avaliacao);

  // Drops for good the ratings stored more than 24 hours before `agora`
  // (exactly 24 hours stays) and returns a copy of the rest in storing order.
  // Sending removes nothing.
  std::vector<AvaliacaoPendente> xoParaEnviar(int64_t agora);

  // True when a rating of that call was there.
  bool xlRemover(int64_t chamadoId);

 private:
  std::vector<AvaliacaoPendente> itens;
};

}  // namespace vantor
