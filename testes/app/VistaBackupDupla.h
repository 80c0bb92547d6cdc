#pragma once

// The backup part's view, for the part's logic tests: the "Andamento" box's
// text, colour, gauge and steps, the message boxes and each authorisation
// window the part opened, with what it was opened with and the calls it got; the test
// answers one as the user would. What the view saw is a shared record, so
// it outlives the part that owns the double.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/partes/VistaBackup.h"

namespace vantor::testes {

// One window opened by the part.
struct PedidoBackupVisto {
  std::int64_t lote = 0;
  std::string atendente;
  std::vector<ItemPedidoBackup> itens;
  std::int64_t segundos = 0;
  VisaoPedidoBackup::Resposta responder;
  bool aberta = true;
  bool encerrada = false;  // closed by the part without an answer
  int chamadasAtencao = 0;
};

class VisaoPedidoBackupDupla final : public VisaoPedidoBackup {
 public:
  explicit VisaoPedidoBackupDupla(std::shared_ptr<PedidoBackupVisto> pedido)
      : pedido(std::move(pedido)) {}

  bool xlAberta() const override { return pedido->aberta; }
  void xChamarAtencao() override {
    if (pedido->aberta) ++pedido->chamadasAtencao;
  }
  void xEncerrar() override {
    if (!pedido->aberta) return;
    pedido->aberta = false;
    pedido->encerrada = true;
  }

 private:
  std::shared_ptr<PedidoBackupVisto> pedido;
};

// One message box, as the part asked for it.
struct AvisoVisto {
  std::string titulo;
  std::string texto;
  bool alerta = false;
};

// What the view showed and opened.
struct VistoBackup {
  // The user answers the i-th window opened, as the real one does: it
  // closes once the answer is queued and stays open otherwise. The answer
  // function's verdict.
  bool xlResponder(std::size_t i, bool autorizado) {
    PedidoBackupVisto& pedido = *abertos.at(i);
    if (!pedido.aberta) return false;
    const bool enviada = pedido.responder(pedido.lote, autorizado);
    if (enviada) pedido.aberta = false;
    return enviada;
  }

  // The windows opened, in order (kept after the part forgot them).
  std::vector<std::shared_ptr<PedidoBackupVisto>> abertos;
  // The message boxes, in order.
  std::vector<AvisoVisto> avisos;
  std::string andamento;
  CorTexto corAndamento;
  int barra = -1;  // -1: never set
  std::vector<std::pair<int, std::string>> progresso;
  int andamentoMostrado = 0;
  int situacoes = 0;
};

class VistaBackupDupla final : public VistaBackup {
 public:
  explicit VistaBackupDupla(std::shared_ptr<VistoBackup> visto) : v(std::move(visto)) {}

  void xMostrarAndamento() override { ++v->andamentoMostrado; }
  void xTextoAndamento(const std::string& texto, const CorTexto& cor) override {
    v->andamento = texto;
    v->corAndamento = cor;
  }
  void xBarraAndamento(int percentual) override { v->barra = percentual; }
  void xProgressoAndamento(int percentual, const std::string& etapa) override {
    v->progresso.emplace_back(percentual, etapa);
  }
  void xAtualizarSituacao() override { ++v->situacoes; }
  void xAvisar(const std::string& titulo, const std::string& texto, bool alerta) override {
    v->avisos.push_back({titulo, texto, alerta});
  }
  std::unique_ptr<VisaoPedidoBackup> xoAbrirPedido(std::int64_t lote, const std::string& atendente,
                                                   const std::vector<ItemPedidoBackup>& itens,
                                                   std::int64_t segundos,
                                                   VisaoPedidoBackup::Resposta responder) override {
    auto pedido = std::make_shared<PedidoBackupVisto>();
    pedido->lote = lote;
    pedido->atendente = atendente;
    pedido->itens = itens;
    pedido->segundos = segundos;
    pedido->responder = std::move(responder);
    v->abertos.push_back(pedido);
    return std::make_unique<VisaoPedidoBackupDupla>(pedido);
  }

 private:
  std::shared_ptr<VistoBackup> v;
};

}  // namespace vantor::testes
