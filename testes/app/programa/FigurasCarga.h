#pragma once

// The figures of the consecutive calls' soak (CenarioProgramaCarga.cpp):
// each call's, the attendant's connectivity checks counted in the calls they
// were sent in, and what is printed (scripts/chamadas-tela-carga.sh reads
// the lines "chamada N (…" and "chamadas sob carga (…").

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantor::testes {

inline constexpr double kFaltaMaximaCarga = 5.0;       // s with no picture, the screen changing
inline constexpr double kPrazoFechamentoCarga = 60.0;  // s to "conexão fechada"
inline constexpr double kVerificacaoLentaCarga = 0.5;  // s: a check answered later is slow

// One call's figures.
struct ChamadaCarga {
  double inicio = 0;       // its "pronto"
  double fim = 0;          // the attendant's end of the screen
  bool enviou = false;     // her picture showed the screen
  double primeiro = -1;    // s from "pronto" to that
  double ultimo = 0;       // arrival of the last frame
  double falta = 0;        // longest time without a frame while the screen changed
  double inicioFalta = 0;  // when that stop began (its last frame before)
  int mudancas = 0, vistas = 0;
  double atraso = 0;         // the slowest change to reach her picture
  std::string palavras;      // the program's line ending the share before the call's end
  double palavrasEm = 0;     // when the test saw it
  double fechadaEm = 0;      // when the test saw "conexão fechada" (0: not yet)
  double fechamento = -1;    // s to "conexão fechada" (-1: not within kPrazoFechamentoCarga)
  std::string estado = "?";  // her connection's last state
  int conexao = -1;          // the peer's connection of the call (-1: not known)
  // Her checks sent during the call: how many, answered slowest, slow, unanswered.
  int verificacoes = 0, lentas = 0, semResposta = 0;
  double maiorVerificacao = 0, maiorLaco = 0;
  // A dead link in the middle of the call: when it began and came back (0:
  // none), and s from its return to her picture of the first change made
  // after it (-1: none seen).
  double corteEm = 0, voltaEnlace = 0, atualAposVolta = -1;
};

// Counts her checks ("verificacao" events of the aiortc peer) in the calls
// they were sent in, from the call's "pronto" to her end of the screen
// (those after it meet a connection the program closed), on the call's
// own connection.
void xContarVerificacoes(std::vector<ChamadaCarga>& chamadas,
                         const std::vector<nlohmann::json>& verificacoes);
// Prints each call's figures and the whole run's; a change every
// `intervalo` to `intervaloMaximo` s; `encerrado`: s from SIGTERM to "app
// encerrado" (-1: it did not come).
void xImprimirFiguras(const std::string& nome, const std::vector<ChamadaCarga>& chamadas, int vezes,
                      double segundos, double intervalo, double intervaloMaximo, double encerrado,
                      const std::string& arquivos);

}  // namespace vantor::testes
