/*
 * Smooths unevenly arriving RTP packets into 20 ms blocks of sound. The receiving side strips the
 * header, widens the 16-bit sequence number and stores the payload in a map ordered by it. The
 * reading side takes the numbers in turn, decodes, recovers or conceals each one into a sample
 * queue, and cuts 960 samples from it per read. Playback starts at a target depth, which rises
 * when the store runs dry and falls after long steady delivery.
 */
#include "voz/FilaRecepcaoVoz.h"

#include <opus.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace vantor {

namespace {

constexpr int32_t kAlvoMinimo = 3;
constexpr int32_t kAlvoMaximo = 8;
constexpr int32_t kBlocosParaEncurtar = 1500;  // 30 s of delivered audio
// Reads over which the depth is watched before what stayed above the target
// (and one packet more) is dropped: 500 ms, longer than the jitter the
// target rides out.
constexpr int32_t kLeiturasJanelaDreno = 25;

}  // namespace

FilaRecepcaoVoz::FilaRecepcaoVoz() : bufferDecodificacao_(kAmostrasMaximas, 0.0f) {}

FilaRecepcaoVoz::~FilaRecepcaoVoz() {
  if (decodificador_) opus_decoder_destroy(decodificador_);
}

bool FilaRecepcaoVoz::xlIniciar(int32_t tipoPayload, std::string& erro) {
  std::lock_guard<std::mutex> trava(mutex_);
  if (tipoPayload < 0 || tipoPayload > 127) {
    erro = "tipo de payload RTP inválido: " + std::to_string(tipoPayload);
    return false;
  }
  // A repeated start keeps the stored packets and the figures; if creating the new decoder fails,
  // reads return silence.
  if (decodificador_) {
    opus_decoder_destroy(decodificador_);
    decodificador_ = nullptr;
  }
  int codigo = OPUS_OK;
  decodificador_ = opus_decoder_create(48000, 1, &codigo);
  if (codigo != OPUS_OK || !decodificador_) {
    if (decodificador_) opus_decoder_destroy(decodificador_);
    decodificador_ = nullptr;
    erro = std::string("opus_decoder_create: ") + opus_strerror(codigo);
    return false;
  }
  tipoPayload_ = tipoPayload;
  return true;
}

void FilaRecepcaoVoz::xReceberRtp(const uint8_t* bytes, uint32_t tamanho) {
  if (!bytes || tamanho < 12) return;
  if ((bytes[0] >> 6) != 2) return;
  const int32_t tipo = bytes[1] & 0x7F;
  uint64_t fim = tamanho;
  uint64_t cabecalho = 12 + 4 * static_cast<uint64_t>(bytes[0] & 0x0F);
  if (bytes[0] & 0x10) {
    // The extension's own four bytes must be present before its length is read. That length counts
    // 32-bit words: with no CSRC entries and a length of 2, the payload starts at 12 + 4 + 8 = 24.
    if (fim < cabecalho + 4) return;
    const uint64_t palavras =
        (static_cast<uint64_t>(bytes[cabecalho + 2]) << 8) | bytes[cabecalho + 3];
    cabecalho += 4 + 4 * palavras;
  }
  // The last byte gives the padding length. Capping it at the packet size keeps the unsigned
  // subtraction from wrapping.
  if (bytes[0] & 0x20) fim -= std::min<uint64_t>(bytes[tamanho - 1], fim);
  if (cabecalho >= fim) return;
  const uint16_t seq = static_cast<uint16_t>((bytes[2] << 8) | bytes[3]);

  std::lock_guard<std::mutex> trava(mutex_);
  if (tipo != tipoPayload_) return;
  estatistica_.recebidos += 1;

  int64_t estendida;
  if (!baseConhecida_) {
    baseConhecida_ = true;
    estendida = seq;
    menorSeq_ = maiorSeq_ = estendida;
  } else {
    // Read relative to the highest number accepted: a step of more than
    // 32,767 either way is taken as a step the other way.
    const auto passo =
        static_cast<int16_t>(static_cast<uint16_t>(seq - static_cast<uint16_t>(maiorSeq_)));
    // After 65,535 the number 2 gives a step of +3 and becomes 65,538, so the map's order survives
    // the 16-bit wrap.
    estendida = maiorSeq_ + passo;
    menorSeq_ = std::min(menorSeq_, estendida);
    maiorSeq_ = std::max(maiorSeq_, estendida);
  }

  // Counted for the loss figure once per sequence number. Below the window a
  // number cannot be told from a copy: a late one is not counted, a stored
  // one always is.
  const bool naJanela = estendida > maiorSeq_ - kJanelaContagem;
  bool nova = false;
  if (naJanela) {
    nova = contadas_.insert(estendida).second;
    contadas_.erase(contadas_.begin(), contadas_.lower_bound(maiorSeq_ - kJanelaContagem + 1));
  }
  // The turn has passed, yet the packet did arrive, so it still lowers the loss figure. While
  // buffering this test is off: a packet whose turn was concealed before the pause can be stored
  // and played on restart.
  if (tocando_ && estendida < proximaSeq_) {
    estatistica_.atrasados += 1;
    if (nova) contados_ += 1;
    return;
  }
  if (pacotes_.count(estendida)) return;
  pacotes_.emplace(estendida, std::vector<uint8_t>(bytes + cabecalho, bytes + fim));
  if (nova || !naJanela) contados_ += 1;
  while (pacotes_.size() > kMaxPacotes) {
    pacotes_.erase(pacotes_.begin());
    estatistica_.saltados += 1;
  }
}

