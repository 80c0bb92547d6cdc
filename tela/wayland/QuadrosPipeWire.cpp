/*
 * Reads one PipeWire video stream from a descriptor handed in and holds the latest picture for a
 * caller that waits for it. The start builds loop, context, connection and stream in that order,
 * and a failure at any step undoes them through xParar. From then on PipeWire's thread runs the
 * callbacks: the agreed format sets the frame size and asks for buffers, and each buffer goes into
 * quadro. The caller's wait takes the picture out of quadro into imagem, which the accessors read
 * without a lock, so they belong on the waiting thread.
 */
#include "tela/wayland/QuadrosPipeWire.h"

#include "base/Log.h"
#include "tela/wayland/BufferPipeWire.h"

#include <pipewire/pipewire.h>
#include <spa/utils/result.h>
#include <spa/buffer/meta.h>
#include <spa/param/buffers.h>
#include <spa/param/format-utils.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <vector>

namespace vantor {

namespace {

// The size of the pointer metadata for an image of `lado` × `lado`.
constexpr int xnTamanhoMetaCursor(int lado) {
  // Two headers, then 4 bytes a pixel: a side of 64 adds 16384 bytes to them.
  return static_cast<int>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + lado * lado * 4;
}

}  // namespace

// The listeners get this object's address, so it has to stay in place until the loop's thread has
// stopped. quadro is used from both threads; imagem, largura and altura only from the caller's.
struct QuadrosPipeWire::Dados {
  pw_thread_loop* laco = nullptr;
  pw_context* contexto = nullptr;
  pw_core* core = nullptr;
  pw_stream* fluxo = nullptr;
  spa_hook ouvinteCore{};
  spa_hook ouvinteFluxo{};
  // Owned here only between the start and the connection; -1 when there is nothing to close.
  int fd = -1;

  QuadroPipeWire quadro;
  std::vector<uint8_t> imagem;  // the frame held
  int largura = 0;
  int altura = 0;

  std::mutex mutexFalha;
  std::string falha;
  // Whether this format's buffers were told in the log (PipeWire's thread).
  bool buffersNoLog = false;
  // Where each buffer is described, one line each, when the environment
  // names a file (SUPORTE_REGISTRO_BUFFERS: the test beds' record of what a
  // compositor sends); PipeWire's thread.
  std::FILE* registro = nullptr;
  std::string linha;

  // The first reason stays: an unconnected state that follows an error does not hide what caused
  // it.
  void xFalhar(const std::string& porque) {
    std::lock_guard<std::mutex> trava(mutexFalha);
    if (falha.empty()) falha = porque;
  }

  static void xAoErroCore(void* dados, uint32_t id, int, int res, const char* mensagem) {
    // Only an error on the core object counts as the connection's; the stream's own arrive through
    // xAoEstado.
    if (id == PW_ID_CORE)
      static_cast<Dados*>(dados)->xFalhar(mensagem != nullptr ? mensagem : spa_strerror(res));
  }

  static void xAoEstado(void* dados, pw_stream_state, pw_stream_state estado, const char* erro) {
    auto* d = static_cast<Dados*>(dados);
    if (estado == PW_STREAM_STATE_ERROR) d->xFalhar(erro != nullptr ? erro : "erro");
    // A stream that falls back to unconnected brings no more frames, so it counts as a failure
    // even without an error.
    if (estado == PW_STREAM_STATE_UNCONNECTED) d->xFalhar("a imagem da tela foi desligada");
  }

  // The format agreed: its size for the frames, then the buffers in memory
  // the program can read, with the pointer as metadata.
  static void xAoParametro(void* dados, uint32_t id, const spa_pod* parametro) {
    auto* d = static_cast<Dados*>(dados);
    // Other parameters come through here too, and a null one when the format is cleared; neither
    // describes a picture.
    if (id != SPA_PARAM_Format || parametro == nullptr) return;
    try {
      xUsarFormato(d, parametro);
    } catch (const std::exception& e) {
      d->xFalhar(e.what());
    }
  }

