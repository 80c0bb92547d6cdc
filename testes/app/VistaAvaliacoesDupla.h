#pragma once

// The ratings part's view, for tests: the attendants the part asked about,
// in order, each answered by `avaliar` (none: the user preferred not to
// rate).

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/partes/VistaAvaliacoes.h"

namespace vantor::testes {

class VistaAvaliacoesDupla final : public VistaAvaliacoes {
 public:
  // (attendant, comment) → the rating, as the user answers.
  using Resposta = std::function<int(const std::string&, std::string&)>;

  explicit VistaAvaliacoesDupla(Resposta avaliar = {}) : avaliar(std::move(avaliar)) {}

  int xnAvaliar(const std::string& nomeAtendente, std::string& comentario) override {
    perguntas.push_back(nomeAtendente);
    return avaliar ? avaliar(nomeAtendente, comentario) : 0;
  }

  Resposta avaliar;
  std::vector<std::string> perguntas;
};

}  // namespace vantor::testes
