#pragma once

// The support session as a part sees it, for a part's logic tests: the
// state the test sets (connection, call, ICE servers, customer's systems,
// shut-down), the texts the part sent, the calls it posted (run when the
// test says), a clock the test moves and a router the test delivers to.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/sessao/SessaoComplementos.h"
#include "base/Configuracao.h"
#include "testes/comum/AgendaTeste.h"
#include "testes/comum/RelogioTeste.h"

namespace vantor::testes {

class SessaoComplementosDupla final : public SessaoComplementos {
 public:
  const ConfigFabrica& xoFabrica() const override { return fabrica; }
  ConfiguracaoLocal& xoConfig() override {
    EXPECT_NE(config, nullptr) << "o teste não deu a configuração à sessão";
    return *config;
  }
  const std::filesystem::path& xoPastaTemporaria() const override { return pastaTemporaria; }
  Relogio& xoRelogio() const override { return relogio; }
  Agenda& xoAgenda() const override { return agenda; }
  std::int64_t xnAgora() const override { return relogio.xnAgoraMs(); }
  contratante::PlataformaContratante* xoPlataforma() const override { return plataforma; }
  RoteadorMensagens& xoRoteador() override { return roteador; }
  bool xlEnviar(const std::string& texto) override {
    std::lock_guard<std::mutex> guarda(trava);
    if (!conectada) return false;
    enviados.push_back(texto);
    return true;
  }
  EstadoWs xoEstadoWs() const override { return estadoWs; }
  const MaquinaChamado& xoChamado() const override { return chamado; }
  const std::vector<ServidorIce>& xoServidoresIce() const override { return servidoresIce; }
  const SistemasCliente& xoSistemasCliente() const override { return sistemasCliente; }
  void xDefinirSistemasCliente(const SistemasCliente& sistemas) override {
    sistemasCliente = sistemas;
  }
  void xPostar(std::function<void()> acao) override {
    std::lock_guard<std::mutex> guarda(trava);
    postados.push_back(std::move(acao));
  }
  TarefaJanela& xoTarefa() override { return tarefa; }
  Sequencias& xoSequencias() override { return sequencias; }
  bool xlEncerrando() const override { return encerrando; }

  // Runs what was posted so far, not what those post in turn.
  void xRodarPostadosAgora() {
    std::vector<std::function<void()>> lote;
    {
      std::lock_guard<std::mutex> guarda(trava);
      lote.swap(postados);
    }
    for (auto& acao : lote) acao();
  }
  // Runs what was posted so far, and what those post in turn.
  void xRodarPostados() {
    for (;;) {
      std::vector<std::function<void()>> lote;
      {
        std::lock_guard<std::mutex> guarda(trava);
        lote.swap(postados);
      }
      if (lote.empty()) return;
      for (auto& acao : lote) acao();
    }
  }
  // The texts sent so far.
  std::vector<std::string> xoEnviados() {
    std::lock_guard<std::mutex> guarda(trava);
    return enviados;
  }
  // The connection: authenticated (texts go) or down (xlEnviar fails).
  void xDefinirConexao(bool autenticada) {
    std::lock_guard<std::mutex> guarda(trava);
    conectada = autenticada;
    estadoWs = autenticada ? EstadoWs::autenticado : EstadoWs::desconectado;
  }

  ConfigFabrica fabrica = xoConfigFabrica();
  ConfiguracaoLocal* config = nullptr;
  std::filesystem::path pastaTemporaria;
  mutable RelogioTeste relogio;
  // Runs the parts' later callbacks as the test moves it.
  mutable AgendaTeste agenda{relogio};
  contratante::PlataformaContratante* plataforma = nullptr;
  RoteadorMensagens roteador;
  MaquinaChamado chamado;
  std::vector<ServidorIce> servidoresIce;
  SistemasCliente sistemasCliente;
  Sequencias sequencias;
  TarefaJanela tarefa{sequencias.tarefa};
  bool encerrando = false;

 private:
  std::mutex trava;
  bool conectada = true;
  EstadoWs estadoWs = EstadoWs::autenticado;
  std::vector<std::string> enviados;
  std::vector<std::function<void()>> postados;
};

}  // namespace vantor::testes
