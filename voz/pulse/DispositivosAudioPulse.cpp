/*
 * Captures the default microphone and plays to the default speaker through PulseAudio as mono 48
 * kHz float, and reports device changes. Each opened device, and the change notice, has its own
 * ConexaoPulse, hence its own loop thread. The speaker copies what it has written into a shared
 * ReferenciaEco and publishes its latency there; a microphone opened with echo cancelling drains
 * that copy into its ProcessadorVoz before it processes its own samples. The two sides meet in
 * that struct alone and may run on different threads. Opening goes connection, default names,
 * device details, stream.
 */
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "base/Validacao.h"
#include "voz/DispositivosAudio.h"
#include "voz/ProcessadorVoz.h"
#include "midia/linux/PrioridadeLinux.h"
#include "voz/pulse/ConexaoPulse.h"

namespace vantor {

namespace {

constexpr uint32_t kTaxa = 48000;
constexpr uint32_t kBytesAmostra = sizeof(float);

// What the speaker's stream and the server's device buffer hold together:
// the 40 ms the playback keeps filled.
constexpr uint32_t kBytesAlvoSaida = kTaxa / 25 * kBytesAmostra;

// The server converts between this format and the device's own, so the rate and channels reported
// in InfoDispositivoAudio do not change what is read or written here.
const pa_sample_spec kFormatoVoz = {PA_SAMPLE_FLOAT32NE, kTaxa, 1};

// What a speaker opened by this server plays, for the microphones that
// cancel its echo; and the speaker's current latency.
struct ReferenciaEco {
  // Guards amostras and ouvintes; the latency is atomic because xlLer reads it after letting the
  // mutex go.
  std::mutex mutex;
  std::vector<float> amostras;
  int ouvintes = 0;
  std::atomic<int32_t> latenciaSaidaMs{0};

  void xAdicionar(const float* dados, uint32_t quantidade) {
    std::lock_guard<std::mutex> trava(mutex);
    // Without a listener nobody would drain the samples, so none are stored.
    if (ouvintes == 0) return;
    amostras.insert(amostras.end(), dados, dados + quantidade);
    // A microphone that reads too slowly loses the oldest samples: with 480 more than
    // kMaxReferencia stored, the first 480 go and the newest kMaxReferencia stay.
    if (amostras.size() > ProcessadorVoz::kMaxReferencia) {
      amostras.erase(amostras.begin(),
                     amostras.begin() + static_cast<std::ptrdiff_t>(
                                            amostras.size() - ProcessadorVoz::kMaxReferencia));
    }
  }
};

// Takes the description, else the internal name, else a dash when cleaning leaves nothing, so the
// caller gets a non-empty text.
std::string xaNome(const char* descricao, const char* nome) {
  std::string texto =
      xaTextoInformativoLimpo(descricao && *descricao ? descricao : (nome ? nome : ""), 120);
  return texto.empty() ? "-" : texto;
}

bool xlFlutuante(pa_sample_format_t formato) {
  return formato == PA_SAMPLE_FLOAT32LE || formato == PA_SAMPLE_FLOAT32BE;
}

struct Padroes {
  std::string fonte;
  std::string destino;
};

// The request is asynchronous: aoInfo runs on the loop's thread while xlEsperar sleeps, and dados
// stays valid because this function does not return before the operation has ended or been
// cancelled. A default the server does not name becomes an empty string, which xlFonte and
// xlDestino take as not found.
bool xlPadroes(ConexaoPulse& conexao, Padroes& padroes) {
  auto aoInfo = [](pa_context*, const pa_server_info* info, void* u) {
    auto* dados = static_cast<std::pair<Padroes*, pa_threaded_mainloop*>*>(u);
    if (info) {
      dados->first->fonte = info->default_source_name ? info->default_source_name : "";
      dados->first->destino = info->default_sink_name ? info->default_sink_name : "";
    }
    pa_threaded_mainloop_signal(dados->second, 0);
  };
  std::pair<Padroes*, pa_threaded_mainloop*> dados{&padroes, conexao.laco};
  return conexao.xlEsperar(pa_context_get_server_info(conexao.contexto, aoInfo, &dados));
}

struct Dispositivo {
  bool achado = false;
  bool monitor = false;
  InfoDispositivoAudio info;
  pa_threaded_mainloop* laco = nullptr;
};

template <typename Info>
void xCopiar(const Info* info, Dispositivo& d) {
  d.achado = true;
  d.info.nome = xaNome(info->description, info->name);
  d.info.taxa = static_cast<int32_t>(info->sample_spec.rate);
  d.info.canais = info->sample_spec.channels;
  d.info.flutuante = xlFlutuante(info->sample_spec.format);
}

// The result is in d.achado, not in the return value, which is true also for an empty name or a
// failed lookup. An empty name is not asked for at all.
bool xlFonte(ConexaoPulse& conexao, const std::string& nome, Dispositivo& d) {
  d.laco = conexao.laco;
  if (nome.empty()) return true;
  auto aoInfo = [](pa_context*, const pa_source_info* info, int, void* u) {
    auto* d = static_cast<Dispositivo*>(u);
    // PulseAudio calls once for the device and once more with a null info to end the list.
    if (info) {
      xCopiar(info, *d);
      // A source that belongs to a sink replays what that sink plays.
      d->monitor = info->monitor_of_sink != PA_INVALID_INDEX;
    }
    pa_threaded_mainloop_signal(d->laco, 0);
  };
  conexao.xlEsperar(pa_context_get_source_info_by_name(conexao.contexto, nome.c_str(), aoInfo, &d));
  return true;
}

bool xlDestino(ConexaoPulse& conexao, const std::string& nome, Dispositivo& d) {
  d.laco = conexao.laco;
  if (nome.empty()) return true;
  auto aoInfo = [](pa_context*, const pa_sink_info* info, int, void* u) {
    auto* d = static_cast<Dispositivo*>(u);
    if (info) xCopiar(info, *d);
    pa_threaded_mainloop_signal(d->laco, 0);
  };
  conexao.xlEsperar(pa_context_get_sink_info_by_name(conexao.contexto, nome.c_str(), aoInfo, &d));
  return true;
}

// Unknown and negative latencies count as 0 and the rest is capped at one second: 23400 us gives
// 23, 2500000 us gives 1000.
int32_t xnLatenciaMs(pa_stream* fluxo) {
  pa_usec_t latencia = 0;
  int negativa = 0;
  if (pa_stream_get_latency(fluxo, &latencia, &negativa) != 0 || negativa) return 0;
  return static_cast<int32_t>(std::min<pa_usec_t>(latencia / 1000, 1000));
}

class EntradaPulse : public EntradaAudio {
 public:
  explicit EntradaPulse(std::shared_ptr<ReferenciaEco> referencia)
      : referencia_(std::move(referencia)) {}

