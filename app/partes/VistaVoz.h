#pragma once

// What the voice part (ComplementoVoz) shows in the main window: the voice
// panel of the "Suporte" page (its title, text, recording indicator and
// buttons, as the part works them out at each refresh), the window asking
// for the user's attention when the attendant calls, and the call's own
// windows (JanelasVoz: the attendant's camera, the recording question). The
// part decides what shows; the view only shows it. Implemented over the main
// window by VistaVozJanela, which the composition root builds and gives the
// part; one double in testes/app.
//
// Thread rules: UI thread only; the click function runs on the UI thread,
// inside the click's handler.

#include <functional>
#include <string>

#include "voz/JanelasVoz.h"

namespace vantor {

// What the voice panel shows, worked out at each refresh.
struct VistaPainelVoz {
  std::string titulo;           // empty: hidden
  bool tituloChamando = false;  // the attendant's ring: the title in the maker's colour
  std::string texto;            // lines split by "\n"; empty: hidden
  // The buttons shown.
  bool ligar = false;
  bool atender = false;
  bool recusar = false;
  bool minhaCamera = false;
  bool verCamera = false;
  bool mudo = false;
  bool desligar = false;
  // The recording indicator with "Parar a gravação".
  bool gravando = false;
  // Labels and whether enabled, shown or not.
  std::string rotuloDesligar;
  std::string rotuloMudo;
  bool mudoAtivo = false;
  std::string rotuloMinhaCamera;  // empty: unchanged (outside a call)
  bool minhaCameraAtiva = false;
  std::string rotuloPararGravacao;
  bool pararGravacaoAtivo = false;
};

// The panel's buttons, in their row's order.
enum class BotaoVoz {
  pararGravacao,
  ligar,
  atender,
  recusar,
  minhaCamera,
  verCamera,
  mudo,
  desligar
};

class VistaVoz : public JanelasVoz {
 public:
  // What a click on one of the panel's buttons calls (the part gives it
  // before any refresh).
  virtual void xDefinirAoBotao(std::function<void(BotaoVoz)> aoBotao) = 0;
  // The panel shows `painel` (nothing when the window has no panel).
  virtual void xMostrarPainel(const VistaPainelVoz& painel) = 0;
  // The main window restored when minimised, shown, raised and asking for
  // the user's attention (the attendant calls).
  virtual void xChamarAtencao() = 0;
};

}  // namespace vantor
