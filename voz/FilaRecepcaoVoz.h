#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct OpusDecoder;

namespace vantor {

// Receive figures of one voice connection. The counters only grow during the
// queue's life; perdidos, alvoMs, bufferMs and nivelDb are computed when read.
struct EstatisticaRecepcao {
  uint64_t recebidos = 0;       // packets that passed the RTP checks (late and duplicates too)
  uint64_t perdidos = 0;        // packets never received
  uint64_t atrasados = 0;       // arrived after their turn, dropped
  uint64_t saltados = 0;        // discarded because the jitter buffer grew too deep
  uint64_t recuperadosFec = 0;  // turns filled from the next packet's FEC data
  uint64_t ocultados = 0;       // turns filled by packet-loss concealment
  uint64_t decodificados = 0;   // packets decoded in their turn
  uint64_t silencios = 0;       // blocks returned as silence
  int32_t alvoMs = 0;           // target depth of the jitter buffer
  int32_t bufferMs = 0;         // audio held (decoded samples plus stored packets)
  double nivelDb = -100.0;      // level read since the previous statistics; -100 when none
};

// Turns incoming RTP packets carrying Opus into a steady stream of 20 ms blocks
// (960 samples, 48 kHz mono, float): an adaptive jitter buffer keyed by a
// 64-bit extended sequence number, Opus decoding with in-band FEC and
// packet-loss concealment. One mutex guards everything; xReceberRtp and
// xLer20ms may run on different threads at the same time.
class FilaRecepcaoVoz {
 public:
  static constexpr int kAmostrasBloco = 960;
  static constexpr int kAmostrasMaximas = 5760;  // largest Opus frame at 48 kHz (120 ms)
  // Stored packets are held to about one second of 20 ms audio: a peer that
  // sends faster than real time loses its oldest packets instead of growing
  // memory without limit.
  static constexpr std::size_t kMaxPacotes = 50;

  FilaRecepcaoVoz();
  ~FilaRecepcaoVoz();
  FilaRecepcaoVoz(const FilaRecepcaoVoz&) = delete;
  FilaRecepcaoVoz& operator=(const FilaRecepcaoVoz&) = delete;

  // Creates the Opus decoder (48 kHz, mono) and accepts RTP of the given
  // payload type (0 to 127). Without a decoder every read returns silence.
  bool xlIniciar(int32_t tipoPayload, std::string& erro);

  // Parses one RTP packet; foreign, malformed, empty, late and duplicate
  // packets are dropped silently.
  void xReceberRtp(const uint8_t* bytes, uint32_t tamanho);

  // Always fills all 960 samples of bloco.
  void xLer20ms(float* bloco);

  // Copies the figures and restarts the level measurement.
  EstatisticaRecepcao xoEstatistica();

 private:
  // With the mutex held: decodes a stored packet (or its FEC data for the
  // frame before it), or conceals one frame when pacote is null.
  void xDecodificar(const std::vector<uint8_t>* pacote, bool fec);
  // With the mutex held, at the start of a read while playing: counts the
  // read into the drain's window, and at the window's end sets how many
  // packets stayed above the target throughout.
  void xMedirExcesso();
  // With the mutex held: a new window with nothing to drain (buffering again).
  void xReiniciarDreno();

  std::mutex mutex_;
  OpusDecoder* decodificador_ = nullptr;
  int32_t tipoPayload_ = 111;
  std::map<int64_t, std::vector<uint8_t>> pacotes_;
  std::deque<float> amostras_;
  std::vector<float> bufferDecodificacao_;
  bool tocando_ = false;
  bool baseConhecida_ = false;
  int64_t menorSeq_ = 0;
  int64_t maiorSeq_ = 0;
  int64_t proximaSeq_ = 0;
  uint64_t contados_ = 0;
  // The sequence numbers already in contados_, over the last kJanelaContagem
  // numbers: a copy of a packet that was stored, played or dropped before
  // is never counted twice.
  static constexpr int64_t kJanelaContagem = 1024;
  std::set<int64_t> contadas_;
  int32_t alvo_ = 3;
  int32_t faltas_ = 0;
  int32_t estavel_ = 0;
  // Drain after a stall: the fewest packets found stored at the start of a
  // read over the current window of reads while playing, and how many
  // packets beyond the target are still to be dropped (one per read). What
  // stayed stored above the target for a whole window was not needed to
  // ride out jitter: it is only delay.
  int32_t leiturasJanela_ = 0;
  int32_t menorNivelJanela_ = INT32_MAX;
  int32_t excesso_ = 0;
  double somaQuadrados_ = 0.0;
  uint64_t amostrasNivel_ = 0;
  EstatisticaRecepcao estatistica_;
};

}  // namespace vantor