  ~EntradaPulse() override {
    if (processador_) {
      std::lock_guard<std::mutex> trava(referencia_->mutex);
      if (--referencia_->ouvintes == 0) referencia_->amostras.clear();
    }
    // Done in the destructor's body because the stream has to go, under the lock, before the
    // member conexao_ is destroyed and stops its loop.
    if (conexao_.laco) {
      TravaPulse trava(conexao_.laco);
      xFecharFluxo(fluxo_);
    }
  }

  bool xlAbrir(bool cancelarEco, InfoDispositivoAudio& info, std::string& erro) {
    std::string motivo;
    if (!conexao_.xlConectar(motivo)) {
      erro = cancelarEco ? "processamento de voz: " + motivo : motivo;
      return false;
    }
    // The loop's thread carries the microphone's data from the server.
    xoElevarThreadAudio("PulseAudio do microfone", conexao_.xnTidLaco());
    // Taken only now because xnTidLaco above locks the loop itself; it is held through the lookups
    // and the stream's opening, whose waits need it.
    TravaPulse trava(conexao_.laco);
    Padroes padroes;
    Dispositivo fonte, destino;
    xlPadroes(conexao_, padroes);
    xlFonte(conexao_, padroes.fonte, fonte);
    // The monitor of a speaker is no microphone.
    if (!fonte.achado || fonte.monitor) {
      erro = cancelarEco ? "processamento de voz: sem microfone padrão" : "sem microfone padrão";
      return false;
    }
    info = fonte.info;
    if (cancelarEco) {
      // The speaker is looked up just for its name in nomeEco; a missing one does not stop the
      // microphone from opening.
      xlDestino(conexao_, padroes.destino, destino);
      info.nomeEco = destino.info.nome;
      processador_ = std::make_unique<ProcessadorVoz>();
      if (!processador_->xlIniciar(erro)) {
        processador_.reset();
        return false;
      }
    }
    fluxo_ = pa_stream_new(conexao_.contexto, "microfone", &kFormatoVoz, nullptr);
    if (!fluxo_) {
      erro = conexao_.xaErro();
      return false;
    }
    xVigiarFluxo(fluxo_, conexao_.laco);
    pa_buffer_attr atributos;
    // All bits set is PulseAudio's value for letting the server choose, so the fields not assigned
    // below keep the server's defaults.
    std::memset(&atributos, 0xff, sizeof atributos);
    atributos.fragsize = kTaxa / 100 * kBytesAmostra;  // 10 ms
    // Never moved to another source: after an unplugged microphone the
    // server might pick the monitor of a speaker.
    const int r = pa_stream_connect_record(
        fluxo_, padroes.fonte.c_str(), &atributos,
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE |
                                       PA_STREAM_AUTO_TIMING_UPDATE |
                                       PA_STREAM_INTERPOLATE_TIMING));
    if (!xlAbrirFluxo(conexao_, fluxo_, r, motivo)) {
      erro = cancelarEco ? "processamento de voz: " + motivo : motivo;
      return false;
    }
    if (processador_) {
      std::lock_guard<std::mutex> travaReferencia(referencia_->mutex);
      ++referencia_->ouvintes;
    }
    return true;
  }

