// The attendant's camera in the main window during a voice call: an aiortc
// attendant behind the local support server's relay (the voice signals go
// through the server to it and its answer comes back) sends its camera,
// encoded by its own VP8 encoder; the picture is shown in "Câmera de Ana",
// scaled to fit with black bars, as read back from the X server.

#include <gtest/gtest.h>

#include "app/janelas/VistaVozJanela.h"
#include "app/partes/ComplementoVoz.h"
#include "midia/rtc/ConexaoRtcGst.h"
#include "testes/app/janelas/JanelaTeste.h"
#include "testes/comum/gui/CapturaTela.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/voz/pulse/ServidorPulseTeste.h"
#include "voz/MotorVozRtc.h"
#include "voz/RetanguloQuadro.h"
#include "voz/janela/JanelaCamera.h"

// Last: Xlib's macros (None, Bool...) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vantor::testes {
namespace {

using json = nlohmann::json;

// The panel's pixels as the X server shows them (0xRRGGBB, row by row).
std::vector<uint32_t> xoPixels(wxWindow* painel, int& largura, int& altura) {
  const wxSize tamanho = painel->GetClientSize();
  largura = tamanho.x;
  altura = tamanho.y;
  std::vector<uint32_t> pixels;
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr || largura <= 0 || altura <= 0) {
    if (d != nullptr) XCloseDisplay(d);
    return pixels;
  }
  const wxPoint origem = painel->ClientToScreen(wxPoint(0, 0));
  XImage* imagem =
      XGetImage(d, DefaultRootWindow(d), origem.x, origem.y, static_cast<unsigned>(largura),
                static_cast<unsigned>(altura), AllPlanes, ZPixmap);
  if (imagem != nullptr) {
    for (int y = 0; y < altura; ++y)
      for (int x = 0; x < largura; ++x)
        pixels.push_back(static_cast<uint32_t>(XGetPixel(imagem, x, y)) & 0xffffff);
    XDestroyImage(imagem);
  }
  XCloseDisplay(d);
  return pixels;
}

bool xlPerto(uint32_t cor, int r, int g, int b, int tolerancia = 40) {
  return std::abs(static_cast<int>(cor >> 16) - r) <= tolerancia &&
         std::abs(static_cast<int>((cor >> 8) & 0xff) - g) <= tolerancia &&
         std::abs(static_cast<int>(cor & 0xff) - b) <= tolerancia;
}

class CameraDaAtendente : public JanelaTeste {
 protected:
  void SetUp() override {
    JanelaTeste::SetUp();
    ASSERT_TRUE(som.xlPronto()) << som.erro;
    criarComplementos = [this](SessaoComplementos& s, AnfitriaoComplementos& j,
                               AnfitriaoVistas& v) {
      DependenciasVoz d;
      d.dispositivos = xoDispositivosAudioPulse();
      d.criarMotor = [dispositivos = d.dispositivos](MotorVoz::Eventos e, MotorVoz::Opcoes o) {
        // A real peer: the engine and its connections on the system's clock.
        AmbienteMotorVoz ambiente(xoRelogioSistema());
        ambiente.fabrica = xoFabricaRtcGst(xoRelogioSistema());
        ambiente.dispositivos = dispositivos;
        ambiente.enderecosLocais = {"127.0.0.1"};
        o.cancelarEco = false;
        return xoMotorVozRtc(std::move(ambiente), std::move(e), o);
      };
      auto propria = std::make_unique<VistaVozJanela>(s, v);
      vistaVoz = propria.get();
      auto parte = std::make_unique<ComplementoVoz>(s, j, std::move(d), std::move(propria));
      voz = parte.get();
      return parte;
    };
  }

  // The attendant's next line that satisfies `condicao`, the window kept running.
  json xoDoPar(const std::function<bool(const json&)>& condicao,
               std::chrono::milliseconds limite = std::chrono::seconds(90)) {
    json achada;
    xlEsperarAte(
        [&] {
          achada = servidor->xoEsperarSaidaPar("atendente", condicao, 50);
          return !achada.is_null();
        },
        limite);
    return achada;
  }

