#pragma once

// The voice part's view, for the part's logic tests: what the part opened,
// showed and closed of the call's windows, as short texts in order, the open
// question's call and its answer function, which the test calls as the
// user's click; the panel as last shown, how often the attention was asked,
// and the panel's click function. The record is shared, so it outlives the
// part that owns the double.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/partes/VistaVoz.h"
#include "midia/Vp8.h"

namespace vantor::testes {

struct RegistroVistaVoz {
  // "camera Câmera de Ana", "quadro 640x360", "fechar camera",
  // "pedido 501 Ana 60", "atencao pedido", "fechar pedido", "respondido 501 1".
  std::vector<std::string> chamadas;
  bool cameraAberta = false;
  std::int64_t pedidoAberto = 0;  // the open question's call; 0: none
  std::string marcaPedido;        // the brand the open question names
  VistaVoz::RespostaGravacao resposta;
  // The panel as last shown, how many times, and the attention asked.
  VistaPainelVoz painel;
  int paineis = 0;
  int atencoes = 0;
  // The panel's buttons' click function, as the part gave it.
  std::function<void(BotaoVoz)> aoBotao;

  // The user answers the open question: true when it closed (the answer
  // was accepted for sending); false when it stays open, or none was open.
  bool xlResponder(bool autorizado) {
    if (pedidoAberto == 0 || !resposta) return false;
    if (!resposta(pedidoAberto, autorizado)) return false;
    chamadas.push_back("respondido " + std::to_string(pedidoAberto) + (autorizado ? " 1" : " 0"));
    pedidoAberto = 0;
    resposta = {};
    return true;
  }
  // The texts since the previous call of this, which empties the list.
  std::vector<std::string> xoNovas() { return std::exchange(chamadas, {}); }
};

class VistaVozDupla final : public VistaVoz {
 public:
  explicit VistaVozDupla(std::shared_ptr<RegistroVistaVoz> registro) : r(std::move(registro)) {}

  void xDefinirAoBotao(std::function<void(BotaoVoz)> aoBotao) override {
    r->aoBotao = std::move(aoBotao);
  }
  void xMostrarPainel(const VistaPainelVoz& painel) override {
    r->painel = painel;
    ++r->paineis;
  }
  void xChamarAtencao() override { ++r->atencoes; }

  void xMostrarCamera(const std::string& titulo) override {
    r->cameraAberta = true;
    r->chamadas.push_back("camera " + titulo);
  }
  void xMostrarQuadroCamera(std::shared_ptr<const ImagemRgb> quadro) override {
    if (!r->cameraAberta) return;
    r->chamadas.push_back(quadro ? "quadro " + std::to_string(quadro->largura) + "x" +
                                       std::to_string(quadro->altura)
                                 : "quadro -");
  }
  void xFecharCamera() override {
    if (!r->cameraAberta) return;
    r->cameraAberta = false;
    r->chamadas.push_back("fechar camera");
  }
  void xAbrirPedidoGravacao(const std::string& nomeMarca, std::int64_t chamadoId,
                            const std::string& nomeAtendente, std::int64_t segundos,
                            RespostaGravacao aoResponder) override {
    r->pedidoAberto = chamadoId;
    r->marcaPedido = nomeMarca;
    r->resposta = std::move(aoResponder);
    r->chamadas.push_back("pedido " + std::to_string(chamadoId) + " " + nomeAtendente + " " +
                          std::to_string(segundos));
  }
  bool xlPedidoGravacaoAberto(std::int64_t chamadoId) const override {
    return r->pedidoAberto != 0 && r->pedidoAberto == chamadoId;
  }
  void xChamarAtencaoPedidoGravacao() override {
    if (r->pedidoAberto != 0) r->chamadas.push_back("atencao pedido");
  }
  void xFecharPedidoGravacao() override {
    if (r->pedidoAberto == 0) return;
    r->pedidoAberto = 0;
    r->resposta = {};
    r->chamadas.push_back("fechar pedido");
  }

 private:
  std::shared_ptr<RegistroVistaVoz> r;
};

}  // namespace vantor::testes
