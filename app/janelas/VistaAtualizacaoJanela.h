#pragma once

// The self-update part's view over the main window: the question over its
// frame, the progress in the "Andamento" box of its "Sistemas" page
// (PaginaSistemas, which does nothing without a catalogue of the maker's
// systems). UI thread only.

#include <wx/string.h>

#include <memory>

#include "app/partes/VistaAtualizacao.h"

namespace vantor {

class AnfitriaoVistas;
class PaginaSistemas;
class SessaoComplementos;

class VistaAtualizacaoJanela final : public VistaAtualizacao {
 public:
  VistaAtualizacaoJanela(SessaoComplementos& sessao, AnfitriaoVistas& anfitriao,
                         std::shared_ptr<PaginaSistemas> pagina);

  bool xlPerguntar(const std::string& pergunta, const std::string& detalhe, const std::string& sim,
                   const std::string& nao) override;
  bool xlOutraPerguntaAberta() const override;
  void xTextoAndamento(const std::string& texto, const CorTexto& cor) override;
  void xBarraAndamento(int percentual) override;
  void xMostrarAndamento() override;
  bool xlJanelaVisivel() const override;

 private:
  SessaoComplementos& sessao;
  AnfitriaoVistas& anfitriao;
  std::shared_ptr<PaginaSistemas> pagina;
  // The message the box keeps in sight as the page changes size (null until
  // the first is shown).
  std::shared_ptr<wxString> mensagemAVista;
};

}  // namespace vantor