  ServidorPulseTeste som;
  ComplementoVoz* voz = nullptr;
  VistaVozJanela* vistaVoz = nullptr;
};

TEST_F(CameraDaAtendente, ImagemDaAtendenteAjustadaComFaixasPretas) {
  ASSERT_TRUE(servidor->xlLigarPar("atendente", xoArgvParAiortc(), {"sinalVoz"}));
  ASSERT_FALSE(xoDoPar([](const json& l) { return l.value("ev", "") == "pronto"; }).is_null());

  xCriarJanela();
  janela->Show();
  xEsperarAutenticado();
  ASSERT_NO_FATAL_FAILURE(xEmAtendimentoComAna());
  xEnviar({{"tipo", "sinalVoz"}, {"chamadoId", 501}, {"dados", {{"tipo", "chamar"}}}});
  ASSERT_TRUE(xlClicar(xoAcharPorRotulo(janela, "Atender")));

  // The offer reaches the attendant through the relay, its answer comes back.
  ASSERT_FALSE(xoDoPar([](const json& l) {
                 return l.value("ev", "") == "aberto" && l.value("rotulo", "") == "camera";
               }).is_null());
  ASSERT_TRUE(servidor->xlEnviarAoPar("atendente", {{"cmd", "enviar_camera"},
                                                    {"largura", 320},
                                                    {"altura", 240},
                                                    {"esquerda", {20, 200, 40}},
                                                    {"direita", {200, 40, 180}}}));
  ASSERT_TRUE(xlEsperarAte([&] {
    JanelaCamera* c = vistaVoz->xoJanelaCamera();
    return c != nullptr && c->IsShown() && c->xoTamanhoQuadro() == wxSize(320, 240);
  }));
  JanelaCamera* camera = vistaVoz->xoJanelaCamera();
  EXPECT_EQ(camera->GetTitle().utf8_string(), "Câmera de Ana");

  // Scaled to the panel keeping its shape, centred, black around it.
  int largura = 0, altura = 0;
  RetanguloQuadro r;
  std::vector<uint32_t> pixels;
  auto cor = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * largura + x]; };
  const bool certo = xlEsperarAte([&] {
    pixels = xoPixels(camera->xoPainel(), largura, altura);
    if (pixels.empty()) return false;
    r = xoRetanguloQuadro(largura, altura, 320, 240);
    const int meio = r.y + r.altura / 2;
    const bool imagem = xlPerto(cor(r.x + r.largura / 4, meio), 20, 200, 40) &&
                        xlPerto(cor(r.x + 3 * r.largura / 4, meio), 200, 40, 180);
    bool faixas = true;
    if (r.x > 2) faixas = cor(r.x / 2, meio) == 0 && cor(largura - 1 - r.x / 2, meio) == 0;
    if (r.y > 2)
      faixas =
          faixas && cor(largura / 2, r.y / 2) == 0 && cor(largura / 2, altura - 1 - r.y / 2) == 0;
    return imagem && faixas;
  });
  xaSalvarCaptura("camera-da-atendente", camera);
  ASSERT_TRUE(certo) << largura << "x" << altura << " quadro " << r.x << "," << r.y << " "
                     << r.largura << "x" << r.altura;
  // The panel is wider than 4:3 here: bars at the sides, the picture from top to bottom.
  EXPECT_GT(r.x, 2);
  EXPECT_EQ(r.altura, altura);

  // The attendant's camera off: the window goes.
  ASSERT_TRUE(servidor->xlEnviarAoPar("atendente", {{"cmd", "parar_camera"}}));
  EXPECT_TRUE(xlEsperarAte([&] {
    JanelaCamera* c = vistaVoz->xoJanelaCamera();
    return c == nullptr || !c->IsShown();
  }));
}

}  // namespace
}  // namespace vantor::testes
