/*
 * Drives a chat window with synthetic input and server items, then checks its texts, colours,
 * buttons and clickable stretches. The base fixture builds the window with two callbacks that
 * record into plain vectors: one for messages handed over for sending, one for addresses to open.
 * Tests start a session, connect and show the window, then feed it items through xAoHistorico and
 * xAoMensagem and read the result back from the controls. Results that depend on layout, timers or
 * the window system are awaited by pumping events, while the rest is checked right after the call.
 * A derived fixture adds a timer that acts on a modal dialog while it is open, and a helper near
 * the end measures whether labels are fully visible.
 */
#include "chat/janela/JanelaChat.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <string>
#include <vector>

#include <wx/sizer.h>

#include "testes/chat/janelas/ChatComJanela.h"
#include "testes/comum/gui/CapturaTela.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/comum/gui/JanelasX11.h"

namespace vantor {
namespace {

using testes::xBombearEventos;
using testes::xlEsperarAte;

// One call of the send callback. The field order matters, because SetUp fills it by position from
// the callback's arguments.
struct Envio {
  std::int64_t chamadoId;
  std::string texto;
  std::int64_t anexoId;
};

// Who wrote an item. MensagemChat has no flag for the client: xoItem marks a client's item by
// leaving both daAtendente and doSistema false.
enum class Autor { cliente, atendente, sistema };

// Builds an item whose time follows from its id, so that expected texts can be written by hand: id
// 5 gives 09:05 and id 10 gives 09:10. From id 60 on the minute starts again at 0, so the shown
// time then no longer grows with the id.
MensagemChat xoItem(std::int64_t id, Autor autor, const std::string& texto,
                    std::int64_t chamadoId = 42) {
  MensagemChat item;
  item.id = id;
  item.chamadoId = chamadoId;
  item.daAtendente = autor == Autor::atendente;
  item.doSistema = autor == Autor::sistema;
  item.texto = texto;
  item.criadoEmData.ano = 2026;
  item.criadoEmData.mes = 5;
  item.criadoEmData.dia = 4;
  item.criadoEmData.hora = 9;
  item.criadoEmData.minuto = static_cast<int>(id % 60);
  return item;
}

// Converts to UTF-8 so that accented text can be compared with the narrow literals of the tests.
std::string xaTexto(wxTextCtrl* controle) { return controle->GetValue().utf8_string(); }

// Holds the window under test and what its callbacks recorded. The callbacks capture the fixture
// itself, so the window must be gone before the vectors are destroyed; TearDown sees to that.
class JanelaChatTeste : public testing::Test {
 protected:
  void SetUp() override {
    // The clock of the window's agenda.
    ConfigAnexosChat config(xoRelogioSistema());
    config.url = "https://localhost:1/api/chat/anexo";
    chat = std::make_unique<testes::ChatComJanela>(
        wxColour(150, 0, 120), std::move(config),
        [this](std::int64_t id, const std::string& texto, std::int64_t anexo) {
          // The call is recorded before it is answered, so a refused message also counts in
          // envios. aceitar is read at the time of the call, which lets a test change the answer
          // after SetUp.
          envios.push_back({id, texto, anexo});
          return aceitar;
        });
    janela = chat->janela;
    // Short enough for a test to wait for the missing echo, and below the 600 ms that the echo
    // test pumps to prove that the deadline was cancelled.
    chat->conversa->xDefinirPrazoEco(400);
    // Stands in for opening an address outside the program: the address is only recorded, and the
    // window is told that opening worked.
    janela->xDefinirAbrir([this](const std::string& alvo) {
      abertos.push_back(alvo);
      return true;
    });
  }
  // Members are destroyed in reverse order of declaration, so chat, declared first, would outlive
  // envios and abertos. Resetting it here ends it while everything its callbacks refer to still
  // exists.
  void TearDown() override { chat.reset(); }

  // A session of call 42 with the attendant "Ana", connected, shown.
  void xAbrirSessao(const std::string& atendente = "Ana") {
    janela->xIniciarSessao(42, atendente);
    janela->xDefinirConexao(true);
    janela->xMostrar();
    // A fatal assertion in a helper ends only the helper; the calling test goes on after the
    // failure is recorded.
    ASSERT_TRUE(xlEsperarAte([&] { return janela->IsShown(); }));
  }

  // Replaces the whole input and passes a key-down event straight to the control's handler. It
  // needs no keyboard focus and is handled before the call returns, so the caller can check the
  // notice and the recorded sends at once.
  void xDigitarEEnviar(const std::string& texto) {
    janela->xoEntrada()->SetValue(wxString::FromUTF8(texto));
    wxKeyEvent enter(wxEVT_KEY_DOWN);
    enter.m_keyCode = WXK_RETURN;
    enter.SetEventObject(janela->xoEntrada());
    janela->xoEntrada()->GetEventHandler()->ProcessEvent(enter);
  }

