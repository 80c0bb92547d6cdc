#pragma once

// The voice chain a user would run with gst-launch-1.0 on the same sound
// server (PULSE_SERVER), as a child process: the microphone through
// webrtcdsp (echo cancellation, its reference taken by webrtcechoprobe in
// front of the speaker), Opus and RTP to a UDP port on loopback, and from
// there through a jitter buffer and Opus back to the speaker. Where the
// program has a setting of its own, the chain has the same one (Opus
// 32 kbps with in-band FEC, 20 ms frames, a 60 ms jitter buffer, 40 ms in
// the playback stream), so that its mouth-to-ear time stands beside ours.

#include <sys/types.h>

#include <string>

namespace vantor::bancada {

class CadeiaGstVoz {
 public:
  // Starts it from the source `microfone` to the sink `altoFalante`.
  CadeiaGstVoz(const std::string& microfone, const std::string& altoFalante);
  ~CadeiaGstVoz();  // ends it
  CadeiaGstVoz(const CadeiaGstVoz&) = delete;
  CadeiaGstVoz& operator=(const CadeiaGstVoz&) = delete;

  // False with the reason (what gst-launch-1.0 wrote) in xaErro() once it
  // did not start or has ended.
  bool xlAtiva();
  const std::string& xaErro() const { return erro; }
  // The pipeline, as gst-launch-1.0 takes it.
  const std::string& xaDescricao() const { return descricao; }

 private:
  std::string descricao;
  std::string erro;
  std::string registro;  // its standard output and error
  pid_t pid = -1;
};

}  // namespace vantor::bancada
