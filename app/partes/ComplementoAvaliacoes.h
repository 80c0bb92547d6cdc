#pragma once

// The ratings of support calls plugged into the main window: the rating
// dialog after a call the attendant ended, the queue of ratings the server
// has not confirmed, sent at each authentication until the server registers
// or refuses them, or for 24 hours after the call ended. The dialog goes
// through VistaAvaliacoes (the program's is VistaAvaliacoesJanela, given by
// the composition root). UI thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "app/partes/VistaAvaliacoes.h"
#include "app/sessao/ComplementosJanela.h"
#include "base/Vida.h"
#include "chat/Avaliacao.h"

namespace vantor {

class AnfitriaoComplementos;
class SessaoComplementos;

class ComplementoAvaliacoes : public ComplementosJanela {
 public:
  // `vista`: the rating dialog.
  ComplementoAvaliacoes(SessaoComplementos& sessao, AnfitriaoComplementos& anfitriao,
                        std::unique_ptr<VistaAvaliacoes> vista);

  // The pending ratings go out after each authentication.
  void xAoAutenticar() override { xEnviarAvaliacoes(); }
  // The rating dialog for a call the attendant ended in service: a modal
  // dialog, opened from a posted call of its own, never inside the session's
  // round over the parts.
  void xAoFimAtendimento(std::int64_t chamadoId, const std::string& nomeAtendente,
                         std::int64_t agora) override;
  void xEnviarAvaliacoes();
  // The server registered or refused the rating (false: none pending).
  bool xlRemoverAvaliacao(std::int64_t chamadoId);
  void xPedirAvaliacao(std::int64_t chamadoId, const std::string& nomeAtendente,
                       std::int64_t agora);

  bool xlAvaliacaoAberta() const { return avaliacaoAberta; }

 private:
  SessaoComplementos& sessao;
  AnfitriaoComplementos& principal;
  std::unique_ptr<VistaAvaliacoes> vista;
  FilaAvaliacoes avaliacoes;
  bool avaliacaoAberta = false;
  // Last, so that it ends first: the dialog's posted call holds a token of
  // it.
  Vida vida;
};

}  // namespace vantor