  // The left button released over the middle of a clickable stretch, as the
  // toolkit delivers it to the history control.
  void xClicarRegiao(const JanelaChat::RegiaoClicavel& regiao) {
    wxTextCtrl* historico = janela->xoHistoricoTexto();
    // A release while text is selected counts as the end of a selection and not as a click, so any
    // selection is dropped first.
    historico->SetSelection(0, 0);
    // The middle keeps the point away from both ends of the stretch. For an eight-character
    // "[Copiar]" starting at position 10, with fim at 18, it is position 14.
    const long meio = (regiao.inicio + regiao.fim) / 2;
    // The text view lays its lines out when idle.
    ASSERT_TRUE(xlEsperarAte([&] {
      // Asks the control which character lies under the point that will be clicked, and retries
      // until that character belongs to the stretch. The offset of (2, 4) moves from the corner of
      // the character's cell into the character.
      long achada = -1;
      return historico->HitTest(historico->PositionToCoords(meio) + wxPoint(2, 4), &achada) ==
                 wxTE_HT_ON_TEXT &&
             achada >= regiao.inicio && achada < regiao.fim;
    }));
    // Computed again after the wait, since coordinates taken before the layout settled may be out
    // of date.
    const wxPoint ponto = historico->PositionToCoords(meio);
    wxMouseEvent solto(wxEVT_LEFT_UP);
    solto.SetPosition(ponto + wxPoint(2, 4));
    solto.SetEventObject(historico);
    historico->GetEventHandler()->ProcessEvent(solto);
  }

  // The notice as given (its label holds it broken into lines).
  std::string xaAviso() const { return janela->xaTextoAviso().utf8_string(); }
  // Tells an error notice from an ordinary one by its colour, which is how the user sees the
  // difference.
  bool xlAvisoErro() const { return janela->xoRotuloAviso()->GetForegroundColour() == xoCorErro(); }

