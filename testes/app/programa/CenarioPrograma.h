#pragma once

// The steps of a whole support session with the real program, for scenario
// tests: the test plays the attendant through the local support server and
// the customer through the program's windows. The windows are read and their
// buttons pressed through the probe built into the test copy of the program
// (testes/app/programa/sonda); texts in native boxes (file choosers, yes/no
// questions) are typed with XTest.
//
// Each step checks what the other side received and fails the test (gtest
// assertions) otherwise; call them under ASSERT_NO_FATAL_FAILURE. When the
// test has failed, the fixture leaves, in <build>/capturas, a picture of the
// program's display, its log and the probe's view of its windows, named
// after the test and the step that was running (CenarioPrograma-<teste>-<passo>.*).

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "testes/app/programa/ProgramaTeste.h"
#include "testes/comum/ServidorTeste.h"

namespace vantor {
class JanelaTeste;
class ServidorPulseTeste;
}  // namespace vantor

namespace vantor::testes {

// A network of the test's own with loopback only: entered by the calling
// thread (the one that then starts the local server, the peers and the
// program, which inherit it) and left when destroyed. In it the program's
// WebRTC, which gathers on every interface, offers 127.0.0.1 only, the
// address the aiortc attendant keeps to. Needs the right to create
// namespaces; without it `erro` says why and nothing changes.
class RedeSoLoopback {
 public:
  RedeSoLoopback();
  ~RedeSoLoopback();
  RedeSoLoopback(const RedeSoLoopback&) = delete;
  RedeSoLoopback& operator=(const RedeSoLoopback&) = delete;
  bool xlAtiva() const { return ativa; }
  // Shapes what leaves through its loopback (everything of the test: the
  // program, the server, the peers) with a token bucket: a rate as `tc`
  // writes it ("1mbit", "300kbit"), "parado" for a link that drops
  // everything, "" for none. False (and `erro`) when `tc` failed.
  bool xlLimitar(const std::string& taxa);
  std::string erro;

 private:
  int original = -1;
  int tap = -1;
  bool ativa = false;
};

// A request to the program's probe; {"ok": false, "erro"} when it did not answer.
nlohmann::json xoPerguntarSonda(const std::string& caminho, const nlohmann::json& pedido);
// Whether the first text field of the shown window with that title holds
// the keyboard focus in the program (asked of its probe): keys typed through
// the display from then on reach that field.
bool xlFocoNoPrimeiroCampo(const std::string& caminhoSonda, const std::string& titulo);

class CenarioPrograma : public testing::Test {
 protected:
  CenarioPrograma();
  ~CenarioPrograma() override;
  void TearDown() override;

  // Names the step that runs now (for the failure's files).
  void xPasso(const std::string& nome);
  // On the test's output after a failure: whether the program still runs,
  // its windows as the probe saw them (`janelas`, its answer) and the end of
  // its log.
  void xMostrarResumoFalha(const nlohmann::json& janelas);

  // The first start: the enrolment dialog typed into, the first-run question
  // answered with its default, the login with the token received.
  void xIniciarEAtivar();
  // The attendants' list: Ana (11) free, Bia (12) busy.
  void xEnviarAtendentes();
  // Clicks the attendant's button; the server gets "chamarAtendente".
  void xChamar(const std::string& rotulo, std::int64_t atendenteId);
  // The call is queued at that position; the status says so.
  void xNaFila(std::int64_t chamadoId, int posicao);
  // The attendant takes the call; the status says so.
  void xAceito(std::int64_t chamadoId, const std::string& atendente);
  // The chat window opened from "Chat com a atendente".
  void xAbrirChat();
  // The customer writes and sends; the server gets "enviarChat" and echoes it.
  void xChatDoCliente(const std::string& texto);
  // The attendant writes; the chat shows it.
  void xChatDaAtendente(const std::string& texto);
  // The customer attaches a file through the file chooser; the server gets
  // the upload and the "enviarChat" that cites it, then echoes it.
  void xAnexoDoCliente(const std::string& nome, const std::string& conteudo);

