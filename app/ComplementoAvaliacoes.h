#pragma once

// The ratings of support calls plugged into the main window: the rating
// dialog after a call the attendant ended, the queue of ratings the server
// has not confirmed, sent at each authentication until the server registers
// or refuses them, or for 24 hours after the call ended. UI thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "app/ComplementosJanela.h"
#include "chat/Avaliacao.h"

class wxWindow;

namespace vantor {

class AnfitriaoComplementos;
class SessaoComplementos;

class ComplementoAvaliacoes : public ComplementosJanela {
 public:
  // Asks the user (parent, attendant's name): the rating 1..5 with the comment
  // as typed, or 0 when the user preferred not to rate.
  using FuncaoAvaliar = std::function<int(wxWindow*, const std::string&, std::string& comentario)>;

  // `avaliar` empty: the rating dialog.
  ComplementoAvaliacoes(SessaoComplementos& sessao, AnfitriaoComplementos& anfitriao,
                        FuncaoAvaliar avaliar = {});

  // The pending ratings go out after each authentication.
  void xAoAutenticar() override { xEnviarAvaliacoes(); }
  // The rating dialog for a call the attendant ended in service.
  void xAoFimAtendimento(std::int64_t chamadoId, const std::string& nomeAtendente,
                         std::int64_t agora) override {
    xPedirAvaliacao(chamadoId, nomeAtendente, agora);
  }
  void xEnviarAvaliacoes();
  // The server registered or refused the rating (false: none pending).
  bool xlRemoverAvaliacao(std::int64_t chamadoId);
  void xPedirAvaliacao(std::int64_t chamadoId, const std::string& nomeAtendente,
                       std::int64_t agora);

  bool xlAvaliacaoAberta() const { return avaliacaoAberta; }

 private:
  SessaoComplementos& sessao;
  AnfitriaoComplementos& principal;
  FuncaoAvaliar avaliar;
  FilaAvaliacoes avaliacoes;
  bool avaliacaoAberta = false;
};

// The rating dialog, modal, as FuncaoAvaliar.
int xnAvaliarComDialogo(wxWindow* pai, const std::string& nomeAtendente, std::string& comentario);

}  // namespace vantor