  // Declared before the vectors its callbacks write to, hence the explicit reset in TearDown.
  // janela is a plain pointer taken from it in SetUp.
  std::unique_ptr<testes::ChatComJanela> chat;
  JanelaChat* janela = nullptr;
  std::vector<Envio> envios;
  std::vector<std::string> abertos;
  // The answer the send callback gives; false makes the window treat the message as refused.
  bool aceitar = true;
};

TEST_F(JanelaChatTeste, HistoricoMostraCadaTipoDeItemComSeusEstilosERegioes) {
  // The empty attendant name brings out the generic "Atendente" heading for an item without
  // nomeAutor. Items that carry "Bia" show that name instead.
  xAbrirSessao("");
  MensagemChat sistema = xoItem(1, Autor::sistema, "Atendimento iniciado www.x.com.br");
  MensagemChat cliente = xoItem(2, Autor::cliente, "veja https://exemplo.com.br/a?b=1");
  MensagemChat atendente = xoItem(3, Autor::atendente, "rode isto:\n```\nls -l\n```\ndepois `pwd`");
  // A code block with nothing in it still gets a line with one blank and its own "[Copiar]", and
  // its region carries an empty text.
  MensagemChat vazio = xoItem(4, Autor::atendente, "```\n```");
  vazio.nomeAutor = "Bia";
  MensagemChat imagem = xoItem(5, Autor::atendente, "");
  imagem.nomeAutor = "Bia";
  imagem.temAnexo = true;
  imagem.anexo = {77, "tela.png", 2048, "image/png", true, 0, 0};
  MensagemChat arquivo = xoItem(6, Autor::cliente, "segue");
  arquivo.temAnexo = true;
  // 1572864 bytes are 1.5 times 1048576, shown as "1,5 MB" with a decimal comma; the image's 2048
  // bytes above become "2 KB". The imagem flag decides between "[Ver imagem]" and "[Salvar...]".
  arquivo.anexo = {78, "nota.pdf", 1572864, "application/pdf", false, 0, 0};
  janela->xAoHistorico({sistema, cliente, atendente, vazio, imagem, arquivo});

  const std::string texto = xaTexto(janela->xoHistoricoTexto());
  EXPECT_EQ(texto,
            "Atendimento iniciado www.x.com.br  (09:01)\n\n"
            "Você  09:02\nveja https://exemplo.com.br/a?b=1\n\n"
            "Atendente  09:03\nrode isto:\nls -l\n[Copiar]\ndepois pwd\n\n"
            "Bia  09:04\n \n[Copiar]\n\n"
            "Bia  09:05\nAnexo: tela.png (2 KB)  [Ver imagem]\n\n"
            "Você  09:06\nsegue\nAnexo: nota.pdf (1,5 MB)  [Salvar...]\n\n");

  // The system item's link is not clickable; the others are, in text order.
  const auto& regioes = janela->xoRegioes();
  // Fatal on purpose, because the checks below index the regions directly.
  ASSERT_EQ(regioes.size(), 5u);
  EXPECT_EQ(regioes[0].texto, "https://exemplo.com.br/a?b=1");
  EXPECT_TRUE(regioes[1].codigo);
  EXPECT_EQ(regioes[1].texto, "ls -l");
  EXPECT_TRUE(regioes[2].codigo);
  EXPECT_EQ(regioes[2].texto, "");
  EXPECT_EQ(regioes[3].anexoId, 77);
  EXPECT_TRUE(regioes[3].imagem);
  EXPECT_EQ(regioes[4].anexoId, 78);
  EXPECT_FALSE(regioes[4].imagem);
  // Region bounds are character positions, so the text must be cut as a wxString. In UTF-8 the "ê"
  // of "Você" takes two bytes, and later positions would no longer match.
  const wxString largo = janela->xoHistoricoTexto()->GetValue();
  for (const auto& regiao : regioes) {
    const wxString trecho = largo.Mid(regiao.inicio, regiao.fim - regiao.inicio);
    EXPECT_TRUE(trecho == "https://exemplo.com.br/a?b=1" || trecho == "[Copiar]" ||
                trecho == "[Ver imagem]" || trecho == "[Salvar...]")
        << trecho.utf8_string();
  }

  // Styles where they tell the kinds apart.
  wxTextCtrl* historico = janela->xoHistoricoTexto();
  // Reads the style at the first occurrence of a text, plus an offset that steps inside the styled
  // run. The searched text must therefore occur first in the item that is meant.
  const auto estilo = [&](const std::string& busca, int desloc = 0) {
    wxTextAttr atributo;
    const int pos = largo.Find(wxString::FromUTF8(busca));
    EXPECT_NE(pos, wxNOT_FOUND) << busca;
    historico->GetStyle(pos + desloc, atributo);
    return atributo;
  };
  EXPECT_EQ(estilo("Você").GetTextColour(), xoCorPropria());
  // The colour handed to ChatComJanela in SetUp, so this also checks that it reaches the
  // attendant's heading.
  EXPECT_EQ(estilo("Atendente  ").GetTextColour(), wxColour(150, 0, 120));
  EXPECT_EQ(estilo("veja").GetTextColour(), wxColour(0, 0, 0));
  EXPECT_EQ(estilo("https://", 1).GetTextColour(), wxColour(0, 90, 200));
  EXPECT_TRUE(estilo("https://", 1).GetFont().GetUnderlined());
  EXPECT_EQ(estilo("ls -l", 1).GetBackgroundColour(), wxColour(238, 238, 238));
  EXPECT_EQ(estilo("Atendimento", 1).GetTextColour(), xoCorSistema());
  EXPECT_EQ(estilo("Anexo: tela", 1).GetTextColour(), xoCorAnexo());

  EXPECT_FALSE(testes::xaSalvarCaptura("chat-historico", janela).empty());
}

TEST_F(JanelaChatTeste, CliqueEmCopiarPoeOBlocoNaAreaDeTransferencia) {
  xAbrirSessao();
  janela->xAoHistorico({xoItem(1, Autor::atendente, "```\ngit status\n  && make\n```")});
  ASSERT_EQ(janela->xoRegioes().size(), 1u);
  xClicarRegiao(janela->xoRegioes()[0]);
  // The notice is awaited before the clipboard is read, as it tells that the copy has been
  // handled.
  ASSERT_TRUE(xlEsperarAte([&] { return xaAviso() == "Código copiado."; }));
  EXPECT_FALSE(xlAvisoErro());
  // GetData needs an open clipboard, so failing to open it ends the test. It is closed before the
  // comparison so that other users of the clipboard are not kept out.
  ASSERT_TRUE(wxTheClipboard->Open());
  wxTextDataObject dados;
  EXPECT_TRUE(wxTheClipboard->GetData(dados));
  wxTheClipboard->Close();
  // The fences and the line break before the closing one are gone, but the two blanks that indent
  // the second line are kept.
  EXPECT_EQ(dados.GetText().utf8_string(), "git status\n  && make");
}

TEST_F(JanelaChatTeste, CliqueQueTerminaUmaSelecaoSoSeleciona) {
  xAbrirSessao();
  janela->xAoHistorico({xoItem(1, Autor::atendente, "```\nx\n```")});
  // A copy, so the bounds stay the same whatever the window does with its own list; at() throws if
  // there is no region.
  const auto regiao = janela->xoRegioes().at(0);
  wxTextCtrl* historico = janela->xoHistoricoTexto();
  // The selection covers the whole "[Copiar]" stretch, so the release below lands on a clickable
  // place and only the standing selection keeps it from copying.
  historico->SetSelection(regiao.inicio, regiao.fim);
  ASSERT_TRUE(xlEsperarAte([&] { return historico->PositionToCoords(regiao.inicio).y > 0; }));
  wxMouseEvent solto(wxEVT_LEFT_UP);
  solto.SetPosition(historico->PositionToCoords(regiao.inicio + 1) + wxPoint(2, 4));
  historico->GetEventHandler()->ProcessEvent(solto);
  // There is no event to wait for when nothing should happen, so the test gives a wrong copy some
  // time to show its notice.
  testes::xBombearDurante(std::chrono::milliseconds(200));
  EXPECT_EQ(xaAviso(), "");
}

// The link dialog as the user meets it: a real Enter key cancels it, the
// "Abrir" button opens the address the link stands for.
class DialogoLinkTeste : public JanelaChatTeste {
 protected:
  // Runs `acao` on the modal dialog every 100 ms while it is open (a key
  // reaches it only once it is mapped and focused).
  void xAoAbrirDialogo(std::function<void(wxDialog*)> acao) {
    // Replaces the previous action and restarts the attempt count, so one test can handle several
    // dialogs in turn. titulo and site keep their last values.
    acaoDialogo = std::move(acao);
    tentativas = 0;
    vigia.Start(100);
  }
  // Binds the timer that xAoAbrirDialogo starts. Timer events are also delivered inside a dialog's
  // modal loop, which is what lets a test act on the dialog while that loop runs.
  void SetUp() override {
    JanelaChatTeste::SetUp();
    vigia.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      // Gives up after about ten seconds (100 ticks of 100 ms), so a dialog that never appears
      // does not leave the timer running.
      if (++tentativas > 100) vigia.Stop();
      for (wxWindow* janelaTopo : wxTopLevelWindows) {
        auto* dialogo = dynamic_cast<wxDialog*>(janelaTopo);
        // The chat window is a top-level window too; only a modal dialog is of interest here.
        if (dialogo == nullptr || !dialogo->IsModal()) continue;
        if (auto* rotulo = dynamic_cast<wxStaticText*>(dialogo->FindWindow("site"))) {
          site = rotulo->GetLabel().utf8_string();
        }
        titulo = dialogo->GetTitle().utf8_string();
        // Runs on each tick for as long as the dialog stays open, so the action must bear being
        // repeated.
        acaoDialogo(dialogo);
        // The action may have closed the dialog and so changed the list being walked; the loop
        // must not go on after it.
        return;
      }
    });
  }
  std::function<void(wxDialog*)> acaoDialogo;
  wxTimer vigia;
  int tentativas = 0;
  std::string site;
  std::string titulo;
};

