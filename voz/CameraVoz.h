#pragma once

// The two cameras over the voice connection's "camera" data channel: text
// messages steer them ({"t":"camera",...}, {"t":"chave"}), binary ones carry
// VP8 frames cut into pieces. EnvioCameraVoz sends the customer's camera;
// RecepcaoCameraVoz turns the attendant's pieces back into pictures.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Relogio.h"
#include "midia/ConexaoRtc.h"
#include "midia/PedacosVideo.h"
#include "midia/Vp8.h"
#include "voz/CapturaCamera.h"

namespace vantor {

// The customer's camera while it is on: reduces each frame to 640 x 360 at
// most, encodes it (VP8, 400 kbit/s, speed 8, a key frame every 60) and
// sends the pieces, after the camera-on message whenever a channel is new or
// the size changed. Frames are dropped while no open channel exists or more
// than 1 MiB waits in it. xEnviarQuadro runs on the camera's reader thread.
class EnvioCameraVoz {
 public:
  static constexpr int32_t kLarguraMaxima = 640;
  static constexpr int32_t kAlturaMaxima = 360;
  static constexpr int kKbps = 400;
  static constexpr int kVelocidade = 8;
  static constexpr int64_t kDuracaoMs = 66;
  static constexpr int32_t kQuadrosPorChave = 60;
  static constexpr uint64_t kLimitePendentes = 1048576;
  static constexpr unsigned kCargaPedaco = 61440;

  explicit EnvioCameraVoz(std::shared_ptr<Cameras> cameras);

  CapturaCamera camera;

  // One camera frame (packed BGRA). `canal` may be null (no connection).
  // `pedirChave` is the attendant's pending key-frame request, consumed here.
  void xEnviarQuadro(const std::shared_ptr<CanalRtc>& canal, const uint8_t* bgra, int32_t largura,
                     int32_t altura, std::atomic<bool>& pedirChave);

  std::atomic<bool> forcarChave{true};
  std::atomic<bool> anunciar{true};
  int32_t xnQuadros() const { return quadros; }

 private:
  CodificadorVp8 codificador;
  std::vector<uint8_t> bgra_;
  int32_t largura_ = 0;
  int32_t altura_ = 0;
  // Device pacing: the encoder's timestamps count from the first frame.
  std::chrono::steady_clock::time_point inicio = std::chrono::steady_clock::now();
  int32_t quadros = 0;
};

// The attendant's camera on one connection. Its two handlers are called by
// the channel one message at a time, never together. The key-frame requests
// are spaced on `relogio`, which must outlive the object.
class RecepcaoCameraVoz {
 public:
  using AoLigada = std::function<void(bool ligada, int32_t largura, int32_t altura)>;
  using AoQuadro = std::function<void(std::shared_ptr<const ImagemRgb>)>;
  using EnviarTexto = std::function<void(const std::string&)>;

  RecepcaoCameraVoz(AoLigada aoLigada, AoQuadro aoQuadro, EnviarTexto enviarTexto,
                    Relogio& relogio);

  // A control text; a key-frame request sets `pedirChave`.
  void xAoTexto(const std::string& texto, std::atomic<bool>& pedirChave);
  // One piece; a frame that can't be decoded asks for a key frame, at most
  // once a second.
  void xAoPedaco(const uint8_t* dados, std::size_t tamanho);

  bool xlAtiva() const { return ativa; }

 private:
  AoLigada aoLigada;
  AoQuadro aoQuadro;
  EnviarTexto enviarTexto;
  MontadorQuadros montador;
  DecodificadorVp8 decodificador;
  Relogio& relogio;
  bool ativa = false;
  std::optional<std::int64_t> ultimoPedidoChave;  // ms of `relogio`
};

}  // namespace vantor
