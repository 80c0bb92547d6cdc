#pragma once

// The sound devices under the voice call, the ring tone and the voice
// buttons: the default microphone and speaker, whether both exist, and
// notices of device changes. The capture and playback logic sees only these
// interfaces, so tests can run it over a double as well as over the real
// sound server. Every stream speaks the voice block's format: 48 kHz, mono,
// 32-bit float; the sound server converts to and from the device's format.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantor {

// What a device is, for the texts that describe the capture and playback.
struct InfoDispositivoAudio {
  std::string nome = "-";  // display name, cleaned; "-" when unknown
  int32_t taxa = 0;        // the device's own rate in Hz
  int32_t canais = 0;      // and channel count
  bool flutuante = false;  // float samples (otherwise integer)
  std::string nomeEco =
      "-";  // microphone with echo cancellation: the speaker whose sound it removes
};

// An open microphone. Used by one thread only.
class EntradaAudio {
 public:
  virtual ~EntradaAudio() = default;
  // Appends every sample that has arrived since the previous call (after
  // echo cancellation, noise suppression and gain when the stream was
  // opened with them); appends nothing when none is ready. False when the
  // device failed or went away.
  virtual bool xlLer(std::vector<float>& amostras) = 0;
};

// An open speaker. Used by one thread only.
class SaidaAudio {
 public:
  virtual ~SaidaAudio() = default;
  // How many samples the device buffer still holds (not yet played). False
  // when the device failed or went away.
  virtual bool xlPendentes(uint32_t& quantidade) = 0;
  // Queues samples for playing. False when the device failed.
  virtual bool xlEscrever(const float* amostras, uint32_t quantidade) = 0;
};

// Calls its function whenever a microphone or speaker appears, goes away,
// changes state or becomes the default one. The function runs on the sound
// server's thread and must only hand work over to another thread.
class AvisoDispositivosAudio {
 public:
  virtual ~AvisoDispositivosAudio() = default;
  // False when the registration failed: the notifier then never calls.
  virtual bool xlAtivo() const = 0;
};

// The sound server. The speakers and microphones it opens share the echo
// reference: what is written to a speaker opened by this object is what a
// microphone opened with echo cancellation removes from what it hears.
// Every operation may be called from any thread.
class DispositivosAudio {
 public:
  virtual ~DispositivosAudio() = default;

  // Opens the default microphone (never the monitor of a speaker). On
  // failure null, `info` filled as far as known, and `erro` holds the text
  // that describes the failure: for a failure of the echo canceller itself
  // (or a missing default device with `cancelarEco`) a whole description
  // for the user; otherwise the server's reason.
  virtual std::unique_ptr<EntradaAudio> xoAbrirMicrofone(bool cancelarEco,
                                                         InfoDispositivoAudio& info,
                                                         std::string& erro) = 0;
  // Opens the default speaker; null with `erro` set on failure.
  virtual std::unique_ptr<SaidaAudio> xoAbrirAltoFalante(InfoDispositivoAudio& info,
                                                         std::string& erro) = 0;
  // At least one microphone (monitors do not count) and at least one
  // speaker; false when the server can't be asked.
  virtual bool xlTemMicrofoneESaida() = 0;
  // Registers f for device notices (see AvisoDispositivosAudio).
  virtual std::unique_ptr<AvisoDispositivosAudio> xoAvisar(std::function<void()> f) = 0;
  // Raises the calling thread, one that moves sound (named `thread` in the
  // log), as far as the session allows, and logs what it obtained. Devices
  // that need no priority (test doubles) leave it alone.
  virtual void xElevarThreadAtual(const std::string& thread) { (void)thread; }
};

// The PulseAudio server (PipeWire desktops serve its protocol too), reached
// as libpulse finds it (PULSE_SERVER and the usual configuration).
std::shared_ptr<DispositivosAudio> xoDispositivosAudioPulse();

}  // namespace vantor