TEST_F(DialogoLinkTeste, EnterCancelaEAbrirAbreOEnderecoDoLink) {
  xAbrirSessao();
  janela->xAoHistorico({xoItem(1, Autor::atendente, "Olhe www.Exemplo.com.br/ajuda agora")});
  ASSERT_EQ(janela->xoRegioes().size(), 1u);

  xAoAbrirDialogo([](wxDialog*) {
    // The simulated key goes to whichever window has the focus, so it is sent only once the dialog
    // has been given it.
    if (testes::xlFocarJanelaPorTitulo("Abrir endereço")) {
      wxUIActionSimulator teclado;
      teclado.Char(WXK_RETURN);
    }
  });
  xClicarRegiao(janela->xoRegioes()[0]);
  // titulo is set only when the timer has found the dialog. Without this wait, the next one could
  // succeed before the dialog had even opened.
  ASSERT_TRUE(xlEsperarAte([&] { return !titulo.empty(); }));
  // The dialog ended (its modal loop returned) and nothing was opened.
  ASSERT_TRUE(xlEsperarAte([&] {
    for (wxWindow* janelaTopo : wxTopLevelWindows) {
      if (auto* dialogo = dynamic_cast<wxDialog*>(janelaTopo); dialogo && dialogo->IsModal()) {
        return false;
      }
    }
    return true;
  }));
  // Stopped before the checks so that no further Enter is sent; the events still queued are then
  // handled before abertos is examined.
  vigia.Stop();
  xBombearEventos();
  EXPECT_EQ(titulo, "Abrir endereço");
  EXPECT_EQ(site, "www.exemplo.com.br");
  EXPECT_TRUE(abertos.empty());

  xAoAbrirDialogo([](wxDialog* dialogo) { testes::xlClicar(dialogo->FindWindow(wxID_OK)); });
  xClicarRegiao(janela->xoRegioes()[0]);
  ASSERT_TRUE(xlEsperarAte([&] { return !abertos.empty(); }));
  vigia.Stop();
  EXPECT_EQ(abertos, std::vector<std::string>{"https://www.Exemplo.com.br/ajuda"});
}

