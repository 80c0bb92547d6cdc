// The main window as host of the remote-screen engine: a stand-in engine
// fires the window's callbacks from threads of its own, as the real one
// does; the test looks at the status, the overlay, the drawing notice window
// and what reaches the server.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>

#include <algorithm>
#include <thread>

#include "testes/app/janelas/JanelaTeste.h"
#include "testes/comum/gui/DisposicaoJanela.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/comum/gui/RespostasPerguntas.h"

namespace vantor::testes {
namespace {

using json = nlohmann::json;

class TelaRemota : public JanelaTeste {
 protected:
  // A call in service: chamado 501 with Ana.
  void xEmAtendimento() {
    xCriarJanela();
    janela->Show();
    xEsperarAutenticado();
    ASSERT_NO_FATAL_FAILURE(xEmAtendimentoComAna());
    ASSERT_EQ(xaTitulo(), "Ana atendeu o chamado");
    ASSERT_TRUE(motor->eventos.aoTransmissao);
  }
  // The engine calls from a thread of its own; the window's part runs once
  // the UI thread gets to it.
  void xDoMotor(const std::function<void()>& chamada) {
    std::thread(chamada).join();
    xBombearEventos();
  }
  void xTransmissao(std::int64_t chamadoId, bool ligada) {
    xDoMotor([&] { motor->eventos.aoTransmissao(chamadoId, ligada); });
  }
  void xDesenhar(const ComandoEntrada& comando,
                 const RegiaoCaptura& regiao = {100, 50, 800, 600, 1}) {
    xDoMotor([&] { motor->eventos.aoDesenho(comando, regiao); });
  }
  static ComandoEntrada xoTraco(int id) {
    ComandoEntrada c;
    c.tipo = kEntradaDesenho;
    c.acao = 'p';
    c.id = id;
    c.pontos = {1000, 1000, 5000, 5000};
    return c;
  }
  static ComandoEntrada xoApagarTudo() {
    ComandoEntrada c;
    c.tipo = kEntradaDesenho;
    c.acao = 'l';
    return c;
  }
  long xnAvisosAoPainel() {
    return std::count(motor->chamadas.begin(), motor->chamadas.end(),
                      R"(painel {"t":"desenhoLimpo"})");
  }
  std::size_t xnTracos() {
    return janela->xoDesenhoAtendente().xoDesenho().xoModelo().xoTracos().size();
  }
};

TEST(PosicaoAvisoDesenho, CantoInferiorDireitoDaRegiao) {
  EXPECT_EQ(xoPosicaoAvisoDesenho({0, 0, 1920, 1080, 1}, 300, 40), wxPoint(1604, 984));
  EXPECT_EQ(xoPosicaoAvisoDesenho({-1280, 100, 1280, 1024, 2}, 300, 40), wxPoint(-316, 1028));
}

TEST_F(TelaRemota, TransmissaoDesenhoEAvisoComLimpar) {
  xEmAtendimento();
  xTransmissao(501, true);
  EXPECT_TRUE(janela->xoSessao().xlTransmitindo());
  EXPECT_EQ(xaTitulo(), "Ana está acessando este computador");

  xDesenhar(xoTraco(1));
  ASSERT_NE(janela->xoDesenhoAtendente().xoAviso(), nullptr);
  wxFrame* aviso = janela->xoDesenhoAtendente().xoAviso();
  EXPECT_EQ(aviso->GetTitle().utf8_string(), "Desenho da atendente");
  EXPECT_TRUE(aviso->IsShown());
  EXPECT_EQ(superficie->tracos, 1u);
  EXPECT_EQ(superficie->regiao.largura, 800);
  const wxSize tamanho = aviso->GetSize();
  ASSERT_TRUE(xlEsperarAte([&] { return aviso->GetPosition() != wxPoint(0, 0); }));
  EXPECT_EQ(aviso->GetPosition(), wxPoint(100 + 800 - tamanho.x - 16, 50 + 600 - tamanho.y - 56));
  EXPECT_NE(xoAcharPorRotulo(aviso, wxString::FromUTF8("A atendente está desenhando na sua tela.")),
            nullptr);

  // Further figures only update the overlay: still one notice window.
  xDesenhar(xoTraco(2));
  EXPECT_EQ(janela->xoDesenhoAtendente().xoAviso(), aviso);
  EXPECT_EQ(superficie->tracos, 2u);

  ASSERT_TRUE(xlClicar(xoAcharPorRotulo(aviso, "Limpar")));
  xBombearEventos();
  EXPECT_EQ(janela->xoDesenhoAtendente().xoAviso(), nullptr);
  EXPECT_EQ(xnTracos(), 0u);
  EXPECT_GE(superficie->ocultada, 1);
  EXPECT_EQ(xnAvisosAoPainel(), 1);

  // With nothing drawn, clearing tells the attendant nothing.
  janela->xLimparDesenho(true);
  EXPECT_EQ(xnAvisosAoPainel(), 1);

  // Closing the notice window (Alt+F4) clears like "Limpar".
  xDesenhar(xoTraco(3));
  ASSERT_NE(janela->xoDesenhoAtendente().xoAviso(), nullptr);
  janela->xoDesenhoAtendente().xoAviso()->Close();
  xBombearEventos();
  EXPECT_EQ(janela->xoDesenhoAtendente().xoAviso(), nullptr);
  EXPECT_EQ(xnTracos(), 0u);
  EXPECT_EQ(xnAvisosAoPainel(), 2);
}

// The window's own calls for the drawing, as the rest of the program makes
// them: clearing (telling the attendant only when the customer asked) and
// the notice, shown once.
TEST_F(TelaRemota, LimparEAvisoPelasChamadasDaJanela) {
  xEmAtendimento();
  xTransmissao(501, true);
  xDesenhar(xoTraco(1));
  ASSERT_NE(janela->xoDesenhoAtendente().xoAviso(), nullptr);
  janela->xLimparDesenho(true);
  EXPECT_EQ(janela->xoDesenhoAtendente().xoAviso(), nullptr);
  EXPECT_EQ(xnTracos(), 0u);
  EXPECT_EQ(xnAvisosAoPainel(), 1);

  janela->xMostrarAvisoDesenho({100, 50, 800, 600, 1});
  wxFrame* aviso = janela->xoDesenhoAtendente().xoAviso();
  ASSERT_NE(aviso, nullptr);
  EXPECT_EQ(aviso->GetTitle().utf8_string(), "Desenho da atendente");
  janela->xMostrarAvisoDesenho({0, 0, 1920, 1080, 1});
  EXPECT_EQ(janela->xoDesenhoAtendente().xoAviso(), aviso);

  xDesenhar(xoTraco(2));
  janela->xLimparDesenho(false);
  EXPECT_EQ(janela->xoDesenhoAtendente().xoAviso(), nullptr);
  EXPECT_EQ(xnTracos(), 0u);
  EXPECT_EQ(xnAvisosAoPainel(), 1);
}

// The shut-down's begin clears the drawing and closes its notice through
// the window's clearing, without telling the attendant.
TEST_F(TelaRemota, EncerramentoApagaODesenhoSemAvisarAAtendente) {
  xEmAtendimento();
  xTransmissao(501, true);
  xDesenhar(xoTraco(1));
  ASSERT_NE(janela->xoDesenhoAtendente().xoAviso(), nullptr);
  janela->xIniciarEncerramento();
  EXPECT_EQ(janela->xoDesenhoAtendente().xoAviso(), nullptr);
  EXPECT_EQ(xnTracos(), 0u);
  EXPECT_GE(superficie->ocultada, 1);
  EXPECT_EQ(xnAvisosAoPainel(), 0);
}

// A share the customer granted that fails (no picture from the desktop):
// the status says why in place of the wait, until a transmission runs.
TEST_F(TelaRemota, CompartilhamentoQueFalhaMostraOMotivo) {
  xEmAtendimento();
  ASSERT_TRUE(motor->eventos.aoFalhaTela);
  const std::string motivo = "a imagem da tela não chegou pelo PipeWire";
  const std::string detalhe = "A tela remota não pôde ser compartilhada: " + motivo;
  xDoMotor([&] { motor->eventos.aoFalhaTela(501, motivo); });
  EXPECT_EQ(xaTitulo(), "Ana atendeu o chamado");
  EXPECT_EQ(xaDetalhe(), detalhe);
  ASSERT_TRUE(xlEsperarAte([&] { return xoFalhasDisposicao(janela).empty(); }));

  // Another call's failure changes nothing.
  xDoMotor([&] { motor->eventos.aoFalhaTela(777, "outro"); });
  EXPECT_EQ(xaDetalhe(), detalhe);

  // A transmission that runs takes its place; once it stops, the wait again.
  xTransmissao(501, true);
  EXPECT_EQ(xaTitulo(), "Ana está acessando este computador");
  xTransmissao(501, false);
  EXPECT_EQ(xaTitulo(), "Ana atendeu o chamado");
  EXPECT_EQ(xaDetalhe(), "Preparando a tela remota...");
}

TEST_F(TelaRemota, FimDaTransmissaoEOutrosChamadosApagamSemAvisarAAtendente) {
  xEmAtendimento();

  // Not transmitting: drawings are ignored.
  xDesenhar(xoTraco(1));
  EXPECT_EQ(superficie->mostrada, 0);
  EXPECT_EQ(janela->xoDesenhoAtendente().xoAviso(), nullptr);

  xTransmissao(501, true);
  xDesenhar(xoTraco(1));
  ASSERT_NE(janela->xoDesenhoAtendente().xoAviso(), nullptr);
  // The attendant erases everything: the notice closes, nothing is sent.
  xDesenhar(xoApagarTudo());
  EXPECT_EQ(janela->xoDesenhoAtendente().xoAviso(), nullptr);
  EXPECT_TRUE(janela->xoSessao().xlTransmitindo());

  xDesenhar(xoTraco(2));
  ASSERT_NE(janela->xoDesenhoAtendente().xoAviso(), nullptr);
  xTransmissao(501, false);
  EXPECT_FALSE(janela->xoSessao().xlTransmitindo());
  EXPECT_EQ(janela->xoDesenhoAtendente().xoAviso(), nullptr);
  EXPECT_EQ(xnTracos(), 0u);
  EXPECT_EQ(xaTitulo(), "Ana atendeu o chamado");

  // "On" for a chamado that is not the one in service: treated as off.
  xTransmissao(502, true);
  EXPECT_FALSE(janela->xoSessao().xlTransmitindo());
  EXPECT_EQ(xnAvisosAoPainel(), 0);
}

// The drawing and its notice go as soon as the end begins, while it still
// waits for a worker, and the attendant is not told.
TEST_F(TelaRemota, EncerramentoApagaODesenhoLogoNoInicio) {
  xEmAtendimento();
  xTransmissao(501, true);
  xDesenhar(xoTraco(1));
  ASSERT_NE(janela->xoDesenhoAtendente().xoAviso(), nullptr);
  const int ocultadaAntes = superficie->ocultada;

  janela->xoSessao().xoTarefa().xDefinirOcupada(true);  // a worker that has not stopped yet
  RespostasPerguntas respostas;
  respostas.xResponder(true);  // "Fechar" to the service question
  janela->Close();
  xBombearEventos();
  ASSERT_TRUE(janela->xoSessao().xlEncerrando());
  ASSERT_FALSE(janela->xlEncerrado());  // still waiting for the worker
  EXPECT_EQ(janela->xoDesenhoAtendente().xoAviso(), nullptr);
  EXPECT_EQ(xnTracos(), 0u);
  EXPECT_GT(superficie->ocultada, ocultadaAntes);
  EXPECT_EQ(xnAvisosAoPainel(), 0);
  janela->xoSessao().xoTarefa().xDefinirOcupada(false);
}

TEST_F(TelaRemota, SinaisTextosEVideoDoMotorVaoPeloWebSocket) {
  xEmAtendimento();
  const auto& e = motor->eventos;
  ASSERT_TRUE(e.aoSinalTela && e.enviarBinarioWs && e.pendentesBinarioWs && e.aoEntradaTela &&
              e.aoDesenho);

  xDoMotor([&] { e.aoSinalTela(501, DadosSinal{"oferta", "v=0\r\n", "", ""}); });
  const json sinal = xoProxima("sinalTela");
  EXPECT_EQ(sinal.value("chamadoId", 0), 501);
  EXPECT_EQ(sinal["dados"], (json{{"tipo", "oferta"}, {"sdp", "v=0\r\n"}}));

  xDoMotor([&] { e.aoEntradaTela(501, R"({"t":"tela","w":320,"h":240})"); });
  const json entrada = xoProxima("entradaTela");
  EXPECT_EQ(entrada["dados"], (json{{"t", "tela"}, {"w", 320}, {"h", 240}}));

  bool aceito = false;
  xDoMotor([&] { aceito = e.enviarBinarioWs(std::string("\x01\xF5\x01\x00\x00\x03", 6)); });
  EXPECT_TRUE(aceito);
  ASSERT_TRUE(xlEsperarAte([&] {
    const auto bytes = servidor->xoComando({{"cmd", "ws_estado"}});
    return bytes.value("bytes_binarios", 0) >= 6;
  }));
  EXPECT_LT(e.pendentesBinarioWs(), 4194304u);
}

}  // namespace
}  // namespace vantor::testes
