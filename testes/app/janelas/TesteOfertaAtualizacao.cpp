// The self-update offer in the main window, on the test's clock: when it is
// asked, when it waits ("Depois", a task, a call), and a newer version
// offered at once during a postponement; for a packaged install, what the
// customer reads when the package was not installed.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/gauge.h>
#include <wx/gdicmn.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>

#include <algorithm>

#include "app/janelas/TextoAjustavel.h"
#include "app/janelas/VistaAtualizacaoJanela.h"
#include "app/partes/ComplementoAtualizacao.h"
#include "app/sessao/ComplementosCompostos.h"
#include "base/AjudanteAtualizacao.h"
#include "base/Cripto.h"
#include "testes/app/InstaladorPacotesDuplo.h"
#include "testes/app/VersaoPublicadaTeste.h"
#include "testes/app/janelas/JanelaTeste.h"
#include "testes/comum/gui/CapturaTela.h"
#include "testes/comum/gui/DisposicaoJanela.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/comum/gui/RespostasPerguntas.h"

namespace vantor::testes {
namespace {

class OfertaAtualizacao : public JanelaTeste {
 protected:
  void SetUp() override {
    JanelaTeste::SetUp();
    const auto registro = complementos;
    ajustarDependencias = [this, registro](DependenciasJanela& deps) {
      deps.criarComplementos = [this, registro](SessaoComplementos& s, AnfitriaoComplementos& j,
                                                AnfitriaoVistas& v) {
        auto partes = std::make_unique<ComplementosCompostos>();
        partes->xAdicionar(std::make_unique<ComplementosFalsos>(registro));
        auto atualizacao = std::make_unique<ComplementoAtualizacao>(
            s, j, std::make_unique<VistaAtualizacaoJanela>(s, v, xoPaginaSistemas(s, v)),
            std::function<bool()>(), viaPacote);
        parte = atualizacao.get();
        partes->xAdicionar(std::move(atualizacao));
        return partes;
      };
    };
  }

  void xPublicar(const std::string& versao) { xPublicarVersao(*servidor, versao); }
  // A tick, then the UI thread's next turn, where the offer's question opens.
  void xTique() {
    janela->xTique();
    wxTheApp->ProcessPendingEvents();
  }
  // Runs the due query and waits for its result.
  void xConsultaDevida() {
    xAvancar(parte->xnProximaConsulta() - xnAgora());
    xTique();
    ASSERT_TRUE(xlEsperarAte([&] { return !parte->xlConsultandoVersao(); }));
    xBombearEventos();
  }
  void xPronto() {
    xCriarJanela();
    janela->Show();
    xEsperarAutenticado();
    xTique();  // the first authenticated tick: the first query in 20 s
    ASSERT_EQ(parte->xnProximaConsulta(), xnAgora() + 20000);
  }

  // What the layout check finds in the window, one line each.
  std::string xaFalhasDisposicao() const {
    std::string falhas;
    for (const std::string& falha : xoFalhasDisposicao(janela)) falhas += falha + "\n";
    return falhas;
  }

