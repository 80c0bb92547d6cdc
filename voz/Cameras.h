#pragma once

// The customer's web cameras, for the camera capture of the voice call. The
// capture logic sees only these interfaces, so tests run it over a fake
// camera as well as over a real one.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantor {

// One native size offered by a camera.
struct TamanhoCamera {
  int32_t largura = 0;
  int32_t altura = 0;
  bool operator==(const TamanhoCamera&) const = default;
};

// An open camera. Used by one thread only (the capture's reader thread).
class CameraAberta {
 public:
  virtual ~CameraAberta() = default;

  // The native sizes the camera offers, in its own order.
  virtual std::vector<TamanhoCamera> xoTamanhos() = 0;

  // Sets BGRA output (4 bytes a pixel: blue, green, red, unused) at the
  // size of xoTamanhos()[indice], or at the camera's current size for -1.
  // Fills the size delivered and the row step in bytes: negative for rows
  // stored bottom-up, whose absolute value is at least 4 x width. False with
  // `erro` set (the user's text) when the camera refuses.
  virtual bool xlConfigurar(int32_t indice, int32_t& largura, int32_t& altura, int32_t& passo,
                            std::string& erro) = 0;

  enum class Leitura {
    quadro,  // a frame came: `dados` and `tamanho` hold it until the next call
    nada,    // nothing this time (a time-out or a frame to skip)
    falha,   // the camera stopped or went away
  };
  // Waits for the next frame for at most about one second.
  virtual Leitura xeLer(const uint8_t*& dados, std::size_t& tamanho) = 0;
};

class Cameras {
 public:
  virtual ~Cameras() = default;
  // Opens the first camera that captures video. Null with `erro` set (the
  // user's text) on failure; `nome` holds its display name ("" when unknown).
  virtual std::unique_ptr<CameraAberta> xoAbrirPrimeira(std::string& nome, std::string& erro) = 0;
  // Whether there is at least one camera that captures video.
  virtual bool xlTemCamera() = 0;
};

// Video4Linux2 through libv4l2 (which converts the camera's formats): the
// first capture device among /dev/video*.
std::shared_ptr<Cameras> xoCamerasV4l2();

}  // namespace vantor
