// Remote-screen engine benchmark (run by hand, not a test), on a 1920 × 1080
// Xvfb of its own with scrolling text:
// - processor time per frame of the whole engine at 15 frames/s (capture,
//   conversion, encoding, pieces, WebRTC to an aiortc attendant) against the
//   bare capture → I420 → VP8 chain on the same scene (target: at most 1.2 ×);
// - end-to-end latency from a change of the screen to the attendant's
//   decoded frame showing it (PyAV decoder in the aiortc peer), median and
//   95th percentile of 20 changes.
#include "../../x11/XvfbProprio.h"
#include "base/Log.h"
#include "midia/ConversaoPixels.h"
#include "midia/Vp8.h"
#include "midia/linux/PrioridadeLinux.h"
#include "midia/rtc/ConexaoRtcGst.h"
#include "tela/MotorWebrtc.h"
#include "tela/x11/TelaLocalX11.h"
#include "testes/midia/rtc/ParAiortc.h"
#include "testes/tela/rtc/bancada/MedidasBancada.h"

#include <X11/Xlib.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vpx/vpx_image.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using namespace vantor::bancada;

// The scene: a full-screen window of scrolling text, or a solid colour asked
// for by the latency part. Its own X connection and thread.
class Cena {
 public:
  explicit Cena(const std::string& nome) : thread([this, nome] { xRodar(nome); }) {}
  ~Cena() {
    parar = true;
    thread.join();
  }
  // Stops the text and fills the screen with `cor` (0xRRGGBB); returns when
  // the X server has it.
  void xPintar(unsigned cor) {
    std::unique_lock<std::mutex> t(mutex);
    corPedida = cor;
    pintada = false;
    pedido = true;
    while (!pintada) {
      t.unlock();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      t.lock();
    }
  }

 private:
  void xRodar(const std::string& nome) {
    Display* d = XOpenDisplay(nome.c_str());
    if (!d) return;
    const int tela = DefaultScreen(d);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = WhitePixel(d, tela);
    Window j = XCreateWindow(d, DefaultRootWindow(d), 0, 0, kLargura, kAltura, 0, CopyFromParent,
                             InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d, j);
    GC gc = XCreateGC(d, j, 0, nullptr);
    const std::string linha =
        "O atendente vê a tela e ajuda a configurar o sistema: cadastro, relatórios, backup, "
        "0123456789 ";
    bool texto = true;
    for (int passo = 0; !parar; ++passo) {
      {
        std::lock_guard<std::mutex> t(mutex);
        if (pedido) {
          texto = false;
          XSetForeground(d, gc, corPedida);
          XFillRectangle(d, j, gc, 0, 0, kLargura, kAltura);
          XSync(d, False);
          pedido = false;
          pintada = true;
        }
      }
      if (texto) {
        XClearWindow(d, j);
        XSetForeground(d, gc, BlackPixel(d, tela));
        for (int y = 14 - (passo * 3) % 16; y < kAltura; y += 16) {
          const int n = (y / 16 + passo / 5) % static_cast<int>(linha.size());
          const std::string s = linha.substr(n) + linha + linha;
          XDrawString(d, j, gc, 4, y, s.c_str(),
                      static_cast<int>(std::min<std::size_t>(s.size(), 300)));
        }
        XSync(d, False);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(texto ? 66 : 2));
    }
    XFreeGC(d, gc);
    XCloseDisplay(d);
  }

  std::atomic<bool> parar{false};
  std::mutex mutex;
  bool pedido = false;
  bool pintada = false;
  unsigned corPedida = 0;
  std::thread thread;
};