TEST_F(JanelaChatTeste, EcoDoServidorLimpaAEsperaEMostraOTextoUmaVez) {
  xAbrirSessao();
  xDigitarEEnviar("  olá\r\ntudo bem?  ");
  ASSERT_EQ(envios.size(), 1u);
  EXPECT_EQ(envios[0].chamadoId, 42);
  // Blanks at both ends are removed and "\r\n" becomes "\n" before sending; the echo fed in below
  // carries this cleaned text.
  EXPECT_EQ(envios[0].texto, "olá\ntudo bem?");
  EXPECT_EQ(envios[0].anexoId, 0);
  EXPECT_EQ(xaTexto(janela->xoEntrada()), "");
  EXPECT_EQ(xaAviso(), "Enviando...");
  EXPECT_TRUE(janela->xlAguardandoEco());
  EXPECT_FALSE(janela->xoBotaoEnviar()->IsEnabled());
  EXPECT_FALSE(janela->xoBotaoAnexar()->IsEnabled());

  janela->xAoMensagem(xoItem(10, Autor::cliente, "olá\ntudo bem?"));
  EXPECT_FALSE(janela->xlAguardandoEco());
  EXPECT_EQ(xaAviso(), "");
  EXPECT_TRUE(janela->xoBotaoEnviar()->IsEnabled());
  EXPECT_EQ(xaTexto(janela->xoHistoricoTexto()), "Você  09:10\nolá\ntudo bem?\n\n");
  // The deadline that would have fired is gone.
  testes::xBombearDurante(std::chrono::milliseconds(600));
  EXPECT_EQ(xaAviso(), "");
  EXPECT_EQ(xaTexto(janela->xoEntrada()), "");
}

TEST_F(JanelaChatTeste, SemEcoNoPrazoOTextoVoltaParaAEntrada) {
  xAbrirSessao();
  xDigitarEEnviar("primeira linha");
  ASSERT_TRUE(janela->xlAguardandoEco());
  // No echo is delivered, so only the 400 ms deadline can end the wait.
  ASSERT_TRUE(xlEsperarAte([&] { return !janela->xlAguardandoEco(); }));
  EXPECT_EQ(xaTexto(janela->xoEntrada()), "primeira linha");
  EXPECT_EQ(janela->xoEntrada()->GetInsertionPoint(), janela->xoEntrada()->GetLastPosition());
  EXPECT_EQ(xaAviso(), "O servidor não confirmou a mensagem. Tente enviar de novo.");
  EXPECT_TRUE(xlAvisoErro());
  // "primeira linha" has 14 characters, so the counter follows the text that was put back.
  EXPECT_EQ(janela->xaTextoAjuda().utf8_string(),
            "Enter envia; Shift+Enter quebra a linha.   14/2000");

  // Text typed during the wait is kept; the old one is dropped.
  xDigitarEEnviar("segunda");
  janela->xoEntrada()->SetValue("digitado depois");
  ASSERT_TRUE(xlEsperarAte([&] { return !janela->xlAguardandoEco(); }));
  EXPECT_EQ(xaTexto(janela->xoEntrada()), "digitado depois");
}

TEST_F(JanelaChatTeste, ItemAntigoEntregueDeNovoNaoContaComoEco) {
  xAbrirSessao();
  janela->xAoHistorico({xoItem(5, Autor::cliente, "de antes")});
  xDigitarEEnviar("nova pergunta");
  ASSERT_TRUE(janela->xlAguardandoEco());
  // Id 5 is already in the history, so although it comes from the client it is a repeat and leaves
  // the wait for "nova pergunta" running.
  janela->xAoMensagem(xoItem(5, Autor::cliente, "de antes"));
  EXPECT_TRUE(janela->xlAguardandoEco());
  EXPECT_EQ(xaAviso(), "Enviando...");
  ASSERT_TRUE(xlEsperarAte([&] { return !janela->xlAguardandoEco(); }));
  EXPECT_EQ(xaTexto(janela->xoEntrada()), "nova pergunta");
  // An attendant's item does not end the wait either.
  xDigitarEEnviar("outra");
  janela->xAoMensagem(xoItem(6, Autor::atendente, "oi"));
  EXPECT_TRUE(janela->xlAguardandoEco());
}

TEST_F(JanelaChatTeste, QuedaERetornoDaConexaoMostramSeusAvisos) {
  xAbrirSessao();
  janela->xDefinirConexao(false);
  EXPECT_EQ(xaAviso(), "Sem conexão com o servidor. Aguarde a reconexão.");
  EXPECT_TRUE(xlAvisoErro());
  EXPECT_FALSE(janela->xoBotaoEnviar()->IsEnabled());
  // Without a connection even a blank input says the message did not go.
  xDigitarEEnviar("   ");
  EXPECT_EQ(xaAviso(), "Sem conexão com o servidor: a mensagem não foi enviada.");
  janela->xDefinirConexao(true);
  EXPECT_EQ(xaAviso(), "");
  EXPECT_TRUE(janela->xoBotaoEnviar()->IsEnabled());

  xDigitarEEnviar("durante a queda");
  // Losing the connection ends the wait at once instead of at the deadline. The notice says the
  // message may not have gone, because it had already been handed over.
  janela->xDefinirConexao(false);
  EXPECT_FALSE(janela->xlAguardandoEco());
  EXPECT_EQ(xaTexto(janela->xoEntrada()), "durante a queda");
  EXPECT_EQ(xaAviso(), "Sem conexão com o servidor: a mensagem pode não ter sido enviada.");
  janela->xDefinirConexao(true);
  EXPECT_EQ(xaAviso(), "");
  // Only the message typed while connected reached the callback; the attempt made offline was
  // stopped before it.
  EXPECT_TRUE(envios.size() == 1);
}

