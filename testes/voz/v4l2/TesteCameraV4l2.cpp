/*
 * Opens a real V4L2 camera, counts the pictures its callback delivers and expects at least three,
 * with a non-zero size, within ten seconds.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "voz/CapturaCamera.h"

namespace vantor {
namespace {

// Runs only where the machine has a camera (CI has none).
TEST(CameraV4l2, CapturaImagensDaPrimeiraCamera) {
  std::shared_ptr<Cameras> cameras = xoCamerasV4l2();
  if (!cameras->xlTemCamera())
    GTEST_SKIP() << "nenhuma câmera V4L2 nesta máquina: captura real não testada";
  std::atomic<int> imagens{0};
  std::atomic<int32_t> largura{0}, altura{0};
  CapturaCamera captura(cameras);
  std::string erro;
  ASSERT_TRUE(captura.xlIniciar(
      [&](const uint8_t*, int32_t w, int32_t h) {
        // The size is stored before the count goes up, so the loop that sees the third picture
        // also finds a size set.
        largura = w, altura = h;
        ++imagens;
      },
      erro))
      << erro;
  const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (imagens < 3 && std::chrono::steady_clock::now() < fim)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  captura.xParar();
  EXPECT_GE(imagens, 3);
  EXPECT_GT(largura, 0);
  EXPECT_GT(altura, 0);
}

}  // namespace
}  // namespace vantor