void FilaRecepcaoVoz::xDecodificar(const std::vector<uint8_t>* pacote, bool fec) {
  float* saida = bufferDecodificacao_.data();
  int obtidas = 0;
  if (!pacote) {
    obtidas = opus_decode_float(decodificador_, nullptr, 0, saida, kAmostrasBloco, 0);
  } else if (pacote->size() <= static_cast<std::size_t>(INT_MAX)) {
    const auto tamanho = static_cast<opus_int32>(pacote->size());
    if (!fec) {
      obtidas =
          opus_decode_float(decodificador_, pacote->data(), tamanho, saida, kAmostrasMaximas, 0);
    } else {
      // FEC decoding needs the length of the missing frame, which is taken to equal that of the
      // packet carrying the data.
      int quadro = opus_packet_get_nb_samples(pacote->data(), tamanho, 48000);
      if (quadro <= 0) quadro = kAmostrasBloco;
      quadro = std::min(quadro, kAmostrasMaximas);
      obtidas = opus_decode_float(decodificador_, pacote->data(), tamanho, saida, quadro, 1);
    }
  }
  // A packet that Opus rejects becomes concealment, or else silence, so each call adds samples and
  // the loop in xLer20ms moves on.
  if (obtidas <= 0) {
    obtidas = opus_decode_float(decodificador_, nullptr, 0, saida, kAmostrasBloco, 0);
    if (obtidas <= 0) {
      std::fill_n(saida, kAmostrasBloco, 0.0f);
      obtidas = kAmostrasBloco;
    }
  }
  amostras_.insert(amostras_.end(), saida, saida + obtidas);
}

// Uses the minimum, so a single low reading in the window is enough to prevent a new drain. With a
// target of 3 and never fewer than 7 packets stored, excesso_ becomes 7 - 3 - 1 = 3.
void FilaRecepcaoVoz::xMedirExcesso() {
  menorNivelJanela_ = std::min(menorNivelJanela_, static_cast<int32_t>(pacotes_.size()));
  if (++leiturasJanela_ < kLeiturasJanelaDreno) return;
  // One packet above the target is left: where the first turn found more
  // than the target stored, or the two ends' clocks drift, the depth settles
  // there, and dropping it would only be heard.
  if (menorNivelJanela_ > alvo_ + 1) excesso_ = menorNivelJanela_ - alvo_ - 1;
  leiturasJanela_ = 0;
  menorNivelJanela_ = INT32_MAX;
}

void FilaRecepcaoVoz::xReiniciarDreno() {
  leiturasJanela_ = 0;
  menorNivelJanela_ = INT32_MAX;
  excesso_ = 0;
}

