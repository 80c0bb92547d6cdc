/*
 * Wraps libvpx's VP8 encoder and decoder in objects that own the C contexts. For encoding, the
 * caller starts the encoder, fills its I420 picture and asks for a whole, partial or repeated
 * frame; the three meet in xlCodificar, which hands the packets to a callback. A new size leaves a
 * key frame due until an encode succeeds. Decoding drops input until a key frame arrives and turns
 * the last picture obtained into RGB.
 */
#include "midia/Vp8.h"


#include "midia/ConversaoPixels.h"

#include <vpx/vp8cx.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
#include <vpx/vpx_encoder.h>

namespace vantor {

CodificadorVp8::~CodificadorVp8() { xLiberar(); }

// Runs from both the destructor and xlIniciar, possibly with nothing allocated, so each pointer is
// nulled once freed.
void CodificadorVp8::xLiberar() {
  if (imagem) {
    vpx_img_free(imagem);
    imagem = nullptr;
  }
  if (contexto) {
    vpx_codec_destroy(contexto);
    delete contexto;
    contexto = nullptr;
  }
  delete configuracao;
  configuracao = nullptr;
  larguraMaxima = alturaMaxima = 0;
  chavePendente = false;
}

bool CodificadorVp8::xlIniciar(const OpcoesVp8& opcoes, std::string& erro) {
  // The old encoder goes first: a failure below leaves the object not started instead of running
  // on its former settings.
  xLiberar();
  vpx_codec_enc_cfg_t cfg;
  if (vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &cfg, 0) != VPX_CODEC_OK) {
    erro = "configuração padrão do VP8 falhou";
    return false;
  }
  cfg.g_w = static_cast<unsigned>(opcoes.largura);
  cfg.g_h = static_cast<unsigned>(opcoes.altura);
  cfg.g_threads = static_cast<unsigned>(opcoes.threads);
  // A time base of 1/1000 s is what makes pts and durations milliseconds.
  cfg.g_timebase.num = 1;
  cfg.g_timebase.den = 1000;
  cfg.g_error_resilient = VPX_ERROR_RESILIENT_DEFAULT;
  // With no lag the encoder holds no frames back, so a frame's packet comes out of the same
  // xlCodificar call that took the picture.
  cfg.g_lag_in_frames = 0;
  cfg.rc_end_usage = VPX_CBR;
  cfg.rc_target_bitrate = static_cast<unsigned>(opcoes.kbps);
  cfg.rc_min_quantizer = 4;
  cfg.rc_max_quantizer = 56;
  cfg.rc_undershoot_pct = 50;
  cfg.rc_overshoot_pct = 50;
  // The three buffer sizes are in milliseconds of the target rate: at 800 kbit/s, 500 ms is 400
  // kbit.
  cfg.rc_buf_sz = 1000;
  cfg.rc_buf_initial_sz = 500;
  cfg.rc_buf_optimal_sz = 600;
  cfg.kf_mode = VPX_KF_AUTO;
  cfg.kf_max_dist = 3000;

  auto* novo = new vpx_codec_ctx_t{};
  if (vpx_codec_enc_init(novo, vpx_codec_vp8_cx(), &cfg, 0) != VPX_CODEC_OK) {
    erro = std::string("vpx_codec_enc_init: ") + vpx_codec_error(novo);
    delete novo;
    return false;
  }
  vpx_codec_control(novo, VP8E_SET_CPUUSED, opcoes.cpuUsed);
  vpx_codec_control(novo, VP8E_SET_SCREEN_CONTENT_MODE, 1);
  vpx_codec_control(novo, VP8E_SET_STATIC_THRESHOLD, 100);
  vpx_codec_control(novo, VP8E_SET_NOISE_SENSITIVITY, 0);
  vpx_codec_control(novo, VP8E_SET_TOKEN_PARTITIONS,
                    opcoes.threads > 1 ? VP8_TWO_TOKENPARTITION : VP8_ONE_TOKENPARTITION);
  // A percentage of the average frame's share of the rate: at 600 kbit/s and 15 frames/s that
  // share is 40 kbit, so a key frame may take about 240 kbit.
  vpx_codec_control(novo, VP8E_SET_MAX_INTRA_BITRATE_PCT, 600);

  imagem = vpx_img_alloc(nullptr, VPX_IMG_FMT_I420, cfg.g_w, cfg.g_h, 16);
  if (!imagem) {
    erro = "vpx_img_alloc falhou";
    vpx_codec_destroy(novo);
    delete novo;
    return false;
  }
  // Members are set only once every step that can fail is past, so a non-null `contexto` means
  // `imagem` and `configuracao` exist too. The other methods rely on that and test `contexto`
  // alone.
  contexto = novo;
  configuracao = new vpx_codec_enc_cfg_t(cfg);
  larguraMaxima = opcoes.largura;
  alturaMaxima = opcoes.altura;
  return true;
}

