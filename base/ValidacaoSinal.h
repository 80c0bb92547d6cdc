#pragma once

#include <cstdint>
#include <string>

#include "base/DataIso.h"

namespace vantor {

// ---------------------------------------------------------------------------
// Times of chat items.

// An ISO-8601 time: "YYYY-MM-DDTHH:MM:SS" (or a blank instead of "T"), an
// optional fraction of 1 to 9 digits, an optional zone ("Z", "+HH:MM",
// "+HHMM"). Writes `saida` only when the text is accepted.
bool xlLerDataIso(const std::string& texto, DataIso& saida);
// Seconds since 1970-01-01 00:00:00 UTC; a time without a zone counts as UTC.
std::int64_t xnSegundosUtc(const DataIso& data);

// ---------------------------------------------------------------------------
// WebRTC signalling shared by the remote screen and the voice call.

// An ICE candidate line ("a=" optional) whose transport field is "udp".
bool xlCandidatoUdp(const std::string& linha);

// One remote-screen signal, sent or received in "sinalTela".
struct DadosSinal {
  std::string tipo;
  std::string sdp;
  std::string candidato;
  std::string mid;

  friend bool operator==(const DadosSinal&, const DadosSinal&) = default;
};

// One voice-call signal, sent or received in "sinalVoz".
struct DadosVoz {
  std::string tipo;
  std::string sdp;
  std::string candidato;
  std::string mid;
  bool ativo = false;  // with "mudo": the sender's microphone is muted
  std::string motivo;  // with a received "desligar": why the call ended

  friend bool operator==(const DadosVoz&, const DadosVoz&) = default;
};

// The rules a signal must meet before it is sent.
bool xlDadosSinalValidos(const DadosSinal& sinal);
bool xlDadosVozValidos(const DadosVoz& sinal);

}  // namespace vantor
