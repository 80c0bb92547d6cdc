#pragma once

// A camera for the capture, engine and WebRTC tests: it offers the sizes the
// test sets, delivers a frame every `intervalo` (as a device would) in the
// layout the test sets, and can refuse opening, refuse configuring or fail
// while reading.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testes/comum/RelogioTeste.h"
#include "voz/Cameras.h"

namespace vantor {

struct EstadoCameraFalsa {
  std::mutex mutex;
  std::string nome = "Câmera de teste";
  std::vector<TamanhoCamera> tamanhos = {{1920, 1080}, {1280, 720}, {640, 480}};
  int32_t indicePedido = -99;  // the last index configured
  std::string erroAbrir;       // not empty: opening fails with it
  std::string erroConfigurar;  // not empty: configuring fails with it
  int32_t largura = 4, altura = 3, passo = 16;
  std::vector<uint8_t> quadro;  // the bytes of every frame, unless `gerarQuadro` is set
  // Fills each frame in place of `quadro` (called on the reader thread,
  // without the lock; set it before the camera opens).
  std::function<void(std::vector<uint8_t>& quadro)> gerarQuadro;
  std::chrono::milliseconds intervalo{33};
  // When set, each read also moves this clock by `intervalo`, after its real
  // wait: the time between frames is then exact on it.
  testes::RelogioTeste* relogio = nullptr;
  std::chrono::milliseconds atrasoAbrir{0};
  bool falhar = false;  // every read reports the camera gone
  int leituras = 0;

  // One size only, `largura` x `altura` with packed rows.
  void xTamanhoUnico(int32_t l, int32_t a) {
    tamanhos = {{l, a}};
    largura = l, altura = a, passo = l * 4;
  }
};

class CameraFalsa : public CameraAberta {
 public:
  explicit CameraFalsa(std::shared_ptr<EstadoCameraFalsa> e) : e_(std::move(e)) {}
  std::vector<TamanhoCamera> xoTamanhos() override {
    std::lock_guard<std::mutex> trava(e_->mutex);
    return e_->tamanhos;
  }
  bool xlConfigurar(int32_t indice, int32_t& largura, int32_t& altura, int32_t& passo,
                    std::string& erro) override {
    std::lock_guard<std::mutex> trava(e_->mutex);
    e_->indicePedido = indice;
    if (!e_->erroConfigurar.empty()) {
      erro = e_->erroConfigurar;
      return false;
    }
    largura = e_->largura, altura = e_->altura, passo = e_->passo;
    return true;
  }
  Leitura xeLer(const uint8_t*& dados, std::size_t& tamanho) override {
    std::chrono::milliseconds intervalo;
    testes::RelogioTeste* relogio = nullptr;
    {
      std::lock_guard<std::mutex> trava(e_->mutex);
      intervalo = e_->intervalo;
      relogio = e_->relogio;
    }
    std::this_thread::sleep_for(intervalo);
    if (relogio != nullptr) relogio->xAvancar(intervalo.count());
    std::function<void(std::vector<uint8_t>&)>* gerar = nullptr;
    {
      std::lock_guard<std::mutex> trava(e_->mutex);
      ++e_->leituras;
      if (e_->falhar) return Leitura::falha;
      if (e_->gerarQuadro) {
        gerar = &e_->gerarQuadro;
      } else {
        copia_ = e_->quadro;
      }
    }
    if (gerar != nullptr) (*gerar)(copia_);
    dados = copia_.data();
    tamanho = copia_.size();
    return Leitura::quadro;
  }

 private:
  std::shared_ptr<EstadoCameraFalsa> e_;
  std::vector<uint8_t> copia_;
};

class CamerasFalsas : public Cameras {
 public:
  std::shared_ptr<EstadoCameraFalsa> e = std::make_shared<EstadoCameraFalsa>();
  std::unique_ptr<CameraAberta> xoAbrirPrimeira(std::string& nome, std::string& erro) override {
    std::chrono::milliseconds atraso;
    {
      std::lock_guard<std::mutex> trava(e->mutex);
      atraso = e->atrasoAbrir;
    }
    std::this_thread::sleep_for(atraso);
    std::lock_guard<std::mutex> trava(e->mutex);
    if (!e->erroAbrir.empty()) {
      erro = e->erroAbrir;
      return nullptr;
    }
    nome = e->nome;
    return std::make_unique<CameraFalsa>(e);
  }
  bool xlTemCamera() override { return true; }
};

}  // namespace vantor
