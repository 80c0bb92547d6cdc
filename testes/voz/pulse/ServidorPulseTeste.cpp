/*
 * Runs a private PulseAudio server in a temporary directory and offers streams that play a
 * computed signal into it or record from it, plus two measurements on the samples. The server's
 * constructor spawns the process, points PULSE_SERVER at its socket, waits until a connection
 * succeeds and only then loads the test devices; a failure on the way leaves its reason in `erro`.
 * Requests to the server share one pattern: take the main loop's lock, start the operation and
 * wait until its callback, on the loop's thread, signals. The generator and the recorder open
 * connections of their own, so the server must be up before they are built.
 */
#include "testes/voz/pulse/ServidorPulseTeste.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>
#include <tuple>

extern char** environ;

namespace vantor {

namespace {

// Mono 32-bit floats, so a sample is 4 bytes; the divisions and multiplications by 4 in the stream
// code rest on this.
const pa_sample_spec kFormato = {PA_SAMPLE_FLOAT32NE, 48000, 1};

// An unset variable gives an empty string, since a std::string must not be built from a null
// pointer.
std::string xaAmbiente(const char* nome) {
  const char* valor = std::getenv(nome);
  return valor ? valor : "";
}

}  // namespace

// May return early at several points. The destructor then cleans up according to what `pasta_` and
// `pid_` hold, so both must be kept true to what really exists.
ServidorPulseTeste::ServidorPulseTeste() {
  const char* base = std::getenv("SUPORTE_AMBIENTE_TESTES");
  std::string modelo = std::string(base && *base ? base : "/tmp") + "/pulse.XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so `modelo` holds the real path only after this call.
  if (!mkdtemp(modelo.data())) {
    erro = "mkdtemp";
    return;
  }
  pasta_ = modelo;
  const std::string socket = pasta_ + "/native";
  {
    // The inner block closes the script, and so flushes it, before the server is started to read
    // it. Anonymous access spares the clients a shared cookie, which the server's separate HOME
    // would not give them.
    std::ofstream script(pasta_ + "/inicio.pa");
    script << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket << "\n";
  }
  // This is the server's whole environment, not an addition to ours. Its home, runtime and state
  // paths all lie in the temporary folder, which keeps it apart from the user's own sound server
  // and settings.
  std::vector<std::string> ambiente = {"HOME=" + pasta_, "PULSE_RUNTIME_PATH=" + pasta_,
                                       "PULSE_STATE_PATH=" + pasta_, "XDG_CONFIG_HOME=" + pasta_,
                                       "PATH=/usr/bin:/bin"};
  // A desktop's sound server raises itself through RealtimeKit; the load
  // benchmarks ask for that (SUPORTE_PULSE_ELEVADO=1). The tests' servers
  // ask for the nice level alone (granted where the tests run as root, as
  // on CI): the playback under test raises its own thread, and a server at
  // the load's own priority was held off the processor so often on a
  // loaded machine that the speaker's silences were the server's, not the
  // playback's.
  const char* elevado = std::getenv("SUPORTE_PULSE_ELEVADO");
  const bool elevar = elevado && std::string(elevado) == "1";
  // RealtimeKit is reached over the system D-Bus, and the child sees only the variables listed
  // here, so the address has to be passed on explicitly.
  if (elevado)
    ambiente.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + xaAmbiente("DBUS_SYSTEM_BUS_ADDRESS"));
  // "-n" skips the default script and "-F" runs ours. Without daemonizing, `pid_` stays the
  // server's own process, which the waitpid and kill calls need; the idle time of -1 keeps it
  // running while no client is connected.
  std::vector<std::string> argumentos = {"pulseaudio",
                                         "-n",
                                         "--daemonize=no",
                                         "--exit-idle-time=-1",
                                         "--use-pid-file=no",
                                         elevar ? "--realtime=yes" : "--realtime=no",
                                         "--high-priority=yes",
                                         "--log-level=error",
                                         "-F",
                                         pasta_ + "/inicio.pa"};
  // These arrays point into the strings above, which must not change or go away before the spawn.
  // Both end in a null pointer, as exec requires.
  std::vector<char*> argv, envp;
  for (auto& a : argumentos) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& a : ambiente) envp.push_back(a.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
  const std::string registro = pasta_ + "/pulse.log";
  // Standard output and, through the dup2 below, standard error go to this file, which is read
  // back for the message if the server ends early.
  posix_spawn_file_actions_addopen(&acoes, 1, registro.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&acoes, 1, 2);
  const int r = posix_spawnp(&pid_, "pulseaudio", &acoes, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&acoes);
  // posix_spawnp returns the error number instead of setting errno. The -1 keeps the destructor
  // from signalling a process that never started.
  if (r != 0) {
    pid_ = -1;
    erro = "pulseaudio não iniciou: " + std::string(std::strerror(r));
    return;
  }
  // Changes this process's environment, replacing any earlier value, so that PulseAudio clients it
  // opens from here on, and children that inherit the environment, reach this server.
  setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
  const auto fim = std::chrono::steady_clock::now() + kLimiteInicio;
  std::string motivo;
  // Tries every 20 ms until a connection succeeds, the process ends or the limit passes. The
  // socket file may exist before the server answers, so a failed attempt is dropped and the next
  // one starts with a new connection.
  for (;;) {
    if (std::filesystem::exists(socket)) {
      conexao_ = std::make_unique<ConexaoPulse>();
      if (conexao_->xlConectar(motivo)) break;
      conexao_.reset();
    }
    // A server that ended will not answer: say why at once.
    int status = 0;
    // With WNOHANG the call returns 0 while the server runs. Once it has been reaped its number
    // may be reused, hence the -1 that stops the destructor from signalling it.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      std::ifstream log(registro);
      std::string linhas((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
      erro = "pulseaudio terminou (status " + std::to_string(status) + "): " + linhas;
      return;
    }
    if (std::chrono::steady_clock::now() > fim) {
      erro = "pulseaudio não respondeu em " +
             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kLimiteInicio).count()) +
             " s: " + (motivo.empty() ? "sem o soquete " + socket : motivo);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The order matters: the microphone is a remap of boca's monitor, so boca has to exist first.
  // The first failure skips the remaining loads.
  if (xnCarregar("module-null-sink", "sink_name=boca sink_properties=device.description=Boca") <
          0 ||
      !xlCarregarAltoFalante() || !xlCarregarMicrofone()) {
    erro = "módulos de teste não carregaram";
  }
}

// The connection closes while the server still runs, and the server is waited for before its
// folder is removed, so that it is not writing there meanwhile. The error_code overload keeps a
// failed removal from throwing out of the destructor.
ServidorPulseTeste::~ServidorPulseTeste() {
  conexao_.reset();
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (!pasta_.empty()) {
    std::error_code e;
    std::filesystem::remove_all(pasta_, e);
  }
}

// Returns the module's index, or -1 when the server refused it or no answer came: the index starts
// as invalid and only the callback changes it. `dados` lives on this stack, which works because
// the call waits for the operation before returning. Needs a connected `conexao_`.
int ServidorPulseTeste::xnCarregar(const std::string& modulo, const std::string& argumentos) {
  struct Dados {
    uint32_t indice = PA_INVALID_INDEX;
    pa_threaded_mainloop* laco;
  } dados{PA_INVALID_INDEX, conexao_->laco};
  TravaPulse trava(conexao_->laco);
  auto aoCarregar = [](pa_context*, uint32_t indice, void* u) {
    auto* d = static_cast<Dados*>(u);
    d->indice = indice;
    pa_threaded_mainloop_signal(d->laco, 0);
  };
  conexao_->xlEsperar(pa_context_load_module(conexao_->contexto, modulo.c_str(), argumentos.c_str(),
                                             aoCarregar, &dados));
  return dados.indice == PA_INVALID_INDEX ? -1 : static_cast<int>(dados.indice);
}

// Takes an index that xnCarregar returned. The callback only wakes the waiting thread; the result
// is what xlEsperar reports.
bool ServidorPulseTeste::xlDescarregar(int indice) {
  TravaPulse trava(conexao_->laco);
  auto aoFim = [](pa_context*, int, void* laco) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(laco), 0);
  };
  return conexao_->xlEsperar(pa_context_unload_module(
      conexao_->contexto, static_cast<uint32_t>(indice), aoFim, conexao_->laco));
}