bool CodificadorVp8::xlDefinirKbps(int kbps, std::string& erro) {
  if (!contexto) {
    erro = "codificador não iniciado";
    return false;
  }
  // A rate below 1 is ignored and still reported as success; an unchanged one spares the
  // reconfiguration.
  if (kbps < 1 || static_cast<unsigned>(kbps) == configuracao->rc_target_bitrate) return true;
  // The change is made on a copy, stored only after libvpx accepts it, so `configuracao` keeps
  // describing the live encoder after a failure.
  vpx_codec_enc_cfg_t cfg = *configuracao;
  cfg.rc_target_bitrate = static_cast<unsigned>(kbps);
  if (vpx_codec_enc_config_set(contexto, &cfg) != VPX_CODEC_OK) {
    erro = std::string("vpx_codec_enc_config_set: ") + vpx_codec_error(contexto);
    return false;
  }
  *configuracao = cfg;
  return true;
}

bool CodificadorVp8::xlAjustar(int largura, int altura, std::string& erro) {
  if (!contexto) {
    erro = "codificador não iniciado";
    return false;
  }
  // I420 halves the chroma planes both ways, hence even sizes. An encoder made for 1280x720 takes
  // 640x360 but refuses 641x360 and 1920x1080.
  if (largura < 2 || altura < 2 || largura > larguraMaxima || altura > alturaMaxima ||
      largura % 2 != 0 || altura % 2 != 0) {
    erro = "tamanho " + std::to_string(largura) + "x" + std::to_string(altura) +
           " fora do codificador (" + std::to_string(larguraMaxima) + "x" +
           std::to_string(alturaMaxima) + ")";
    return false;
  }
  if (static_cast<int>(configuracao->g_w) == largura &&
      static_cast<int>(configuracao->g_h) == altura) {
    return true;
  }
  vpx_codec_enc_cfg_t cfg = *configuracao;
  cfg.g_w = static_cast<unsigned>(largura);
  cfg.g_h = static_cast<unsigned>(altura);
  // libvpx takes a new size on the live encoder up to the one it was made
  // with; only its frame buffers are made again.
  if (vpx_codec_enc_config_set(contexto, &cfg) != VPX_CODEC_OK) {
    erro = std::string("vpx_codec_enc_config_set: ") + vpx_codec_error(contexto);
    return false;
  }
  *configuracao = cfg;
  // Planes and strides stay as allocated for the largest size; only the visible area changes.
  imagem->d_w = cfg.g_w;
  imagem->d_h = cfg.g_h;
  chavePendente = true;
  return true;
}

bool CodificadorVp8::xlCodificar(int64_t pts, int64_t duracao, bool chaveForcada,
                                 const AoQuadro& aoQuadro, std::string& erro) {
  if (!contexto) {
    erro = "codificador não iniciado";
    return false;
  }
  const bool chave = chaveForcada || chavePendente;
  if (vpx_codec_encode(contexto, imagem, pts,
                       static_cast<unsigned long>(static_cast<uint32_t>(duracao)),
                       chave ? VPX_EFLAG_FORCE_KF : 0, VPX_DL_REALTIME) != VPX_CODEC_OK) {
    erro = std::string("vpx_codec_encode: ") + vpx_codec_error(contexto);
    return false;
  }
  // Cleared only after a successful encode, so a failed one leaves the key frame due for the next
  // call.
  chavePendente = false;
  vpx_codec_iter_t iter = nullptr;
  while (const vpx_codec_cx_pkt_t* pacote = vpx_codec_get_cx_data(contexto, &iter)) {
    if (pacote->kind != VPX_CODEC_CX_FRAME_PKT) continue;
    // The key flag is read from the packet, not from `chave`, because the encoder may also place
    // key frames on its own.
    aoQuadro(static_cast<const uint8_t*>(pacote->data.frame.buf),
             static_cast<unsigned>(pacote->data.frame.sz),
             (pacote->data.frame.flags & VPX_FRAME_IS_KEY) != 0, pacote->data.frame.pts);
  }
  return true;
}