  // Whether the WebRTC steps can run here (the network of the test's own);
  // says why not otherwise.
  bool xlComWebrtc();
  // Starts the aiortc attendant(s) behind the server's relay early: Python
  // takes a while to start on a busy machine.
  void xLigarAtendentes();
  // The remote screen (CenarioProgramaTela.cpp), with the aiortc attendant
  // behind the server's relay: the attendant opens it and sees the display,
  // clicks and types into a window of the test's, draws and sees the drawing
  // in the video; the customer clears it ("Limpar") and the attendant is
  // told; the attendant closes the screen.
  void xTelaRemota();
  // Its first part: the attendant opens the screen (her offer and answer
  // through the relay) and the status says she is accessing this computer.
  void xAbrirTelaRemota();
  // The attendant draws a filled patch over (3/4, 3/4) of the screen.
  void xDesenhar();
  // The screen the program shares in a soak, as the desktop makes it.
  struct TelaCarga {
    std::string nome;  // the desktop, for the figures ("X11", "GNOME")
    // Turns the whole shared screen to one colour (0xRRGGBB).
    std::function<void(std::uint32_t)> pintar;
    // Started before each share's "pronto" and kept until the share shows
    // (GNOME: the customer's answer to the portal's dialog); may be empty.
    std::function<std::shared_ptr<void>()> consentir;
  };
  // Consecutive calls with the screen changing (CenarioProgramaCarga.cpp),
  // asked for by SUPORTE_CHAMADAS_TELA_CARGA (how many; skipped without it)
  // and run beside a load by scripts/chamadas-tela-carga.sh. In each the
  // attendant opens the screen, the screen changes every
  // SUPORTE_CHAMADAS_TELA_INTERVALO_MS (1000) for SUPORTE_CHAMADAS_TELA_SEGUNDOS
  // (60) while she watches each change reach her picture, then she closes
  // the screen and ends the call; then SIGTERM.
  // Fails on a picture stopped over 5 s unless the program ended the share
  // in words within 60 s and closed it, on a close not done 60 s after the
  // end, on a call whose share sends no picture, and on an end that is not
  // the program's usual one. Prints each call's figures and the whole's;
  // the program's log and the peer's lines go to the captures' folder.
  void xChamadasSeguidasSobCarga(const TelaCarga& tela);
  // The X11 screen of the soak: the test's window over the whole display.
  TelaCarga xoTelaCargaX11();
  // Before the program starts: the private PulseAudio it will use and the
  // aiortc attendant for the voice behind the server's relay.
  void xPrepararSom();
  // The voice call (CenarioProgramaVoz.cpp): the attendant calls, the ring
  // is heard, the customer answers, audio both ways, the recording asked and
  // authorised with its indicator shown, the customer hangs up.
  void xVoz();
  // The attendant asks to record the call; the customer authorises it; the
  // server gets "respostaGravacao" and starts the recording.
  void xGravacaoAutorizada();
  // A folder of the maker's systems (nodra, pirel, melvo with today's night
  // backup of Pirel), stored as the system folder in suporte.ini.
  void xPrepararPastaSistema();
  // The attendant asks for the Pirel night backup; the customer authorises
  // it; the program zips, uploads with tus and has it confirmed; the server
  // gets the answer, the progress up to 100 and the whole file.
  void xBackupAutorizado(std::int64_t lote, std::int64_t pedidoId);
  // The attendant ends the call; the status is back to ready and the
  // rating box opens.
  void xEncerradoPelaAtendente();
  // Chooses `nota` stars, writes the comment and sends; the server gets
  // "avaliarAtendimento".
  void xAvaliar(int nota, const std::string& comentario);
  // "Sair" from the menu: the program closes its connection and ends with 0.
  void xSair();

  // Sends a server message to the program.
  void xEnviar(const nlohmann::json& mensagem);
  // The program's next message of that type (from `proxima` on); null when
  // none came in time. `proxima` moves past it.
  nlohmann::json xoProxima(const std::string& tipo,
                           std::chrono::milliseconds limite = std::chrono::seconds(60));
  // The first line the peer `nome` printed that satisfies `condicao` (taken
  // out of its output); null when none came in time.
  nlohmann::json xoDoPar(const std::string& nome,
                         const std::function<bool(const nlohmann::json&)>& condicao,
                         std::chrono::milliseconds limite = std::chrono::seconds(60));
  // The probe's answer / its view of the windows.
  nlohmann::json xoSonda(const nlohmann::json& pedido);
  nlohmann::json xoJanela(const std::string& titulo);
  // Whether the shown window with that title has a control whose label (or
  // text) contains the text (a shown control unless `soVisiveis` is false).
  bool xlTemTexto(const std::string& titulo, const std::string& trecho, bool soVisiveis = true);
  // Waits until the shown window with that title has a control whose label
  // (or text) contains the text; a shown control unless `soVisiveis` is
  // false (a page of a notebook behind another).
  bool xlEsperarTexto(const std::string& titulo, const std::string& trecho,
                      std::chrono::milliseconds limite = std::chrono::seconds(60),
                      bool soVisiveis = true);
  // Clicks a button by label in that window, waiting for it to be enabled.
  void xClicar(const std::string& titulo, const std::string& rotulo);
  // Every text of the main window, one a line (for failure messages).
  std::string xaTituloStatus();

  RedeSoLoopback rede;  // first: everything below starts inside it
  ProgramaTeste programa;
  ServidorTeste servidor{ServidorTeste::Certificado::Confiavel, SUPORTE_PORTA_PROGRAMA_TESTE};
  std::filesystem::path sonda;
  pid_t pid = -1;
  std::size_t proxima = 0;
  std::int64_t chamado = 0;
  std::string atendente;
  std::int64_t proximoIdChat = 1;
  std::string passo = "inicio";
  std::filesystem::path pastaSistema;
  std::string zipMadrugada;  // the night backup's file name
  std::unique_ptr<JanelaTeste> janelaTeste;
  std::unique_ptr<ServidorPulseTeste> som;
};

inline const char* kTituloAtivacao = "Ativação — Suporte Sistemas Vantor";

}  // namespace vantor::testes
