// Data-channel round trip and throughput of our webrtcbin connection against
// aiortc on loopback, printed beside the same figures for aiortc talking to
// itself. Run by hand: build-testes/testes/midia/rtc/bancada_rtc

#include "../ParAiortc.h"
#include "midia/rtc/ConexaoRtcGst.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using nlohmann::json;
using Relogio = std::chrono::steady_clock;

namespace {

// Measures a data channel between the program's own connection and an aiortc peer, then prints the
// figures beside aiortc's own. main passes the offer and candidates to the peer as JSON commands,
// applies its answer and waits for the channel to open. It then times 200 echoed texts and a bulk
// send. The callbacks report to main through aberto and ecos, under one mutex. A failed step on
// our side ends the run with code 1, while a missing aiortc reference only drops its row.
constexpr int kEspera = 20000;

int xnFalha(const std::string& texto) {
  std::fprintf(stderr, "bancada_rtc: %s\n", texto.c_str());
  return 1;
}

}  // namespace

int main() {
  using namespace vantor;
  testes::ParAiortc par;
  if (!par.xlAtivo()) return xnFalha("o par aiortc não iniciou");
  auto fabrica = xoFabricaRtcGst(xoRelogioSistema());
  fabrica->xIniciarLog();

  // The callbacks hold references to these locals, so they are declared before conexao and canal:
  // locals are destroyed in reverse order, also on an early return.
  std::mutex mutex;
  std::condition_variable cv;
  bool aberto = false;
  int ecos = 0;
  OpcoesConexaoRtc opcoes;
  opcoes.enderecosLocais = {"127.0.0.1"};
  EventosConexaoRtc eventos;
  eventos.aoOferta = [&](const std::string& sdp) {
    par.xEnviar({{"cmd", "oferta"}, {"sdp", sdp}});
  };
  eventos.aoCandidato = [&](const std::string& c, const std::string& mid) {
    par.xEnviar({{"cmd", "candidato"}, {"candidato", c}, {"mid", mid}});
  };
  std::string erro;
  auto conexao = fabrica->xoCriar(opcoes, eventos, erro);
  if (!conexao) return xnFalha(erro);
  EventosCanalRtc ec;
  ec.aoAbrir = [&] {
    std::lock_guard<std::mutex> t(mutex);
    aberto = true;
    cv.notify_all();
  };
  ec.aoMensagem = [&](std::string&&, bool) {
    std::lock_guard<std::mutex> t(mutex);
    ++ecos;
    cv.notify_all();
  };
  auto canal = conexao->xoCriarCanal("video", ec, erro);
  if (!canal || !conexao->xlIniciar(erro)) return xnFalha(erro);
  const json resposta = par.xoAguardarEvento("resposta", kEspera);
  if (resposta.is_null() || !conexao->xlDefinirResposta(resposta["sdp"], erro))
    return xnFalha("sem resposta " + erro);
  {
    std::unique_lock<std::mutex> t(mutex);
    if (!cv.wait_for(t, std::chrono::milliseconds(kEspera), [&] { return aberto; }))
      return xnFalha("canal não abriu");
  }

  // Round trip: 200 small texts, each after the previous echo.
  par.xEnviar({{"cmd", "eco"}, {"ativo", true}, {"silencioso", true}});
  auto inicio = Relogio::now();
  for (int i = 0; i < 200; ++i) {
    if (!canal->xlEnviarTexto('p' + std::to_string(i), erro)) return xnFalha(erro);
    std::unique_lock<std::mutex> t(mutex);
    // Message i is answered once ecos reaches i + 1. The predicate also covers an echo that
    // arrived before this wait began.
    if (!cv.wait_for(t, std::chrono::milliseconds(kEspera), [&] { return ecos > i; }))
      return xnFalha("sem eco");
  }
  const double idaVolta =
      std::chrono::duration<double, std::milli>(Relogio::now() - inicio).count() / 200;
  // Echoing is turned off so that the bulk data does not come back and share the link.
  par.xEnviar({{"cmd", "eco"}, {"ativo", false}});

  // Throughput: 20 MB in 61,445-byte messages, at most 4 MB waiting.
  par.xEnviar({{"cmd", "contar"}});
  // The peer's count so far is the baseline, subtracted from each later reading.
  const long antes = par.xoAguardarEvento("contagem", kEspera).value("bytes", 0L);
  const std::string bloco(kMaximoMensagemRtc, 'x');
  const long total = 20L * 1024 * 1024;
  long enviado = 0;
  inicio = Relogio::now();
  // Whole messages overshoot the total: 20,971,520 bytes take 342 messages of 61,445, or
  // 21,014,190 bytes. The wait below therefore compares with enviado, not total.
  while (enviado < total) {
    while (canal->xnPendentes() > 4u * 1024 * 1024)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!canal->xlEnviarBinario(bloco.data(), bloco.size(), erro)) return xnFalha(erro);
    enviado += static_cast<long>(bloco.size());
  }
  // The clock stops when the peer has counted every byte, not when the last send returns, since
  // data may still be queued here. The 120 s limit runs from the first send.
  for (;;) {
    par.xEnviar({{"cmd", "contar"}});
    const long agora = par.xoAguardarEvento("contagem", kEspera).value("bytes", 0L) - antes;
    if (agora >= enviado) break;
    if (Relogio::now() - inicio > std::chrono::seconds(120))
      return xnFalha("vazão: tempo esgotado");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double segundos = std::chrono::duration<double>(Relogio::now() - inicio).count();
  // Bytes to megabits per second: 21,014,190 bytes in 2 s give about 84.1.
  const double mbps = enviado * 8 / segundos / 1e6;
  conexao->xFechar();

  // aiortc with itself, for scale.
  std::string linha;
  if (FILE* p = popen("/usr/bin/python3 " SUPORTE_PAR_AIORTC " --bancada", "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) linha += buf;
    pclose(p);
  }
  // With exceptions off, empty or malformed output gives a discarded value instead of a throw.
  const json aiortc = json::parse(linha, nullptr, false);
  std::printf("%-28s %12s %14s\n", "", "ida e volta", "vazão");
  std::printf("%-28s %9.2f ms %9.1f Mbit/s\n", "webrtcbin -> aiortc", idaVolta, mbps);
  if (!aiortc.is_discarded()) {
    std::printf("%-28s %9.2f ms %9.1f Mbit/s\n", "aiortc -> aiortc",
                aiortc.value("ida_volta_ms", 0.0), aiortc.value("mbps", 0.0));
  }
  return 0;
}
