// The main window's end: close without and with the notification-area icon,
// "Sair" with a task and a call in service, a task that ignores its
// cancellation, and the start with the session (first-run question, the
// autostart entry, the menu item). The icon is the test's double: with and
// without a notification area.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/EtapasInadiaveis.h"
#include "base/ForaDaVerificacaoVazamento.h"
#include "base/InicioAutomatico.h"
#include "base/Sistema.h"
#include "dialogos/Pergunta.h"
#include "testes/app/janelas/JanelaTeste.h"
#include "testes/comum/LogTeste.h"
#include "testes/comum/PastaTeste.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/comum/gui/JanelasX11.h"
#include "testes/comum/gui/RespostasPerguntas.h"
#include "testes/contratante/PlataformaDupla.h"

namespace vantor::testes {
namespace {

using json = nlohmann::json;

class Encerramento : public JanelaTeste {
 protected:
  void SetUp() override {
    JanelaTeste::SetUp();
    marcaLog.xMarcar();
    ajustarDependencias = [this](DependenciasJanela& deps) {
      deps.limiteEncerramentoMs = 1000;
      deps.limiteEtapasInadiaveisMs = 5000;
      deps.etapasInadiaveis = etapas;
      deps.sairAgora = [this] { ++saidasForcadas; };
    };
  }
  void TearDown() override {
    if (!viva) janela = nullptr;  // already gone
    JanelaTeste::TearDown();
  }

  void xCriar() {
    xCriarJanela();
    viva = janela;
    janela->Show();
    xEsperarAutenticado();
    xBombearEventos();
  }
  // Waits for the window's end, ticking the session as its agenda would
  // (the agenda runs on the test's clock, which stands still here).
  bool xlEsperarFim() {
    return xlEsperarAte([&] {
      if (viva && !viva->xoSessao().xlFinalizada()) viva->xTique();
      return !viva;
    });
  }
  std::string xaLog() const { return marcaLog.xaTexto(); }
  std::size_t xnNoLog(const std::string& trecho) const { return marcaLog.xnVezes(trecho); }

  // Starts a stand-in for a component's file swap on the task worker: it
  // registers itself as not to be cut short and runs until `liberar` is set.
  void xIniciarTroca() { xIniciarTroca(*etapas); }
  void xIniciarTroca(EtapasInadiaveis& registro) {
    ASSERT_TRUE(janela->xoSessao().xoTarefa().xlIniciar([this, &registro] {
      const GuardaEtapaInadiavel guarda("troca de arquivos de teste", registro);
      while (!liberar) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }));
    ASSERT_TRUE(xlEsperarAte([&] { return registro.xnAtivas() == 1; }));
  }