  // Drains what the server has delivered without waiting for more, so true with nothing appended
  // just means no new audio. The stream is emptied under the loop's lock, and the voice processing
  // runs after that lock is released, so the loop's thread can go on receiving.
  bool xlLer(std::vector<float>& amostras) override {
    bruto_.clear();
    int32_t latenciaEntrada = 0;
    {
      TravaPulse trava(conexao_.laco);
      if (!conexao_.xlPronta() || !fluxo_ || pa_stream_get_state(fluxo_) != PA_STREAM_READY)
        return false;
      for (;;) {
        const void* dados = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(fluxo_, &dados, &bytes) < 0) return false;
        // Zero bytes means the buffer is empty; there is no fragment to drop, so the loop leaves
        // before pa_stream_drop.
        if (bytes == 0) break;
        if (dados) {  // null data is a hole in the stream: nothing to hand out
          const std::size_t n = bytes / kBytesAmostra;
          const std::size_t antes = bruto_.size();
          bruto_.resize(antes + n);
          std::memcpy(bruto_.data() + antes, dados, n * kBytesAmostra);
        }
        // Also for a hole: without the drop the next peek would return the same fragment again.
        pa_stream_drop(fluxo_);
      }
      latenciaEntrada = xnLatenciaMs(fluxo_);
    }
    if (!processador_) {
      amostras.insert(amostras.end(), bruto_.begin(), bruto_.end());
      return true;
    }
    {
      // The speaker's samples go in first, so the processor already knows the sound whose echo the
      // microphone samples below may contain.
      std::lock_guard<std::mutex> trava(referencia_->mutex);
      if (!referencia_->amostras.empty()) {
        processador_->xReferencia(referencia_->amostras.data(),
                                  static_cast<uint32_t>(referencia_->amostras.size()));
        referencia_->amostras.clear();
      }
    }
    if (!bruto_.empty()) {
      // The delay passed on is the sum of both directions: 12 ms in the microphone's stream and 35
      // ms in the speaker's give 47.
      processador_->xlProcessar(bruto_.data(), static_cast<uint32_t>(bruto_.size()),
                                latenciaEntrada + referencia_->latenciaSaidaMs.load(), amostras);
    }
    return true;
  }

 private:
  std::shared_ptr<ReferenciaEco> referencia_;
  ConexaoPulse conexao_;
  pa_stream* fluxo_ = nullptr;
  std::unique_ptr<ProcessadorVoz> processador_;
  std::vector<float> bruto_;
};

class SaidaPulse : public SaidaAudio {
 public:
  explicit SaidaPulse(std::shared_ptr<ReferenciaEco> referencia)
      : referencia_(std::move(referencia)) {}

  ~SaidaPulse() override {
    if (conexao_.laco) {
      TravaPulse trava(conexao_.laco);
      xFecharFluxo(fluxo_);
    }
  }