TEST_F(JanelaChatTeste, EnviosRecusadosDeixamOTextoDigitado) {
  xAbrirSessao();
  // One refused input with the answer the callback would give, the notice expected and the number
  // of callback calls expected.
  struct Caso {
    std::string digitado;
    bool aceitar;
    std::string aviso;
    std::size_t envios;
  };
  // Blank and overlong texts (2001 characters, one over the limit) are stopped before the
  // callback, so they expect no calls. The last text is handed over once and refused by the
  // callback.
  const std::vector<Caso> casos = {
      {" \n\t ", true, "", 0},
      {std::string(2001, 'a'), true, "Mensagem longa demais (máximo de 2000 caracteres).", 0},
      {"recusada", false, "Sem conexão com o servidor: a mensagem não foi enviada.", 1},
  };
  for (const Caso& caso : casos) {
    envios.clear();
    // Clears the notice of the case before, which could otherwise be mistaken for this one's
    // result.
    janela->xAviso("", false);
    aceitar = caso.aceitar;
    xDigitarEEnviar(caso.digitado);
    EXPECT_EQ(xaAviso(), caso.aviso) << caso.digitado.substr(0, 10);
    EXPECT_EQ(envios.size(), caso.envios);
    EXPECT_EQ(xaTexto(janela->xoEntrada()), caso.digitado);
    EXPECT_FALSE(janela->xlAguardandoEco());
  }
}

TEST_F(JanelaChatTeste, ShiftEnterQuebraALinhaSemEnviar) {
  xAbrirSessao();
  janela->xoEntrada()->SetValue("a");
  // The line break goes in at the insertion point, so it has to stand after the "a" to give "a\n".
  janela->xoEntrada()->SetInsertionPointEnd();
  wxKeyEvent tecla(wxEVT_KEY_DOWN);
  tecla.m_keyCode = WXK_RETURN;
  tecla.m_shiftDown = true;
  // The event is passed to the handler without a native key press, so the line break can only come
  // from the handling of the event.
  janela->xoEntrada()->GetEventHandler()->ProcessEvent(tecla);
  EXPECT_EQ(xaTexto(janela->xoEntrada()), "a\n");
  EXPECT_TRUE(envios.empty());
}

TEST_F(JanelaChatTeste, NovaSessaoComecaVaziaEEscondida) {
  xAbrirSessao();
  janela->xAoMensagem(xoItem(1, Autor::atendente, "oi"));
  janela->xoEntrada()->SetValue("rascunho");
  janela->xAviso("algo", true);
  // Starting another call hides the window and drops history, regions, draft and notice together,
  // so nothing of call 42 shows under the new attendant.
  janela->xIniciarSessao(43, "Carla");
  EXPECT_FALSE(janela->IsShown());
  EXPECT_EQ(janela->GetTitle().utf8_string(), "Chat com Carla");
  EXPECT_EQ(xaTexto(janela->xoHistoricoTexto()), "");
  EXPECT_TRUE(janela->xoRegioes().empty());
  EXPECT_TRUE(chat->conversa->xoHistorico().xoItens().empty());
  EXPECT_EQ(xaTexto(janela->xoEntrada()), "");
  EXPECT_EQ(xaAviso(), "");
  // Items of the old call are ignored.
  janela->xAoMensagem(xoItem(2, Autor::atendente, "velho", 42));
  EXPECT_TRUE(chat->conversa->xoHistorico().xoItens().empty());
  janela->xEncerrarSessao();
  EXPECT_EQ(janela->GetTitle().utf8_string(), "Chat com a atendente");
  EXPECT_FALSE(janela->xoEntrada()->IsEnabled());
}

TEST_F(JanelaChatTeste, ItemDaAtendenteMostraAJanelaEForaDeOrdemRedesenhaTudo) {
  janela->xIniciarSessao(42, "Ana");
  janela->xDefinirConexao(true);
  // The client's own item is stored without bringing the window up; the attendant's item below
  // does show it.
  janela->xAoMensagem(xoItem(5, Autor::cliente, "cinco"));
  EXPECT_FALSE(janela->IsShown());
  // Id 3 arrives after id 5 but belongs before it, so the text cannot simply be appended to and
  // must be drawn again in id order.
  janela->xAoMensagem(xoItem(3, Autor::atendente, "três"));
  ASSERT_TRUE(xlEsperarAte([&] { return janela->IsShown(); }));
  EXPECT_EQ(xaTexto(janela->xoHistoricoTexto()), "Ana  09:03\ntrês\n\nVocê  09:05\ncinco\n\n");
}