// Keeps the module's index in `altoFalante` and makes the sink the default, so that playback which
// names no device ends up in it.
bool ServidorPulseTeste::xlCarregarAltoFalante() {
  altoFalante = xnCarregar("module-null-sink",
                           "sink_name=saida sink_properties=device.description=Alto-falante-teste");
  if (altoFalante < 0) return false;
  TravaPulse trava(conexao_->laco);
  auto aoFim = [](pa_context*, int, void* laco) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(laco), 0);
  };
  return conexao_->xlEsperar(
      pa_context_set_default_sink(conexao_->contexto, "saida", aoFim, conexao_->laco));
}

// Whatever plays into boca comes out of this source, because it remaps boca's monitor. It becomes
// the default, so a recording that names no device hears it.
bool ServidorPulseTeste::xlCarregarMicrofone() {
  microfone = xnCarregar("module-remap-source",
                         "source_name=microfone master=boca.monitor "
                         "source_properties=device.description=Microfone-teste");
  if (microfone < 0) return false;
  TravaPulse trava(conexao_->laco);
  auto aoFim = [](pa_context*, int, void* laco) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(laco), 0);
  };
  return conexao_->xlEsperar(
      pa_context_set_default_source(conexao_->contexto, "microfone", aoFim, conexao_->laco));
}

