/*
 * Runs one capture thread that turns a microphone, or silence in its place, into fixed 20 ms
 * blocks for a callback. The thread tries its sources in order, and each source function keeps
 * running until it is stopped or its device fails, which hands control to the next. Starting waits
 * on a condition variable until a source has published its mode text. Those texts and the ready
 * flag are guarded by the mutex, while the callback and the sample buffer are set before the
 * thread starts and then used by it alone.
 */
#include "voz/CapturaVoz.h"

#include <utility>

namespace vantor {

namespace {

// The microphone is polled twice per block. kBloco has to match kAmostrasBloco: 960 samples at
// 48000 Hz last 20 ms.
constexpr auto kPasso = std::chrono::milliseconds(10);
constexpr auto kBloco = std::chrono::milliseconds(20);

// Must equal the initial value of modo_ in the header; the comparisons below use it to tell that
// no earlier text is worth quoting.
const char kModoParado[] = "parado";
const char kMicrofoneParou[] = "microfone parou (removido?)";

}  // namespace

std::string xaFormatoDispositivo(const InfoDispositivoAudio& info) {
  return std::to_string(info.taxa) + " Hz/" + std::to_string(info.canais) + " canais";
}

CapturaVoz::CapturaVoz(std::shared_ptr<DispositivosAudio> dispositivos)
    : dispositivos_(std::move(dispositivos)) {}

CapturaVoz::~CapturaVoz() { xParar(); }

void CapturaVoz::xIniciar(bool cancelarEco, std::function<void(const float*)> aoBloco,
                          bool usarDispositivos) {
  // Joining the old thread first is what allows aoBloco_ and pendentes_ to be replaced here.
  xParar();
  aoBloco_ = std::move(aoBloco);
  // Has to be true before the thread starts, or its loops would end at once.
  rodando_ = true;
  enviandoSilencio = false;
  {
    std::lock_guard<std::mutex> trava(mutex_);
    pronto_ = false;
    pendentes_.clear();
  }
  // A thread of its own: the sound card paces the capture.
  trabalhador_ = std::thread(
      [this, cancelarEco, usarDispositivos] { xExecutar(cancelarEco, usarDispositivos); });
  std::unique_lock<std::mutex> trava(mutex_);
  // A time-out is not an error: the thread goes on choosing its source and the caller simply stops
  // waiting.
  condicao_.wait_for(trava, esperaPronto, [this] { return pronto_; });
}

void CapturaVoz::xParar() {
  rodando_ = false;
  if (trabalhador_.joinable()) trabalhador_.join();
}

std::string CapturaVoz::xaModo() const {
  std::lock_guard<std::mutex> trava(mutex_);
  return modo_;
}

std::string CapturaVoz::xaDispositivo() const {
  std::lock_guard<std::mutex> trava(mutex_);
  return dispositivo_;
}

void CapturaVoz::xDefinirModo(const std::string& modo, const std::string& dispositivo) {
  std::lock_guard<std::mutex> trava(mutex_);
  modo_ = modo;
  dispositivo_ = dispositivo;
}

void CapturaVoz::xSinalizarPronto() {
  {
    std::lock_guard<std::mutex> trava(mutex_);
    pronto_ = true;
  }
  condicao_.notify_all();
}

// Collects samples of arbitrary counts into whole blocks and keeps the rest for the next call.
// With 1500 pending, one block goes out and 540 stay; 480 more make 1020, so another block goes
// out and 60 stay. The remainder also survives a change from one microphone mode to the next.
void CapturaVoz::xEntregar(const float* amostras, uint32_t quantidade) {
  // pendentes_ belongs to the capture thread once it runs.
  pendentes_.insert(pendentes_.end(), amostras, amostras + quantidade);
  std::size_t inicio = 0;
  while (pendentes_.size() - inicio >= kAmostrasBloco) {
    if (aoBloco_) aoBloco_(pendentes_.data() + inicio);
    inicio += kAmostrasBloco;
  }
  // One erase after the loop moves the remainder only once. It also invalidates the pointers given
  // to aoBloco_, so a block is valid only during its call.
  pendentes_.erase(pendentes_.begin(), pendentes_.begin() + static_cast<std::ptrdiff_t>(inicio));
}

void CapturaVoz::xExecutar(bool cancelarEco, bool usarDispositivos) {
  // The simulated mode leaves before the priority is raised and before a device is opened.
  if (!usarDispositivos || !dispositivos_) {
    xGerarSilencio(true);
    xSinalizarPronto();
    return;
  }
  dispositivos_->xElevarThreadAtual("captura de voz");
  bool terminou = false;
  // A true result means the source ran until a stop was requested; false means it could not open
  // or failed, so the next one is tried. Checking rodando_ as well avoids opening another device
  // after a stop.
  if (cancelarEco) terminou = xlCapturarDsp();
  if (!terminou && rodando_) terminou = xlCapturarPulse();
  if (!terminou && rodando_) xGerarSilencio(false);
  xSinalizarPronto();
}

bool CapturaVoz::xlCapturarDsp() {
  InfoDispositivoAudio info;
  std::string erro;
  std::unique_ptr<EntradaAudio> entrada = dispositivos_->xoAbrirMicrofone(true, info, erro);
  if (!entrada) {
    // The failure text becomes the mode, so that the next source can quote it in brackets.
    xDefinirModo(erro, info.nome);
    return false;
  }
  xDefinirModo("processamento de voz WebRTC (cancelamento de eco + supressão de ruído + ganho), " +
                   xaFormatoDispositivo(info),
               info.nome + " | eco de: " + info.nomeEco);
  // Set before signalling, so a caller released by that signal already sees the flag.
  dspEmUso = true;
  xSinalizarPronto();

  std::vector<float> amostras;
  // Device pacing: the microphone's silence is timed against its own reads.
  auto ultimoAudio = std::chrono::steady_clock::now();
  bool resultado = true;
  while (rodando_) {
    std::this_thread::sleep_for(kPasso);
    amostras.clear();
    if (!entrada->xlLer(amostras)) {
      xDefinirModo(kMicrofoneParou, info.nome);
      resultado = false;
      break;
    }
    const auto agora = std::chrono::steady_clock::now();  // paced by the microphone's reads
    if (!amostras.empty()) {
      ultimoAudio = agora;
      xEntregar(amostras.data(), static_cast<uint32_t>(amostras.size()));
    } else if (agora - ultimoAudio > limiteSemAudio) {
      xDefinirModo("processamento de voz parou de entregar áudio", info.nome);
      resultado = false;
      break;
    }
  }
  dspEmUso = false;
  return resultado;
}

bool CapturaVoz::xlCapturarPulse() {
  // Read before xDefinirModo replaces it. If the first microphone went away, the new text can read
  // "PulseAudio sem cancelamento de eco, 44100 Hz/2 canais [microfone parou (removido?)]".
  const std::string anterior = xaModo();
  InfoDispositivoAudio info;
  std::string erro;
  std::unique_ptr<EntradaAudio> entrada = dispositivos_->xoAbrirMicrofone(false, info, erro);
  if (!entrada) return false;  // the texts stay: the silence text then names the earlier reason
  std::string modo = "PulseAudio sem cancelamento de eco, " + xaFormatoDispositivo(info);
  if (anterior != kModoParado) modo += " [" + anterior + "]";
  xDefinirModo(modo, info.nome);
  xSinalizarPronto();

  std::vector<float> amostras;
  while (rodando_) {
    std::this_thread::sleep_for(kPasso);
    amostras.clear();
    if (!entrada->xlLer(amostras)) {
      xDefinirModo(kMicrofoneParou, info.nome);
      return false;
    }
    // An empty read is normal at this polling rate and has no time limit here, unlike in
    // xlCapturarDsp.
    if (!amostras.empty()) xEntregar(amostras.data(), static_cast<uint32_t>(amostras.size()));
  }
  return true;
}

// Sends zero blocks until stopped. Only the unsimulated case sets enviandoSilencio and quotes the
// earlier reason.
void CapturaVoz::xGerarSilencio(bool simulado) {
  dspEmUso = false;
  if (simulado) {
    xDefinirModo("simulado (testes): silêncio", "-");
  } else {
    const std::string anterior = xaModo();
    std::string modo = "sem microfone (enviando silêncio)";
    if (anterior != kModoParado) modo += " [" + anterior + "]";
    xDefinirModo(modo, "-");
    enviandoSilencio = true;
  }
  xSinalizarPronto();

  const std::vector<float> zeros(kAmostrasBloco, 0.0f);
  // Device pacing: one block of silence per block time, as a microphone would.
  auto prazo = std::chrono::steady_clock::now();
  while (rodando_) {
    // The deadline advances from the previous deadline, not from the current time. If the first
    // callback takes 50 ms, the deadlines 20 and 40 have passed, so the second block follows at
    // once and the thread then sleeps until 60.
    prazo += kBloco;
    if (aoBloco_) aoBloco_(zeros.data());
    // sleep_until resumes by itself after a signal; a late pass is not slept,
    // so the schedule catches up without drifting.
    // Paced as the missing microphone would give the blocks.
    if (std::chrono::steady_clock::now() < prazo) std::this_thread::sleep_until(prazo);
  }
}

}  // namespace vantor