  static void xUsarFormato(Dados* d, const spa_pod* parametro) {
    uint32_t tipo = 0, subtipo = 0;
    spa_video_info_raw info{};
    if (spa_format_parse(parametro, &tipo, &subtipo) < 0 || tipo != SPA_MEDIA_TYPE_video ||
        subtipo != SPA_MEDIA_SUBTYPE_raw || spa_format_video_raw_parse(parametro, &info) < 0) {
      d->xFalhar("formato da imagem ilegível");
      return;
    }
    // Both formats take 4 bytes a pixel, which xnPasso relies on.
    if (info.format != SPA_VIDEO_FORMAT_BGRx && info.format != SPA_VIDEO_FORMAT_BGRA) {
      d->xFalhar("formato " + std::to_string(info.format));
      return;
    }
    d->quadro.xDefinirTamanho(static_cast<int>(info.size.width), static_cast<int>(info.size.height));
    d->buffersNoLog = false;
    // The four parameters are built inside this memory and params only points into it, so it must
    // last until pw_stream_update_params.
    uint8_t memoria[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(memoria, sizeof memoria);
    const spa_pod* params[4];
    // The data types are a mask of bits, not a list. Graphics memory (DmaBuf) is left out, so the
    // buffers come in memory that can be mapped and read.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    // The range is the preferred size, then the smallest and the largest: a 64 × 64 pointer is
    // suggested, and the compositor may settle on another side up to kLadoMaximoCursor.
    params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(xnTamanhoMetaCursor(64), xnTamanhoMetaCursor(1),
                                 xnTamanhoMetaCursor(kLadoMaximoCursor))));
    // What changed in each frame, where the compositor tells it.
    params[3] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_VideoDamage), SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(static_cast<int>(sizeof(spa_meta_region)) * kMaximoRegioesDano,
                                 static_cast<int>(sizeof(spa_meta_region)),
                                 static_cast<int>(sizeof(spa_meta_region)) * kMaximoRegioesDano)));
    pw_stream_update_params(d->fluxo, params, 4);
  }

  // Whether the compositor agreed to tell the damage is seen in the buffers
  // the format brought (the metadata is there only when both sides offered
  // it): once per format, in the log, as the compositors differ.
  static void xAoNovoBuffer(void* dados, pw_buffer* b) {
    auto* d = static_cast<Dados*>(dados);
    if (d->buffersNoLog || b == nullptr || b->buffer == nullptr) return;
    // Set before the line is written, so that a log that throws is not tried again with every
    // buffer.
    d->buffersNoLog = true;
    const bool comDano = spa_buffer_find_meta(b->buffer, SPA_META_VideoDamage) != nullptr;
    try {
      xLogInfo(comDano ? "tela remota: PipeWire: os quadros trazem o que mudou (dano)"
                       : "tela remota: PipeWire: os quadros não trazem o que mudou (sem dano)");
    } catch (const std::exception&) {
      // (PipeWire's thread: a line lost.)
    }
  }

  // Every buffer waiting, in order (the newest picture stays, and a pointer
  // move carried by an older one is not lost); each goes back at once.
  // (PipeWire's thread: nothing may leave it by an exception.)
  static void xAoProcessar(void* dados) {
    auto* d = static_cast<Dados*>(dados);
    while (pw_buffer* b = pw_stream_dequeue_buffer(d->fluxo)) {
      try {
        d->quadro.xlAoBuffer(*b->buffer, d->registro != nullptr ? &d->linha : nullptr);
        if (d->registro != nullptr) {
          // A monotonic clock: the stamps tell the time between records, not the time of day.
          const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
          std::fprintf(d->registro, "%lld %s\n", static_cast<long long>(ms), d->linha.c_str());
        }
      } catch (const std::exception& e) {
        d->xFalhar(std::string("quadro ilegível: ") + e.what());
      }
      // Outside the try, so a buffer that could not be read goes back as well; buffers kept here
      // would leave the compositor with fewer to fill.
      pw_stream_queue_buffer(d->fluxo, b);
    }
  }

  std::string xaFalha() {
    std::lock_guard<std::mutex> trava(mutexFalha);
    return falha;
  }
};

