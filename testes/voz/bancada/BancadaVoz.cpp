// Cost of one 20 ms block through the receive queue and the resampler: each
// turn hands one RTP packet to the queue, reads one 960-sample block and
// converts it to 44.1 kHz, as the playback path does. Run by hand.
#include "voz/FilaRecepcaoVoz.h"
#include "voz/Reamostrador.h"

#include <opus.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

// Encodes the packets before the clock starts, so the timed loop holds just what the receiving
// side does, plus the small cost of assembling each RTP packet in enviar.
int main() {
  constexpr int kBloco = vantor::FilaRecepcaoVoz::kAmostrasBloco;
  constexpr int kPacotes = 250;  // 5 s of audio, replayed with new sequence numbers
  constexpr int kTurnos = 5000;  // 100 s of audio

  int erro = 0;
  OpusEncoder* codificador = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &erro);
  if (erro != OPUS_OK) {
    std::fprintf(stderr, "opus_encoder_create: %s\n", opus_strerror(erro));
    return 1;
  }
  opus_encoder_ctl(codificador, OPUS_SET_BITRATE(32000));
  opus_encoder_ctl(codificador, OPUS_SET_INBAND_FEC(1));
  opus_encoder_ctl(codificador, OPUS_SET_PACKET_LOSS_PERC(10));
  std::vector<std::vector<uint8_t>> cargas;
  std::vector<float> quadro(kBloco);
  // The time runs on across packets, so the tones have no jump between blocks. Nor do they jump
  // when the packets repeat: 5 s is exactly 1100 periods of 220 Hz and 6250 of 1250 Hz.
  for (int p = 0; p < kPacotes; ++p) {
    for (int i = 0; i < kBloco; ++i) {
      const double t = (p * kBloco + i) / 48000.0;
      quadro[i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 220.0 * t) +
                                     0.1 * std::sin(2 * std::numbers::pi * 1250.0 * t));
    }
    uint8_t saida[1500];
    const int n = opus_encode_float(codificador, quadro.data(), kBloco, saida, sizeof saida);
    if (n <= 0) return 1;
    cargas.emplace_back(saida, saida + n);
  }
  opus_encoder_destroy(codificador);

  vantor::FilaRecepcaoVoz fila;
  std::string texto;
  if (!fila.xlIniciar(111, texto)) {
    std::fprintf(stderr, "%s\n", texto.c_str());
    return 1;
  }
  vantor::Reamostrador reamostrador;
  reamostrador.xConfigurar(48000, 44100);
  std::vector<float> bloco(kBloco), convertido;
  std::vector<uint8_t> rtp;
  // Puts a 12-byte RTP header before the payload: version 2, the type 111 given to xlIniciar, and
  // the sequence number high byte first (258 becomes 1, 2).
  auto enviar = [&](int seq) {
    const auto& carga = cargas[seq % kPacotes];
    rtp.assign({0x80, 111, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq), 0, 0, 0, 0, 1,
                2, 3, 4});
    rtp.insert(rtp.end(), carga.begin(), carga.end());
    fila.xReceberRtp(rtp.data(), static_cast<uint32_t>(rtp.size()));
  };
  int seq = 0;
  // Three packets (60 ms) go in ahead of the first read. Each turn then adds one and reads one, so
  // the head start is not used up.
  for (; seq < 3; ++seq) enviar(seq);

  const auto inicio = std::chrono::steady_clock::now();
  for (int turno = 0; turno < kTurnos; ++turno, ++seq) {
    enviar(seq & 0xFFFF);
    fila.xLer20ms(bloco.data());
    convertido.clear();
    reamostrador.xProcessar(bloco.data(), kBloco, convertido);
  }
  const double segundos =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();

  // The counts show whether the reads were decoded audio or silence; a run of mostly silences
  // would make the cost below misleading.
  const vantor::EstatisticaRecepcao e = fila.xoEstatistica();
  // For example, 0.05 s over 5000 turns is 10 us per block, or 0.05 % of the 20000 us that a block
  // lasts.
  const double microPorBloco = segundos * 1e6 / kTurnos;
  std::printf("blocos: %d (decodificados %llu, silencios %llu)\n", kTurnos,
              static_cast<unsigned long long>(e.decodificados),
              static_cast<unsigned long long>(e.silencios));
  std::printf("custo por bloco de 20 ms: %.1f us (%.3f %% de um núcleo)\n", microPorBloco,
              microPorBloco / 20000.0 * 100.0);
  return 0;
}