  wxWeakRef<JanelaPrincipal> viva;
  MarcaLog marcaLog;
  std::atomic<int> saidasForcadas{0};
  std::shared_ptr<EtapasInadiaveis> etapas = std::make_shared<EtapasInadiaveis>();
  std::atomic<bool> liberar{false};
};

// Without the icon the close ends the program, with no question when nothing
// runs; the final steps run in their order and the connection closes.
TEST_F(Encerramento, SemIconeFecharEncerraEmOrdem) {
  RespostasPerguntas respostas;
  xCriar();
  ASSERT_EQ(janela->xoIconeBandeja(), nullptr);
  janela->Close();
  ASSERT_TRUE(xlEsperarFim());
  EXPECT_TRUE(respostas.xoFeitas().empty());
  const std::string log = xaLog();
  std::size_t posicao = 0;
  for (const char* linha : {"encerrando: aguardando backup, diagnóstico e motor de tela terminarem",
                            "encerrando: avisos de áudio", "encerrando: tela",
                            "encerrando: WebSocket", "app encerrado"}) {
    const std::size_t achada = log.find(linha, posicao);
    ASSERT_NE(achada, std::string::npos) << linha << "\n" << log;
    posicao = achada;
  }
  EXPECT_EQ(motor->chamadas, (std::vector<std::string>{"encerrar", "finalizar"}));
  EXPECT_EQ(complementos->chamadas.back(), "finalizar trabalhadores");
  EXPECT_TRUE(xlEsperarAte([&] {
    return servidor->xoComando({{"cmd", "ws_estado"}}).value("abertas", -1) == 0;
  }));
  EXPECT_EQ(saidasForcadas, 0);
}

// With the icon the close hides the window; the balloon comes the first time
// only; the icon's menu opens the window again and "Sair" ends the program.
TEST_F(Encerramento, ComIconeFecharEscondeEOMenuDoIconeAbreESai) {
  RespostasPerguntas respostas;
  xCriar();
  janela->xIniciarNaBandeja();
  ASSERT_TRUE(bandeja->existe);
  ASSERT_NE(janela->xoIconeBandeja(), nullptr);

  janela->Close();
  xBombearEventos();
  ASSERT_TRUE(viva);
  EXPECT_FALSE(janela->IsShown());
  EXPECT_EQ(bandeja->baloes,
            std::vector<std::string>{
                "O Suporte continua pronto\nEle fica aqui perto do relógio. Para fechar de vez: "
                "clique com o botão direito no ícone → Sair."});

  bandeja->acoes.abrir();
  EXPECT_TRUE(janela->IsShown());
  // The toolkit takes the window's mapping as a show: close only once the
  // display has mapped it, as a user would.
  ASSERT_TRUE(
      xlEsperarAte([&] { return !xoJanelasPorTitulo(janela->GetTitle().utf8_string()).empty(); }));
  janela->Close();
  xBombearEventos();
  EXPECT_FALSE(janela->IsShown());
  EXPECT_EQ(bandeja->baloes.size(), 1u);  // once only

  bandeja->acoes.sair();
  ASSERT_TRUE(xlEsperarFim());
  EXPECT_TRUE(respostas.xoFeitas().empty());
  EXPECT_EQ(xnNoLog("app encerrado"), 1u);
  EXPECT_FALSE(bandeja->existe);
}

// "Sair" during a task and a call in service asks both questions; "Voltar"
// keeps everything; then a task that ignores its cancellation ends the
// process at the limit with the forced-end lines.
TEST_F(Encerramento, SairComTarefaEAtendimentoPerguntaEForcaOFimNoLimite) {
  RespostasPerguntas respostas;
  xCriar();
  ASSERT_NO_FATAL_FAILURE(xEmAtendimentoComAna());
  janela->xoSessao().xoTarefa().xDefinirEmAndamento(true);
  janela->xoSessao().xoTarefa().xDefinirOcupada(true);

  respostas.xResponder(true);   // "Fechar" to the task question
  respostas.xResponder(false);  // "Voltar" to the service question
  janela->xSairDeVez();
  ASSERT_EQ(respostas.xoFeitas().size(), 2u);
  EXPECT_EQ(respostas.xoFeitas()[0].pergunta, "Cancelar o backup e fechar?");
  EXPECT_EQ(respostas.xoFeitas()[0].nao, "Continuar o backup");
  EXPECT_EQ(respostas.xoFeitas()[1].pergunta, "Fechar e encerrar o atendimento?");
  EXPECT_EQ(respostas.xoFeitas()[1].nao, "Voltar");
  EXPECT_TRUE(respostas.xoFeitas()[1].naoPadrao);
  EXPECT_FALSE(janela->xoSessao().xlEncerrando());
  EXPECT_FALSE(janela->xlSairDeVez());
  EXPECT_FALSE(janela->xoSessao().xoTarefa().xlCancelada());

  respostas.xResponder(true);
  respostas.xResponder(true);
  janela->xSairDeVez();
  ASSERT_TRUE(janela->xoSessao().xlEncerrando());
  EXPECT_TRUE(janela->xoSessao().xoTarefa().xlCancelada());
  EXPECT_EQ(xaTitulo(), "Encerrando...");
  EXPECT_EQ(xaDetalhe(), "Aguarde: finalizando o acesso remoto e o backup em andamento.");
  EXPECT_EQ(xoProxima("cancelarChamado").value("chamadoId", 0), 501);
  // A refusable close while it runs is refused.
  EXPECT_FALSE(janela->Close(false));

  xAvancar(1000);
  janela->xTique();
  EXPECT_EQ(saidasForcadas, 0);  // 1000 ms is not past the limit
  xAvancar(1);
  janela->xTique();
  EXPECT_EQ(saidasForcadas, 1);
  EXPECT_EQ(xnNoLog("[erro] encerramento forçado: tarefas não terminaram em 1 s"), 1u);
  EXPECT_EQ(xnNoLog("app encerrado (forçado)"), 1u);
  janela->xoSessao().xoTarefa().xDefinirOcupada(false);  // the test's own end
}

// A task that stops in time: the window shows the shut-down texts until the
// worker clears its flag, then ends normally on the next tick.
TEST_F(Encerramento, TarefaQueParaATempoEncerraNormalmente) {
  RespostasPerguntas respostas;
  xCriar();
  janela->xoSessao().xoTarefa().xDefinirEmAndamento(true);
  janela->xoSessao().xoTarefa().xDefinirOcupada(true);
  respostas.xResponder(true);
  janela->Close();
  ASSERT_TRUE(janela->xoSessao().xlEncerrando());
  xAvancar(500);
  janela->xTique();
  ASSERT_TRUE(viva);
  janela->xoSessao().xoTarefa().xDefinirOcupada(false);
  janela->xTique();
  ASSERT_TRUE(xlEsperarFim());
  EXPECT_EQ(saidasForcadas, 0);
  EXPECT_EQ(xnNoLog("app encerrado"), 1u);
}

// A file swap running when the end starts: past the normal limit the end
// waits for it, says so once in the log, and ends normally once it is over.
TEST_F(Encerramento, TrocaDeArquivosSeguraOFimAteTerminar) {
  RespostasPerguntas respostas;
  xCriar();
  ASSERT_NO_FATAL_FAILURE(xIniciarTroca());
  respostas.xResponder(true);  // "Fechar" to the task question
  janela->Close();
  ASSERT_TRUE(janela->xoSessao().xlEncerrando());
  xAvancar(1001);
  janela->xTique();
  EXPECT_EQ(saidasForcadas, 0);
  EXPECT_EQ(xnNoLog("[aviso] encerramento aguardando: troca de arquivos de teste (não pode ser "
                    "interrompida; no máximo 5 s)"),
            1u);
  xAvancar(3999);  // at the stages' limit, not past it
  janela->xTique();
  janela->xTique();
  ASSERT_TRUE(viva);
  EXPECT_EQ(saidasForcadas, 0);
  EXPECT_EQ(xnNoLog("encerramento aguardando"), 1u);

  liberar = true;
  ASSERT_TRUE(xlEsperarFim());  // each tick of the shut-down checks again
  EXPECT_EQ(saidasForcadas, 0);
  EXPECT_EQ(xnNoLog("app encerrado"), 1u);
  EXPECT_EQ(xnNoLog("forçado"), 0u);
}

// The program gives the session no registry of its own: the session waits
// for the stages of its platform's, where the version swaps register.
class EncerramentoComPlataforma : public Encerramento {
 protected:
  void SetUp() override {
    Encerramento::SetUp();
    ajustarDependencias = [this, ajustar = ajustarDependencias](DependenciasJanela& deps) {
      ajustar(deps);
      deps.etapasInadiaveis = nullptr;
      deps.plataforma = &plataforma;
    };
  }
  PlataformaDupla plataforma;
};

TEST_F(EncerramentoComPlataforma, TrocaNoRegistroDaPlataformaSeguraOFim) {
  RespostasPerguntas respostas;
  xCriar();
  ASSERT_NO_FATAL_FAILURE(xIniciarTroca(plataforma.etapas));
  respostas.xResponder(true);  // "Fechar" to the task question
  janela->Close();
  xAvancar(1001);  // past the normal limit
  janela->xTique();
  EXPECT_EQ(xnNoLog("encerramento aguardando: troca de arquivos de teste"), 1u);
  liberar = true;
  ASSERT_TRUE(xlEsperarFim());
  EXPECT_EQ(saidasForcadas, 0);
}

// A swap that outlasts the stages' own limit no longer holds the end.
TEST_F(Encerramento, TrocaDeArquivosNaoSeguraOFimAlemDoLimiteProprio) {
  RespostasPerguntas respostas;
  xCriar();
  ASSERT_NO_FATAL_FAILURE(xIniciarTroca());
  respostas.xResponder(true);
  janela->Close();
  xAvancar(5000);
  janela->xTique();
  EXPECT_EQ(saidasForcadas, 0);
  xAvancar(1);
  janela->xTique();
  EXPECT_EQ(saidasForcadas, 1);
  EXPECT_EQ(xnNoLog("[erro] encerramento forçado: troca de arquivos de teste não terminou em 5 s"),
            1u);
  EXPECT_EQ(xnNoLog("app encerrado (forçado)"), 1u);
  liberar = true;  // the test's own end
}

// The end that cannot be refused (the session ends) runs the final steps at
// once; they wait for the task worker, and the watchdog, past its normal
// limit, waits for the swap instead of ending the process.
TEST_F(Encerramento, VigiaDoFimAguardaATrocaDeArquivos) {
  ajustarDependencias = [this](DependenciasJanela& deps) {
    deps.limiteEncerramentoMs = 3000;  // real time: the final steps' limit after the swap
    deps.limiteEtapasInadiaveisMs = 60000;
    deps.etapasInadiaveis = etapas;
    deps.sairAgora = [this] { ++saidasForcadas; };
  };
  xCriar();
  ASSERT_NO_FATAL_FAILURE(xIniciarTroca());
  const std::string espera =
      "[aviso] encerramento travado em: backup e diagnóstico; aguardando troca de arquivos de "
      "teste (não pode ser interrompida; no máximo 60 s)";
  std::thread liberador([&] {
    for (int i = 0; i < 6000 && xnNoLog(espera) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    liberar = true;
  });
  janela->xEncerrarTudo();
  liberador.join();
  EXPECT_EQ(xnNoLog(espera), 1u);
  EXPECT_EQ(xnNoLog("app encerrado"), 1u);
  EXPECT_EQ(saidasForcadas, 0);
}

// ... up to the stages' own limit: then the process ends all the same.
TEST_F(Encerramento, VigiaDoFimNaoAguardaATrocaAlemDoLimiteProprio) {
  ajustarDependencias = [this](DependenciasJanela& deps) {
    deps.limiteEncerramentoMs = 500;
    deps.limiteEtapasInadiaveisMs = 2000;
    deps.etapasInadiaveis = etapas;
    deps.sairAgora = [this] { ++saidasForcadas; };
  };
  xCriar();
  ASSERT_NO_FATAL_FAILURE(xIniciarTroca());
  const auto inicio = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration ate{};
  std::thread liberador([&] {
    for (int i = 0; i < 6000 && saidasForcadas == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ate = std::chrono::steady_clock::now() - inicio;
    liberar = true;
  });
  janela->xEncerrarTudo();
  liberador.join();
  EXPECT_EQ(saidasForcadas, 1);
  EXPECT_GE(ate, std::chrono::milliseconds(2000));
  EXPECT_EQ(xnNoLog("[erro] encerramento travado em: backup e diagnóstico; troca de arquivos de "
                    "teste não terminou em 2 s; saindo assim mesmo"),
            1u);
}

class InicioComSessao : public Encerramento {
 protected:
  // suporte.ini as if the question was never answered.
  void xSemResposta() {
    std::istringstream ini(xaLer(config->caminho));
    std::string sem;
    for (std::string linha; std::getline(ini, linha);) {
      if (linha.rfind("inicioComWindows", 0) != 0) sem += linha + "\n";
    }
    std::ofstream(config->caminho) << sem;
    ASSERT_EQ(config->xnInicioComWindows(), -1);
  }
  std::filesystem::path xoEntrada() {
    std::string erro;
    return xoArquivoInicioAutomatico(erro);
  }
};

TEST_F(InicioComSessao, PrimeiraVezAgoraNaoGuardaDesligado) {
  ASSERT_NO_FATAL_FAILURE(xSemResposta());
  RespostasPerguntas respostas;
  respostas.xResponder(false);
  xCriar();
  ASSERT_TRUE(xlEsperarAte([&] { return respostas.xoFeitas().size() == 1; }));
  const Pergunta& pergunta = respostas.xoFeitas()[0];
  EXPECT_EQ(pergunta.pergunta, "Deixar o Suporte pronto ao ligar o computador?");
  EXPECT_EQ(pergunta.detalhe,
            "Assim o suporte da Sistemas Vantor consegue pedir um backup mesmo com esta janela "
            "fechada — e você sempre autoriza antes.\n\nO Suporte fica como um ícone perto do "
            "relógio. Dá para mudar depois em Suporte → Iniciar com a sessão.");
  EXPECT_EQ(pergunta.sim, "Deixar pronto");
  EXPECT_EQ(pergunta.nao, "Agora não");
  EXPECT_FALSE(pergunta.naoPadrao);
  xBombearEventos();
  EXPECT_EQ(config->xnInicioComWindows(), 0);
  EXPECT_FALSE(std::filesystem::exists(xoEntrada()));
  EXPECT_EQ(janela->xoIconeBandeja(), nullptr);
  EXPECT_FALSE(janela->xoItemInicioComSessao()->IsChecked());
  EXPECT_EQ(xnNoLog("iniciar com o Windows: desligado"), 1u);
}

TEST_F(InicioComSessao, PrimeiraVezDeixarProntoGravaEntradaEIcone) {
  ASSERT_NO_FATAL_FAILURE(xSemResposta());
  RespostasPerguntas respostas;
  respostas.xResponder(true);
  xCriar();
  ASSERT_TRUE(xlEsperarAte([&] { return respostas.xoFeitas().size() == 1; }));
  xBombearEventos();
  EXPECT_EQ(config->xnInicioComWindows(), 1);
  EXPECT_EQ(xaInicioComWindowsGravado(), xaLinhaInicioComWindows(xoExecutavelAtual().string()));
  EXPECT_NE(janela->xoIconeBandeja(), nullptr);
  EXPECT_TRUE(janela->xoItemInicioComSessao()->IsChecked());
  EXPECT_EQ(xnNoLog("iniciar com o Windows: ligado"), 1u);

  // Switched off in the menu: entry gone, icon gone, a close ends.
  janela->xoInicioComSessao().xAoMenuInicioComWindows(false);
  EXPECT_FALSE(std::filesystem::exists(xoEntrada()));
  EXPECT_EQ(janela->xoIconeBandeja(), nullptr);
  EXPECT_EQ(config->xnInicioComWindows(), 0);
  janela->Close();
  ASSERT_TRUE(xlEsperarFim());
}

// A stored "off" with an entry left behind: removed at start, no question.
TEST_F(InicioComSessao, DesligadoComEntradaSobrandoApagaAEntrada) {
  std::string erro;
  ASSERT_TRUE(xlDefinirInicioComWindows(true, erro)) << erro;
  ASSERT_TRUE(std::filesystem::exists(xoEntrada()));
  RespostasPerguntas respostas;
  xCriar();
  xBombearEventos();
  EXPECT_FALSE(std::filesystem::exists(xoEntrada()));
  EXPECT_FALSE(janela->xoItemInicioComSessao()->IsChecked());
  EXPECT_TRUE(respostas.xoFeitas().empty());
}

// Started hidden without an answer: no question, the icon shows.
TEST_F(InicioComSessao, EscondidoSemRespostaNaoPergunta) {
  ASSERT_NO_FATAL_FAILURE(xSemResposta());
  RespostasPerguntas respostas;
  xCriarJanela();
  viva = janela;
  janela->xIniciarNaBandeja();
  xBombearEventos();
  EXPECT_TRUE(respostas.xoFeitas().empty());
  EXPECT_EQ(config->xnInicioComWindows(), -1);
  EXPECT_NE(janela->xoIconeBandeja(), nullptr);
}

// What is open when the end comes: the real first-run question of the start
// with the session, a modal dialog of the toolkit, a native message box or
// a file chooser, each over the main window.
enum class Aberto { perguntaInicio, dialogo, caixa, arquivo };
enum class Saida { sair, sinal };  // "Sair", or the close SIGTERM makes

struct CasoAberto {
  const char* nome;
  Aberto aberto;
  const char* titulo;  // the box's title on the display
  Saida saida;
};

// Opens the box over the window; its result (the toolkit's return code).
int xnAbrir(Aberto aberto, wxWindow* janela) {
  switch (aberto) {
    case Aberto::dialogo: {
      wxDialog dialogo(janela, wxID_ANY, wxString::FromUTF8("Verificar — diagnóstico"),
                       wxDefaultPosition, wxSize(320, 200));
      return dialogo.ShowModal();
    }
    case Aberto::caixa:
      return wxMessageBox("Aviso de teste aberto.", "Aviso de teste", wxOK | wxICON_INFORMATION,
                          janela);
    case Aberto::arquivo: {
      wxFileDialog dialogo(janela, "Escolher arquivo de teste");
      // As the chat's chooser does: GTK's file chooser leaves blocks behind
      // (on Debian 13 now and then the folder its path bar was asking about
      // when the end closed it). The end's own handlers are checked by the
      // cases without a chooser.
      const ForaDaVerificacaoVazamento foraDaVerificacao;
      return dialogo.ShowModal();
    }
    case Aberto::perguntaInicio:
      break;
  }
  return -1;
}

class AbertoNoEncerramento : public InicioComSessao,
                             public testing::WithParamInterface<CasoAberto> {
 protected:
  void SetUp() override {
    InicioComSessao::SetUp();
    // Nothing here is meant to hang: the normal limits.
    ajustarDependencias = [this](DependenciasJanela& deps) {
      deps.etapasInadiaveis = etapas;
      deps.sairAgora = [this] { ++saidasForcadas; };
    };
  }
};

// The box ends unanswered (as "no" or cancelled), its caller goes on and the
// window ends normally: nothing waits for an answer nobody can give. The
// first-run question left unanswered stores nothing (it is asked again at
// the next start).
TEST_P(AbertoNoEncerramento, TerminaSemRespostaEAJanelaFecha) {
  const CasoAberto caso = GetParam();
  if (caso.aberto == Aberto::perguntaInicio) {
    ASSERT_NO_FATAL_FAILURE(xSemResposta());
  }
  // Runs while the box waits (its loop runs the timer): once the box shows,
  // the end comes.
  bool saiu = false;
  int abertosNaSaida = 0;
  int rodadas = 0;
  wxTimer passo;
  passo.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (saiu) return;
    const bool mostrada = !xoJanelasPorTitulo(caso.titulo).empty() && xnDialogosAbertos() > 0;
    if (!mostrada && ++rodadas < 400) return;
    saiu = true;
    passo.Stop();
    abertosNaSaida = xnDialogosAbertos();
    if (caso.saida == Saida::sair) {
      janela->xSairDeVez();
    } else {
      janela->Close(true);
    }
  });
  passo.Start(50);

  int resultado = -2;
  bool voltou = false;
  xCriarJanela();
  viva = janela;
  janela->Show();
  if (caso.aberto != Aberto::perguntaInicio) {
    wxWindow* dona = janela;
    janela->CallAfter([&resultado, &voltou, aberto = caso.aberto, dona] {
      resultado = xnAbrir(aberto, dona);
      voltou = true;
    });
  }
  ASSERT_TRUE(xlEsperarAte([&] { return !viva; }, std::chrono::seconds(30)));
  passo.Stop();
  EXPECT_TRUE(saiu);
  EXPECT_EQ(abertosNaSaida, 1);
  EXPECT_EQ(xnDialogosAbertos(), 0);
  EXPECT_TRUE(xoJanelasPorTitulo(caso.titulo).empty());
  if (caso.aberto == Aberto::perguntaInicio) {
    EXPECT_EQ(config->xnInicioComWindows(), -1);
    EXPECT_EQ(xnNoLog("iniciar com o Windows:"), 0u);
  } else {
    EXPECT_TRUE(voltou);
    EXPECT_EQ(resultado, caso.aberto == Aberto::caixa ? wxCANCEL : wxID_CANCEL);
  }
  EXPECT_EQ(xnNoLog("app encerrado"), 1u);
  EXPECT_EQ(saidasForcadas, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Caixas, AbertoNoEncerramento,
    testing::Values(
        CasoAberto{"PerguntaInicioSair", Aberto::perguntaInicio, "Suporte", Saida::sair},
        CasoAberto{"PerguntaInicioSinal", Aberto::perguntaInicio, "Suporte", Saida::sinal},
        CasoAberto{"DialogoSair", Aberto::dialogo, "Verificar — diagnóstico", Saida::sair},
        CasoAberto{"DialogoSinal", Aberto::dialogo, "Verificar — diagnóstico", Saida::sinal},
        CasoAberto{"CaixaSair", Aberto::caixa, "Aviso de teste", Saida::sair},
        CasoAberto{"CaixaSinal", Aberto::caixa, "Aviso de teste", Saida::sinal},
        CasoAberto{"ArquivoSair", Aberto::arquivo, "Escolher arquivo de teste", Saida::sair},
        CasoAberto{"ArquivoSinal", Aberto::arquivo, "Escolher arquivo de teste", Saida::sinal}),
    [](const testing::TestParamInfo<CasoAberto>& info) { return info.param.nome; });

}  // namespace
}  // namespace vantor::testes
