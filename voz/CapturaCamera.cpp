/*
 * Runs a camera on a reader thread and passes its frames on as packed, top-down BGRA images.
 * Starting creates a fresh stop flag and a shared start record, launches the thread and waits for
 * it to report either a usable image format or an error text. The thread alone opens, configures,
 * reads and closes the camera, so the owner touches it only through the stop flag and the join.
 * Two free functions do the pure arithmetic: one picks the native size to ask for, the other
 * shrinks an image by sampling pixels.
 */
#include "voz/CapturaCamera.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "base/Log.h"

namespace vantor {

// How the reader thread reports its start; shared with xlIniciar so that a
// late report still writes into a live record.
struct CapturaCamera::Partida {
  std::mutex mutex;
  std::condition_variable condicao;
  bool concluido = false;
  bool sucesso = false;
  std::string erro;
  std::string nome;

  // The result fields are written together under the lock, so the waiter never sees concluido set
  // with the others still stale. Notifying after the unlock lets the woken thread take the mutex
  // at once.
  void xRelatar(bool ok, const std::string& textoErro, const std::string& nomeCamera) {
    {
      std::lock_guard<std::mutex> trava(mutex);
      concluido = true;
      sucesso = ok;
      erro = textoErro;
      nome = nomeCamera;
    }
    condicao.notify_all();
  }
};

CapturaCamera::CapturaCamera(std::shared_ptr<Cameras> cameras) : cameras_(std::move(cameras)) {}

CapturaCamera::~CapturaCamera() { xParar(); }

// The start record decides the outcome: a success reported in time keeps the thread, while a
// reported failure or a time-out stops it again. nome_ changes only on success, so a failed start
// leaves the previous name.
bool CapturaCamera::xlIniciar(AoImagem aoImagem, std::string& erro) {
  xParar();
  auto partida = std::make_shared<Partida>();
  // Each run gets its own flag, shared with its thread; xParar has already set and joined on the
  // old one.
  parar_ = std::make_shared<std::atomic<bool>>(false);
  // A thread of its own: the camera paces the reads (a blocking dequeue).
  leitor_ = std::thread(xLer, cameras_, std::move(aoImagem), parar_, partida, relogio);
  std::unique_lock<std::mutex> trava(partida->mutex);
  partida->condicao.wait_for(trava, esperaPartida, [&] { return partida->concluido; });
  if (partida->concluido && partida->sucesso) {
    nome_ = partida->nome;
    return true;
  }
  erro = partida->concluido ? partida->erro : "a câmera não respondeu";
  // The lock must go before the join: a reader that reports late needs this mutex in xRelatar, and
  // joining while holding it would deadlock.
  trava.unlock();
  xParar();
  return false;
}

// The flag is set before the join, otherwise the loop would not end. The join also lasts until a
// camera opening in progress returns. Calling this twice or before a start does nothing more,
// since joinable() is then false.
void CapturaCamera::xParar() {
  *parar_ = true;
  if (leitor_.joinable()) leitor_.join();
}

std::string CapturaCamera::xaNome() const { return nome_; }

// Static, with everything passed in, so the thread never reads the object's members. The camera is
// a local and is closed on this thread at whichever return or loop exit comes first.
void CapturaCamera::xLer(std::shared_ptr<Cameras> cameras, AoImagem aoImagem,
                         std::shared_ptr<std::atomic<bool>> parar,
                         std::shared_ptr<Partida> partida, Relogio* relogio) {
  std::string nome, erro;
  std::unique_ptr<CameraAberta> camera = cameras ? cameras->xoAbrirPrimeira(nome, erro) : nullptr;
  if (!camera) {
    partida->xRelatar(false, cameras ? erro : "nenhuma câmera encontrada neste computador", nome);
    return;
  }
  int32_t largura = 0, altura = 0, passo = 0;
  const int32_t escolhido = xnEscolherTamanhoCamera(camera->xoTamanhos());
  if (!camera->xlConfigurar(escolhido, largura, altura, passo, erro)) {
    partida->xRelatar(false, erro, nome);
    return;
  }
  const int64_t linha = static_cast<int64_t>(largura) * 4;
  // Widening before the negation keeps the most negative int32_t from overflowing.
  const int64_t salto = passo < 0 ? -static_cast<int64_t>(passo) : passo;
  // These limits protect the sizes computed below: at 4096 x 4096 the image takes 67,108,864
  // bytes. A row step shorter than a row would make the copied rows overlap.
  if (largura < 1 || largura > 4096 || altura < 1 || altura > 4096 || salto < linha) {
    partida->xRelatar(false, "tamanho de imagem da câmera inválido", nome);
    return;
  }
  partida->xRelatar(true, "", nome);
  partida.reset();

  std::vector<uint8_t> imagem(static_cast<std::size_t>(linha * altura), 0);
  // Rows are |passo| apart; the last row needs only its own pixels.
  const std::size_t minimo = static_cast<std::size_t>(salto * (altura - 1) + linha);
  // Device pacing: frames are taken at most at the camera rate we send.
  std::int64_t ultima = relogio->xnAgoraMs() - 1000;
  while (!*parar) {
    const uint8_t* dados = nullptr;
    std::size_t tamanho = 0;
    const CameraAberta::Leitura leitura = camera->xeLer(dados, tamanho);
    if (leitura == CameraAberta::Leitura::falha) {
      xLogAviso("câmera: a captura parou (câmera desconectada?)");
      break;
    }
    // Going back to the loop condition after an empty read is what lets a stop request take effect
    // while no frames arrive.
    if (leitura != CameraAberta::Leitura::quadro || !dados) continue;
    const std::int64_t agora = relogio->xnAgoraMs();  // paced by the camera's frames
    // ultima starts 1000 ms in the past, so the first frame passes. With frames at 0, 33 and 66
    // ms, the one at 33 is skipped and the one at 66 is sent. A frame too short for the row copies
    // is dropped without moving ultima, so the next one can still go out.
    if (agora - ultima < kIntervaloMinimo.count() || tamanho < minimo) continue;
    for (int32_t i = 0; i < altura; ++i) {
      // For bottom-up rows the buffer's last row is the top of the image: with a height of 480 and
      // a step of -2560, output row 0 is read from offset 2560 x 479.
      const int64_t origem = passo >= 0 ? salto * i : salto * (altura - 1 - i);
      std::memcpy(imagem.data() + linha * i, dados + origem, static_cast<std::size_t>(linha));
    }
    if (aoImagem) aoImagem(imagem.data(), largura, altura);
    // agora was taken before the callback, so the time spent in it counts towards the interval.
    ultima = agora;
  }
}

// For 320x240, 1280x720 and 640x480 the choice moves from 0 to 1, as the first wide size, and then
// to 2, because 307,200 pixels is less than 921,600.
int32_t xnEscolherTamanhoCamera(const std::vector<TamanhoCamera>& tamanhos) {
  int32_t melhor = -1;
  for (std::size_t i = 0; i < tamanhos.size(); ++i) {
    const TamanhoCamera& t = tamanhos[i];
    if (t.largura < 1 || t.largura > 1280 || t.altura < 1 || t.altura > 720) continue;
    if (melhor < 0) {
      melhor = static_cast<int32_t>(i);
      continue;
    }
    const TamanhoCamera& m = tamanhos[static_cast<std::size_t>(melhor)];
    const bool largo = t.largura >= 640, melhorLargo = m.largura >= 640;
    const int64_t area = static_cast<int64_t>(t.largura) * t.altura;
    const int64_t areaMelhor = static_cast<int64_t>(m.largura) * m.altura;
    if (largo != melhorLargo) {
      if (largo) melhor = static_cast<int32_t>(i);
    } else if (largo ? area < areaMelhor : area > areaMelhor) {
      melhor = static_cast<int32_t>(i);
    }
  }
  return melhor;
}

void xReduzirBgra(const uint8_t* pixels, int32_t largura, int32_t altura, int32_t maxLargura,
                  int32_t maxAltura, std::vector<uint8_t>& saida, int32_t& saidaLargura,
                  int32_t& saidaAltura) {
  if (largura < 1 || altura < 1) {
    saida.clear();
    saidaLargura = saidaAltura = 0;
    return;
  }
  // The smallest ratio makes both sides fit and keeps the proportions; the 1.0 entry prevents
  // enlarging. 1280x720 into 320x320 gives 0.25, so 320x180.
  const double s = std::min(
      {1.0, static_cast<double>(maxLargura) / largura, static_cast<double>(maxAltura) / altura});
  auto lado = [s](int32_t n) {
    // Truncates, raises to 2 and then clears the lowest bit: 481 at scale 1 becomes 480, and a
    // side of 1 becomes 2 by repeating its pixel.
    int32_t r = static_cast<int32_t>(n * s);
    if (r < 2) r = 2;
    return r & ~1;
  };
  saidaLargura = lado(largura);
  saidaAltura = lado(altura);
  saida.resize(static_cast<std::size_t>(saidaLargura) * saidaAltura * 4);
  for (int32_t i = 0; i < saidaAltura; ++i) {
    // The product is computed in 64 bits before dividing. Going from 720 rows to 180, output row 1
    // takes source row 4.
    const int64_t linha =
        std::min<int64_t>(static_cast<int64_t>(i) * altura / saidaAltura, altura - 1);
    for (int32_t j = 0; j < saidaLargura; ++j) {
      const int64_t coluna =
          std::min<int64_t>(static_cast<int64_t>(j) * largura / saidaLargura, largura - 1);
      std::memcpy(saida.data() + (static_cast<std::size_t>(i) * saidaLargura + j) * 4,
                  pixels + (linha * largura + coluna) * 4, 4);
    }
  }
}

}  // namespace vantor
