#pragma once

// The voice call's own windows as the main window's voice part drives them
// (through its view, app/partes/VistaVoz.h, which extends this): the attendant's
// camera and the question of a recording request ("Posso gravar esta
// chamada?"). The toolkit's are JanelasVozWx (voz/janela/JanelasVozWx.h),
// over JanelaCamera and JanelaPedidoGravacao; tests of the part's logic use
// the view's double.
//
// Thread rules: UI thread only; the answer's function runs on the UI thread
// too (from the question's buttons).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vantor {

struct ImagemRgb;

class JanelasVoz {
 public:
  // Delivers the user's answer; true when it was accepted for sending (the
  // question then closes), false when it was not (no connection: the
  // question says so and stays open).
  using RespostaGravacao = std::function<bool(std::int64_t chamadoId, bool autorizado)>;

  virtual ~JanelasVoz() = default;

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
