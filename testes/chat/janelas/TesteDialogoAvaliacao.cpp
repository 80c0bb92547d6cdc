/*
 * Drives the rating dialog with real clicks and key presses and checks what it shows and lets
 * through. The rating and the comment together decide whether Enviar is enabled, and the hint, the
 * stars and the counter follow them. The key test needs the dialog focused on the display, because
 * the same digit sets the rating or is typed as text depending on where the focus is.
 */
#include "chat/janela/DialogoAvaliacao.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <string>
#include <vector>

#include "testes/comum/gui/EsperaGui.h"
#include "testes/comum/gui/JanelasX11.h"

namespace vantor {
namespace {

using testes::xlEsperarAte;

class DialogoAvaliacaoTeste : public testing::Test {
 protected:
  void SetUp() override { dialogo = new DialogoAvaliacao(nullptr, "Bia", wxColour(230, 150, 0)); }
  void TearDown() override {
    // Destroy only schedules the deletion of a top-level window; pumping the events carries it out
    // before the next test.
    dialogo->Destroy();
    testes::xBombearEventos();
  }
  // Reads the stars' labels from 1 to 5 as one string, so a rating of 4 is "★★★★☆".
  std::string xaEstrelas() const {
    std::string estrelas;
    for (int n = 1; n <= 5; ++n) estrelas += dialogo->xoEstrela(n)->GetLabel().utf8_string();
    return estrelas;
  }
  // Shown (not modal) and focused on the display, so that real keys reach it.
  void xMostrarComFoco() {
    dialogo->Show();
    ASSERT_TRUE(
        xlEsperarAte([] { return testes::xlFocarJanelaPorTitulo("Avaliar o atendimento"); }));
    // The display's focus reaches wx through events, so the keys must wait until wx itself sees
    // the focus inside this dialog.
    ASSERT_TRUE(xlEsperarAte([&] {
      wxWindow* foco = wxWindow::FindFocus();
      return foco != nullptr && wxGetTopLevelParent(foco) == dialogo;
    }));
  }
  void xTecla(int tecla) {
    wxUIActionSimulator teclado;
    teclado.Char(tecla);
  }

  DialogoAvaliacao* dialogo = nullptr;
};

TEST_F(DialogoAvaliacaoTeste, EstrelasDicaContadorEBotaoEnviar) {
  EXPECT_EQ(xaEstrelas(), "☆☆☆☆☆");
  EXPECT_EQ(dialogo->xoTextoDica()->GetLabel().utf8_string(),
            "Escolha de 1 a 5 estrelas (teclas 1 a 5).");
  EXPECT_EQ(dialogo->xoTextoContador()->GetLabel().utf8_string(), "0/500");
  EXPECT_FALSE(dialogo->xoBotaoEnviar()->IsEnabled());
  EXPECT_EQ(dialogo->xoEstrela(2)->GetToolTipText().utf8_string(), "2 estrelas — ruim");
  EXPECT_EQ(dialogo->xoEstrela(1)->GetToolTipText().utf8_string(), "1 estrela — péssimo");

  dialogo->Show();
  ASSERT_TRUE(testes::xlClicar(dialogo->xoEstrela(4)));
  EXPECT_EQ(dialogo->xnNota(), 4);
  EXPECT_EQ(xaEstrelas(), "★★★★☆");
  EXPECT_EQ(dialogo->xoEstrela(4)->GetForegroundColour(), wxColour(230, 150, 0));
  // Stars above the rating keep the grey instead of the accent colour.
  EXPECT_EQ(dialogo->xoEstrela(5)->GetForegroundColour(), wxColour(120, 120, 120));
  EXPECT_EQ(dialogo->xoTextoDica()->GetLabel().utf8_string(), "4 de 5 — bom");
  EXPECT_TRUE(dialogo->xoBotaoEnviar()->IsEnabled());

  struct Caso {
    std::string comentario;
    bool aceito;
    std::string contador;
  };
  // Characters are counted, not bytes: "ótimo" takes 6 bytes in UTF-8 and counts 5. Blank text is
  // accepted and counts in full, and going from 501 back to 5 enables the button again.
  const std::vector<Caso> casos = {
      {" \n \n", true, "4/500"},
      {std::string(500, 'x'), true, "500/500"},
      {std::string(501, 'x'), false, "501/500"},
      {"ótimo", true, "5/500"},
  };
  for (const Caso& caso : casos) {
    dialogo->xoCampoComentario()->SetValue(wxString::FromUTF8(caso.comentario));
    EXPECT_EQ(dialogo->xoBotaoEnviar()->IsEnabled(), caso.aceito) << caso.contador;
    EXPECT_EQ(dialogo->xoTextoContador()->GetLabel().utf8_string(), caso.contador);
  }
  // A number above 5 takes the top name, and 0, no rating, has none.
  EXPECT_EQ(DialogoAvaliacao::xaNome(9), "ótimo");
  EXPECT_EQ(DialogoAvaliacao::xaNome(0), "");
}

TEST_F(DialogoAvaliacaoTeste, TeclasEscolhemEstrelasForaDoComentario) {
  xMostrarComFoco();
  struct Caso {
    std::vector<int> teclas;
    int nota;
  };
  // Each case starts from the rating the previous one left.
  const std::vector<Caso> casos = {
      {{WXK_RIGHT}, 4},  // no rating yet: Right gives 4
      {{'2'}, 2},
      {{WXK_LEFT, WXK_LEFT}, 1},  // Left at 1 stays 1
      {{'5', WXK_RIGHT}, 5},      // Right at 5 stays 5
      {{'3'}, 3},
  };
  for (const Caso& caso : casos) {
    for (int tecla : caso.teclas) xTecla(tecla);
    // Simulated keys arrive through the display's event queue, so the rating is awaited.
    EXPECT_TRUE(xlEsperarAte([&] { return dialogo->xnNota() == caso.nota; },
                             std::chrono::milliseconds(5000)))
        << "esperado " << caso.nota << ", veio " << dialogo->xnNota();
  }
  // While typing the comment a digit is text.
  dialogo->xoCampoComentario()->SetFocus();
  ASSERT_TRUE(xlEsperarAte([&] { return wxWindow::FindFocus() == dialogo->xoCampoComentario(); }));
  xTecla('4');
  // Waiting for the text first proves the key was handled; only then does the unchanged rating of
  // 3 mean anything.
  ASSERT_TRUE(xlEsperarAte([&] { return dialogo->xaComentario() == "4"; }));
  EXPECT_EQ(dialogo->xnNota(), 3);
}

}  // namespace
}  // namespace vantor