// Lists sinks, sources, playback streams and recording streams in turn, then joins them. The
// streams carry only a device index, so the names are looked up at the end, from the two maps.
std::vector<std::pair<std::string, double>> ServidorPulseTeste::xoLatenciasFluxos() {
  struct Dados {
    pa_threaded_mainloop* laco;
    std::map<uint32_t, std::string> sinks, sources;
    std::vector<std::tuple<std::string, uint32_t, double, bool>> fluxos;  // name, device, ms, playback
    // Each list's callback: one call per item, then one with `fim` set.
    void xFim(int fim) {
      // PulseAudio passes a positive value at the end of a list and a negative one on an error;
      // signalling on both keeps a failed listing from leaving the caller waiting.
      if (fim) pa_threaded_mainloop_signal(laco, 0);
    }
  } d{conexao_->laco, {}, {}, {}};
  TravaPulse trava(conexao_->laco);
  conexao_->xlEsperar(pa_context_get_sink_info_list(
      conexao_->contexto,
      [](pa_context*, const pa_sink_info* i, int fim, void* u) {
        auto* d = static_cast<Dados*>(u);
        if (!fim && i) d->sinks[i->index] = i->name;
        d->xFim(fim);
      },
      &d));
  conexao_->xlEsperar(pa_context_get_source_info_list(
      conexao_->contexto,
      [](pa_context*, const pa_source_info* i, int fim, void* u) {
        auto* d = static_cast<Dados*>(u);
        if (!fim && i) d->sources[i->index] = i->name;
        d->xFim(fim);
      },
      &d));
  conexao_->xlEsperar(pa_context_get_sink_input_info_list(
      conexao_->contexto,
      [](pa_context*, const pa_sink_input_info* i, int fim, void* u) {
        // The stream's latency is what its own buffer holds plus what the sink holds, in
        // microseconds: 40000 and 5000 give 45 ms.
        auto* d = static_cast<Dados*>(u);
        if (!fim && i)
          d->fluxos.emplace_back(i->name ? i->name : "", i->sink,
                                 (i->buffer_usec + i->sink_usec) / 1000.0, true);
        d->xFim(fim);
      },
      &d));
  conexao_->xlEsperar(pa_context_get_source_output_info_list(
      conexao_->contexto,
      [](pa_context*, const pa_source_output_info* i, int fim, void* u) {
        auto* d = static_cast<Dados*>(u);
        if (!fim && i)
          d->fluxos.emplace_back(i->name ? i->name : "", i->source,
                                 (i->buffer_usec + i->source_usec) / 1000.0, false);
        d->xFim(fim);
      },
      &d));
  // A device that is not in the maps, such as one created between the listings, shows an empty
  // name here, since operator[] inserts one.
  std::vector<std::pair<std::string, double>> r;
  for (const auto& [nome, dispositivo, ms, saida] : d.fluxos)
    r.emplace_back(nome + (saida ? " → " + d.sinks[dispositivo] : " ← " + d.sources[dispositivo]),
                   ms);
  return r;
}