bool CodificadorVp8::xlCodificarMudados(int64_t pts, int64_t duracao, bool forcarChave,
                                        const std::vector<uint8_t>& mudados,
                                        const AoQuadro& aoQuadro, std::string& erro) {
  // This comes before `imagem` is read, which is null when not started; xlCodificar then reports
  // the error.
  if (!contexto || forcarChave || chavePendente)
    return xlCodificar(pts, duracao, forcarChave, aoQuadro, erro);
  // Partial blocks at the edges count as whole ones: 1920x1080 gives 120 columns and 68 rows, so
  // the map must have 8160 bytes.
  const unsigned colunas = (imagem->d_w + 15) / 16, linhas = (imagem->d_h + 15) / 16;
  if (mudados.size() != static_cast<std::size_t>(colunas) * linhas) {
    erro = "mapa de macroblocos de outro tamanho";
    return false;
  }
  mapaAtivos.assign(mudados.begin(), mudados.end());
  vpx_active_map_t mapa{mapaAtivos.data(), linhas, colunas};
  if (vpx_codec_control(contexto, VP8E_SET_ACTIVEMAP, &mapa) != VPX_CODEC_OK) {
    erro = std::string("VP8E_SET_ACTIVEMAP: ") + vpx_codec_error(contexto);
    return false;
  }
  // The result is held back so that the map is removed after a failed encode too; libvpx would
  // otherwise keep applying it to later frames.
  const bool ok = xlCodificar(pts, duracao, false, aoQuadro, erro);
  // Every other frame is encoded whole.
  mapa.active_map = nullptr;
  vpx_codec_control(contexto, VP8E_SET_ACTIVEMAP, &mapa);
  return ok;
}

bool CodificadorVp8::xlRepetir(int64_t pts, int64_t duracao, const AoQuadro& aoQuadro,
                               std::string& erro) {
  if (!contexto) return xlCodificar(pts, duracao, false, aoQuadro, erro);
  // An all-zero map marks no macroblock as changed. If a key frame is due, xlCodificarMudados
  // ignores the map and encodes the whole picture.
  const std::vector<uint8_t> nenhum(
      static_cast<std::size_t>((imagem->d_w + 15) / 16) * ((imagem->d_h + 15) / 16), 0);
  return xlCodificarMudados(pts, duracao, false, nenhum, aoQuadro, erro);
}

DecodificadorVp8::~DecodificadorVp8() { xEncerrar(); }

void DecodificadorVp8::xEncerrar() {
  if (contexto) {
    vpx_codec_destroy(contexto);
    delete contexto;
    contexto = nullptr;
  }
  esperandoChave = true;
}

bool DecodificadorVp8::xlIniciar(std::string& erro) {
  xEncerrar();
  vpx_codec_dec_cfg_t cfg{};
  cfg.threads = 1;
  // The size is left at 0 because the decoder learns it from the stream.
  cfg.w = 0;
  cfg.h = 0;
  auto* novo = new vpx_codec_ctx_t{};
  if (vpx_codec_dec_init(novo, vpx_codec_vp8_dx(), &cfg, 0) != VPX_CODEC_OK) {
    erro = std::string("VP8 (decodificador): ") + vpx_codec_error(novo);
    delete novo;
    return false;
  }
  contexto = novo;
  return true;
}

bool DecodificadorVp8::xlDecodificar(const uint8_t* dados, unsigned tamanho, bool chave,
                                     ImagemRgb& saida) {
  if (!contexto || !dados || tamanho == 0) return false;
  // A frame that is not a key frame builds on earlier pictures, which are missing at this point.
  if (esperandoChave && !chave) return false;
  if (vpx_codec_decode(contexto, dados, tamanho, nullptr, 0) != VPX_CODEC_OK) {
    // After an error the reference pictures can't be relied on, so later frames are dropped until
    // the next key frame.
    esperandoChave = true;
    return false;
  }
  esperandoChave = false;
  vpx_codec_iter_t iter = nullptr;
  vpx_image_t* ultima = nullptr;
  while (vpx_image_t* img = vpx_codec_get_frame(contexto, &iter)) ultima = img;
  if (!ultima || ultima->fmt != VPX_IMG_FMT_I420) return false;
  const int l = static_cast<int>(ultima->d_w), a = static_cast<int>(ultima->d_h);
  // Checked before `saida` is touched, which keeps it unchanged on refusal and bounds the buffer
  // to 4096 × 4096 × 3 = 50331648 bytes.
  if (l < 1 || a < 1 || l > kLadoMaximoDecodificado || a > kLadoMaximoDecodificado) return false;
  saida.largura = l;
  saida.altura = a;
  saida.pixels.resize(static_cast<std::size_t>(l) * a * 3);
  // Decoder rows may be padded, so each plane goes with its own stride, while the RGB rows are
  // written without gaps.
  xConverterI420ParaRgb(ultima->planes[VPX_PLANE_Y], ultima->stride[VPX_PLANE_Y],
                        ultima->planes[VPX_PLANE_U], ultima->stride[VPX_PLANE_U],
                        ultima->planes[VPX_PLANE_V], ultima->stride[VPX_PLANE_V], l, a,
                        saida.pixels.data());
  return true;
}

}  // namespace vantor
