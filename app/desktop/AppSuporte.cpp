#include "app/desktop/AppSuporte.h"

#include <unistd.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/snglinst.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/desktop/Argumentos.h"
#include "app/desktop/Ativacao.h"
#include "app/desktop/AvisoEncerramento.h"
#include "app/desktop/BackendGrafico.h"
#include "app/desktop/MontagemPrincipal.h"
#include "app/desktop/OutraCopia.h"
#include "app/desktop/RegistroQueda.h"
#include "app/janelas/JanelaPrincipal.h"
#include "app/partes/AtualizacaoApp.h"
#include "base/Arquivos.h"
#include "base/Catalogo.h"
#include "base/Configuracao.h"
#include "base/Fabrica.h"
#include "base/ForaDaVerificacaoVazamento.h"
#include "base/Log.h"
#include "base/ProcessoSolto.h"
#include "base/Relogio.h"
#include "base/Sistema.h"
#include "base/Texto.h"
#include "dialogos/Pergunta.h"
#include "dialogos/TextoUi.h"
#include "servidor/Http.h"

namespace vantor {

namespace {

// "SUPORTE-VERSAO-APP=" + kVersaoApp + ";" in the executable's data, where a
// look at the file (strings, grep) finds the version without running it.
constexpr std::size_t xnTamanhoTexto(const char* texto) {
  std::size_t n = 0;
  while (texto[n] != '\0') ++n;
  return n;
}
constexpr const char* kPrefixoMarca = "SUPORTE-VERSAO-APP=";
constexpr auto kMarcaVersaoLetras = [] {
  std::array<char, xnTamanhoTexto(kPrefixoMarca) + xnTamanhoTexto(kVersaoApp) + 2> marca{};
  std::size_t n = 0;
  for (const char* c = kPrefixoMarca; *c != '\0'; ++c) marca[n++] = *c;
  for (const char* c = kVersaoApp; *c != '\0'; ++c) marca[n++] = *c;
  marca[n++] = ';';
  marca[n] = '\0';
  return marca;
}();
constexpr const char* kMarcaVersao = kMarcaVersaoLetras.data();

// The toolkit sets up OpenGL on the X display when it starts, which maps the
// whole GL driver (with software rendering, tens of megabytes) into a program
// that draws nothing with GL. Switched off for the toolkit's start-up only,
// unless the user chose otherwise; the programs we start never see it.
bool glDesligadoPorNos = false;
// The same for GDK_BACKEND on a Wayland session (see BackendGrafico.h).
bool backendDefinidoPorNos = false;
// A closing signal came (SIGTERM, SIGHUP, SIGINT): the process ends with 0.
bool encerradoPorSinal = false;
// Another copy was open and this one gave way to it: the start did what it
// had to, and the process ends with 0 (the toolkit's code for a start that
// stops is that of a failure).
bool cedeuOutraCopia = false;

void xCaixa(const std::string& texto, long icone) {
  wxMessageBox(xoTexto(texto), xoTexto("Suporte"), wxOK | icone);
}

}  // namespace

AppSuporte::AppSuporte(CriadorDependenciasJanela dependencias, Catalogo catalogo)
    : catalogo(std::move(catalogo)), dependencias(std::move(dependencias)) {
  // The window class (WM_CLASS) is the identifier whatever the executable's
  // file is called, so that the desktop entry's StartupWMClass finds it; the
  // name shown is the desktop entry's (and the main window's title). The
  // toolkit takes the class from the application's display name, so that
  // stays unset.
  SetClassName(xoTexto(xaIdentificadorApp()));
}

AppSuporte::~AppSuporte() {
  montagem.reset();
  if (curlIniciado) xEncerrarCurlGlobal();
  config.reset();
  instanciaUnica.reset();
}

int AppSuporte::OnExit() {
  montagem.reset();
  instanciaUnica.reset();
  avisoEncerramento.reset();
  return wxApp::OnExit();
}

bool AppSuporte::xlProcessarArgumentos() {
  const OpcoesCliente opcoes = xoLerOpcoes(argumentos);
  for (const PassoArgumento& passo : opcoes.passos) {
    switch (passo.tipo) {
      case PassoArgumento::Tipo::Bandeja:
        iniciarNaBandeja = true;
        break;
      case PassoArgumento::Tipo::AguardarPid:
        pidAguardar = passo.pid;
        xLogInfo(std::string("relançado (administrador: ") +
                 (xlExecutandoComoAdministrador() ? "sim" : "não") +
                 "); aguardando a cópia anterior (PID " + passo.digitos + ") fechar");
        xEsperarProcessoTerminar(passo.pid, 30);
        break;
      case PassoArgumento::Tipo::Ignorado:
        xLogAviso("argumento de linha de comando ignorado (não permitido)");
        break;
    }
  }
  return true;
}

bool AppSuporte::xlOutraCopiaRodando() {
  return instanciaUnica != nullptr && instanciaUnica->IsAnotherRunning();
}

void AppSuporte::xAoSinalEncerramento(int sinal) {
  const char* nome = sinal == SIGHUP ? "SIGHUP" : sinal == SIGINT ? "SIGINT" : "SIGTERM";
  xLogInfo(std::string("sinal ") + nome + " recebido: o Suporte fecha");
  sinalRecebido = true;
  encerradoPorSinal = true;
  // A close that cannot be refused, for every window (a modal dialog ends
  // as cancelled); the last one closed ends the main loop.
  for (wxWindow* janela : wxTopLevelWindows) janela->Close(true);
  // Boxes that are no window of the toolkit (questions, native message boxes
  // and choosers) end too, before the main window exists as well.
  xEncerrarDialogosAbertos();
  // The windows go away on the next idle time; without a window left the
  // main loop ends. Nothing else may be waiting to wake the loop up.
  if (wxTopLevelWindows.empty()) ExitMainLoop();
  wxWakeUpIdle();
}

bool AppSuporte::Initialize(int& argc, wxChar** argv) {
  {
    // What GTK sets up as it opens the display (its tables, the input
    // method's and the theme's state) it keeps for the whole process, from
    // frames with no names that cannot be told from ours. Sanitized builds
    // leave what the toolkit allocates in here out of the leak check: no
    // code of ours runs inside (the program's own start is OnInit).
    const ForaDaVerificacaoVazamento foraDaVerificacao;
    if (wxApp::Initialize(argc, argv)) return true;
  }
  // No display where the variables point (no X server or compositor there,
  // or one that refused the connection): nothing can be shown, and the
  // toolkit itself says nothing about it. The reason goes to the error
  // output and the log, and the process ends before the toolkit's clean-up,
  // which only adds warnings about the display it never had.
  const std::string texto =
      "a tela não abriu (" + xaDescricaoTela([](const char* nome) { return getenv(nome); }) +
      "): sem a sessão gráfica o Suporte fecha";
  std::string erro;
  const std::filesystem::path pastaDados = xoPastaDadosApp(erro);
  if (!pastaDados.empty() && xlCriarPastasComPais(pastaDados)) {
    xIniciarLog(pastaDados / "log.txt");
    xLogErro(texto);
  }
  std::fprintf(stderr, "%s\n", xaSanitizarLog(texto).c_str());
  std::fflush(nullptr);
  _exit(1);
}

bool AppSuporte::OnInit() {
  // The toolkit has started: what it was started with goes, so that no
  // program we start inherits it.
  if (glDesligadoPorNos) unsetenv("GDK_GL");
  if (backendDefinidoPorNos) unsetenv("GDK_BACKEND");
  // The toolkit's application name, and the arguments as UTF-8.
  SetAppName(xoTexto(xaIdentificadorApp()));
  for (int i = 1; i < argc; ++i) argumentos.push_back(argv[i].utf8_string());

  // The data folder: suporte.ini and the logs. Without it nothing can be
  // logged or read; the start ends.
  std::string erro;
  const std::filesystem::path pastaDados = xoPastaDadosApp(erro);

  // A service mode asked for on the command line has no counterpart here:
  // logged, and the process ends.
  const std::string modo = xaModoServico(argumentos);
  if (!modo.empty()) {
    if (!pastaDados.empty()) {
      xlCriarPastasComPais(pastaDados);
      xIniciarLog(pastaDados / "log.txt");
    }
    xLogErro("modo de serviço não suportado nesta plataforma (" + modo + ")");
    std::fprintf(stderr, "modo de serviço não suportado nesta plataforma\n");
    std::fflush(nullptr);
    _exit(1);
  }
  if (pastaDados.empty()) {
    std::fprintf(stderr, "pasta de dados: %s\n", erro.c_str());
    xCaixa("Não foi possível usar a pasta de dados do Suporte:\n\n" + erro, wxICON_ERROR);
    return false;
  }

  // The log, and the crash log that writes into it.
  xlCriarPastasComPais(pastaDados);
  xIniciarLog(pastaDados / "log.txt");
  if (!xlInstalarRegistroQueda(pastaDados / "log.txt", erro)) xLogErro(erro);

  // The start in the log (version, system), the command line's steps (the
  // start in the notification area, the wait for a copy that restarted this
  // one), and the version mark.
  xLogInfo("iniciando " + xaIdentificadorApp() + " " + kVersaoApp + " em " +
           xoVersaoSistema().texto);
  xlProcessarArgumentos();
  xLogInfo(std::string("marca de versão: ") + kMarcaVersao);

  // What a previous self-update left.
  xApagarSobraAtualizacao(xoExecutavelAtual());

  // SIGTERM / SIGHUP / SIGINT: from here on the close that cannot be refused.
  avisoEncerramento =
      std::make_unique<AvisoEncerramento>([this](int sinal) { xAoSinalEncerramento(sinal); });
  if (!avisoEncerramento->xlInstalar(erro)) xLogErro("sinais de encerramento: " + erro);

  // One copy per user: the lock lives in the user's data folder.
  instanciaUnica = std::make_unique<wxSingleInstanceChecker>();
  if (!instanciaUnica->Create(xoTexto(xaIdentificadorApp() + "-") + wxGetUserId(),
                              xoTexto(xaTextoCaminho(pastaDados)))) {
    instanciaUnica.reset();
    xLogAviso("trava de cópia única indisponível: outra cópia não é detectada");
  }

  // Restarted by a copy that is closing: wait for its lock. The pause
  // stays on this thread: the main loop has not started and no window
  // exists, so nothing waits for it meanwhile.
  if (pidAguardar > 0) {
    for (int rodada = 0; rodada < 40 && xlOutraCopiaRodando(); ++rodada) {
      xoRelogioSistema().xPausar(500);
    }
  }

  // Another copy runs: this one ends (asking that copy to show its window,
  // unless this one was started for the notification area).
  if (xlOutraCopiaRodando()) {
    if (iniciarNaBandeja) {
      xLogInfo("iniciar com o Windows: o Suporte já está aberto; esta cópia fecha");
      cedeuOutraCopia = true;
      return false;
    }
    xLogInfo("outra cópia do Suporte já está aberta; esta fecha");
    if (!xlAtivarJanelaOutraCopia("Suporte " + xoConfigFabrica().nomeMarca)) {
      xCaixa("O Suporte já está aberto.", wxICON_INFORMATION);
    }
    cedeuOutraCopia = true;
    return false;
  }

  // The temporary folder's place, the image formats and the HTTP library.
  const std::filesystem::path pastaTemporaria = xoPastaTemporariaApp(erro);
  if (pastaTemporaria.empty()) xLogErro("pasta temporária: " + erro);
  wxInitAllImageHandlers();
  xIniciarCurlGlobal();
  curlIniciado = true;

  // The build's own configuration (brand, server, colours): checked, and the
  // start ends when it is invalid.
  const ConfigFabrica fabrica = xoConfigFabrica();
  std::vector<std::string> problemas;
  if (!xlValidarFabrica(fabrica, problemas)) {
    std::string linhas;
    for (const std::string& problema : problemas) linhas += "- " + problema + "\n";
    xLogErro("configuração de fábrica inválida: " + linhas);
    xCaixa("Configuração de fábrica inválida neste executável:\n\n" + linhas, wxICON_ERROR);
    return false;
  }

  // The temporary folder, emptied and made again, owner-only; failures do not
  // stop the start.
  if (!pastaTemporaria.empty()) {
    if (!xlApagarPasta(pastaTemporaria)) {
      xLogAviso("pasta temporária não foi apagada por completo: " +
                xaTextoCaminho(pastaTemporaria));
    }
    if (!xlCriarPastaRestrita(pastaTemporaria, erro)) xLogErro("pasta temporária: " + erro);
  }
  // What saves cut short left in the data folder (temporary copies of
  // suporte.ini, also those of earlier versions, which carry no mark). Only
  // this copy runs now: no save of another is under way there.
  xApagarTemporariosDaPastaPropria(pastaDados);

  // suporte.ini: read; lines with errors are shown (the start goes on), an
  // unreadable file asks whether to enrol again.
  config = std::make_unique<ConfiguracaoLocal>(pastaDados / "suporte.ini", catalogo);
  const bool carregou = config->xlCarregar(erro);
  if (carregou && !config->avisos.empty()) {
    std::string linhas;
    for (const std::string& aviso : config->avisos) {
      xLogAviso("suporte.ini: " + aviso);
      linhas += "- " + aviso + "\n";
    }
    xCaixa("O arquivo de configuração " + xaTextoCaminho(config->caminho) +
               " tem linhas com erro:\n\n" + linhas +
               "\nO suporte remoto funciona normalmente. Corrija o arquivo e use Suporte → "
               "Verificar para conferir.",
           wxICON_WARNING);
  } else if (!carregou) {
    xLogErro(erro);
    if (!xlPerguntar(nullptr, "Ativar o app novamente?",
                     "A configuração local não pôde ser lida:\n" + erro, "Ativar", "Sair", false,
                     wxICON_WARNING)) {
      return false;
    }
  }

  // What the main window is built with, its agenda and sequences made now:
  // the enrolment dialog runs on them before the window exists.
  DependenciasJanela deps = dependencias();
  xCompletarAmbiente(deps);

  // Not enrolled yet: the enrolment dialog (never when started hidden).
  if (!config->ativado) {
    if (iniciarNaBandeja) {
      xLogInfo("iniciar com o Windows: app ainda não ativado; não abre escondido");
      return false;
    }
    if (!xlAtivarPelaJanela(nullptr, fabrica, *config, *deps.agenda, *deps.sequencias) ||
        !config->ativado) {
      xLogInfo("ativação cancelada");
      return false;
    }
  }

  // A signal during a box of the start (which it ended): no window.
  if (sinalRecebido) return false;

  // The main window with its session and parts (MontagemPrincipal), shown or
  // in the notification area, on the toolkit's agenda, which the application
  // keeps so that every window is gone before it.
  montagem = std::make_unique<MontagemPrincipal>(fabrica, *config, std::move(deps));
  agenda = montagem->xoAgenda();
  JanelaPrincipal* janela = &montagem->xoJanela();
  if (iniciarNaBandeja) {
    janela->xIniciarNaBandeja();
  } else {
    janela->Show();
  }
  SetTopWindow(janela);
  // A second start asks this copy to show its window, hidden or not.
  xOuvirPedidoMostrar(*janela, [janela] { janela->xAbrirDaBandeja(); });
  return true;
}

int xnExecutarApp(int argc, char** argv, CriadorDependenciasJanela dependencias,
                  const Catalogo& catalogo) {
  if (xlPedeAjuda(std::vector<std::string>(argv + std::min(argc, 1), argv + argc))) {
    std::fputs(xaTextoAjuda().c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  wxSetAssertHandler(nullptr);
  wxLog::SetLogLevel(wxLOG_Info);
  if (getenv("GDK_GL") == nullptr) glDesligadoPorNos = setenv("GDK_GL", "disable", 0) == 0;
  const std::string backend = xaBackendGrafico([](const char* nome) { return getenv(nome); });
  if (!backend.empty()) backendDefinidoPorNos = setenv("GDK_BACKEND", backend.c_str(), 1) == 0;
  wxApp::SetInstance(new AppSuporte(std::move(dependencias), catalogo));
  const int codigo = wxEntry(argc, argv);
  // The close a signal asked for ends well whatever window was open (a box
  // of the start, the enrolment, which then stop the start with -1); so does
  // a second copy that gave way to the first.
  return encerradoPorSinal || cedeuOutraCopia ? 0 : codigo;
}

}  // namespace vantor