// Plays f(0), f(1), ... into the sink `destino` for as long as the object lives. `f` runs on the
// main loop's thread, so any state it shares with the test needs its own protection.
GeradorPulse::GeradorPulse(const std::string& destino, std::function<float(uint64_t)> f)
    : f_(std::move(f)) {
  std::string erro;
  if (!conexao_.xlConectar(erro)) return;
  TravaPulse trava(conexao_.laco);
  fluxo_ = pa_stream_new(conexao_.contexto, "gerador", &kFormato, nullptr);
  xVigiarFluxo(fluxo_, conexao_.laco);
  pa_stream_set_write_callback(fluxo_, xAoPedir, this);
  pa_buffer_attr atributos;
  // Filling with 0xff sets every field to (uint32_t)-1, which asks PulseAudio for its default;
  // only the target length is then chosen (9600 samples at 48 kHz).
  std::memset(&atributos, 0xff, sizeof atributos);
  atributos.tlength = 9600 * 4;  // 200 ms: no gaps on a busy machine
  const int r = pa_stream_connect_playback(fluxo_, destino.c_str(), &atributos, PA_STREAM_NOFLAGS,
                                           nullptr, nullptr);
  xlAbrirFluxo(conexao_, fluxo_, r, erro);
}

GeradorPulse::~GeradorPulse() {
  // Without a main loop no connection was made, so there is neither a lock to take nor a stream to
  // close.
  if (conexao_.laco) {
    TravaPulse trava(conexao_.laco);
    xFecharFluxo(fluxo_);
  }
}

// Answers each request in full. The counter carries on between calls, so the signal stays
// continuous across blocks. With no free function given, pa_stream_write copies the data, and the
// local vector may go away.
void GeradorPulse::xAoPedir(pa_stream* fluxo, std::size_t bytes, void* u) {
  auto* g = static_cast<GeradorPulse*>(u);
  std::vector<float> amostras(bytes / 4);
  for (float& a : amostras) a = g->f_(g->n_++);
  pa_stream_write(fluxo, amostras.data(), amostras.size() * 4, nullptr, 0, PA_SEEK_RELATIVE);
}

GravadorPulse::GravadorPulse(const std::string& fonte) {
  std::string erro;
  if (!conexao_.xlConectar(erro)) return;
  TravaPulse trava(conexao_.laco);
  fluxo_ = pa_stream_new(conexao_.contexto, "gravador", &kFormato, nullptr);
  xVigiarFluxo(fluxo_, conexao_.laco);
  pa_stream_set_read_callback(fluxo_, xAoLer, this);
  pa_buffer_attr atributos;
  std::memset(&atributos, 0xff, sizeof atributos);
  // Asks for fragments of 480 samples, 10 ms; the ADJUST_LATENCY flag below lets the server set
  // the source's own latency to suit.
  atributos.fragsize = 480 * 4;
  const int r =
      pa_stream_connect_record(fluxo_, fonte.c_str(), &atributos, PA_STREAM_ADJUST_LATENCY);
  xlAbrirFluxo(conexao_, fluxo_, r, erro);
}

