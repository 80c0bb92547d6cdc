// The cameras over the voice connection's channel: what the customer's
// camera sends (announcement, key frames, drops) and what becomes of the
// attendant's pieces (pictures, key-frame requests).

#include "voz/CameraVoz.h"

#include <gtest/gtest.h>

#include "midia/ControleCamera.h"
#include "testes/comum/RelogioTeste.h"
#include "testes/midia/ConexaoRtcFalsa.h"

namespace vantor {
namespace {

using testes::CanalFalso;

std::vector<uint8_t> xoBgra(int32_t largura, int32_t altura, uint8_t tom) {
  std::vector<uint8_t> v(static_cast<std::size_t>(largura) * altura * 4);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(tom + (i / 4) % 97);
  return v;
}

struct Envio {
  std::shared_ptr<CanalFalso> canal = std::make_shared<CanalFalso>("camera", EventosCanalRtc{});
  EnvioCameraVoz envio{nullptr};
  std::atomic<bool> pedirChave{false};
  std::size_t lidas = 0;

  void xQuadro(int32_t largura, int32_t altura, uint8_t tom = 40) {
    const auto bgra = xoBgra(largura, altura, tom);
    envio.xEnviarQuadro(canal, bgra.data(), largura, altura, pedirChave);
  }
  // What was sent since the last look: texts as they are, frames as
  // "quadro" or "chave" (reassembled from their pieces).
  std::vector<std::string> xoNovas() {
    std::vector<std::string> r;
    const auto enviadas = canal->xoEnviadas();
    MontadorQuadros montador;
    for (; lidas < enviadas.size(); ++lidas) {
      const auto& [dados, binario] = enviadas[lidas];
      if (!binario) {
        r.push_back(dados);
        continue;
      }
      QuadroMontado quadro;
      if (montador.xlAdicionar(reinterpret_cast<const uint8_t*>(dados.data()),
                               static_cast<unsigned>(dados.size()), quadro)) {
        r.push_back(quadro.chave ? "chave" : "quadro");
      }
    }
    return r;
  }
};

TEST(EnvioCameraVoz, AnunciaReduzEMandaChaveQuandoPrecisa) {
  Envio t;
  t.canal->xAbrir();
  t.xQuadro(1280, 720);
  EXPECT_EQ(t.xoNovas(), (std::vector<std::string>{xaMsgCamera(true, 640, 360), "chave"}));
  t.xQuadro(1280, 720);
  EXPECT_EQ(t.xoNovas(), std::vector<std::string>{"quadro"});
  // The attendant's request makes exactly the next frame a key frame.
  t.pedirChave = true;
  t.xQuadro(1280, 720);
  t.xQuadro(1280, 720);
  EXPECT_EQ(t.xoNovas(), (std::vector<std::string>{"chave", "quadro"}));
  EXPECT_FALSE(t.pedirChave);
  // A new size is announced and starts with a key frame.
  t.xQuadro(640, 480);
  EXPECT_EQ(t.xoNovas(), (std::vector<std::string>{xaMsgCamera(true, 480, 360), "chave"}));
  t.xQuadro(321, 241);
  EXPECT_EQ(t.xoNovas(), (std::vector<std::string>{xaMsgCamera(true, 320, 240), "chave"}));
}

TEST(EnvioCameraVoz, RitmoDeChaveACada60) {
  Envio t;
  t.canal->xAbrir();
  std::vector<std::string> tudo;
  for (int i = 0; i < 121; ++i) {
    t.xQuadro(64, 48, static_cast<uint8_t>(i));
    for (auto& s : t.xoNovas()) tudo.push_back(s);
  }
  ASSERT_EQ(tudo.size(), 122u);
  for (std::size_t i = 1; i < tudo.size(); ++i) {
    EXPECT_EQ(tudo[i], (i - 1) % 60 == 0 ? "chave" : "quadro") << i;
  }
}

TEST(EnvioCameraVoz, SemCanalOuComFilaCheiaNadaSaiEONovoCanalOuveOAnuncio) {
  Envio t;
  t.xQuadro(320, 240);  // channel not open yet
  EXPECT_TRUE(t.xoNovas().empty());
  t.canal->xAbrir();
  t.xQuadro(320, 240);
  EXPECT_EQ(t.xoNovas(), (std::vector<std::string>{xaMsgCamera(true, 320, 240), "chave"}));
  EXPECT_EQ(t.envio.xnQuadros(), 1);

  // Over 1 MiB waiting: nothing encoded, the 60-frame rhythm does not move.
  t.canal->pendentes = EnvioCameraVoz::kLimitePendentes + 1;
  t.pedirChave = true;
  t.xQuadro(320, 240);
  EXPECT_TRUE(t.xoNovas().empty());
  EXPECT_EQ(t.envio.xnQuadros(), 1);
  t.canal->pendentes = 0;
  t.xQuadro(320, 240);
  EXPECT_EQ(t.xoNovas(), std::vector<std::string>{"chave"});  // the request waited

  // The channel closes (a reconnection): the new one hears the announcement first.
  t.canal->xFecharDeLa();
  t.xQuadro(320, 240);
  t.canal->xAbrir();
  t.xQuadro(320, 240);
  EXPECT_EQ(t.xoNovas(), (std::vector<std::string>{xaMsgCamera(true, 320, 240), "chave"}));
}

TEST(EnvioCameraVoz, AnuncioRecusadoEhRefeitoNoProximoQuadro) {
  Envio t;
  t.canal->xAbrir();
  t.canal->recusarEnvio = true;
  t.xQuadro(320, 240);
  t.canal->recusarEnvio = false;
  EXPECT_TRUE(t.xoNovas().empty());
  t.xQuadro(320, 240);
  EXPECT_EQ(t.xoNovas(), (std::vector<std::string>{xaMsgCamera(true, 320, 240), "chave"}));
}

TEST(RecepcaoCameraVoz, PedacosViramImagensSoComACameraLigada) {
  Envio fonte;
  fonte.canal->xAbrir();
  std::vector<std::string> ligacoes;
  std::vector<std::shared_ptr<const ImagemRgb>> imagens;
  std::vector<std::string> pedidos;
  testes::RelogioTeste relogio;
  RecepcaoCameraVoz r(
      [&](bool ligada, int32_t w, int32_t h) {
        ligacoes.push_back(std::string(ligada ? "ligada " : "desligada ") + std::to_string(w) +
                           "x" + std::to_string(h));
      },
      [&](std::shared_ptr<const ImagemRgb> i) { imagens.push_back(std::move(i)); },
      [&](const std::string& texto) { pedidos.push_back(texto); }, relogio);
  std::atomic<bool> pedirChave{false};
  const auto repassar = [&] {
    const auto enviadas = fonte.canal->xoEnviadas();
    for (; fonte.lidas < enviadas.size(); ++fonte.lidas) {
      const auto& [dados, binario] = enviadas[fonte.lidas];
      if (binario) {
        r.xAoPedaco(reinterpret_cast<const uint8_t*>(dados.data()), dados.size());
      } else {
        r.xAoTexto(dados, pedirChave);
      }
    }
  };
  // Pieces before the camera-on message are dropped.
  fonte.xQuadro(320, 240);
  fonte.lidas = 1;  // skip the announcement
  repassar();
  EXPECT_TRUE(imagens.empty());
  EXPECT_FALSE(r.xlAtiva());

  r.xAoTexto(xaMsgCamera(true, 320, 240), pedirChave);
  EXPECT_EQ(ligacoes, std::vector<std::string>{"ligada 320x240"});
  fonte.pedirChave = true;  // the next frame is a key frame
  fonte.xQuadro(320, 240);
  fonte.xQuadro(320, 240);
  repassar();
  ASSERT_EQ(imagens.size(), 2u);
  EXPECT_EQ(imagens[1]->largura, 320);
  EXPECT_EQ(imagens[1]->altura, 240);
  EXPECT_TRUE(pedidos.empty());

  r.xAoTexto(xaMsgPedirChaveCamera(), pedirChave);
  EXPECT_TRUE(pedirChave);

  r.xAoTexto(xaMsgCamera(false, 0, 0), pedirChave);
  EXPECT_EQ(ligacoes.back(), "desligada 0x0");
  EXPECT_FALSE(r.xlAtiva());
}

TEST(RecepcaoCameraVoz, QuadrosIlegiveisPedemChaveUmaVezPorSegundo) {
  std::vector<std::string> pedidos;
  testes::RelogioTeste relogio;
  RecepcaoCameraVoz r(
      nullptr, nullptr, [&](const std::string& t) { pedidos.push_back(t); }, relogio);
  std::atomic<bool> pedirChave{false};
  r.xAoTexto(xaMsgCamera(true, 320, 240), pedirChave);
  // A whole frame of junk that is not a key frame: the decoder waits for one.
  const std::vector<uint8_t> lixo(100, 0x5a);
  const auto pedaco = xoPedacosQuadro(lixo.data(), 100, false, 0, 61440).front();
  for (int i = 0; i < 5; ++i) r.xAoPedaco(pedaco.data(), pedaco.size());
  EXPECT_EQ(pedidos, std::vector<std::string>{xaMsgPedirChaveCamera()});  // the first at once
  relogio.xAvancar(1000);
  r.xAoPedaco(pedaco.data(), pedaco.size());
  EXPECT_EQ(pedidos.size(), 1u);  // not strictly more than a second
  relogio.xAvancar(1);
  r.xAoPedaco(pedaco.data(), pedaco.size());
  EXPECT_EQ(pedidos.size(), 2u);
}

}  // namespace
}  // namespace vantor