void FilaRecepcaoVoz::xLer20ms(float* bloco) {
  std::lock_guard<std::mutex> trava(mutex_);
  bool saltou = false;
  if (tocando_) xMedirExcesso();
  // Without a decoder nothing is decoded: the block is silence.
  while (decodificador_ && amostras_.size() < static_cast<std::size_t>(kAmostrasBloco)) {
    if (!tocando_) {
      if (pacotes_.size() < static_cast<std::size_t>(alvo_)) break;
      tocando_ = true;
      faltas_ = 0;
      proximaSeq_ = pacotes_.begin()->first;
    }
    while (!pacotes_.empty() && pacotes_.begin()->first < proximaSeq_)
      pacotes_.erase(pacotes_.begin());

    // A distance in sequence numbers, so gaps count too: with a target of 3 and turn 100 due, a
    // stored 107 triggers a skip. The drain counts stored packets and needs the due one present,
    // since skipping a gap would not reduce what is held.
    const bool fundo = !pacotes_.empty() && pacotes_.rbegin()->first - proximaSeq_ >= alvo_ + 4;
    const bool drenar = excesso_ > 0 && static_cast<int32_t>(pacotes_.size()) > alvo_ + 1 &&
                        pacotes_.count(proximaSeq_);
    if (!saltou && (fundo || drenar)) {
      pacotes_.erase(proximaSeq_);
      proximaSeq_ += 1;
      estatistica_.saltados += 1;
      excesso_ = std::max(excesso_ - 1, 0);
      saltou = true;
      continue;
    }

    if (auto atual = pacotes_.find(proximaSeq_); atual != pacotes_.end()) {
      xDecodificar(&atual->second, false);
      pacotes_.erase(atual);
      faltas_ = 0;
      estatistica_.decodificados += 1;
    } else if (auto seguinte = pacotes_.find(proximaSeq_ + 1); seguinte != pacotes_.end()) {
      // The next packet stays stored, because it is still decoded normally in its own turn.
      xDecodificar(&seguinte->second, true);
      faltas_ = 0;
      estatistica_.recuperadosFec += 1;
    } else if (!pacotes_.empty()) {
      xDecodificar(nullptr, false);
      estatistica_.ocultados += 1;
    } else {
      // Two turns are concealed; the third since a packet last filled a turn stops playback. A
      // target of 3 then becomes 4, so playback restarts only with four packets stored.
      faltas_ += 1;
      if (faltas_ >= 3) {
        tocando_ = false;
        xReiniciarDreno();
        alvo_ = std::min(alvo_ + 1, kAlvoMaximo);
        estavel_ = 0;
        break;
      }
      xDecodificar(nullptr, false);
      estatistica_.ocultados += 1;
    }
    proximaSeq_ += 1;
  }

  // Leftover samples, fewer than a block, stay queued and come out ahead of later audio.
  if (amostras_.size() < static_cast<std::size_t>(kAmostrasBloco)) {
    std::fill_n(bloco, kAmostrasBloco, 0.0f);
    estatistica_.silencios += 1;
  } else {
    std::copy_n(amostras_.begin(), kAmostrasBloco, bloco);
    amostras_.erase(amostras_.begin(), amostras_.begin() + kAmostrasBloco);
    estavel_ += 1;
    if (estavel_ >= kBlocosParaEncurtar && alvo_ > kAlvoMinimo) {
      estavel_ = 0;
      alvo_ -= 1;
    }
  }
  for (int i = 0; i < kAmostrasBloco; ++i)
    somaQuadrados_ += static_cast<double>(bloco[i]) * bloco[i];
  amostrasNivel_ += kAmostrasBloco;
}

EstatisticaRecepcao FilaRecepcaoVoz::xoEstatistica() {
  std::lock_guard<std::mutex> trava(mutex_);
  EstatisticaRecepcao copia = estatistica_;
  if (baseConhecida_) {
    const auto faixa = static_cast<uint64_t>(maiorSeq_ - menorSeq_ + 1);
    // Numbers 100 to 109 with 8 counted give 2 lost. Copies below the counting window can push
    // contados_ past the range, hence the floor at 0.
    copia.perdidos = faixa > contados_ ? faixa - contados_ : 0;
  }
  copia.alvoMs = alvo_ * 20;
  copia.bufferMs = static_cast<int32_t>(amostras_.size() / 48 + pacotes_.size() * 20);
  copia.nivelDb = -100.0;
  if (amostrasNivel_ != 0 && somaQuadrados_ > 0.0) {
    // Mean square in decibels relative to an amplitude of 1.0: a steady 0.1 gives 0.01, so -20 dB.
    copia.nivelDb =
        std::max(-100.0, 10.0 * std::log10(somaQuadrados_ / static_cast<double>(amostrasNivel_)));
  }
  somaQuadrados_ = 0.0;
  amostrasNivel_ = 0;
  return copia;
}

}  // namespace vantor