QuadrosPipeWire::QuadrosPipeWire() : d(std::make_unique<Dados>()) {}

// Dados is freed only after this, when no callback can still use it.
QuadrosPipeWire::~QuadrosPipeWire() { xParar(); }

// Takes over `fd` whether or not it succeeds: xParar closes it before the connection is tried,
// PipeWire after. True means only that the stream was asked for; the format and the frames come
// later, and what goes wrong from then on is told by xaFalha.
bool QuadrosPipeWire::xlIniciar(int fd, uint32_t no, std::string& erro) {
  xParar();
  static std::once_flag iniciado;
  std::call_once(iniciado, [] { pw_init(nullptr, nullptr); });
  d->fd = fd;
  if (const char* arquivo = std::getenv("SUPORTE_REGISTRO_BUFFERS"); arquivo != nullptr && *arquivo) {
    d->registro = std::fopen(arquivo, "a");
    // Line buffered, so each record reaches the file as soon as it is complete. When the file
    // can't be opened the reading goes on without it.
    if (d->registro != nullptr) std::setvbuf(d->registro, nullptr, _IOLBF, 0);
  }
  d->laco = pw_thread_loop_new("suporte-tela", nullptr);
  if (d->laco == nullptr) {
    erro = "PipeWire: a leitura da tela não começou";
    xParar();
    return false;
  }
  d->contexto = pw_context_new(pw_thread_loop_get_loop(d->laco), nullptr, 0);
  if (d->contexto == nullptr || pw_thread_loop_start(d->laco) < 0) {
    erro = "PipeWire: a leitura da tela não começou";
    xParar();
    return false;
  }
  // The loop's thread runs by now, so its objects are touched under its lock. Callbacks run with
  // that lock held, so none comes between adding a listener and connecting.
  pw_thread_loop_lock(d->laco);
  // The remote's descriptor belongs to the connection from here on.
  d->core = pw_context_connect_fd(d->contexto, fd, nullptr, 0);
  // Forgotten before the result is tested: PipeWire closes the descriptor on a failed connection
  // too, and xParar would close it a second time.
  d->fd = -1;
  if (d->core == nullptr) {
    // Released before xParar, which waits for the loop's thread to end.
    pw_thread_loop_unlock(d->laco);
    erro = "PipeWire: a conexão ao compartilhamento falhou";
    xParar();
    return false;
  }
  // Static because PipeWire keeps the pointer to the table and not a copy; events left null are
  // not delivered.
  static const pw_core_events eventosCore = [] {
    pw_core_events e{};
    e.version = PW_VERSION_CORE_EVENTS;
    e.error = &Dados::xAoErroCore;
    return e;
  }();
  pw_core_add_listener(d->core, &d->ouvinteCore, &eventosCore, d.get());
  static const pw_stream_events eventosFluxo = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = &Dados::xAoEstado;
    e.param_changed = &Dados::xAoParametro;
    e.add_buffer = &Dados::xAoNovoBuffer;
    e.process = &Dados::xAoProcessar;
    return e;
  }();
  d->fluxo = pw_stream_new(
      d->core, "suporte-tela",
      pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                        PW_KEY_MEDIA_ROLE, "Screen", nullptr));
  // Stays negative when no stream could be made, so that case and a refused connection share the
  // exit after the unlock.
  int r = -1;
  if (d->fluxo != nullptr) {
    pw_stream_add_listener(d->fluxo, &d->ouvinteFluxo, &eventosFluxo, d.get());
    // BGRx or BGRA of any size and rate (frames come when the screen changes).
    uint8_t memoria[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(memoria, sizeof memoria);
    const spa_rectangle tamanho = SPA_RECTANGLE(1920, 1080), menor = SPA_RECTANGLE(1, 1),
                        maior = SPA_RECTANGLE(16384, 16384);
    const spa_fraction taxa = SPA_FRACTION(0, 1), taxaMenor = SPA_FRACTION(0, 1),
                       taxaMaior = SPA_FRACTION(1000, 1);
    // In an enum choice the first value is the default and the alternatives follow, so BGRx is
    // written twice and the count is 3 for two formats.
    const spa_pod* formato = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(3, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                               SPA_VIDEO_FORMAT_BGRA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&tamanho, &menor, &maior),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&taxa, &taxaMenor, &taxaMaior)));
    // MAP_BUFFERS gives shared-memory buffers an address to read from. Without the RT_PROCESS flag
    // xAoProcessar runs on the loop's thread, not on a realtime one, so it may allocate and write
    // to a file.
    r = pw_stream_connect(
        d->fluxo, PW_DIRECTION_INPUT, no,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
        &formato, 1);
  }
  pw_thread_loop_unlock(d->laco);
  if (r < 0) {
    erro = "PipeWire: a leitura da tela não começou";
    // Read before xParar, which clears the reason.
    if (!xaFalha().empty()) erro += " (" + xaFalha() + ")";
    xParar();
    return false;
  }
  return true;
}