  bool xlAbrir(InfoDispositivoAudio& info, std::string& erro) {
    if (!conexao_.xlConectar(erro)) return false;
    // The loop's thread carries the speaker's data to the server.
    xoElevarThreadAudio("PulseAudio do alto-falante", conexao_.xnTidLaco());
    TravaPulse trava(conexao_.laco);
    Padroes padroes;
    Dispositivo destino;
    xlPadroes(conexao_, padroes);
    xlDestino(conexao_, padroes.destino, destino);
    if (!destino.achado) {
      erro = "sem alto-falante padrão";
      return false;
    }
    info = destino.info;
    fluxo_ = pa_stream_new(conexao_.contexto, "alto-falante", &kFormatoVoz, nullptr);
    if (!fluxo_) {
      erro = conexao_.xaErro();
      return false;
    }
    xVigiarFluxo(fluxo_, conexao_.laco);
    // 40 ms between this stream and the speaker in all, the amount the
    // playback keeps filled: with ADJUST_LATENCY the server splits it
    // between its own device buffer and the stream's, instead of adding a
    // device buffer of its own after 40 ms in the stream. Playing starts
    // after 20 ms. Not moved to another speaker when this one goes: the
    // call then drops to its device-less clock, as its texts say.
    pa_buffer_attr atributos;
    std::memset(&atributos, 0xff, sizeof atributos);
    // In bytes at 48 kHz mono float: tlength 7680, prebuf 3840 and minreq 960, so the server is
    // told to ask for at least 5 ms at a time.
    atributos.tlength = kBytesAlvoSaida;
    atributos.prebuf = kTaxa / 50 * kBytesAmostra;
    atributos.minreq = kTaxa / 200 * kBytesAmostra;
    const int r = pa_stream_connect_playback(
        fluxo_, padroes.destino.c_str(), &atributos,
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE |
                                       PA_STREAM_AUTO_TIMING_UPDATE |
                                       PA_STREAM_INTERPOLATE_TIMING),
        nullptr, nullptr);
    return xlAbrirFluxo(conexao_, fluxo_, r, erro);
  }

  bool xlPendentes(uint32_t& quantidade) override {
    TravaPulse trava(conexao_.laco);
    if (!conexao_.xlPronta() || !fluxo_ || pa_stream_get_state(fluxo_) != PA_STREAM_READY)
      return false;
    const std::size_t livre = pa_stream_writable_size(fluxo_);
    const pa_buffer_attr* atributos = pa_stream_get_buffer_attr(fluxo_);
    // The value -1 is the library's error result; taken as a number it would look like a huge free
    // space.
    if (livre == static_cast<std::size_t>(-1) || !atributos) return false;
    // The server asks for what its stream buffer misses; the rest of the
    // 40 ms it keeps in its device buffer (ADJUST_LATENCY shortened the
    // stream's tlength by that much). So the device buffer's fill, the
    // stream's and the server's together, is 40 ms less what it asks for.
    const std::size_t cheio = std::max<std::size_t>(atributos->tlength, kBytesAlvoSaida);
    // With tlength shortened to 3840 and 960 bytes asked for, (7680 - 960) / 4 gives 1680 samples,
    // 35 ms. A request larger than the target gives 0 instead of wrapping around.
    quantidade = cheio > livre ? static_cast<uint32_t>((cheio - livre) / kBytesAmostra) : 0;
    referencia_->latenciaSaidaMs = xnLatenciaMs(fluxo_);
    return true;
  }

  bool xlEscrever(const float* amostras, uint32_t quantidade) override {
    {
      TravaPulse trava(conexao_.laco);
      if (!conexao_.xlPronta() || !fluxo_ || pa_stream_get_state(fluxo_) != PA_STREAM_READY)
        return false;
      // With a null free callback the library copies the samples, so the caller may reuse its
      // buffer at once.
      if (pa_stream_write(fluxo_, amostras, quantidade * kBytesAmostra, nullptr, 0,
                          PA_SEEK_RELATIVE) < 0)
        return false;
    }
    // After the write and outside the loop's lock: samples the server refused do not become echo
    // reference.
    referencia_->xAdicionar(amostras, quantidade);
    return true;
  }

 private:
  std::shared_ptr<ReferenciaEco> referencia_;
  ConexaoPulse conexao_;
  pa_stream* fluxo_ = nullptr;
};

class AvisoPulse : public AvisoDispositivosAudio {
 public:
  explicit AvisoPulse(std::function<void()> f) : funcao_(std::move(f)) {}

  ~AvisoPulse() override {
    if (conexao_.laco) {
      TravaPulse trava(conexao_.laco);
      // Under the lock no event can be in progress on the loop's thread, so after this line
      // funcao_ is not called again.
      if (conexao_.contexto) pa_context_set_subscribe_callback(conexao_.contexto, nullptr, nullptr);
    }
  }