// The bare chain for kSegundos at kQps: processor seconds per frame.
double xnCadeiaNua(const std::string& nome) {
  auto tela = vantor::xoCriarTelaLocalX11(nome);
  auto captura = tela->xoNovaCaptura();
  std::string erro;
  if (!vantor::xlIniciarCapturaPrincipal(*tela, *captura, erro)) {
    std::fprintf(stderr, "captura: %s\n", erro.c_str());
    std::exit(1);
  }
  vantor::CodificadorVp8 codificador;
  vantor::OpcoesVp8 opcoes;
  opcoes.largura = captura->xnLargura();
  opcoes.altura = captura->xnAltura();
  opcoes.kbps = kKbps;
  opcoes.threads = vantor::kThreadsVp8;
  opcoes.cpuUsed = 10;
  if (!codificador.xlIniciar(opcoes, erro)) {
    std::fprintf(stderr, "VP8: %s\n", erro.c_str());
    std::exit(1);
  }
  const double cpu0 = xnCpuProcesso();
  const auto inicio = Relogio::now();
  auto prazo = inicio;
  int quadros = 0;
  for (; quadros < kQps * kSegundos; ++quadros) {
    captura->xlCapturar();
    vpx_image* img = codificador.xoImagem();
    vantor::xConverterBgraParaI420(captura->xoPixels(), opcoes.largura * 4, opcoes.largura,
                                   opcoes.altura, img->planes[0], img->stride[0], img->planes[1],
                                   img->stride[1], img->planes[2], img->stride[2]);
    const auto pts =
        std::chrono::duration_cast<std::chrono::milliseconds>(Relogio::now() - inicio).count();
    codificador.xlCodificar(
        pts, 1000 / kQps, quadros == 0, [](const uint8_t*, unsigned, bool, int64_t) {}, erro);
    prazo += std::chrono::microseconds(1000000 / kQps);
    std::this_thread::sleep_until(prazo);
  }
  return (xnCpuProcesso() - cpu0) / quadros;
}

}  // namespace

