// Loopback measurements of the WebSocket client against the local support
// server: round trip of a small message (median and p99) and throughput of
// 64 KiB binary frames. Run by hand, not a test (see the README).

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "servidor/ClienteWs.h"
#include "servidor/Http.h"
#include "testes/comum/ServidorTeste.h"

using namespace vantor;
using Cronometro = std::chrono::steady_clock;

namespace {

constexpr int kAquecimento = 200;
constexpr int kIdas = 5000;
constexpr std::size_t kQuadro = 65536;
constexpr std::size_t kQuadros = 2048;  // 128 MiB

// Guards the two values below, which the client's callback writes and main waits on through
// `sinal`.
std::mutex trava;
std::condition_variable sinal;
bool autenticado = false;
std::int64_t ultimoEco = 0;

}  // namespace

int main() {
  xIniciarCurlGlobal();
  int resultado = 0;
  {
    testes::ServidorTeste servidor;
    if (!servidor.xlAtivo()) {
      std::fprintf(stderr, "servidor de teste: %s\n", servidor.xaErro().c_str());
      return 1;
    }
    servidor.xoComando({{"cmd", "ws_configurar"}, {"eco", true}, {"registrar_binario", false}});

    ClienteWs::Eventos eventos;
    eventos.aoReceberMensagem = [](const MensagemServidor& mensagem) {
      {
        std::lock_guard<std::mutex> guarda(trava);
        if (mensagem.tipo == TipoMensagem::autenticado) autenticado = true;
        // The server answers cancelarChamado with a sessaoEncerrada that carries the same
        // chamadoId, which tells main which trip has ended.
        if (mensagem.tipo == TipoMensagem::sessaoEncerrada) ultimoEco = mensagem.chamadoId;
      }
      sinal.notify_all();
    };
    ClienteWs cliente("wss://localhost:" + std::to_string(servidor.xnPorta()) + "/ws",
                      std::string(64, 'a'), xoCatalogoCompilado(), eventos);
    cliente.xIniciar();
    {
      std::unique_lock<std::mutex> espera(trava);
      if (!sinal.wait_for(espera, std::chrono::seconds(20), [] { return autenticado; })) {
        std::fprintf(stderr, "sem autenticação\n");
        return 1;
      }
    }

    // Round trip: a message out, the server's answer through the callback.
    std::vector<double> micros;
    // One message is in flight at a time, so the figures hold no queueing behind earlier ones. The
    // ids start at 1 because `ultimoEco` starts at 0 and would otherwise match at once.
    for (int i = 1; i <= kAquecimento + kIdas; ++i) {
      const auto inicio = Cronometro::now();
      if (!cliente.xlEnviar(R"({"tipo":"cancelarChamado","chamadoId":)" + std::to_string(i) +
                            "}")) {
        std::fprintf(stderr, "envio recusado\n");
        return 1;
      }
      // The answer may come before this lock is taken; the predicate is tested before sleeping, so
      // it is not missed.
      std::unique_lock<std::mutex> espera(trava);
      if (!sinal.wait_for(espera, std::chrono::seconds(10), [i] { return ultimoEco == i; })) {
        std::fprintf(stderr, "sem resposta a %d\n", i);
        return 1;
      }
      if (i > kAquecimento) {
        micros.push_back(
            std::chrono::duration<double, std::micro>(Cronometro::now() - inicio).count());
      }
    }
    std::sort(micros.begin(), micros.end());
    // With 5000 sorted samples these are the entries at index 2500 and 4950; the 200 warm-up trips
    // were never stored.
    const double mediana = micros[micros.size() / 2];
    const double p99 = micros[micros.size() * 99 / 100];
    std::printf("ida e volta (%d mensagens): mediana %.0f us, p99 %.0f us\n", kIdas, mediana, p99);

    // Throughput: 64 KiB binary frames, paced on the pending bytes, until the
    // server has counted every byte.
    const std::string quadro(kQuadro, 'v');
    const auto inicio = Cronometro::now();
    for (std::size_t enviados = 0; enviados < kQuadros;) {
      // Copied for each attempt because the call is given the string by move, while a refused
      // frame must be tried again whole.
      std::string copia = quadro;
      if (cliente.xlEnviarBinario(std::move(copia))) {
        ++enviados;
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    const long long total = static_cast<long long>(kQuadro * kQuadros);
    // An accepted frame may still be waiting in the client, so the clock runs until the server
    // reports all 65536 × 2048 = 134217728 bytes. The poll can add about 5 ms to the time.
    for (;;) {
      const auto estado = servidor.xoComando({{"cmd", "ws_estado"}});
      if (estado.value("bytes_binarios", 0LL) >= total) break;
      if (Cronometro::now() - inicio > std::chrono::seconds(120)) {
        std::fprintf(stderr, "o servidor não recebeu tudo\n");
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double segundos = std::chrono::duration<double>(Cronometro::now() - inicio).count();
    std::printf("binário: %zu quadros de 64 KiB em %.2f s: %.1f MiB/s\n", kQuadros, segundos,
                static_cast<double>(total) / 1048576.0 / segundos);
    // Exit code 2 marks a full run that was too slow, 1 a run that broke off.
    if (mediana >= 1000.0) {
      std::printf("mediana acima de 1 ms\n");
      resultado = 2;
    }
    // Stopped while the server still runs; leaving the block then destroys the client before the
    // server, and both before curl's global cleanup.
    cliente.xParar();
  }
  xEncerrarCurlGlobal();
  return resultado;
}
