// Remote-screen engine benchmark (run by hand, not a test), on a 1920 × 1080
// Xvfb of its own with scrolling text:
// - processor time per frame of the whole engine at 15 frames/s (capture,
//   conversion, encoding, pieces, WebRTC to an aiortc attendant) against the
//   bare capture → I420 → VP8 chain on the same scene (target: at most 1.2 ×);
// - end-to-end latency from a change of the screen to the attendant's
//   decoded frame showing it (PyAV decoder in the aiortc peer), median and
//   95th percentile of 20 changes, in two scenes: a mark changing colour
//   while the text scrolls, and single changes after quiet moments on a still
//   screen (a click on a button, a typed letter); each beside the same
//   changes through the bare gst-launch chain (CadeiaGst.h) in the same run.
#include "../../x11/XvfbProprio.h"
#include "base/Log.h"
#include "midia/ConversaoPixels.h"
#include "midia/Vp8.h"
#include "midia/linux/PrioridadeLinux.h"
#include "midia/rtc/ConexaoRtcGst.h"
#include "tela/MotorWebrtc.h"
#include "tela/x11/TelaLocalX11.h"
#include "testes/midia/rtc/ParAiortc.h"
#include "testes/tela/rtc/bancada/CadeiaGst.h"
#include "testes/tela/rtc/bancada/CenaBancada.h"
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
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using namespace vantor::bancada;

// The latency scenes. Both wait 300–366 ms between changes, spread over a
// frame interval so that no change keeps the same place between ticks.
struct Cena {
  const char* nome;
  bool rolar;
};
constexpr Cena kCenas[] = {{"texto rolando", true}, {"mudanças isoladas", false}};

// One scene's 20 changes: the mark's next colour (and, still, its size: a
// button 80 × 28 clicked or a letter 10 × 16 typed), and the time until
// `aguardar` sees a decoded frame of that colour (seconds, negative when
// none came). The latencies in ms, sorted; empty when a change never came.
std::vector<double> xoLatencias(CenaBancada& cena, const Cena& c,
                                const std::function<void()>& descartar,
                                const std::function<double(unsigned cor)>& aguardar) {
  const unsigned cores[] = {0xE01010, 0x10C020, 0x1040D0, 0xE0E010};
  cena.xRolar(c.rolar);
  std::vector<double> atrasos;
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300 + (i * 23) % 67));
    const unsigned cor = cores[i % 4];
    const bool letra = !c.rolar && i % 2 == 1;
    descartar();
    cena.xMarcar(cor, c.rolar ? 48 : letra ? 10 : 80, c.rolar ? 48 : letra ? 16 : 28);
    const double t0 = xnSegundos(Relogio::now());
    const double t = aguardar(cor);
    if (t < 0) {
      std::fprintf(stderr, "%s: a cor %06X não chegou\n", c.nome, cor);
      return {};
    }
    atrasos.push_back((t - t0) * 1000);
  }
  std::sort(atrasos.begin(), atrasos.end());
  return atrasos;
}

double xnMediana(const std::vector<double>& v) { return v[v.size() / 2]; }
double xnP95(const std::vector<double>& v) { return v[(v.size() * 95 + 99) / 100 - 1]; }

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

int main(int argc, char** argv) {
  // The priority each engine thread obtained is in the log: shown at the end.
  const std::filesystem::path log =
      std::filesystem::temp_directory_path() / ("bancada-motor-tela-" + std::to_string(getpid()));
  vantor::xIniciarLog(log);
  // "sem-dano": an X server without the DAMAGE extension, where the engine
  // reads at fixed ticks (what it did before it read on change).
  const bool semDano = argc > 1 && std::string(argv[1]) == "sem-dano";
  vantor::XvfbProprio xvfb(
      kLargura, kAltura,
      semDano ? std::vector<std::string>{"-extension", "DAMAGE"} : std::vector<std::string>{});
  if (semDano) std::printf("X sem a extensão DAMAGE: o motor lê a tela a intervalos fixos\n");
  if (xvfb.xaNome().empty()) {
    std::fprintf(stderr, "Xvfb não iniciou\n");
    return 1;
  }
  CenaBancada cena(xvfb.xaNome());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double nua = xnCadeiaNua(xvfb.xaNome());
  std::printf("cadeia nua (captura + I420 + VP8): %.1f ms de CPU por quadro\n", nua * 1000);

  // The same changes through the bare gst-launch chain, before the engine
  // runs (neither takes the other's processor).
  std::vector<double> latenciasGst[std::size(kCenas)];
  {
    CadeiaGst gst(xvfb.xaNome());
    if (!gst.xlAtiva()) {
      std::fprintf(stderr, "cadeia gst: %s\n", gst.xaErro().c_str());
      return 1;
    }
    std::printf("cadeia gst-launch: %s\n", gst.xaDescricao().c_str());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (std::size_t i = 0; i < std::size(kCenas); ++i) {
      latenciasGst[i] = xoLatencias(
          cena, kCenas[i], [&gst] { gst.xDescartar(); },
          [&gst](unsigned cor) { return gst.xnAguardarCor(cor, 10000); });
      if (latenciasGst[i].empty()) return 1;
    }
  }
  cena.xRolar(true);

  vantor::testes::ParAiortc par;
  if (!par.xlAtivo()) {
    std::fprintf(stderr, "o par aiortc não iniciou\n");
    return 1;
  }
  par.xEnviar({{"cmd", "video"}, {"ativo", true}});
  vantor::MotorTela::Eventos eventos = xoEventosParaPar(par);
  vantor::AmbienteMotorTela ambiente;
  ambiente.fabrica = vantor::xoFabricaRtcGst(vantor::xoRelogioSistema());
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

  // Latency: the mark turns a new colour; the time until the attendant
  // decodes a frame showing it. That frame also gives the moment its last
  // piece reached her: the latency splits into the way there (the wait for
  // the frame's turn, the transmitter, the channel) and her decoding.
  std::printf("mudança → quadro decodificado, 20 mudanças (motor ao par aiortc | cadeia gst):\n");
  for (std::size_t i = 0; i < std::size(kCenas); ++i) {
    std::vector<double> decodificacoes;
    const std::vector<double> atrasos = xoLatencias(
        cena, kCenas[i],
        [&par] { par.xoTirar([](const json& e) { return e.value("ev", "") == "quadro"; }); },
        [&par, &decodificacoes](unsigned cor) {
          const json q =
              par.xoAguardar([&](const json& e) { return xlQuadroDaCor(e, cor); }, 10000);
          if (q.is_null()) return -1.0;
          decodificacoes.push_back((q.value("t", 0.0) - q.value("chegada", 0.0)) * 1000);
          return q.value("t", 0.0);
        });
    if (atrasos.empty()) return 1;
    std::sort(decodificacoes.begin(), decodificacoes.end());
    const std::vector<double>& gst = latenciasGst[i];
    std::printf("  %s: mediana %.0f | %.0f ms, p95 %.0f | %.0f ms, razão das medianas %.2f\n",
                kCenas[i].nome, xnMediana(atrasos), xnMediana(gst), xnP95(atrasos), xnP95(gst),
                xnMediana(atrasos) / xnMediana(gst));
    std::printf("    da última peça ao quadro decodificado no atendente: mediana %.1f ms\n",
                xnMediana(decodificacoes));
  }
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
