#pragma once

// Inside vantor_midia_rtc only: what the far end has acknowledged of each
// data channel's stream, read at webrtcbin's own SCTP elements.
//
// A channel's "buffered-amount" counts only what waits in the channel's
// appsrc, before the SCTP encoder; the SCTP stack behind it holds about
// 1 MB more (its send buffer) and what is on the network unacknowledged.
// Probes on the SCTP encoder (factory sctpenc: its sink pads "sink_%u", one
// per stream, take the messages; its src pad gives the plain SCTP packets
// that leave) and on the SCTP decoder (sctpdec: its sink pad takes the plain
// SCTP packets that arrive) feed ConfirmacoesSctp (midia/ConfirmacoesSctp.h).
//
// These elements and the packets at their pads are not an interface
// webrtcbin promises: when either element is not there once a channel is
// open, or a packet does not read as SCTP, the reading is given up for the
// connection with one warning in the log, and xoPendentes/xoConfirmados
// answer nothing (the channel then reports its buffered-amount alone).
// Any thread.

#include "midia/ConfirmacoesSctp.h"

#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vantor::rtcgst {

class ConfirmacoesSctpGst : public std::enable_shared_from_this<ConfirmacoesSctpGst> {
 public:
  // The encoder and the decoder, as webrtcbin adds them.
  void xSondarCodificador(GstElement* sctpenc);
  void xSondarDecodificador(GstElement* sctpdec);
  // Bytes handed to stream `fluxo` and not yet acknowledged by the far end
  // (`aberto`: its channel is open, so the encoder must have its stream);
  // nothing when the reading is not available.
  std::optional<std::uint64_t> xoPendentes(int fluxo, bool aberto);
  // Bytes of stream `fluxo` the far end acknowledged so far; nothing when
  // the reading is not available.
  std::optional<std::uint64_t> xoConfirmados(int fluxo, bool aberto);

  // Called by the probes; xlEntregue and xlPacote are false once the
  // reading was given up (the probe is then removed).
  bool xlEntregue(unsigned fluxo, std::uint64_t bytes);
  void xNovoFluxo(unsigned fluxo);
  bool xlPacote(GstBuffer* buffer, bool saindo);

 private:
  bool xlUsavel(int fluxo, bool aberto);      // under mutex
  void xDesistir(const std::string& motivo);  // under mutex

  std::mutex mutex;
  ConfirmacoesSctp conta;
  bool codificador = false;
  bool decodificador = false;
  bool desistiu = false;
  // The elements already probed (compared only, never dereferenced).
  std::vector<const GstElement*> sondados;
};

}  // namespace vantor::rtcgst
