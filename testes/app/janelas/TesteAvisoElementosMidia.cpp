// The start's check of the calls' media elements as the main window shows it:
// a missing element in the status line with its package, whole in sight,
// once (a later notice is not covered by it again).

#include <gtest/gtest.h>
#include <wx/stattext.h>

#include <future>

#include "app/partes/ComplementoElementosMidia.h"
#include "app/sessao/ComplementosCompostos.h"
#include "testes/app/janelas/JanelaTeste.h"
#include "testes/comum/gui/CapturaTela.h"
#include "testes/comum/gui/DisposicaoJanela.h"
#include "testes/comum/gui/EsperaGui.h"

namespace vantor::testes {
namespace {

class AvisoElementosMidia : public JanelaTeste {
 protected:
  void SetUp() override {
    JanelaTeste::SetUp();
    const auto registro = complementos;
    auto resultado = conferencia.get_future().share();
    ajustarDependencias = [registro, resultado](DependenciasJanela& deps) {
      deps.criarComplementos = [registro, resultado](SessaoComplementos&, AnfitriaoComplementos& j,
                                                     AnfitriaoVistas&) {
        auto partes = std::make_unique<ComplementosCompostos>();
        partes->xAdicionar(std::make_unique<ComplementosFalsos>(registro));
        partes->xAdicionar(std::make_unique<ComplementoElementosMidia>(j, resultado));
        return partes;
      };
    };
  }

  std::string xaFalhasDisposicao() const {
    std::string falhas;
    for (const std::string& falha : xoFalhasDisposicao(janela)) falhas += falha + "\n";
    return falhas;
  }

  std::promise<std::string> conferencia;
};

TEST_F(AvisoElementosMidia, FaltandoApareceUmaVezNaLinhaDeStatus) {
  xCriarJanela();
  janela->SetSize(janela->GetMinSize());
  janela->Show();
  xEsperarAutenticado();
  janela->xTique();  // the check still runs: the usual line
  EXPECT_EQ(xaDetalhe(), "Clique numa atendente para pedir ajuda.");

  conferencia.set_value(
      "faltam elementos do GStreamer: nicesrc, nicesink (pacote gstreamer1.0-nice)");
  janela->xTique();
  const std::string aviso =
      "As chamadas não vão funcionar neste computador: faltam elementos do GStreamer: nicesrc, "
      "nicesink (pacote gstreamer1.0-nice). Peça ao administrador para instalar.";
  ASSERT_TRUE(xlEsperarAte([&] { return xaDetalhe() == aviso; })) << xaDetalhe();
  // At the window's smallest size the notice wraps, whole, nothing over it.
  xlEsperarAte([&] { return xaFalhasDisposicao().empty(); }, std::chrono::seconds(5));
  EXPECT_EQ(xaFalhasDisposicao(), "");
  const wxRect cliente(janela->ClientToScreen(wxPoint(0, 0)), janela->GetClientSize());
  EXPECT_TRUE(cliente.Contains(janela->xoTextoDetalhe()->GetScreenRect()));
  xaSalvarCaptura("AvisoElementosMidia", janela);

  // Once: after another part's notice took its place, later ticks leave it.
  janela->xDefinirAvisoStatus("Obrigado pela avaliação!");
  janela->xAtualizarStatus();
  janela->xTique();
  janela->xTique();
  xBombearEventos();
  EXPECT_EQ(xaDetalhe(), "Obrigado pela avaliação!");
}

}  // namespace
}  // namespace vantor::testes
