#pragma once

// Several parts plugged into the main window at once: every operation goes
// to each part in the order they were added. Each part overrides only what
// it handles and keeps the do-nothing default for the rest. UI thread only,
// like the operations it forwards.

#include <memory>
#include <vector>

#include "app/ComplementosJanela.h"

namespace vantor {

class ComplementosCompostos : public ComplementosJanela {
 public:
  void xAdicionar(std::unique_ptr<ComplementosJanela> parte);
  std::size_t xnQuantas() const { return partes.size(); }

  void xAoMensagemChat(const MensagemServidor& msg) override;
  // True when any part had a chat window for the error.
  bool xlAoErroChat(const std::string& texto) override;
  void xSincronizarChat() override;
  void xAbrirChat() override;
  void xTrocarAtendenteChat(std::int64_t chamadoId, const std::string& nome) override;

  void xEncerrarVozSemAviso(const std::string& motivo, std::int64_t agora) override;
  void xAoSinalVoz(const MensagemServidor& msg, const std::string& nomeAtendente,
                   std::int64_t agora) override;
  void xAoErroSinalVoz(std::int64_t chamadoId, std::int64_t agora) override;
  void xTiqueVoz(std::int64_t agora) override;
  void xAtualizarVoz() override;
  void xConferirAudio() override;

  void xEnviarAvaliacoes() override;
  // True when any part had the rating pending.
  bool xlRemoverAvaliacao(std::int64_t chamadoId) override;
  void xPedirAvaliacao(std::int64_t chamadoId, const std::string& nomeAtendente,
                       std::int64_t agora) override;

  void xIniciarBackup(std::int64_t pedidoId, const std::string& sistema,
                      const std::string& modalidade) override;
  void xAoConfirmarBackup(const MensagemServidor& msg) override;
  void xEncerrarPedidoBackup(std::int64_t lote) override;

  void xAoPedidoGravacao(const MensagemServidor& msg) override;
  void xAoSituacaoGravacao(const MensagemServidor& msg) override;

  void xAoSistemasCliente(const MensagemServidor& msg) override;
  void xAoPedidoVersao(std::int64_t chamadoId, std::int64_t pedidoId, const std::string& sistema,
                       const std::string& acao) override;
  void xAplicarSistemasCliente() override;
  void xEnviarParaAtendente() override;
  void xAtualizarSistemas() override;

  void xConsultarVersaoApp() override;
  // True when any part's query runs.
  bool xlConsultandoVersao() const override;
  void xTalvezPerguntarAtualizacao() override;

  void xAoIniciarEncerramento(std::int64_t agora) override;
  // True when any part is busy.
  bool xlOcupado() override;
  void xFinalizar(EtapaFinal etapa) override;
  void xEsconderChat() override;

 private:
  std::vector<std::unique_ptr<ComplementosJanela>> partes;
};

}  // namespace vantor
