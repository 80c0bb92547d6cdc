#pragma once

// What the far end of an SCTP association has acknowledged of each stream,
// read from the plain SCTP packets (RFC 9260: a 12-byte common header, then
// chunks) that leave and arrive, and from the messages handed to the
// association:
// - a message handed in on stream s counts its bytes as waiting on s;
// - an outgoing DATA (or I-DATA) chunk sent for the first time maps its TSN
//   to its stream and user bytes (a retransmission, a TSN at or below the
//   highest one seen, adds nothing);
// - an incoming SACK (or NR-SACK) acknowledges every TSN up to its
//   cumulative TSN (serial-number arithmetic: TSNs wrap), and so the bytes
//   of those chunks on their streams.
// Waiting on a stream is what was handed in and not yet acknowledged: what
// waits to be sent and what is on its way, unconfirmed. TSNs only
// acknowledged selectively (gap blocks) still wait: the far end may still
// drop them until they are acknowledged cumulatively.
//
// A packet that does not read as SCTP, or acknowledgements that cannot be
// (a TSN never sent, more bytes on the wire than were handed in), make the
// reading unusable for good: xlValida turns false with the reason, and the
// caller falls back to what it knew without it.
//
// Pure: no library, no clock; one thread at a time.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantor {

// One chunk carrying user data.
struct DadosSctp {
  std::uint32_t tsn = 0;
  std::uint16_t fluxo = 0;
  std::uint32_t bytes = 0;  // user data, without the chunk's header and padding

  bool operator==(const DadosSctp&) const = default;
};

// What one packet says that matters here.
struct PacoteSctp {
  std::uint16_t portaOrigem = 0;
  std::uint16_t portaDestino = 0;
  std::vector<DadosSctp> dados;
  // The cumulative TSN of its (last) SACK or NR-SACK, when it has one.
  std::optional<std::uint32_t> confirmadoAte;

  bool operator==(const PacoteSctp&) const = default;
};

// Reads one packet; false with `erro` when it is not an SCTP packet (too
// short, a chunk's length outside the packet or below its type's header).
bool xlLerPacoteSctp(const std::uint8_t* dados, std::size_t tamanho, PacoteSctp& pacote,
                     std::string& erro);

// Whether TSN `a` comes after `b` (RFC 1982 on 32 bits).
bool xlTsnDepois(std::uint32_t a, std::uint32_t b);

class ConfirmacoesSctp {
 public:
  // A new stream `fluxo` (a channel took it): what an earlier channel left
  // on it no longer counts.
  void xNovoFluxo(std::uint16_t fluxo);
  // One message of `bytes` handed to the association on `fluxo`.
  void xEntregue(std::uint16_t fluxo, std::uint64_t bytes);
  // A packet leaving towards the far end / arriving from it. False (and the
  // reading unusable) when it does not read or does not fit what was sent.
  bool xlSaindo(const std::uint8_t* dados, std::size_t tamanho);
  bool xlChegando(const std::uint8_t* dados, std::size_t tamanho);

  bool xlValida() const { return erro.empty(); }
  const std::string& xaErro() const { return erro; }
  // Bytes handed in on `fluxo` and not yet acknowledged.
  std::uint64_t xnPendentes(std::uint16_t fluxo) const;
  // Bytes of `fluxo` the far end has acknowledged so far (grows only).
  std::uint64_t xnConfirmados(std::uint16_t fluxo) const;
  // Whether anything was handed in on `fluxo` since it was last new.
  bool xlConhece(std::uint16_t fluxo) const { return fluxos.count(fluxo) > 0; }

 private:
  struct Fluxo {
    unsigned geracao = 0;
    std::uint64_t entregues = 0;   // bytes handed in
    std::uint64_t mensagens = 0;   // messages handed in
    std::uint64_t enviados = 0;    // user bytes of first transmissions
    std::uint64_t confirmados = 0;  // user bytes acknowledged
  };
  struct EmVoo {
    std::uint32_t tsn;
    std::uint16_t fluxo;
    unsigned geracao;
    std::uint32_t bytes;
  };
  bool xlFalhar(const std::string& motivo);
  bool xlPortas(const PacoteSctp& p, bool saindo);

  std::map<std::uint16_t, Fluxo> fluxos;
  std::map<std::uint16_t, unsigned> geracoes;  // survives the stream's reset
  std::deque<EmVoo> emVoo;  // first transmissions not yet acknowledged, by TSN
  std::optional<std::uint32_t> maiorTsn;
  std::optional<std::uint32_t> confirmadoAte;
  std::optional<std::pair<std::uint16_t, std::uint16_t>> portas;  // ours, theirs
  std::string erro;
};

}  // namespace vantor
