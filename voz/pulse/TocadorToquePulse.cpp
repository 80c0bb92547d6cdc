/*
 * Plays a WAV file over and over on the default output until it is stopped. xlTocar copies the
 * sample data out of the file and opens a stream on a connection of its own; from then on the
 * loop's thread pulls the data through xAoPedir. xParar ends that thread, and since xlTocar begins
 * with it, the old callback is gone before amostras_ and posicao_ are set anew.
 */
#include <atomic>

#include "voz/SomWav.h"
#include "voz/TocadorToque.h"
#include "voz/pulse/ConexaoPulse.h"

namespace vantor {

namespace {

class TocadorToquePulse : public TocadorToque {
 public:
  ~TocadorToquePulse() override { xParar(); }

  bool xlTocar(const std::vector<uint8_t>& wav, std::string& erro) override {
    xParar();
    SomWav som;
    if (!xlLerWav(wav, som, erro)) return false;
    amostras_.assign(wav.begin() + static_cast<std::ptrdiff_t>(som.inicio),
                     wav.begin() + static_cast<std::ptrdiff_t>(som.inicio + som.tamanho));
    posicao_ = 0;
    conexao_ = std::make_unique<ConexaoPulse>();
    if (!conexao_->xlConectar(erro)) {
      conexao_.reset();
      return false;
    }
    const pa_sample_spec formato = {som.bits == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE, som.taxa,
                                    static_cast<uint8_t>(som.canais)};
    TravaPulse trava(conexao_->laco);
    fluxo_ = pa_stream_new(conexao_->contexto, "toque", &formato, nullptr);
    if (!fluxo_) {
      erro = conexao_->xaErro();
      return false;
    }
    xVigiarFluxo(fluxo_, conexao_->laco);
    // Set before connecting, so that the server's first request already finds it.
    pa_stream_set_write_callback(fluxo_, xAoPedir, this);
    const int r =
        pa_stream_connect_playback(fluxo_, nullptr, nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr);
    if (!xlAbrirFluxo(*conexao_, fluxo_, r, erro)) return false;
    tocando_ = true;
    return true;
  }

  void xParar() override {
    if (conexao_) {
      {
        TravaPulse trava(conexao_->laco);
        xFecharFluxo(fluxo_);
      }
      // Outside the block above: this destructor locks the loop itself and then joins its thread.
      conexao_.reset();
    }
    tocando_ = false;
  }

  bool xlTocando() const override { return tocando_; }

 private:
  // On the loop's thread: the file again and again, as much as asked for.
  static void xAoPedir(pa_stream* fluxo, std::size_t bytes, void* u) {
    auto* t = static_cast<TocadorToquePulse*>(u);
    while (bytes > 0) {
      // With 1000 bytes of sound, posicao_ at 900 and 300 asked for, 100 are written, the position
      // wraps to 0, and 200 more follow. amostras_ must not be empty, as the wrap divides by its
      // size.
      const std::size_t parte = std::min(bytes, t->amostras_.size() - t->posicao_);
      if (pa_stream_write(fluxo, t->amostras_.data() + t->posicao_, parte, nullptr, 0,
                          PA_SEEK_RELATIVE) < 0)
        return;
      t->posicao_ = (t->posicao_ + parte) % t->amostras_.size();
      bytes -= parte;
    }
  }

  std::unique_ptr<ConexaoPulse> conexao_;
  pa_stream* fluxo_ = nullptr;
  std::vector<uint8_t> amostras_;
  std::size_t posicao_ = 0;
  std::atomic<bool> tocando_{false};
};

}  // namespace

std::unique_ptr<TocadorToque> xoTocadorToquePulse() {
  return std::make_unique<TocadorToquePulse>();
}

}  // namespace vantor