int main() {
  // The priority each engine thread obtained is in the log: shown at the end.
  const std::filesystem::path log =
      std::filesystem::temp_directory_path() / ("bancada-motor-tela-" + std::to_string(getpid()));
  vantor::xIniciarLog(log);
  vantor::XvfbProprio xvfb(kLargura, kAltura);
  if (xvfb.xaNome().empty()) {
    std::fprintf(stderr, "Xvfb não iniciou\n");
    return 1;
  }
  Cena cena(xvfb.xaNome());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double nua = xnCadeiaNua(xvfb.xaNome());
  std::printf("cadeia nua (captura + I420 + VP8): %.1f ms de CPU por quadro\n", nua * 1000);

  vantor::testes::ParAiortc par;
  if (!par.xlAtivo()) {
    std::fprintf(stderr, "o par aiortc não iniciou\n");
    return 1;
  }
  par.xEnviar({{"cmd", "video"}, {"ativo", true}});
  vantor::MotorTela::Eventos eventos = xoEventosParaPar(par);
  vantor::AmbienteMotorTela ambiente;
  ambiente.fabrica = vantor::xoFabricaRtcGst();
  ambiente.tela = vantor::xoCriarTelaLocalX11(xvfb.xaNome());
  ambiente.enderecosLocais = {"127.0.0.1"};
  ambiente.prioridade = vantor::xoSistemaPrioridadeLinux();
  vantor::MotorWebrtc motor(std::move(eventos), kQps, kKbps, std::move(ambiente));
  motor.xIniciarSessao(7, {});
  motor.xAoSinal(7, vantor::DadosSinal{"pronto", "", "", ""});
  const json resposta = par.xoAguardarEvento("resposta", 60000);
  if (resposta.is_null()) {
    std::fprintf(stderr, "sem resposta do par aiortc\n");
    return 1;
  }
  motor.xAoSinal(7, vantor::DadosSinal{"resposta", resposta["sdp"].get<std::string>(), "", ""});
  if (par.xoAguardarEvento("quadro", 60000).is_null()) {
    std::fprintf(stderr, "nenhum quadro chegou ao par aiortc\n");
    return 1;
  }
  // Settled: measure the engine for the same time. The frames are counted
  // as they arrive whole at the attendant, not decoded there: decoding
  // 1080p in Python could fall behind and hold the engine back.
  par.xEnviar({{"cmd", "video"}, {"ativo", true}, {"decodificar", false}});
  std::this_thread::sleep_for(std::chrono::seconds(1));
  auto contar = [&par] {
    par.xEnviar({{"cmd", "contar"}});
    return par.xoAguardarEvento("contagem", 60000).value("quadros", 0L);
  };
  const long quadros0 = contar();
  const double cpu0 = xnCpuProcesso();
  std::this_thread::sleep_for(std::chrono::seconds(kSegundos));
  const double cpu = xnCpuProcesso() - cpu0;
  const long quadros = contar() - quadros0;
  // Decoding again from a key frame, asked for the way the attendant asks.
  par.xEnviar({{"cmd", "video"}, {"ativo", true}});
  par.xEnviar({{"cmd", "enviar"}, {"canal", "entrada"}, {"texto", R"({"t":"chave"})"}});
  if (par.xoAguardar([](const json& e) { return e.value("ev", "") == "quadro"; }, 60000)
          .is_null()) {
    std::fprintf(stderr, "nenhum quadro decodificado depois do pedido de quadro-chave\n");
    return 1;
  }
  if (quadros <= 0) {
    std::fprintf(stderr, "nenhum quadro decodificado na medição\n");
    return 1;
  }
  const double motorPorQuadro = cpu / static_cast<double>(quadros);
  std::printf("motor (transmissor + WebRTC): %.1f ms de CPU por quadro, %.1f quadros/s ao par\n",
              motorPorQuadro * 1000, quadros / static_cast<double>(kSegundos));
  std::printf("razão motor / cadeia nua: %.2f (meta <= 1.2)\n", motorPorQuadro / nua);

  // Latency: the screen turns a new solid colour; the time until the
  // attendant decodes a frame of that colour.
  const unsigned cores[] = {0xE01010, 0x10C020, 0x1040D0, 0xE0E010};
  std::vector<double> atrasos, chegadas, decodificacoes;
  for (int i = 0; i < 20; ++i) {
    const unsigned cor = cores[i % 4];
    par.xoTirar([](const json& e) { return e.value("ev", "") == "quadro"; });
    cena.xPintar(cor);
    const double t0 = xnSegundos(Relogio::now());
    const json q = par.xoAguardar(
        [&](const json& e) { return xlQuadroDaCor(e, cor); },
        10000);
    if (q.is_null()) {
      std::fprintf(stderr, "a cor %06X não chegou ao par\n", cor);
      return 1;
    }
    atrasos.push_back((q.value("t", 0.0) - t0) * 1000);
    chegadas.push_back((q.value("chegada", 0.0) - t0) * 1000);
    decodificacoes.push_back((q.value("t", 0.0) - q.value("chegada", 0.0)) * 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  auto mediana = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::sort(atrasos.begin(), atrasos.end());
  std::printf("latência tela → quadro decodificado no par: mediana %.0f ms, p95 %.0f ms\n",
              atrasos[atrasos.size() / 2], atrasos[(atrasos.size() * 95 + 99) / 100 - 1]);
  std::printf(
      "  dela: até o último pedaço chegar ao par, mediana %.0f ms; decodificação no par, "
      "mediana %.0f ms\n",
      mediana(chegadas), mediana(decodificacoes));
  motor.xFinalizar();
  std::ifstream linhas(log);
  for (std::string linha; std::getline(linhas, linha);) {
    if (linha.find("prioridade da thread") != std::string::npos ||
        linha.find("tela remota: transmissão parada") != std::string::npos ||
        linha.find("tela remota: custo") != std::string::npos)
      std::printf("%s\n", linha.c_str());
  }
  std::filesystem::remove(log);
  return 0;
}
