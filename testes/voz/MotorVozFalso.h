/*
 * Lets a test of the host watch an engine through a RegistroMotorVoz that both share, so the
 * calls, callbacks and options stay readable after the engine is gone. Calls that ask for an
 * action are appended under the record's mutex, in the order they arrive; the queries leave no
 * text. No call fires a callback by itself: the test does that through eventos.
 */
#pragma once

// A voice engine for tests of its host: records the calls it gets as short
// texts and hands the test the host's callbacks, to fire from any thread.

#include <mutex>
#include <string>
#include <vector>

#include "voz/MotorVoz.h"

namespace vantor::testes {

struct RegistroMotorVoz {
  std::mutex mutex;
  std::vector<std::string> chamadas;  // "iniciar 501 1", "sinal 501 resposta", "mudo 1", ...
  MotorVoz::Eventos eventos;
  MotorVoz::Opcoes opcoes;
  bool temCamera = false;

  void xAnotar(std::string texto) {
    std::lock_guard<std::mutex> trava(mutex);
    chamadas.push_back(std::move(texto));
  }
  std::vector<std::string> xoChamadas() {
    std::lock_guard<std::mutex> trava(mutex);
    // The copy is made under the lock, so the test can search it while other threads add calls.
    return chamadas;
  }
};

class MotorVozFalso : public MotorVoz {
 public:
  MotorVozFalso(std::shared_ptr<RegistroMotorVoz> registro, Eventos eventos, Opcoes opcoes)
      : registro(std::move(registro)) {
    // A second engine on the same record replaces these, while the list of calls goes on growing.
    this->registro->eventos = std::move(eventos);
    this->registro->opcoes = opcoes;
  }
  void xIniciarChamada(std::int64_t chamadoId,
                       const std::vector<ServidorIce>& servidores) override {
    // Only the number of servers is kept: "iniciar 501 1" is call 501 with one server.
    registro->xAnotar("iniciar " + std::to_string(chamadoId) + " " +
                      std::to_string(servidores.size()));
  }
  void xAoSinal(std::int64_t chamadoId, const DadosVoz& dados) override {
    registro->xAnotar("sinal " + std::to_string(chamadoId) + " " + dados.tipo);
  }
  void xRefazerConexao() override { registro->xAnotar("refazer"); }
  void xDefinirMudo(bool mudo) override {
    registro->xAnotar(std::string("mudo ") + (mudo ? "1" : "0"));
  }
  void xLigarCamera(bool ligar) override {
    registro->xAnotar(std::string("camera ") + (ligar ? "1" : "0"));
  }
  void xEncerrarChamada() override { registro->xAnotar("encerrar"); }
  void xFinalizar() override { registro->xAnotar("finalizar"); }
  std::string xaDescricao() const override { return "voz de teste"; }
  EstatisticaVoz xoEstatistica() const override { return {}; }
  bool xlTemCamera() override { return registro->temCamera; }

 private:
  std::shared_ptr<RegistroMotorVoz> registro;
};

}  // namespace vantor::testes
