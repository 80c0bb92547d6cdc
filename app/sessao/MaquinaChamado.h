#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantor {

// Where the customer's support call stands.
enum class EstadoChamado : int {
  Livre = 0,          // no call
  Chamando = 1,       // the request is going out or waits for the server's first answer
  EmFila = 2,         // the server queued the call
  EmAtendimento = 3,  // an attendant accepted the call
};

// What the main window must do after a support-call event.
struct AcaoChamado {
  bool iniciarSessao = false;   // start (again) the remote-screen session of the call in service
  bool encerrarSessao = false;  // end the voice call and the remote-screen session
  std::vector<int64_t> cancelar{};  // call ids to cancel at the server now
  bool semResposta = false;         // the request got no first answer in time
  bool quedaNoAtendimento = false;  // the connection stayed lost too long during service
  bool erroServidor = false;        // the server refused the request
  bool atendenteTrocou = false;     // the call in service went to another attendant

  bool operator==(const AcaoChamado&) const = default;
};

// Follows the support call from the request through queue and service to
// its end. No input or output and no clock: every time is the caller's
// monotonic clock in milliseconds. UI thread only.
class MaquinaChamado {
 public:
  // Longest wait for the first answer to a sent request, and longest loss of
  // the connection during service; both are exceeded only when passed.
  static constexpr int64_t kLimiteRespostaMs = 30000;
  static constexpr int64_t kLimiteQuedaMs = 60000;

  EstadoChamado estado = EstadoChamado::Livre;
  bool pedidoEnviado = false;
  int64_t instanteEnvio = 0;
  int64_t chamadoId = 0;  // 0 while the server gave none
  int64_t posicao = 0;
  std::string nomeAtendente;
  // Answers still due for requests given up after they were sent.
  int respostasOrfas = 0;
  // Ids whose cancellation must reach the server on the next login; no id twice.
  std::vector<int64_t> cancelamentosPendentes;
  bool conexaoCaida = false;  // the connection was lost during service
  int64_t instanteQueda = 0;  // when that loss was first seen

  // True when a new request may go out (the machine was free).
  bool xlIniciarChamada();
  // The request was handed to the WebSocket client at `agora`.
  void xChamadaEnviada(int64_t agora);
  // The request could not be handed over: back to free. Always empty.
  AcaoChamado xoFalhaAntesDeEnviar();
  // Keeps an id whose cancellation could not be sent now.
  void xGuardarCancelamento(int64_t id);

  AcaoChamado xoAoMudarWs(bool autenticado, int64_t agora);
  AcaoChamado xoAoTique(int64_t agora, bool autenticado);
  AcaoChamado xoAoEmFila(int64_t id, int64_t novaPosicao);
  AcaoChamado xoAoAceito(int64_t id, const std::string& nome);
  AcaoChamado xoAoSessaoEncerrada(int64_t id);
  AcaoChamado xoAoErroServidor();
  AcaoChamado xoAoDesconectar();

 private:
  AcaoChamado xoDesistir(bool contarOrfa);
  AcaoChamado xoDesistirGuardandoCancelamento();
  void xVoltarLivre();
};

}  // namespace vantor
