#pragma once

// Plays the ring tone of an incoming voice call on the default speaker,
// looped until stopped. The main window owns one and uses it from its
// user-interface thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantor {

class TocadorToque {
 public:
  virtual ~TocadorToque() = default;
  // Starts playing the PCM WAV file `wav` from memory, over and over (the
  // silence at its end is the pause between rings), without waiting for it;
  // a tone already playing is stopped first. False with `erro` set when the
  // file can't be read or no speaker takes the sound.
  virtual bool xlTocar(const std::vector<uint8_t>& wav, std::string& erro) = 0;
  // Stops the tone at once; nothing when none plays.
  virtual void xParar() = 0;
  virtual bool xlTocando() const = 0;
};

// On the PulseAudio server (see DispositivosAudio.h).
std::unique_ptr<TocadorToque> xoTocadorToquePulse();

}  // namespace vantor
