#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct vpx_codec_ctx;
struct vpx_codec_enc_cfg;
struct vpx_image;

namespace vantor {

// Encoder settings; everything else of the encoder's tuning is fixed.
struct OpcoesVp8 {
  int largura = 0;  // even
  int altura = 0;   // even
  int kbps = 0;
  int threads = 1;
  int cpuUsed = 0;
};

// Encoder threads of the screen: one. libvpx's real-time VP8 encoder makes
// its threads busy-wait for each other (yielding in a loop): with the
// processor shared, a thread that waits for one the scheduler has set aside
// burns its turn, and with every core busy a 1080p frame took 170-250 ms of
// processor on 2 threads (3 frames/s) against 26 ms on one (15 frames/s).
constexpr int kThreadsVp8 = 1;

// One decoded picture: R, G, B a pixel, rows top-down without gaps.
// Consumers accept it only when both sizes are above 0 and
// pixels.size() == largura × altura × 3.
struct ImagemRgb {
  int largura = 0;
  int altura = 0;
  std::vector<uint8_t> pixels;
};
using ImagemRgbCompartilhada = std::shared_ptr<const ImagemRgb>;

// Real-time VP8 encoding (constant bitrate, error resilient, no lag, screen
// content). Belongs to one thread at a time; not copied.
class CodificadorVp8 {
 public:
  using AoQuadro =
      std::function<void(const uint8_t* dados, unsigned tamanho, bool chave, int64_t pts)>;

  CodificadorVp8() = default;
  CodificadorVp8(const CodificadorVp8&) = delete;
  CodificadorVp8& operator=(const CodificadorVp8&) = delete;
  ~CodificadorVp8();

  // (Re)creates encoder and picture; a failure leaves it not started. The
  // sizes given are the largest xlAjustar may ask for later.
  bool xlIniciar(const OpcoesVp8& opcoes, std::string& erro);
  // A new picture size for the live encoder, up to the size it was made
  // with: no new encoder, the picture keeps its memory (its visible sizes
  // change) and the next frame is a key frame. False (nothing changed) when
  // not started or larger than that size; make it again with xlIniciar.
  bool xlAjustar(int largura, int altura, std::string& erro);
  // A new target rate (kbit/s) for the live encoder, from its next frame.
  bool xlDefinirKbps(int kbps, std::string& erro);
  // The I420 picture to fill before each xlCodificar (mind its strides; its
  // d_w × d_h is the current size); null when not started. Its content
  // stays between frames.
  vpx_image* xoImagem() const { return imagem; }
  int xnLarguraMaxima() const { return larguraMaxima; }
  int xnAlturaMaxima() const { return alturaMaxima; }
  // Encodes the picture with pts and duration in ms. aoQuadro is called
  // synchronously for each compressed frame; its data lives only during it.
  bool xlCodificar(int64_t pts, int64_t duracao, bool forcarChave, const AoQuadro& aoQuadro,
                   std::string& erro);
  // The same encoding only the macroblocks marked in `mudados` (one byte a
  // 16 × 16 macroblock, rows of (d_w + 15) / 16, as xnCopiarMacroblocosMudados
  // marks them): the others are left as they were (libvpx's active map), so
  // a small change costs little. A key frame (forced, or due after a new
  // size) is encoded whole. False, with nothing encoded, for a map of
  // another size.
  bool xlCodificarMudados(int64_t pts, int64_t duracao, bool forcarChave,
                          const std::vector<uint8_t>& mudados, const AoQuadro& aoQuadro,
                          std::string& erro);
  // For a picture known not to have changed since the last frame: no
  // macroblock encoded, a frame of a few bytes and little work.
  bool xlRepetir(int64_t pts, int64_t duracao, const AoQuadro& aoQuadro, std::string& erro);

 private:
  void xLiberar();

  vpx_codec_ctx* contexto = nullptr;
  vpx_codec_enc_cfg* configuracao = nullptr;  // the live one
  vpx_image* imagem = nullptr;
  int larguraMaxima = 0;
  int alturaMaxima = 0;
  bool chavePendente = false;  // after a new size
  std::vector<unsigned char> mapaAtivos;  // libvpx's copy of a map
};

// VP8 decoding of a stream that may start anywhere: frames are ignored until
// a key frame, and again after any decoding error. Belongs to one thread at a
// time; not copied.
class DecodificadorVp8 {
 public:
  DecodificadorVp8() = default;
  DecodificadorVp8(const DecodificadorVp8&) = delete;
  DecodificadorVp8& operator=(const DecodificadorVp8&) = delete;
  ~DecodificadorVp8();

  bool xlIniciar(std::string& erro);
  // `chave` is the sender's key-frame flag (the bitstream is not inspected).
  // True when a picture (1 to 4096 pixels each way) was written to saida;
  // otherwise saida is unchanged.
  bool xlDecodificar(const uint8_t* dados, unsigned tamanho, bool chave, ImagemRgb& saida);
  void xEncerrar();

 private:
  vpx_codec_ctx* contexto = nullptr;
  bool esperandoChave = true;
};

constexpr int kLadoMaximoDecodificado = 4096;

}  // namespace vantor
