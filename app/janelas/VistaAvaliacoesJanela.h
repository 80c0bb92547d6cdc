#pragma once

// The ratings part's view over the main window: the rating dialog
// (chat/janela/DialogoAvaliacao) over its frame. UI thread only.

#include "app/partes/VistaAvaliacoes.h"

namespace vantor {

class AnfitriaoVistas;

class VistaAvaliacoesJanela final : public VistaAvaliacoes {
 public:
  // `anfitriao` must outlive the view.
  explicit VistaAvaliacoesJanela(AnfitriaoVistas& anfitriao) : anfitriao(anfitriao) {}

  int xnAvaliar(const std::string& nomeAtendente, std::string& comentario) override;

 private:
  AnfitriaoVistas& anfitriao;
};

}  // namespace vantor
