#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ValidacaoSinal.h"
#include "voz/ToqueDuracao.h"

namespace vantor {

// Where the voice call stands.
enum class EstadoVoz : int32_t {
  VozLivre = 0,      // no voice call
  VozTocando = 1,    // the attendant calls: the ring tone plays
  VozLigando = 2,    // the customer calls and waits for "atender"
  VozEmChamada = 3,  // answered; the audio runs or is being (re)connected
};

// What the main window must do after a voice-call event, carried out in a
// fixed order: log, signals, stop ring, end engine, start engine, new
// connection, mute, status and ring, redraw.
struct AcaoVoz {
  int64_t chamadoId = 0;           // the call the action (and its signals) belongs to
  std::vector<DadosVoz> sinais{};  // sent in order, each as one "sinalVoz"
  bool tocar = false;              // start the looped ring tone and call the user's attention
  bool pararToque = false;         // stop the ring tone if it plays
  bool iniciarMotor = false;       // start the engine's call (also clears the status)
  bool refazerConexao = false;     // new peer connection and offer for the running call
  bool encerrarMotor = false;      // end the engine's call
  bool aplicarMudo = false;        // pass the machine's `mudo` to the engine
  bool repassarAoMotor = false;    // hand the received signal to the engine
  bool atualizar = false;          // redraw the voice panel
  std::string textoStatus{};       // new status text; empty = no change
  bool limparStatus = false;       // clear the status text
  std::string linhaLog{};          // one info line for the log; empty = none

  bool operator==(const AcaoVoz&) const = default;
};

// The course of the voice call with the attendant of the support call in
// service. No input or output and no clock: `agora` is the caller's
// monotonic clock in milliseconds. UI thread only.
class MaquinaVoz {
 public:
  static constexpr int64_t kLimiteToqueMs = 40000;    // ringing or calling unanswered
  static constexpr int64_t kLimiteConexaoMs = 20000;  // wait for the audio after answer or offer
  static constexpr int64_t kAtrasoOfertaMs = 3000;    // from a drop to the new offer
  static constexpr int32_t kMaximoNovasOfertas = 3;

  EstadoVoz estado = EstadoVoz::VozLivre;
  int64_t chamadoId = 0;
  std::string nomeAtendente;
  int64_t inicioToque = 0;     // ringing or calling began
  int64_t inicioConversa = 0;  // answered; origin of the duration
  int64_t marcaConexao = 0;    // the audio wait counts from here
  int64_t proximaOferta = 0;   // planned new offer; 0 = none
  int32_t novasOfertas = 0;    // since the audio was last up
  bool conectado = false;
  bool jaConectou = false;
  bool mudo = false;
  bool atendenteNoMudo = false;
  bool semMicrofone = false;

  // The customer's buttons.
  AcaoVoz xoLigar(int64_t id, const std::string& nome, int64_t agora);
  AcaoVoz xoAtender(int64_t agora);
  AcaoVoz xoRecusar();
  AcaoVoz xoDesligar(int64_t agora);
  AcaoVoz xoAlternarMudo();

  // A call signal from the attendant ("chamar", "atender", "recusar",
  // "desligar" with its `motivo`, "mudo" with `ativo`, "resposta",
  // "candidato"), already validated, for the support call in service.
  AcaoVoz xoAoSinal(int64_t id, const std::string& nome, const DadosVoz& dados, int64_t agora);
  // The server refused a voice signal of call `id`.
  AcaoVoz xoAoErroServidor(int64_t id, int64_t agora);

  // Reports of the engine.
  AcaoVoz xoAoConexao(bool audioConectado, int64_t agora);
  AcaoVoz xoAoSemMicrofone();

  AcaoVoz xoAoTique(int64_t agora);
  // Ends the call without telling the attendant (the support call ended,
  // another one began, the program closes).
  AcaoVoz xoEncerrarSemAviso(const std::string& motivo, int64_t agora);

  // Whole seconds since the answer; 0 outside a call.
  int64_t xnSegundosChamada(int64_t agora) const;
  // Back to free, as at the end of a call, without an action.
  void xZerar();
  // Straight into a running call, whatever the state.
  AcaoVoz xoComecarChamada(int64_t agora);

 private:
  AcaoVoz xoTerminar(const std::string& texto, const std::string& motivo, int64_t agora);
  void xEntrarEmChamada(int64_t agora);
  std::string xaDuracao(int64_t agora) const;
  AcaoVoz xoFalhaConexao(int64_t agora);
};

}  // namespace vantor