bool QuadrosPipeWire::xlEsperarQuadro(int limiteMs) {
  if (d->fluxo == nullptr) return false;
  // Read into locals, so that a wait without a new picture leaves the size held as it was.
  int l = 0, a = 0;
  if (!d->quadro.xlEsperar(limiteMs, d->imagem, l, a)) return false;
  d->largura = l;
  d->altura = a;
  return true;
}

// Can be called in any state, after a partial start or twice in a row, and leaves the object ready
// for a new start. The stream goes before its connection, both under the lock; the context and the
// loop go once the thread has stopped.
void QuadrosPipeWire::xParar() {
  if (d->laco != nullptr) {
    pw_thread_loop_lock(d->laco);
    if (d->fluxo != nullptr) {
      // Removed before the stream is destroyed, as that takes it to unconnected and would call
      // xAoEstado.
      spa_hook_remove(&d->ouvinteFluxo);
      pw_stream_destroy(d->fluxo);
    }
    if (d->core != nullptr) {
      spa_hook_remove(&d->ouvinteCore);
      pw_core_disconnect(d->core);
    }
    pw_thread_loop_unlock(d->laco);
    // Waits for the thread to end, so the lock must be free. After it no callback runs, and the
    // record file and the frame can be cleared.
    pw_thread_loop_stop(d->laco);
    if (d->contexto != nullptr) pw_context_destroy(d->contexto);
    pw_thread_loop_destroy(d->laco);
  }
  d->fluxo = nullptr;
  d->core = nullptr;
  d->contexto = nullptr;
  d->laco = nullptr;
  d->ouvinteCore = spa_hook{};
  d->ouvinteFluxo = spa_hook{};
  // Still set only when the start ended before the connection was tried.
  if (d->fd >= 0) close(d->fd);
  d->fd = -1;
  if (d->registro != nullptr) std::fclose(d->registro);
  d->registro = nullptr;
  d->quadro.xDefinirTamanho(0, 0);
  d->imagem.clear();
  d->largura = d->altura = 0;
  std::lock_guard<std::mutex> trava(d->mutexFalha);
  d->falha.clear();
}

const uint8_t* QuadrosPipeWire::xoDados() const {
  // Null until a first picture was taken. The pointer goes into imagem, so the next
  // xlEsperarQuadro or xParar may make it invalid.
  return d->largura > 0 && !d->imagem.empty() ? d->imagem.data() : nullptr;
}
int QuadrosPipeWire::xnLargura() const { return d->largura; }
int QuadrosPipeWire::xnAltura() const { return d->altura; }
// Lines follow each other without padding: 7680 bytes for a width of 1920.
int QuadrosPipeWire::xnPasso() const { return d->largura * 4; }
bool QuadrosPipeWire::xlDano(std::vector<RetanguloPixels>& retangulos) const {
  return d->quadro.xlDanoLido(retangulos);
}

std::string QuadrosPipeWire::xaFalha() const {
  // With no loop there is no reading to report on; a start that failed tells its reason through
  // `erro` alone.
  if (d->laco == nullptr) return "";
  return d->xaFalha();
}

}  // namespace vantor
