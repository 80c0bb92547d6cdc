// The main of every window-test executable: GoogleTest runs inside a wx
// application on the X display of the test script (DISPLAY), with an active
// event loop that the helpers of EsperaGui.h pump. When a test fails, each
// of this process's shown top-level windows (or the whole screen when none is
// shown) is saved as a PNG in the build folder's "capturas".

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/toplevel.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/ForaDaVerificacaoVazamento.h"
#include "testes/comum/gui/CapturaTela.h"
#include "testes/comum/gui/EsperaGui.h"

namespace {

class CapturaNaFalha : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo& teste) override {
    if (!teste.result()->Failed()) return;
    const std::string base = std::string(teste.test_suite_name()) + "." + teste.name();
    int numero = 0;
    for (wxWindow* janela : wxTopLevelWindows) {
      if (!janela->IsShown()) continue;
      const std::string caminho =
          vantor::testes::xaSalvarCaptura(base + "-" + std::to_string(++numero), janela);
      if (!caminho.empty()) std::fprintf(stderr, "captura: %s\n", caminho.c_str());
    }
    if (numero == 0) {
      const std::string caminho = vantor::testes::xaSalvarCaptura(base);
      if (!caminho.empty()) std::fprintf(stderr, "captura: %s\n", caminho.c_str());
    }
  }
};

class AppTestes : public wxApp {
 public:
  // What GTK sets up when it opens the display (the accessibility bridge's
  // bus connection and names, the display's own tables) it keeps for the
  // whole process, where the fast unwinder of most window tests cannot tell
  // it from a leak of ours (testes/comum/SupressoesVazamento.cpp). No code
  // of ours runs in here: the application's own start is OnInit.
  bool Initialize(int& argc, wxChar** argv) override {
    const vantor::ForaDaVerificacaoVazamento foraDaVerificacao;
    return wxApp::Initialize(argc, argv);
  }

  bool OnInit() override {
    // The toolkit's own assertions are failures of the test, not dialogs.
    wxSetAssertHandler([](const wxString& arquivo, int linha, const wxString& funcao,
                          const wxString& condicao, const wxString& mensagem) {
      ADD_FAILURE_AT(arquivo.utf8_str(), linha)
          << "wx: " << funcao.utf8_str() << ": " << condicao.utf8_str() << " "
          << mensagem.utf8_str();
    });
    wxLog::SetActiveTarget(new wxLogStderr);
    wxInitAllImageHandlers();
    return true;
  }

  int OnRun() override {
    wxGUIEventLoop laco;
    wxEventLoopActivator ativar(&laco);
    testing::UnitTest::GetInstance()->listeners().Append(new CapturaNaFalha);
    const int resultado = RUN_ALL_TESTS();
    // Windows a test left behind are destroyed before the toolkit ends.
    for (wxWindow* janela : wxTopLevelWindows) janela->Destroy();
    vantor::testes::xBombearEventos();
    return resultado;
  }
};

// Under CTest each window test is given one of the test script's displays
// (resource "telas", cmake/Suporte.cmake): CTEST_RESOURCE_GROUP_0_TELAS reads
// "id:<display number>,slots:<n>". Run by hand, the test keeps DISPLAY.
bool xlUsarTelaDoCtest(std::string& erro) {
  const char* grupo = std::getenv("CTEST_RESOURCE_GROUP_0_TELAS");
  if (grupo == nullptr) return true;
  unsigned numero = 0;
  int lidos = 0;
  if (std::sscanf(grupo, "id:%u,slots:%*u%n", &numero, &lidos) != 1 ||
      grupo[lidos] != '\0') {
    erro = std::string("CTEST_RESOURCE_GROUP_0_TELAS inesperado: ") + grupo;
    return false;
  }
  const std::string tela = ':' + std::to_string(numero);
  setenv("DISPLAY", tela.c_str(), 1);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests (CTest's discovery at build time) needs no display.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  std::string erro;
  if (!xlUsarTelaDoCtest(erro)) {
    std::fprintf(stderr, "%s\n", erro.c_str());
    return 1;
  }
  if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0') {
    std::fprintf(stderr, "testes de janelas precisam de DISPLAY (rode scripts/testar.sh)\n");
    return 1;
  }
  // The test displays have no desktop session and so no session bus: a
  // GTK setting written (a file dialog saves its size as it closes) stays in
  // memory. Through dconf, GLib would try to launch a bus to write it, fail,
  // and on Debian 13 keep that failure's error for good.
  setenv("GSETTINGS_BACKEND", "memory", 0);
  wxApp::SetInstance(new AppTestes);
  return wxEntry(argc, argv);
}