GravadorPulse::~GravadorPulse() {
  if (conexao_.laco) {
    TravaPulse trava(conexao_.laco);
    // Removed under the lock, so that no read callback can run with a pointer to this object while
    // it is being destroyed.
    if (fluxo_) pa_stream_set_read_callback(fluxo_, nullptr, nullptr);
    xFecharFluxo(fluxo_);
  }
}

// Empties everything the stream has ready. A null pointer with a nonzero size is a hole in the
// recording, kept as zeros so that positions still correspond to time. A size of zero means
// nothing is left, and then there is nothing to drop.
void GravadorPulse::xAoLer(pa_stream* fluxo, std::size_t, void* u) {
  auto* g = static_cast<GravadorPulse*>(u);
  const void* dados = nullptr;
  std::size_t bytes = 0;
  while (pa_stream_peek(fluxo, &dados, &bytes) == 0 && bytes > 0) {
    std::lock_guard<std::mutex> trava(g->mutex_);
    const float* f = static_cast<const float*>(dados);
    if (f)
      g->amostras_.insert(g->amostras_.end(), f, f + bytes / 4);
    else
      g->amostras_.insert(g->amostras_.end(), bytes / 4, 0.0f);
    pa_stream_drop(fluxo);
  }
}

// Returns a copy taken under the mutex, so it may be called while the main loop's thread is still
// appending.
std::vector<float> GravadorPulse::xoAmostras() {
  std::lock_guard<std::mutex> trava(mutex_);
  return amostras_;
}

void GravadorPulse::xLimpar() {
  std::lock_guard<std::mutex> trava(mutex_);
  amostras_.clear();
}

// Looks at samples from `de` up to but not including `ate`, cut to the vector's size. Fewer than
// two rising crossings give 0. A median period of 48 samples gives 1000 Hz.
double xdFrequencia(const std::vector<float>& v, std::size_t de, std::size_t ate) {
  // The median period between rising zero crossings (placed between samples
  // by linear interpolation), so that a gap in the sound does not count.
  std::vector<double> periodos;
  double anterior = -1.0;
  for (std::size_t i = std::max<std::size_t>(de, 1); i < ate && i < v.size(); ++i) {
    if (v[i - 1] < 0.0f && v[i] >= 0.0f) {
      // From -0.1 to 0.3 the fraction is -0.1 / -0.4 = 0.25, a quarter of a sample after i - 1.
      // The divisor cannot be zero, as the first value is below zero and the second is not.
      const double cruzamento = static_cast<double>(i - 1) + v[i - 1] / (v[i - 1] - v[i]);
      if (anterior >= 0.0) periodos.push_back(cruzamento - anterior);
      anterior = cruzamento;
    }
  }
  if (periodos.empty()) return 0.0;
  // Only the middle element has to be in its place, so a full sort is not needed; with an even
  // count this takes the upper of the middle two.
  std::nth_element(periodos.begin(),
                   periodos.begin() + static_cast<std::ptrdiff_t>(periodos.size() / 2),
                   periodos.end());
  return 48000.0 / periodos[periodos.size() / 2];
}

// The range excludes `ate` and, unlike in xdFrequencia, is not cut to the vector, so the caller
// must keep `ate` within its size. An empty range gives 0.
double xdRms(const std::vector<float>& v, std::size_t de, std::size_t ate) {
  double soma = 0.0;
  for (std::size_t i = de; i < ate; ++i) soma += static_cast<double>(v[i]) * v[i];
  return ate > de ? std::sqrt(soma / static_cast<double>(ate - de)) : 0.0;
}

}  // namespace vantor
