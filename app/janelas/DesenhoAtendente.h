#pragma once

// The attendant's drawing over the shared screen, as the main window shows
// it: the overlay (JanelaDesenho) and the small notice window at the
// region's bottom-right corner with its "Limpar" button. The notice window
// has no parent: it goes with this object. Its "Limpar" and its close call
// `aoLimparPeloCliente` (the window's xLimparDesenho(true)). UI thread only.

#include <wx/frame.h>
#include <wx/weakref.h>

#include <functional>
#include <memory>
#include <string>

#include "tela/JanelaDesenho.h"

namespace vantor {

class DesenhoAtendente {
 public:
  // `enviarAoPainel` tells the attendant's panel that the customer cleared
  // the drawing; `superficie` null: nothing is painted, but the figures are
  // still kept so that the notice window and "Limpar" behave the same.
  DesenhoAtendente(std::unique_ptr<SuperficieDesenho> superficie,
                   std::function<void(const std::string&)> enviarAoPainel,
                   std::function<void()> aoLimparPeloCliente);
  ~DesenhoAtendente();

  // One drawing command of the attendant: true while figures remain (the
  // notice is due); false once the drawing is empty (its notice closed).
  bool xlAoDesenho(const ComandoEntrada& comando, const RegiaoCaptura& regiao);
  // The drawing removed (peloCliente: the user asked, so the attendant is told).
  void xLimpar(bool peloCliente);
  // The notice window at the region's bottom-right corner, unless it is
  // already shown.
  void xMostrarAviso(const RegiaoCaptura& regiao);

  const JanelaDesenho& xoDesenho() const { return desenho; }
  wxFrame* xoAviso() const { return aviso.get(); }

 private:
  void xFecharAviso();

  JanelaDesenho desenho;
  std::function<void(const std::string&)> enviarAoPainel;
  std::function<void()> aoLimparPeloCliente;
  wxWeakRef<wxFrame> aviso;
};

// Top-left corner of the drawing notice window of that size: 16 pixels left
// of and 56 above the region's bottom-right corner.
wxPoint xoPosicaoAvisoDesenho(const RegiaoCaptura& regiao, int largura, int altura);

}  // namespace vantor
