/*
 * A worker thread pulls 20 ms blocks through pedirBloco_ and either writes them to the speaker or
 * discards them. xIniciar starts that thread and waits on condicao_ until a mode is chosen;
 * xExecutar tries xlTocarPulse first and falls back to xConsumirSemDispositivo if it fails while
 * rodando_ is still set. Both loops test rodando_ once per pass, so xParar clears it and then
 * joins. mutex_ guards pronto_ and the two texts; it is not held while a block is requested.
 */
#include "voz/ReproducaoVoz.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "voz/CapturaVoz.h"

namespace vantor {

namespace {

constexpr auto kPasso = std::chrono::milliseconds(5);
constexpr auto kBloco = std::chrono::milliseconds(20);

}  // namespace

ReproducaoVoz::ReproducaoVoz(std::shared_ptr<DispositivosAudio> dispositivos)
    : dispositivos_(std::move(dispositivos)) {}

ReproducaoVoz::~ReproducaoVoz() { xParar(); }

void ReproducaoVoz::xIniciar(std::function<void(float*)> pedirBloco, bool usarDispositivos) {
  // The old thread must be gone first: it reads pedirBloco_ without a lock, and assigning to a
  // joinable std::thread terminates the program.
  xParar();
  pedirBloco_ = std::move(pedirBloco);
  rodando_ = true;
  {
    std::lock_guard<std::mutex> trava(mutex_);
    // Reset before the thread exists, so its signal can't be overwritten.
    pronto_ = false;
  }
  // A thread of its own: the sound card paces the playback.
  trabalhador_ = std::thread([this, usarDispositivos] { xExecutar(usarDispositivos); });
  std::unique_lock<std::mutex> trava(mutex_);
  // On timeout this returns with the thread still running, and the texts may still be the previous
  // ones.
  condicao_.wait_for(trava, esperaPronto, [this] { return pronto_; });
}

void ReproducaoVoz::xParar() {
  rodando_ = false;
  // Must not be reached from inside pedirBloco, which runs on the thread being joined.
  if (trabalhador_.joinable()) trabalhador_.join();
}

std::string ReproducaoVoz::xaModo() const {
  std::lock_guard<std::mutex> trava(mutex_);
  return modo_;
}

std::string ReproducaoVoz::xaDispositivo() const {
  std::lock_guard<std::mutex> trava(mutex_);
  return dispositivo_;
}

void ReproducaoVoz::xDefinirModo(const std::string& modo, const std::string& dispositivo) {
  std::lock_guard<std::mutex> trava(mutex_);
  modo_ = modo;
  dispositivo_ = dispositivo;
}

void ReproducaoVoz::xSinalizarPronto() {
  {
    std::lock_guard<std::mutex> trava(mutex_);
    pronto_ = true;
  }
  condicao_.notify_all();
}

void ReproducaoVoz::xExecutar(bool usarDispositivos) {
  if (usarDispositivos && dispositivos_) {
    dispositivos_->xElevarThreadAtual("reprodução de voz");
    // False means no speaker or a failed one; true means the loop ended because rodando_ was
    // cleared.
    if (!xlTocarPulse() && rodando_) xConsumirSemDispositivo();
  } else {
    xConsumirSemDispositivo();
  }
  // Releases the waiter when opening fails after rodando_ was cleared, a path where neither mode
  // has signalled.
  xSinalizarPronto();
}

bool ReproducaoVoz::xlTocarPulse() {
  InfoDispositivoAudio info;
  std::string erro;
  std::unique_ptr<SaidaAudio> saida = dispositivos_->xoAbrirAltoFalante(info, erro);
  if (!saida) return false;
  // Set before signalling, so that a caller released from xIniciar reads the new texts.
  xDefinirModo(
      "PulseAudio, " + xaFormatoDispositivo(info) + (info.flutuante ? " float" : " inteiro"),
      info.nome);
  xSinalizarPronto();

  std::vector<float> bloco(kAmostrasBloco, 0.0f);
  std::vector<float> fila;  // samples asked for and not yet written
  std::size_t lidos = 0;
  std::vector<float> escrita;
  while (rodando_) {
    uint32_t pendentes = 0;
    if (!saida->xlPendentes(pendentes)) return false;
    if (pendentes < kAlvoAmostras) {
      // With 700 samples pending, n is 1220: an empty fila takes two blocks (1920), 1220 are
      // written and 700 stay for the next pass.
      const std::size_t n = kAlvoAmostras - pendentes;
      while (fila.size() - lidos < n) {
        // Drops the samples already written only when a new block is needed, which keeps fila from
        // growing.
        fila.erase(fila.begin(), fila.begin() + static_cast<std::ptrdiff_t>(lidos));
        lidos = 0;
        if (pedirBloco_) pedirBloco_(bloco.data());
        fila.insert(fila.end(), bloco.begin(), bloco.end());
      }
      escrita.resize(n);
      for (std::size_t k = 0; k < n; ++k) {
        const float v = fila[lidos + k];
        escrita[k] = v == v ? std::clamp(v, -1.0f, 1.0f) : 0.0f;  // NaN becomes silence
      }
      if (!saida->xlEscrever(escrita.data(), static_cast<uint32_t>(n))) return false;
      lidos += n;
    }
    std::this_thread::sleep_for(kPasso);
  }
  return true;
}

void ReproducaoVoz::xConsumirSemDispositivo() {
  xDefinirModo("sem alto-falante (o áudio recebido só é contado)", "-");
  xSinalizarPronto();
  std::vector<float> bloco(kAmostrasBloco, 0.0f);
  // Device pacing: one block per block time, as a sound card would take it.
  auto prazo = std::chrono::steady_clock::now();
  while (rodando_) {
    // The deadline advances by a fixed step, so time spent in pedirBloco_ doesn't add up as drift;
    // after a delay the loop catches up without sleeping.
    prazo += kBloco;
    if (pedirBloco_) pedirBloco_(bloco.data());
    // Paced as the missing sound card would take the blocks.
    if (std::chrono::steady_clock::now() < prazo) std::this_thread::sleep_until(prazo);
  }
}

}  // namespace vantor