  bool xlRegistrar() {
    std::string erro;
    if (!conexao_.xlConectar(erro)) return false;
    TravaPulse trava(conexao_.laco);
    pa_context_set_subscribe_callback(conexao_.contexto, xAoEvento, this);
    const auto mascara = static_cast<pa_subscription_mask_t>(
        PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_CARD |
        PA_SUBSCRIPTION_MASK_SERVER);
    auto aoFim = [](pa_context*, int, void* laco) {
      pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(laco), 0);
    };
    ativo_ =
        conexao_.xlEsperar(pa_context_subscribe(conexao_.contexto, mascara, aoFim, conexao_.laco));
    if (!ativo_) pa_context_set_subscribe_callback(conexao_.contexto, nullptr, nullptr);
    return ativo_;
  }

  bool xlAtivo() const override { return ativo_; }

 private:
  // On the loop's thread. Devices that come and go, cards (their ports and
  // profiles carry the state of a device) and the server's defaults; the
  // change notices of a sink or source itself are volume and properties.
  static void xAoEvento(pa_context*, pa_subscription_event_type_t evento, uint32_t, void* u) {
    auto* aviso = static_cast<AvisoPulse*>(u);
    // The event packs the kind of object and what happened to it into one value: a plugged-in sink
    // is SINK with NEW and calls, a volume change is SINK with CHANGE and does not.
    const unsigned facilidade = evento & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const unsigned tipo = evento & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    bool chamar = false;
    if (facilidade == PA_SUBSCRIPTION_EVENT_SINK || facilidade == PA_SUBSCRIPTION_EVENT_SOURCE) {
      chamar = tipo == PA_SUBSCRIPTION_EVENT_NEW || tipo == PA_SUBSCRIPTION_EVENT_REMOVE;
    } else if (facilidade == PA_SUBSCRIPTION_EVENT_CARD ||
               facilidade == PA_SUBSCRIPTION_EVENT_SERVER) {
      chamar = true;
    }
    // Runs with the loop locked, so funcao_ should return quickly and must not destroy this
    // object: the destructor would stop the thread it is running on.
    if (chamar && aviso->funcao_) aviso->funcao_();
  }

  std::function<void()> funcao_;
  ConexaoPulse conexao_;
  bool ativo_ = false;
};

class DispositivosAudioPulse : public DispositivosAudio {
 public:
  std::unique_ptr<EntradaAudio> xoAbrirMicrofone(bool cancelarEco, InfoDispositivoAudio& info,
                                                 std::string& erro) override {
    auto entrada = std::make_unique<EntradaPulse>(referencia_);
    if (!entrada->xlAbrir(cancelarEco, info, erro)) return nullptr;
    return entrada;
  }

  std::unique_ptr<SaidaAudio> xoAbrirAltoFalante(InfoDispositivoAudio& info,
                                                 std::string& erro) override {
    auto saida = std::make_unique<SaidaPulse>(referencia_);
    if (!saida->xlAbrir(info, erro)) return nullptr;
    return saida;
  }

  // Uses a connection of its own that ends with the call. Monitors of speakers are not counted as
  // microphones, and without a microphone the sinks are not asked for.
  bool xlTemMicrofoneESaida() override {
    ConexaoPulse conexao;
    std::string erro;
    if (!conexao.xlConectar(erro)) return false;
    struct Contagem {
      int microfones = 0;
      int saidas = 0;
      pa_threaded_mainloop* laco;
    } contagem{0, 0, conexao.laco};
    TravaPulse trava(conexao.laco);
    auto aoFonte = [](pa_context*, const pa_source_info* info, int, void* u) {
      auto* c = static_cast<Contagem*>(u);
      if (info && info->monitor_of_sink == PA_INVALID_INDEX) ++c->microfones;
      pa_threaded_mainloop_signal(c->laco, 0);
    };
    auto aoDestino = [](pa_context*, const pa_sink_info* info, int, void* u) {
      auto* c = static_cast<Contagem*>(u);
      if (info) ++c->saidas;
      pa_threaded_mainloop_signal(c->laco, 0);
    };
    conexao.xlEsperar(pa_context_get_source_info_list(conexao.contexto, aoFonte, &contagem));
    if (contagem.microfones == 0) return false;
    conexao.xlEsperar(pa_context_get_sink_info_list(conexao.contexto, aoDestino, &contagem));
    return contagem.saidas > 0;
  }

  std::unique_ptr<AvisoDispositivosAudio> xoAvisar(std::function<void()> f) override {
    auto aviso = std::make_unique<AvisoPulse>(std::move(f));
    // The result is not passed on: the caller gets an object even when the subscription failed and
    // learns it from xlAtivo.
    aviso->xlRegistrar();
    return aviso;
  }

  void xElevarThreadAtual(const std::string& thread) override {
    xoElevarThreadAudio(thread, xnTidAtual());
  }

 private:
  std::shared_ptr<ReferenciaEco> referencia_ = std::make_shared<ReferenciaEco>();
};

}  // namespace

std::shared_ptr<DispositivosAudio> xoDispositivosAudioPulse() {
  return std::make_shared<DispositivosAudioPulse>();
}

}  // namespace vantor
