// The layout check of the window tests, on the row of buttons that once cut
// "Desligar": a plain row right-aligned in a box narrower than its buttons
// squeezes them (their boxes still inside the window, their labels cut by
// GTK); the row that breaks onto a second one keeps every button whole.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <string>

#include "app/janelas/LinhaBotoesDireita.h"
#include "testes/comum/gui/DisposicaoJanela.h"
#include "testes/comum/gui/EsperaGui.h"

namespace vantor {
namespace {

const char* const kRotulos[] = {"Ligar minha câmera", "Ver câmera da atendente", "Mudo",
                                "Desligar"};

std::string xaFalhas(wxSizer* linha) {
  auto* janela = new wxFrame(nullptr, wxID_ANY, "disposição", wxDefaultPosition, wxSize(300, 200));
  auto* painel = new wxPanel(janela);
  auto* coluna = new wxBoxSizer(wxVERTICAL);
  for (const char* rotulo : kRotulos) {
    linha->Add(new wxButton(painel, wxID_ANY, wxString::FromUTF8(rotulo)), 0, wxLEFT | wxTOP, 6);
  }
  const int lugar =
      dynamic_cast<LinhaBotoesDireita*>(linha) != nullptr ? int{wxEXPAND} : int{wxALIGN_RIGHT};
  coluna->Add(linha, 0, lugar);
  painel->SetSizer(coluna);
  janela->Show();
  testes::xBombearEventos();
  testes::xlEsperarAte([&] { return janela->GetSize() == wxSize(300, 200); });
  painel->SetSize(janela->GetClientSize());
  painel->Layout();
  testes::xBombearEventos();
  std::string texto;
  for (const std::string& f : testes::xoFalhasDisposicao(janela)) texto += f + "\n";
  janela->Destroy();
  testes::xBombearEventos();
  return texto;
}

TEST(DisposicaoJanela, BotaoEspremidoEOutraLinhaNao) {
  const std::string espremida = xaFalhas(new wxBoxSizer(wxHORIZONTAL));
  EXPECT_NE(espremida.find("menor que o seu rótulo pede"), std::string::npos) << espremida;
  EXPECT_EQ(xaFalhas(new LinhaBotoesDireita()), "");
}

}  // namespace
}  // namespace vantor
