#pragma once

// What the voice part (ComplementoVoz) shows in the main window: the voice
// panel of the "Suporte" page (its title, text, recording indicator and
// buttons, as the part works them out at each refresh), the window asking
// for the user's attention when the attendant calls, and the call's own
// windows: the attendant's camera and the question of a recording request
// ("Posso gravar esta chamada?"). The part decides what shows; the view only
// shows it and reports the user's clicks and answers. Implemented over the
// main window and voz/janela's windows by VistaVozJanela, which the
// composition root builds and gives the part; one double in testes/app.
//
// Thread rules: UI thread only; the click and answer functions run on the
// UI thread, inside the click's handler.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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

struct ImagemRgb;

class VistaVoz {
 public:
  // Delivers the user's answer; true when it was accepted for sending (the
  // question then closes), false when it was not (no connection: the
  // question says so and stays open).
  using RespostaGravacao = std::function<bool(std::int64_t chamadoId, bool autorizado)>;

  virtual ~VistaVoz() = default;

  // What a click on one of the panel's buttons calls (the part gives it
  // before any refresh).
  virtual void xDefinirAoBotao(std::function<void(BotaoVoz)> aoBotao) = 0;
  // The panel shows `painel` (nothing when the window has no panel).
  virtual void xMostrarPainel(const VistaPainelVoz& painel) = 0;
  // The main window restored when minimised, shown, raised and asking for
  // the user's attention (the attendant calls).
  virtual void xChamarAtencao() = 0;

  // The attendant's camera. Shows the window in front, made first (titled
  // `titulo`, waiting for a picture) when there is none; the user's close
  // only hides it.
  virtual void xMostrarCamera(const std::string& titulo) = 0;
  // Paints a decoded picture in the window; nothing when there is none.
  virtual void xMostrarQuadroCamera(std::shared_ptr<const ImagemRgb> quadro) = 0;
  // Destroys the window; nothing when there is none.
  virtual void xFecharCamera() = 0;

  // The recording request of call `chamadoId`: the question opens in front,
  // asking for the user's attention with a beep, answerable for `segundos`;
  // it closes by itself once answered (`aoResponder` true) or a while after
  // the time ran out, without an answer. At most one is open: the owner
  // closes the previous one first.
  virtual void xAbrirPedidoGravacao(const std::string& nomeMarca, std::int64_t chamadoId,
                                    const std::string& nomeAtendente, std::int64_t segundos,
                                    RespostaGravacao aoResponder) = 0;
  // Whether the question of call `chamadoId` is open.
  virtual bool xlPedidoGravacaoAberto(std::int64_t chamadoId) const = 0;
  // Brings the open question forward and asks for the user's attention again.
  virtual void xChamarAtencaoPedidoGravacao() = 0;
  // Closes the open question at once without an answer; nothing when none is.
  virtual void xFecharPedidoGravacao() = 0;
};

}  // namespace vantor