TEST_F(JanelaChatTeste, TransferenciaTrocaOTituloEAvisaSoSemEsperaEmCurso) {
  xAbrirSessao();
  janela->xTrocarAtendente("Dora");
  EXPECT_EQ(janela->GetTitle().utf8_string(), "Chat com Dora");
  EXPECT_EQ(xaAviso(), "Atendimento transferido para Dora.");
  xDigitarEEnviar("oi");
  // During a wait the title changes, but "Enviando..." stays, since the transfer notice would hide
  // the state of the message.
  janela->xTrocarAtendente("Eva");
  EXPECT_EQ(janela->GetTitle().utf8_string(), "Chat com Eva");
  EXPECT_EQ(xaAviso(), "Enviando...");
  // A server error about chat during the wait gives the text back.
  janela->xAoErroServidor("Muitas mensagens seguidas.");
  EXPECT_EQ(xaTexto(janela->xoEntrada()), "oi");
  EXPECT_EQ(xaAviso(), "Muitas mensagens seguidas.");
}

TEST_F(JanelaChatTeste, TamanhoDoTextoTemLimitesESoGravaMudancas) {
  std::vector<int> gravados;
  janela->xDefinirFonte(120, [&](int tamanho) { gravados.push_back(tamanho); });
  // 120 is not kept as given; the size falls back to 100.
  EXPECT_EQ(janela->xnTamanhoFonte(), 100);
  janela->xDefinirFonte(85, [&](int tamanho) { gravados.push_back(tamanho); });
  EXPECT_FALSE(janela->xoBotaoMenor()->IsEnabled());
  // 85 is the smallest size, so this step changes nothing and must not call the save callback.
  janela->xMudarFonte(-1);
  EXPECT_TRUE(gravados.empty());
  janela->xMudarFonte(+1);
  janela->xDefinirFonte(160, [&](int tamanho) { gravados.push_back(tamanho); });
  EXPECT_FALSE(janela->xoBotaoMaior()->IsEnabled());
  janela->xMudarFonte(-1);
  // Only real steps are saved: 85 up to 100 and 160 down to 135. Setting a size through
  // xDefinirFonte saves nothing.
  EXPECT_EQ(gravados, (std::vector<int>{100, 135}));
}

TEST_F(JanelaChatTeste, ListaDeAnexosEscolheONovoEGuardaAEscolhaDoUsuario) {
  xAbrirSessao();
  const auto comAnexo = [](std::int64_t id, std::int64_t anexoId, bool imagem) {
    MensagemChat item = xoItem(id, Autor::atendente, "");
    item.temAnexo = true;
    item.anexo = {anexoId, "a" + std::to_string(anexoId), 10, "image/png", imagem, 0, 0};
    return item;
  };
  EXPECT_FALSE(janela->xoPainelAnexos()->IsShown());
  janela->xAoHistorico({comAnexo(1, 501, false), comAnexo(3, 503, true)});
  EXPECT_TRUE(janela->xoPainelAnexos()->IsShown());
  ASSERT_TRUE(janela->xoAnexoSelecionado().has_value());
  EXPECT_EQ(janela->xoAnexoSelecionado()->id, 503);
  EXPECT_TRUE(janela->xoBotaoAbrir()->IsEnabled());

  // The user's choice survives a rendering with the same attachments...
  janela->xoEscolhaAnexo()->SetSelection(0);
  janela->xRenderizarTudo();
  EXPECT_EQ(janela->xoAnexoSelecionado()->id, 501);
  EXPECT_TRUE(janela->xoBotaoSalvar()->IsEnabled());
  EXPECT_FALSE(janela->xoBotaoAbrir()->IsEnabled());  // not an image
  // ...but a list that grew selects its last attachment.
  janela->xAoMensagem(comAnexo(2, 502, false));
  EXPECT_EQ(janela->xoAnexos().size(), 3u);
  EXPECT_EQ(janela->xoAnexoSelecionado()->id, 503);
  janela->xEncerrarSessao();
  EXPECT_FALSE(janela->xoPainelAnexos()->IsShown());
  EXPECT_FALSE(janela->xoAnexoSelecionado().has_value());
}

