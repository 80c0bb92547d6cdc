#pragma once

// The authorisation windows of backup batches, for a backup part's logic
// tests: each window the part opened with what it was opened with and the
// calls it got; the test answers one as the user would.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/VisaoPedidoBackup.h"

namespace vantor::testes {

// One window opened by the part.
struct PedidoBackupVisto {
  std::int64_t lote = 0;
  std::string atendente;
  std::vector<ItemPedidoBackup> itens;
  std::int64_t segundos = 0;
  JanelaPedidoBackup::Resposta responder;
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

// The opener to give the part, and the windows it opened in order (kept
// after the part forgot them).
class PedidosBackupVistos {
 public:
  AbrirPedidoBackup xoAbrir() {
    return [this](std::int64_t lote, const std::string& atendente,
                  const std::vector<ItemPedidoBackup>& itens, std::int64_t segundos,
                  JanelaPedidoBackup::Resposta responder) -> std::unique_ptr<VisaoPedidoBackup> {
      auto pedido = std::make_shared<PedidoBackupVisto>();
      pedido->lote = lote;
      pedido->atendente = atendente;
      pedido->itens = itens;
      pedido->segundos = segundos;
      pedido->responder = std::move(responder);
      abertos.push_back(pedido);
      return std::make_unique<VisaoPedidoBackupDupla>(pedido);
    };
  }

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

  std::vector<std::shared_ptr<PedidoBackupVisto>> abertos;
};

}  // namespace vantor::testes
