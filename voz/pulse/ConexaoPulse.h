#pragma once

// One connection with the PulseAudio server on its own threaded main loop,
// shared by the PulseAudio device classes. Everything that touches the
// context or its streams runs with the loop locked (TravaPulse), except
// from the loop's own callbacks, which already hold it.

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <string>

namespace vantor {

class ConexaoPulse {
 public:
  ConexaoPulse() = default;
  // Disconnects and stops the loop; every stream of the connection must be
  // gone already.
  ~ConexaoPulse();
  ConexaoPulse(const ConexaoPulse&) = delete;
  ConexaoPulse& operator=(const ConexaoPulse&) = delete;

  // Connects and waits until the context is ready. False with `erro` set.
  bool xlConectar(std::string& erro);

  // With the loop locked: waits for an operation to end and releases it.
  // False for a null operation (the request could not be made).
  bool xlEsperar(pa_operation* operacao);
  // With the loop locked: the context is still usable.
  bool xlPronta() const;
  std::string xaErro() const;
  // After xlConectar succeeded, without the loop locked: the Linux thread
  // id of the loop's thread.
  int64_t xnTidLaco();

  pa_threaded_mainloop* laco = nullptr;
  pa_context* contexto = nullptr;

 private:
  int64_t tidLaco_ = 0;  // as xnTidLaco found it
};

class TravaPulse {
 public:
  explicit TravaPulse(pa_threaded_mainloop* laco) : laco_(laco) {
    pa_threaded_mainloop_lock(laco_);
  }
  ~TravaPulse() { pa_threaded_mainloop_unlock(laco_); }
  TravaPulse(const TravaPulse&) = delete;
  TravaPulse& operator=(const TravaPulse&) = delete;

 private:
  pa_threaded_mainloop* laco_;
};

// With the loop locked: makes the stream's state changes wake the loop's
// waiters (call before connecting it).
void xVigiarFluxo(pa_stream* fluxo, pa_threaded_mainloop* laco);
// With the loop locked, after pa_stream_connect_* returned
// `resultadoConexao`: waits until the stream is ready. False with `erro`
// set (the stream is then released and null).
bool xlAbrirFluxo(ConexaoPulse& conexao, pa_stream*& fluxo, int resultadoConexao,
                  std::string& erro);
// With the loop locked: disconnects and releases a stream (null is fine).
void xFecharFluxo(pa_stream*& fluxo);

}  // namespace vantor