// What keeps a label's text from being seen: the text (as the label holds
// it, in its font) wider or taller than the label, the label reaching out of
// the window, or a control of the window over it. "" when all is seen.
std::string xaRotulosEncobertos(JanelaChat* janela) {
  std::string problemas;
  const wxRect area(janela->GetClientAreaOrigin(), janela->GetClientSize());
  std::vector<wxWindow*> controles;
  // Walks the window tree without recursion. Panels are opened up and their children examined, any
  // other control counts as a leaf, and a hidden window is skipped together with its children.
  std::vector<wxWindow*> pendentes(janela->GetChildren().begin(), janela->GetChildren().end());
  while (!pendentes.empty()) {
    wxWindow* w = pendentes.back();
    pendentes.pop_back();
    if (!w->IsShown()) continue;
    if (dynamic_cast<wxPanel*>(w) != nullptr) {
      pendentes.insert(pendentes.end(), w->GetChildren().begin(), w->GetChildren().end());
    } else {
      controles.push_back(w);
    }
  }
  // Controls sit in different panels, so their own positions cannot be compared. Going through
  // screen coordinates puts them all in the client coordinates of the chat window.
  const auto retanguloNaJanela = [&](wxWindow* w) {
    return wxRect(janela->ScreenToClient(w->GetScreenPosition()), w->GetSize());
  };
  for (wxWindow* w : controles) {
    auto* rotulo = dynamic_cast<wxStaticText*>(w);
    if (rotulo == nullptr || rotulo->GetLabelText().empty()) continue;
    const std::string nome = rotulo->GetLabelText().utf8_string().substr(0, 30);
    wxClientDC dc(rotulo);
    dc.SetFont(rotulo->GetFont());
    wxCoord largura = 0, altura = 0;
    // Measures the label with its line breaks: the width is that of the longest line and the
    // height that of all lines together.
    dc.GetMultiLineTextExtent(rotulo->GetLabelText(), &largura, &altura);
    const wxSize tamanho = rotulo->GetSize();
    if (largura > tamanho.x || altura > tamanho.y) {
      problemas += "\"" + nome + "\": texto " + std::to_string(largura) + "x" +
                   std::to_string(altura) + " em " + std::to_string(tamanho.x) + "x" +
                   std::to_string(tamanho.y) + "\n";
    }
    const wxRect caixa = retanguloNaJanela(rotulo);
    if (!wxRect(0, 0, area.width, area.height).Contains(caixa)) {
      problemas += "\"" + nome + "\": fora da janela\n";
    }
    for (wxWindow* outro : controles) {
      // A single shared pixel counts as covering. The label itself is left out, since it would
      // always overlap its own box.
      if (outro != w && retanguloNaJanela(outro).Intersects(caixa)) {
        problemas += "\"" + nome + "\": encoberto por " +
                     wxString(outro->GetClassInfo()->GetClassName()).utf8_string() + "\n";
      }
    }
  }
  return problemas;
}

// At the window's first size and at its smallest, with the largest text
// size, every label shows its whole text: the help line with a red counter,
// a notice with a long path (no blank to break at) and a notice of several
// sentences, with the attachment row shown too: the notice takes the lines it needs
// and no control covers it.
TEST_F(JanelaChatTeste, RotulosMostramTodoOTextoNaJanelaMinima) {
  xAbrirSessao();
  janela->xDefinirFonte(160, {});
  MensagemChat anexo = xoItem(1, Autor::atendente, "");
  anexo.temAnexo = true;
  anexo.anexo = {501, "relatorio.pdf", 10, "application/pdf", false, 0, 0};
  janela->xAoHistorico({anexo});
  ASSERT_TRUE(janela->xoPainelAnexos()->IsShown());
  // One character over the limit of 2000 turns the counter red, which the assertion below confirms
  // before the layout is measured.
  janela->xoEntrada()->SetValue(wxString(2001, 'x'));
  ASSERT_EQ(janela->xoRotuloAjuda()->GetForegroundColour(), xoCorErro());

  const std::string caminho =
      "/home/cliente/Downloads/" + std::string(90, 'a') + "/relatorio-de-fechamento-mensal.pdf";
  const std::vector<std::string> avisos = {
      "Anexo salvo em " + caminho,
      "Sem conexão com o servidor: a mensagem pode não ter sido enviada. O texto voltou para a "
      "caixa de digitação; envie de novo quando a conexão voltar.",
      "Enviando..."};
  for (const wxSize tamanho : {wxSize(420, 520), janela->GetMinSize()}) {
    janela->SetSize(tamanho);
    for (const std::string& aviso : avisos) {
      janela->xAviso(aviso, true);
      std::string problemas;
      // The layout may need several rounds of events to settle, so the check is repeated.
      // problemas keeps the last findings for the failure message.
      const bool visto = xlEsperarAte([&] {
        problemas = xaRotulosEncobertos(janela);
        return problemas.empty();
      });
      EXPECT_TRUE(visto) << tamanho.x << "x" << tamanho.y << ", \"" << aviso.substr(0, 20)
                         << "\":\n"
                         << problemas;
    }
  }
  testes::xaSalvarCaptura("JanelaChat-rotulos-minima", janela);
}

TEST_F(JanelaChatTeste, FecharSoEscondeEASessaoContinua) {
  xAbrirSessao();
  janela->xAoMensagem(xoItem(1, Autor::atendente, "oi"));
  // Closing only hides the window: the call id stays 42, and showing it again brings back the same
  // history without a new session.
  janela->Close();
  ASSERT_TRUE(xlEsperarAte([&] { return !janela->IsShown(); }));
  EXPECT_EQ(janela->xnChamadoId(), 42);
  janela->xMostrar();
  ASSERT_TRUE(xlEsperarAte([&] { return janela->IsShown(); }));
  EXPECT_EQ(xaTexto(janela->xoHistoricoTexto()), "Ana  09:01\noi\n\n");
}

}  // namespace
}  // namespace vantor
