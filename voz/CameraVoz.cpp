/*
 * Carries two cameras in opposite directions over a data channel. Outgoing frames are scaled down,
 * announced by a text, encoded and cut into pieces; incoming pieces are put together again,
 * decoded and handed to a callback, once a camera-on text has started the decoder. The directions
 * meet in pedirChave: a key-frame request received as text sets it, and the next frame that gets
 * as far as the encoder clears it.
 */
#include "voz/CameraVoz.h"

#include <vpx/vpx_image.h>

#include "base/Log.h"
#include "midia/ControleCamera.h"
#include "midia/ConversaoPixels.h"

namespace vantor {

EnvioCameraVoz::EnvioCameraVoz(std::shared_ptr<Cameras> cameras) : camera(std::move(cameras)) {}

void EnvioCameraVoz::xEnviarQuadro(const std::shared_ptr<CanalRtc>& canal, const uint8_t* bgra,
                                   int32_t largura, int32_t altura, std::atomic<bool>& pedirChave) {
  if (!canal || !canal->xlAberto()) {
    anunciar = true;  // a channel that opens later hears of the camera first
    return;
  }
  int32_t w = 0, h = 0;
  xReduzirBgra(bgra, largura, altura, kLarguraMaxima, kAlturaMaxima, bgra_, w, h);
  if (w <= 0 || h <= 0) return;
  // The encoder is set up for one picture size, so a new size restarts it. The size is remembered
  // only after success: a failed start is tried again with the next frame.
  if (w != largura_ || h != altura_) {
    std::string erro;
    OpcoesVp8 opcoes;
    opcoes.largura = w;
    opcoes.altura = h;
    opcoes.kbps = kKbps;
    opcoes.threads = 1;
    opcoes.cpuUsed = kVelocidade;
    if (!codificador.xlIniciar(opcoes, erro)) {
      xLogErro("câmera: " + erro);
      return;
    }
    largura_ = w;
    altura_ = h;
    anunciar = true;
    forcarChave = true;
  }
  if (anunciar.exchange(false)) {
    std::string erro;
    if (!canal->xlEnviarTexto(xaMsgCamera(true, w, h), erro)) {
      // Announced again with the next frame: without it the attendant would
      // never show this camera.
      anunciar = true;
      return;
    }
    // A receiver just told of the camera has no earlier picture to build on, so its first frame
    // must decode alone.
    forcarChave = true;
  }
  // Dropped before encoding, not after: later frames may be predicted from an encoded one, so the
  // receiver must not miss it. Pending key-frame flags also stay set for the next frame.
  if (canal->xnPendentes() > kLimitePendentes) return;

  vpx_image* imagem = codificador.xoImagem();
  if (imagem == nullptr) return;
  xConverterBgraParaI420(bgra_.data(), 4 * w, w, h, imagem->planes[VPX_PLANE_Y],
                         imagem->stride[VPX_PLANE_Y], imagem->planes[VPX_PLANE_U],
                         imagem->stride[VPX_PLANE_U], imagem->planes[VPX_PLANE_V],
                         imagem->stride[VPX_PLANE_V]);
  // Device pacing: the frame's timestamp for the encoder.
  const int64_t pts = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - inicio)
                          .count();
  // Both flags are read into locals first; inside the || a true pedida would leave forcarChave set
  // and force a second key frame.
  const bool pedida = pedirChave.exchange(false);
  const bool forcada = forcarChave.exchange(false);
  const bool chave = pedida || forcada || quadros % kQuadrosPorChave == 0;
  ++quadros;
  std::string erro;
  codificador.xlCodificar(
      pts, kDuracaoMs, chave,
      [&canal](const uint8_t* dados, unsigned tamanho, bool quadroChave, int64_t tempo) {
        std::string erroEnvio;
        for (const auto& pedaco : xoPedacosQuadro(dados, tamanho, quadroChave,
                                                  static_cast<unsigned>(tempo), kCargaPedaco)) {
          // A frame with a piece missing is of no use, so the first failure skips the rest.
          if (!canal->xlEnviarBinario(pedaco.data(), pedaco.size(), erroEnvio)) return;
        }
      },
      erro);
}

RecepcaoCameraVoz::RecepcaoCameraVoz(AoLigada aoLigada, AoQuadro aoQuadro, EnviarTexto enviarTexto,
                                     Relogio& relogio)
    : aoLigada(std::move(aoLigada)),
      aoQuadro(std::move(aoQuadro)),
      enviarTexto(std::move(enviarTexto)),
      relogio(relogio) {}

void RecepcaoCameraVoz::xAoTexto(const std::string& texto, std::atomic<bool>& pedirChave) {
  ControleCamera controle;
  if (!xlInterpretarControleCamera(texto, controle)) return;
  if (controle.pedirChave) {
    pedirChave = true;
    return;
  }
  // Pieces left from before the switch must not be joined to frames that follow it.
  montador = MontadorQuadros{};
  if (!controle.ativa) {
    ativa = false;
    decodificador.xEncerrar();
    xLogInfo("câmera da atendente desligada");
    if (aoLigada) aoLigada(false, controle.largura, controle.altura);
    return;
  }
  std::string erro;
  if (!decodificador.xlIniciar(erro)) {
    xLogErro("câmera: " + erro);
    return;
  }
  ativa = true;
  xLogInfo("câmera da atendente ligada (" + std::to_string(controle.largura) + "x" +
           std::to_string(controle.altura) + ")");
  if (aoLigada) aoLigada(true, controle.largura, controle.altura);
}

void RecepcaoCameraVoz::xAoPedaco(const uint8_t* dados, std::size_t tamanho) {
  if (!ativa) return;
  QuadroMontado quadro;
  if (!montador.xlAdicionar(dados, static_cast<unsigned>(tamanho), quadro)) return;
  auto imagem = std::make_shared<ImagemRgb>();
  if (decodificador.xlDecodificar(quadro.bytes.data(), static_cast<unsigned>(quadro.bytes.size()),
                                  quadro.chave, *imagem)) {
    if (aoQuadro) aoQuadro(std::move(imagem));
    return;
  }
  const std::int64_t agora = relogio.xnAgoraMs();
  // The first failure asks at once. After a request at 5000 ms, a failure at 6000 stays silent and
  // one at 6001 asks again.
  if (!ultimoPedidoChave || agora - *ultimoPedidoChave > 1000) {
    ultimoPedidoChave = agora;
    if (enviarTexto) enviarTexto(xaMsgPedirChaveCamera());
  }
}

}  // namespace vantor