  ComplementoAtualizacao* parte = nullptr;
  // A packaged install when set (before xPronto).
  ViaPacote viaPacote;
};

TEST_F(OfertaAtualizacao, DepoisAdiaEVersaoMaisNovaVemLogo) {
  RespostasPerguntas respostas;
  ASSERT_NO_FATAL_FAILURE(xPublicar("1.3.0"));
  ASSERT_NO_FATAL_FAILURE(xPronto());
  respostas.xResponder(false);  // "Depois"
  ASSERT_NO_FATAL_FAILURE(xConsultaDevida());
  ASSERT_TRUE(parte->xlVersaoNovaConhecida());
  xTique();
  ASSERT_EQ(respostas.xoFeitas().size(), 1u);
  const Pergunta& pergunta = respostas.xoFeitas()[0];
  EXPECT_EQ(pergunta.pergunta, "Há uma versão nova do Suporte (1.3.0)");
  EXPECT_EQ(pergunta.detalhe,
            std::string("Você está com a versão ") + kVersaoApp +
                ". Atualizar leva menos de um minuto: o Suporte baixa a versão nova, fecha e abre "
                "de novo sozinho.");
  EXPECT_EQ(pergunta.sim, "Atualizar agora");
  EXPECT_EQ(pergunta.nao, "Depois");
  EXPECT_FALSE(pergunta.naoPadrao);

  // Not again while it is postponed...
  xAvancar(3600000);
  xTique();
  EXPECT_EQ(respostas.xoFeitas().size(), 1u);

  // ...but a newer version found meanwhile is offered at once.
  ASSERT_NO_FATAL_FAILURE(xPublicar("1.3.1"));
  respostas.xResponder(false);
  ASSERT_NO_FATAL_FAILURE(xConsultaDevida());
  xTique();
  ASSERT_EQ(respostas.xoFeitas().size(), 2u);
  EXPECT_EQ(respostas.xoFeitas()[1].pergunta, "Há uma versão nova do Suporte (1.3.1)");
}

TEST_F(OfertaAtualizacao, SemOfertaDuranteTarefaENemParaVersaoIgual) {
  RespostasPerguntas respostas;
  ASSERT_NO_FATAL_FAILURE(xPublicar(xaVersaoSeguinte()));
  ASSERT_NO_FATAL_FAILURE(xPronto());
  ASSERT_NO_FATAL_FAILURE(xConsultaDevida());
  janela->xoSessao().xoTarefa().xDefinirEmAndamento(true);
  xTique();
  EXPECT_TRUE(respostas.xoFeitas().empty());
  janela->xoSessao().xoTarefa().xDefinirEmAndamento(false);
  respostas.xResponder(false);  // "Depois", once the task is over
  xTique();
  ASSERT_EQ(respostas.xoFeitas().size(), 1u);

  // The same version as this program: the known newer one is forgotten.
  ASSERT_NO_FATAL_FAILURE(xPublicar(kVersaoApp));
  ASSERT_NO_FATAL_FAILURE(xConsultaDevida());
  EXPECT_FALSE(parte->xlVersaoNovaConhecida());
  xAvancar(ComplementoAtualizacao::kAdiarDepoisMs);
  xTique();
  EXPECT_EQ(respostas.xoFeitas().size(), 1u);
}

// Accepting the update brings the "Sistemas" page to the front with the
// "Andamento" box in sight, even when the systems' tabs are taller than the
// window; the red failure text is brought into sight again when it comes.
TEST_F(OfertaAtualizacao, AndamentoFicaAVistaNoDownloadENaFalha) {
  RespostasPerguntas respostas;
  ASSERT_NO_FATAL_FAILURE(xPublicar("1.3.0"));
  // The download answers an error, late enough for the test to look away.
  ASSERT_TRUE(servidor->xlResponderJson("/baixar", 500, {{"erro", "indisponível"}}, 5.0));
  ASSERT_NO_FATAL_FAILURE(xPronto());
  std::filesystem::create_directories(
      janela->xoSessao().xoPastaTemporaria());  // where the download goes
  wxScrolledWindow* pagina = paginaSistemas->xoPagina();
  ASSERT_NE(pagina, nullptr);
  // Taller than any display the tests run on, so that the box below the
  // tabs starts out of view whatever the window's size and fonts.
  auto* alta = new wxPanel(paginaSistemas->xoAbasSistemas());
  alta->SetMinSize(wxSize(-1, std::max(1500, 2 * wxGetDisplaySize().GetHeight())));
  paginaSistemas->xoAbasSistemas()->AddPage(alta, "Sistema com muitas ações", true);
  pagina->Layout();
  pagina->FitInside();
  janela->xoAbas()->SetSelection(0);
  wxWindow* caixa = paginaSistemas->xoBarraAndamento()->GetParent();
  wxWindow* abas = paginaSistemas->xoAbasSistemas();
  const auto aVista = [&] {
    const wxRect visivel(pagina->ClientToScreen(wxPoint(0, 0)), pagina->GetClientSize());
    // What the customer must see: the gauge and the text under it.
    return janela->xoAbas()->GetCurrentPage() == pagina &&
           visivel.Contains(paginaSistemas->xoBarraAndamento()->GetScreenRect()) &&
           visivel.Contains(paginaSistemas->xoTextoAndamento()->GetScreenRect());
  };
  // Where the box and the page's visible part are, for a failure's message.
  const auto onde = [&] {
    const wxRect visivel(pagina->ClientToScreen(wxPoint(0, 0)), pagina->GetClientSize());
    const wxRect caixaTela = caixa->GetScreenRect();
    const wxRect texto = paginaSistemas->xoTextoAndamento()->GetScreenRect();
    int x = 0, y = 0;
    pagina->GetViewStart(&x, &y);
    return "caixa " + std::to_string(caixaTela.y) + "+" + std::to_string(caixaTela.height) + " x" +
           std::to_string(caixaTela.x) + "+" + std::to_string(caixaTela.width) + ", texto " +
           std::to_string(texto.y) + "+" + std::to_string(texto.height) + ", visível " +
           std::to_string(visivel.y) + "+" + std::to_string(visivel.height) + " x" +
           std::to_string(visivel.x) + "+" + std::to_string(visivel.width) + ", início " +
           std::to_string(y) + ", virtual " + std::to_string(pagina->GetVirtualSize().y) +
           ", abas " + std::to_string(abas->GetScreenRect().y) + "+" +
           std::to_string(abas->GetScreenRect().height) + ", página atual " +
           std::to_string(janela->xoAbas()->GetCurrentPage() == pagina ? 1 : 0);
  };
  const auto olharParaCima = [&] {
    pagina->Scroll(0, 0);
    xBombearEventos();
  };
  olharParaCima();
  janela->xoAbas()->SetSelection(static_cast<std::size_t>(janela->xoAbas()->FindPage(pagina)));
  // The page's first showing is placed on the toolkit's later turns (until
  // then its controls may all seem to stand at its top, in sight): once the
  // box stands below the tall tabs, the page must not show it.
  ASSERT_TRUE(xlEsperarAte([&] {
    return janela->xoAbas()->GetCurrentPage() == pagina && pagina->IsShownOnScreen() &&
           caixa->GetScreenRect().GetTop() > abas->GetScreenRect().GetBottom();
  })) << onde();
  ASSERT_FALSE(aVista()) << onde();  // the box is below what the page shows
  janela->xoAbas()->SetSelection(0);

  respostas.xResponder(true);  // "Atualizar agora"
  ASSERT_NO_FATAL_FAILURE(xConsultaDevida());
  xTique();
  ASSERT_EQ(respostas.xoFeitas().size(), 1u);
  ASSERT_TRUE(janela->xoSessao().xoTarefa().xlEmAndamento());
  EXPECT_TRUE(xlEsperarAte(aVista)) << onde();
  EXPECT_EQ(paginaSistemas->xoTextoAndamento()->texto.utf8_string(),
            "Baixando a versão nova do Suporte (1.3.0)...");

  // The customer scrolls back up while it downloads; the failure comes.
  janela->xoAbas()->SetSelection(0);
  olharParaCima();
  ASSERT_TRUE(janela->xoSessao().xoTarefa().xlEmAndamento())
      << "o download terminou antes do previsto";
  ASSERT_TRUE(xlEsperarAte([&] { return !janela->xoSessao().xoTarefa().xlEmAndamento(); },
                           std::chrono::seconds(30)));
  EXPECT_TRUE(xlEsperarAte(aVista)) << onde();
  EXPECT_EQ(paginaSistemas->xoTextoAndamento()->texto.utf8_string().rfind(
                "Não deu para atualizar o Suporte: ", 0),
            0u)
      << paginaSistemas->xoTextoAndamento()->texto.utf8_string();
  EXPECT_EQ(paginaSistemas->xoTextoAndamento()->GetForegroundColour(), wxColour(170, 30, 30));
  EXPECT_FALSE(xaSalvarCaptura("OfertaAtualizacao-andamento-falha", janela).empty());
  // Nothing the page shows is cut by its edges: the view stops where no
  // text or button straddles them.
  xlEsperarAte([&] { return xaFalhasDisposicao().empty(); }, std::chrono::seconds(5));
  EXPECT_EQ(xaFalhasDisposicao(), "") << onde();
}

// At the window's smallest size, with the page as the systems fill it: the
// failure's red text and everything around it whole in sight, a short one
// and one that wraps onto a second line.
TEST_F(OfertaAtualizacao, AndamentoInteiroNaJanelaMinima) {
  RespostasPerguntas respostas;
  ASSERT_NO_FATAL_FAILURE(xPublicar("1.3.0"));
  // First the server's error, then a file that is not the one published.
  ASSERT_TRUE(servidor->xlResponderJson("/baixar", 500, {{"erro", "indisponível"}}));
  ASSERT_NO_FATAL_FAILURE(xPronto());
  std::filesystem::create_directories(janela->xoSessao().xoPastaTemporaria());
  const wxSize minimo = janela->GetMinSize();
  janela->SetSize(minimo);
  ASSERT_TRUE(xlEsperarAte([&] { return janela->GetSize() == minimo; }));
  wxScrolledWindow* pagina = paginaSistemas->xoPagina();
  ASSERT_NE(pagina, nullptr);

  const auto conferir = [&](const std::string& esperado) {
    ASSERT_TRUE(xlEsperarAte([&] { return !janela->xoSessao().xoTarefa().xlEmAndamento(); }));
    ASSERT_TRUE(xlEsperarAte([&] {
      return janela->xoAbas()->GetCurrentPage() == pagina &&
             paginaSistemas->xoTextoAndamento()->texto.utf8_string() == esperado &&
             paginaSistemas->xoTextoAndamento()->GetForegroundColour() == wxColour(170, 30, 30);
    })) << paginaSistemas->xoTextoAndamento()->texto.utf8_string();
    // The text's wrap and the scroll come from deferred calls: the page as
    // it settles.
    xlEsperarAte([&] { return xaFalhasDisposicao().empty(); }, std::chrono::seconds(5));
    int x = 0, inicio = 0;
    pagina->GetViewStart(&x, &inicio);
    EXPECT_EQ(xaFalhasDisposicao(), "") << esperado << ": início " << inicio << ", virtual "
                                        << pagina->GetVirtualSize().y << ", visível "
                                        << pagina->GetClientSize().y;
    const wxRect visivel(pagina->ClientToScreen(wxPoint(0, 0)), pagina->GetClientSize());
    EXPECT_TRUE(visivel.Contains(paginaSistemas->xoTextoAndamento()->GetScreenRect())) << esperado;
    xaSalvarCaptura("OfertaAtualizacao-andamento-janela-minima-" +
                        std::to_string(esperado.size()),
                    janela);
  };
  respostas.xResponder(true);  // "Atualizar agora"
  ASSERT_NO_FATAL_FAILURE(xConsultaDevida());
  xTique();
  ASSERT_NO_FATAL_FAILURE(conferir("Não deu para atualizar o Suporte: servidor respondeu 500"));
  EXPECT_EQ(respostas.xoFeitas().size(), 1u);

  // Once the failure's pause is over she is asked again; this time the file
  // is not the one published.
  ASSERT_TRUE(servidor->xoComando({{"cmd", "limpar"}}).value("ok", false));
  ASSERT_TRUE(servidor->xlResponder({{"caminho", "/baixar"}, {"corpo_hex", std::string(8192, '0')}}));
  respostas.xResponder(true);
  xAvancar(ComplementoAtualizacao::kAdiarFalhaMs);
  xTique();
  ASSERT_NO_FATAL_FAILURE(conferir(
      "Não deu para atualizar o Suporte: o arquivo baixado não confere (SHA-256 diferente)"));
  EXPECT_EQ(respostas.xoFeitas().size(), 2u);
}

// A packaged install whose package was not installed: the administrator
// refused it, or nothing can install it. The "Andamento" box says so in
// red, with the folder the package was kept in, whole in sight at the
// window's smallest size; the package is there.
TEST_F(OfertaAtualizacao, PacoteNaoInstaladoDizEmVermelhoOndeFicou) {
  auto servico = std::make_shared<InstaladorPacotesDuplo>();
  viaPacote.instalado = [] { return true; };
  viaPacote.instalador = servico;
  viaPacote.casa = pasta / "casa";
  viaPacote.executavel = [](std::string& erro) {
    erro = "o teste não abre outro programa";
    return std::filesystem::path();
  };
  viaPacote.debian = [] { return std::string("12"); };  // the package is this release's
  RespostasPerguntas respostas;
  const std::string arquivo = "suporte-vantor_1.3.0-1~deb12_" + xaArquiteturaDebian() + ".deb";
  const std::string bytes = "!<arch>\n" + std::string(4096, 'p');
  ASSERT_TRUE(servidor->xlResponderJson("/baixar/info", 200,
                                        {{"arquivo", arquivo},
                                         {"tamanho", bytes.size()},
                                         {"sha256", xaSha256Texto(bytes)},
                                         {"versao", "1.3.0"}}));
  ASSERT_TRUE(servidor->xlResponder({{"caminho", "/baixar"}, {"corpo", bytes}}));
  ASSERT_NO_FATAL_FAILURE(xPronto());
  const wxSize minimo = janela->GetMinSize();
  janela->SetSize(minimo);
  ASSERT_TRUE(xlEsperarAte([&] { return janela->GetSize() == minimo; }));
  wxScrolledWindow* pagina = paginaSistemas->xoPagina();
  ASSERT_NE(pagina, nullptr);
  const std::filesystem::path guardado = viaPacote.casa / kPastaPacotesNaCasa / arquivo;

  struct Caso {
    const char* nome;
    ResultadoInstalacao resultado;
    std::string erro;  // the service's
    std::string motivo;
  };
  const std::vector<Caso> casos = {
      {"recusado", ResultadoInstalacao::recusado, "o administrador não autorizou a instalação",
       "o administrador do computador não autorizou a instalação"},
      {"sem serviço", ResultadoInstalacao::semServico,
       "este computador não tem o pkexec, que pede a senha do administrador (pacote pkexec)",
       "este computador não tem o pkexec, que pede a senha do administrador (pacote pkexec)"},
  };
  bool primeiro = true;
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    servico->resultado = caso.resultado;
    servico->erro = caso.erro;
    respostas.xResponder(true);  // "Atualizar agora"
    if (primeiro) {
      ASSERT_NO_FATAL_FAILURE(xConsultaDevida());
    } else {
      xAvancar(ComplementoAtualizacao::kAdiarFalhaMs);  // offered again an hour later
    }
    primeiro = false;
    xTique();
    ASSERT_TRUE(janela->xoSessao().xoTarefa().xlEmAndamento());
    ASSERT_TRUE(xlEsperarAte([&] { return !janela->xoSessao().xoTarefa().xlEmAndamento(); },
                             std::chrono::seconds(30)));
    const std::string esperado = "Não deu para atualizar o Suporte: " + caso.motivo +
                                 ". A versão nova foi baixada em " + guardado.string() +
                                 "; o administrador pode instalá-la de lá. Antes, confira se o "
                                 "SHA-256 do arquivo é " +
                                 xaSha256Texto(bytes) + ".";
    ASSERT_TRUE(xlEsperarAte([&] {
      return janela->xoAbas()->GetCurrentPage() == pagina &&
             paginaSistemas->xoTextoAndamento()->texto.utf8_string() == esperado;
    })) << paginaSistemas->xoTextoAndamento()->texto.utf8_string();
    EXPECT_EQ(paginaSistemas->xoTextoAndamento()->GetForegroundColour(), wxColour(170, 30, 30));
    // The long text wraps inside the page, the folder's path (one word
    // wider than the page) too; nothing is cut by its edges.
    xlEsperarAte([&] { return xaFalhasDisposicao().empty(); }, std::chrono::seconds(5));
    EXPECT_EQ(xaFalhasDisposicao(), "");
    TextoAjustavel* texto = paginaSistemas->xoTextoAndamento();
    for (const wxString& linha : wxSplit(texto->GetLabel(), '\n', '\0')) {
      EXPECT_LE(texto->GetTextExtent(linha).GetWidth(), texto->GetSize().GetWidth())
          << linha.utf8_string();
    }
    const wxRect visivel(pagina->ClientToScreen(wxPoint(0, 0)), pagina->GetClientSize());
    EXPECT_TRUE(visivel.Contains(paginaSistemas->xoTextoAndamento()->GetScreenRect()));
    xaSalvarCaptura(
        std::string("OfertaAtualizacao-pacote-") +
            (caso.resultado == ResultadoInstalacao::recusado ? "recusado" : "sem-servico"),
        janela);
    std::string conteudo;
    EXPECT_TRUE(xlLerArquivo(guardado, conteudo, 1 << 20));
    EXPECT_EQ(conteudo, bytes);
    EXPECT_EQ(servico->xoPedidos().back(), guardado);
  }
  EXPECT_EQ(respostas.xoFeitas().size(), 2u);
  EXPECT_EQ(servico->xoPedidos().size(), 2u);
}

// The update's red failure message shows in the "Andamento" box (as the
// installer's refusal or absence does); the customer then makes the
// window smaller, which leaves the box below what the page shows: the page
// scrolls the message back into sight, whole.
TEST_F(OfertaAtualizacao, MensagemVoltaAVistaNaJanelaMenor) {
  RespostasPerguntas respostas;
  ASSERT_NO_FATAL_FAILURE(xPublicar("1.3.0"));
  ASSERT_TRUE(servidor->xlResponderJson("/baixar", 500, {{"erro", "indisponível"}}));
  ASSERT_NO_FATAL_FAILURE(xPronto());
  std::filesystem::create_directories(janela->xoSessao().xoPastaTemporaria());
  wxScrolledWindow* pagina = paginaSistemas->xoPagina();
  ASSERT_NE(pagina, nullptr);
  const auto aVista = [&] {
    const wxRect visivel(pagina->ClientToScreen(wxPoint(0, 0)), pagina->GetClientSize());
    return janela->xoAbas()->GetCurrentPage() == pagina &&
           visivel.Contains(paginaSistemas->xoTextoAndamento()->GetScreenRect());
  };
  respostas.xResponder(true);  // "Atualizar agora"
  ASSERT_NO_FATAL_FAILURE(xConsultaDevida());
  xTique();
  ASSERT_EQ(respostas.xoFeitas().size(), 1u);
  ASSERT_TRUE(xlEsperarAte([&] { return !janela->xoSessao().xoTarefa().xlEmAndamento(); },
                           std::chrono::seconds(30)));
  ASSERT_TRUE(xlEsperarAte([&] {
    return paginaSistemas->xoTextoAndamento()->texto.utf8_string() ==
           "Não deu para atualizar o Suporte: servidor respondeu 500";
  })) << paginaSistemas->xoTextoAndamento()->texto.utf8_string();
  ASSERT_TRUE(xlEsperarAte(aVista));

  const wxSize minimo = janela->GetMinSize();
  janela->SetSize(minimo);
  ASSERT_TRUE(xlEsperarAte([&] { return janela->GetSize() == minimo; }));
  EXPECT_TRUE(xlEsperarAte(aVista));
  xaSalvarCaptura("OfertaAtualizacao-mensagem-janela-menor", janela);
}

}  // namespace
}  // namespace vantor::testes
