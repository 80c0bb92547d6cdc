#pragma once

// The double of the WebSocket transport: connections that a test plans, on a
// clock the test controls, so the client's time limits and waits are checked
// without a server and without sleeping.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "servidor/TransporteWs.h"
#include "testes/comum/RelogioTeste.h"

namespace vantor::testes {

// What one planned connection brings and what was sent on it. Shared by the
// test and the connection; any thread.
class CanalWsTeste {
 public:
  // A reading handed to the client once `quando` ms have passed on the clock
  // since the connection opened (0: at the first read). Readings come out in
  // the order they were planned.
  void xPlanejar(LeituraWs leitura, std::int64_t quando = 0) {
    {
      std::lock_guard<std::mutex> guarda(trava_);
      planejadas_.push_back({quando, std::move(leitura)});
    }
    sinal_.notify_all();
  }
  // One text message, as a reading with one frame.
  void xPlanejarTexto(const std::string& texto, std::int64_t quando = 0) {
    LeituraWs leitura;
    leitura.quadroRecebido = true;
    leitura.eventos.push_back({EventoWs::Tipo::texto, texto});
    xPlanejar(std::move(leitura), quando);
  }
  // A control frame only (a protocol ping): traffic, but nothing to hand on.
  void xPlanejarQuadro(std::int64_t quando) {
    LeituraWs leitura;
    leitura.quadroRecebido = true;
    xPlanejar(std::move(leitura), quando);
  }
  // The connection ends with `erro`, as a read error would end it.
  void xPlanejarQueda(const std::string& erro, std::int64_t quando = 0) {
    LeituraWs leitura;
    leitura.fim = LeituraWs::Fim::encerrada;
    leitura.erro = erro;
    xPlanejar(std::move(leitura), quando);
  }

  std::vector<std::string> xoEnviados() {
    std::lock_guard<std::mutex> guarda(trava_);
    return enviados_;
  }

  // Time stands still on this connection: a read with nothing due waits a
  // little for a reading planned meanwhile and moves no clock (a test that
  // moves time itself, and must not see the connection's limits run out on
  // their own).
  void xPararTempo() {
    std::lock_guard<std::mutex> guarda(trava_);
    tempoParado_ = true;
  }

 private:
  friend class ConexaoWsTeste;

  struct Planejada {
    std::int64_t quando;
    LeituraWs leitura;
  };

  std::mutex trava_;
  std::condition_variable sinal_;
  std::deque<Planejada> planejadas_;
  std::vector<std::string> enviados_;
  bool tempoParado_ = false;
};

// A connection over a CanalWsTeste. A read with nothing due moves the clock
// by the whole wait, as a quiet socket would let that time pass; a reading
// planned for later is waited for up to its time.
class ConexaoWsTeste final : public ConexaoWs {
 public:
  ConexaoWsTeste(std::shared_ptr<CanalWsTeste> canal, RelogioTeste& relogio)
      : canal_(std::move(canal)), relogio_(relogio), aberta_(relogio.xnAgoraMs()) {}

  bool xlEnviar(const std::string& dados, bool binario, std::string&) override {
    std::lock_guard<std::mutex> guarda(canal_->trava_);
    canal_->enviados_.push_back(binario ? "binario:" + std::to_string(dados.size()) : dados);
    return true;
  }

  LeituraWs xoLer(int milissegundos) override {
    std::unique_lock<std::mutex> guarda(canal_->trava_);
    auto& planejadas = canal_->planejadas_;
    if (canal_->tempoParado_) {
      canal_->sinal_.wait_for(guarda, std::chrono::milliseconds(std::clamp(milissegundos, 0, 10)),
                              [&] { return !planejadas.empty(); });
    }
    const std::int64_t agora = relogio_.xnAgoraMs() - aberta_;
    if (!planejadas.empty() && planejadas.front().quando <= agora) {
      LeituraWs leitura = std::move(planejadas.front().leitura);
      planejadas.pop_front();
      return leitura;
    }
    if (canal_->tempoParado_) return {};
    std::int64_t passo = milissegundos;
    if (!planejadas.empty()) passo = std::min(passo, planejadas.front().quando - agora);
    relogio_.xAvancar(passo);
    return {};
  }

 private:
  std::shared_ptr<CanalWsTeste> canal_;
  RelogioTeste& relogio_;
  std::int64_t aberta_;
};

// Connection attempts in the planned order: each one fails with its text or
// opens over its channel. With nothing planned, an attempt waits until the
// client stops.
class TransporteWsTeste final : public TransporteWs {
 public:
  explicit TransporteWsTeste(RelogioTeste& relogio) : relogio_(relogio) {}

  // Shared with the test, which keeps planning after the transport moved
  // into the client.
  struct Plano {
    std::mutex trava;
    std::condition_variable sinal;
    std::deque<std::pair<std::string, std::shared_ptr<CanalWsTeste>>> tentativas;
    int feitas = 0;

    void xFalhar(const std::string& erro) {
      {
        std::lock_guard<std::mutex> guarda(trava);
        tentativas.push_back({erro, nullptr});
      }
      sinal.notify_all();
    }
    std::shared_ptr<CanalWsTeste> xoAbrir() {
      auto canal = std::make_shared<CanalWsTeste>();
      {
        std::lock_guard<std::mutex> guarda(trava);
        tentativas.push_back({"", canal});
      }
      sinal.notify_all();
      return canal;
    }
  };

  std::shared_ptr<Plano> xoPlano() { return plano_; }

  std::unique_ptr<ConexaoWs> xoConectar(const std::string&, const std::atomic<bool>& parar,
                                        std::string& erro) override {
    std::unique_lock<std::mutex> trava(plano_->trava);
    plano_->sinal.wait(trava, [&] { return parar.load() || !plano_->tentativas.empty(); });
    if (parar.load()) {
      erro = "interrompido";
      return nullptr;
    }
    auto [texto, canal] = std::move(plano_->tentativas.front());
    plano_->tentativas.pop_front();
    ++plano_->feitas;
    if (canal == nullptr) {
      erro = texto;
      return nullptr;
    }
    return std::make_unique<ConexaoWsTeste>(std::move(canal), relogio_);
  }

  void xAcordar() override {
    { std::lock_guard<std::mutex> guarda(plano_->trava); }
    plano_->sinal.notify_all();
  }

 private:
  RelogioTeste& relogio_;
  std::shared_ptr<Plano> plano_ = std::make_shared<Plano>();
};

}  // namespace vantor::testes
