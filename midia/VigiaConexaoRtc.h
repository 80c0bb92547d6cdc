#pragma once

// Whether the far end of a WebRTC connection still takes what we give it.
// The connection's own checks (ICE's) give up on a silent far end only
// about 50 s after its last answer, and a far end that stopped reading
// (its process stopped or starved, its side of the connection failed) keeps
// answering nothing on the data channels long before that. So the adaptor
// looks a few times a second:
// - a channel announced to the far end and not acknowledged by it
//   kEsperaConfirmacaoCanalMs after it was announced (or after the
//   connection came up, whichever is later): the channels' order waits for
//   that acknowledgement, so nothing would ever flow;
// - a channel holding bytes the far end has not acknowledged while, for
//   kSemConfirmacaoDadosMs with the connection up, it acknowledged nothing
//   more of that channel: the far end no longer takes what it was sent. A
//   queue that grows while the far end keeps acknowledging is a slow
//   network, not a dead far end, and never fails.
// Either makes the connection failed, once, with a sentence for the log.
//
// Pure: no clock and no library; every time is the caller's monotonic clock
// in milliseconds. One thread at a time (the connection's event thread).

#include <cstdint>
#include <string>
#include <vector>

namespace vantor {

struct CanalVigiado {
  std::string rotulo;
  bool anunciado = false;        // the far end has been told of it
  bool confirmado = false;       // the far end acknowledged it (or it closed)
  bool fechado = false;          // closed, by either side
  std::int64_t anunciadoEm = -1;  // when it was announced
  std::uint64_t pendentes = 0;   // bytes handed to it and not yet acknowledged
  // Bytes of it the far end has acknowledged so far (only grows; a channel
  // that cannot tell passes what it handed on instead).
  std::uint64_t confirmados = 0;
};

struct FalhaVigia {
  bool falhou = false;
  std::string motivo;  // "a outra ponta não …"

  bool operator==(const FalhaVigia&) const = default;
};

class VigiaConexaoRtc {
 public:
  static constexpr std::int64_t kEsperaConfirmacaoCanalMs = 10000;
  static constexpr std::int64_t kSemConfirmacaoDadosMs = 15000;

  // One look at `agora`. `conectadaEm` is when the connection first came
  // up, -1 while it never has; `conectada` whether it is up now. The
  // channels in creation order, the same list every time. A failure is
  // returned once; every look after it returns nothing.
  FalhaVigia xoOlhar(std::int64_t agora, std::int64_t conectadaEm, bool conectada,
                     const std::vector<CanalVigiado>& canais);

 private:
  struct Historico {
    std::uint64_t confirmados = 0;
    std::int64_t progressoEm = -1;  // last time more was acknowledged (or nothing waited)
  };
  std::vector<Historico> historicos;
  bool falhou = false;
};

}  // namespace vantor
