#pragma once

// One connection of the remote-screen engine (internal to MotorWebrtc*.cpp).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include <vpx/vpx_image.h>

#include "midia/ConversaoPixels.h"
#include "midia/MacroblocosI420.h"
#include "tela/InjetorEntrada.h"
#include "tela/MotorWebrtc.h"

namespace vantor {

// A BGRA picture (rows 4 × largura bytes) into the encoder's I420 image.
inline void xPreencherImagemVp8(const std::uint8_t* bgra, int largura, int altura, vpx_image& img) {
  xConverterBgraParaI420(bgra, largura * 4, largura, altura, img.planes[VPX_PLANE_Y],
                         img.stride[VPX_PLANE_Y], img.planes[VPX_PLANE_U], img.stride[VPX_PLANE_U],
                         img.planes[VPX_PLANE_V], img.stride[VPX_PLANE_V]);
}

// The encoder's picture as planes.
inline PlanosI420 xoPlanos(vpx_image& img) {
  return {img.planes[VPX_PLANE_Y], img.stride[VPX_PLANE_Y], img.planes[VPX_PLANE_U],
          img.stride[VPX_PLANE_U], img.planes[VPX_PLANE_V], img.stride[VPX_PLANE_V]};
}

// Raises the calling thread as far as `sistema` allows for the screen
// (never real time); logs what it obtained when `registrar`, and a failure
// as a warning.
void xElevarThreadTela(SistemaPrioridade& sistema, const std::string& thread, bool registrar);
// The same for the thread `tid` of this process.
void xElevarThreadTela(SistemaPrioridade& sistema, std::int64_t tid, const std::string& thread,
                       bool registrar);

// Made only by queue tasks; shared with the transmitter thread, while the
// library callbacks keep only weak references.
struct MotorWebrtc::Conexao {
  Conexao(unsigned geracao, std::int64_t chamadoId, bool retransmissao)
      : geracao(geracao),
        chamadoId(chamadoId),
        entradaAberta(retransmissao),
        retransmitindo(retransmissao) {}

  const unsigned geracao;
  const std::int64_t chamadoId;
  // Set by the queue task that made the connection, read-only afterwards;
  // all empty for a relay.
  std::shared_ptr<ConexaoRtc> pc;
  std::shared_ptr<CanalRtc> canalVideo;
  std::shared_ptr<CanalRtc> canalEntrada;

  std::thread transmissor;
  std::atomic<bool> transmitir{false};
  std::atomic<bool> pedirChave{true};
  std::atomic<bool> entradaAberta;
  std::atomic<bool> entradaUsada{false};
  const bool retransmitindo;
  std::atomic<std::int32_t> monitorPedido{-2};
  std::atomic<bool> enviarTela{true};
  // The customer let the screen be seen but not controlled: the attendant's
  // input is dropped (drawing still shows).
  std::atomic<bool> semControle{false};

  // The transmitter's capture while it exists, so that closing the
  // connection can interrupt a start that waits for the customer's consent.
  std::mutex mutexCaptura;
  CapturaTela* captura = nullptr;

  // Wakes the transmitter from its wait between frames when it must stop.
  std::mutex mutexEspera;
  std::condition_variable esperaParada;

  std::mutex mutexMapa;
  MapaEntrada mapa;
  bool mapaValido = false;

  // The attendant's keys and buttons go through one injector per
  // connection, made at the first command; ending it releases what it holds.
  std::mutex mutexInjetor;
  std::unique_ptr<InjetorEntrada> injetor;
  bool injetorIndisponivel = false;
};

}  // namespace vantor
