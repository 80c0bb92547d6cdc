// The threads that move sound are raised as far as this session allows, and
// the log tells what each kind obtained. What the log claims is checked
// against the scheduler, so the test holds whatever the session allows.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "testes/comum/LogTeste.h"
#include "testes/voz/pulse/ServidorPulseTeste.h"
#include "voz/CapturaVoz.h"
#include "voz/ReproducaoVoz.h"
#include "midia/linux/PrioridadeLinux.h"

namespace vantor {
namespace {

// The thread's policy and priority as the scheduler has them, in the log's words.
std::string xaComoEsta(int64_t tid) {
  const int politica = sched_getscheduler(static_cast<pid_t>(tid));
  if (politica < 0) return "?";
  sched_param p{};
  sched_getparam(static_cast<pid_t>(tid), &p);
  if ((politica & ~SCHED_RESET_ON_FORK) == SCHED_RR)
    return "tempo real (SCHED_RR " + std::to_string(p.sched_priority);
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  return "nice " + std::to_string(nice);
}

std::string xaEsperado(const ResultadoPrioridade& r) {
  if (!r.elevada) return "";
  if (r.obtida.meio == MeioPrioridade::rtkitTempoReal ||
      r.obtida.meio == MeioPrioridade::escalonador)
    return "tempo real (SCHED_RR " + std::to_string(r.obtida.valor);
  return "nice " + std::to_string(r.obtida.valor);
}

TEST(PrioridadeLinux, ThreadElevadaComoDizOResultado) {
  ResultadoPrioridade r;
  std::string antes, depois;
  std::thread t([&] {
    const int64_t tid = xnTidAtual();
    antes = xaComoEsta(tid);
    r = xoElevarThread(*xoSistemaPrioridadeLinux(), tid);
    depois = xaComoEsta(tid);
  });
  t.join();
  std::printf("%s\n", xaTextoPrioridade("teste", r).c_str());
  if (r.elevada) {
    EXPECT_EQ(depois, xaEsperado(r));
  } else {
    EXPECT_EQ(depois, antes);
    EXPECT_FALSE(r.erros.empty());
  }
}

class PrioridadeAudioPulse : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(servidor.xlPronto()) << servidor.erro;
    marcaLog.xMarcar();
  }
  std::string xaLog() { return marcaLog.xaTexto(); }

  testes::MarcaLog marcaLog;
  ServidorPulseTeste servidor;
  std::shared_ptr<DispositivosAudio> dispositivos = xoDispositivosAudioPulse();
};

// Capture, playback and the sound server's loop of each: one line per kind,
// and as many real-time threads in the process as the lines claim.
TEST_F(PrioridadeAudioPulse, CapturaReproducaoESeusLacosElevados) {
  CapturaVoz captura(dispositivos);
  ReproducaoVoz reproducao(dispositivos);
  captura.xIniciar(false, [](const float*) {}, true);
  reproducao.xIniciar([](float* b) { std::fill(b, b + 960, 0.0f); }, true);
  ASSERT_FALSE(captura.enviandoSilencio.load());

  std::set<int64_t> tempoReal;
  for (const auto& tarefa : std::filesystem::directory_iterator("/proc/self/task")) {
    const int64_t tid = std::stoll(tarefa.path().filename().string());
    if (xaComoEsta(tid).rfind("tempo real", 0) == 0) tempoReal.insert(tid);
  }
  captura.xParar();
  reproducao.xParar();

  const std::string log = xaLog();
  int emTempoReal = 0;
  for (const char* nome : {"captura de voz", "reprodução de voz", "PulseAudio do microfone",
                           "PulseAudio do alto-falante"}) {
    const std::string linha = std::string("voz: prioridade da thread de ") + nome;
    const auto pos = log.find(linha);
    ASSERT_NE(pos, std::string::npos) << nome << "\n" << log;
    EXPECT_EQ(log.find(linha, pos + 1), std::string::npos) << "uma linha por tipo: " << nome;
    const std::size_t inicio = log.rfind('\n', pos) == std::string::npos ? 0 : log.rfind('\n', pos) + 1;
    const std::string linhaToda = log.substr(inicio, log.find('\n', pos) - inicio);
    if (linhaToda.find(": tempo real (SCHED_RR") != std::string::npos) ++emTempoReal;
    // Nothing obtained is a warning; anything obtained is information.
    const bool elevada = linhaToda.find("não pôde ser elevada") == std::string::npos;
    EXPECT_NE(linhaToda.find(elevada ? "[info]" : "[aviso]"), std::string::npos) << linhaToda;
  }
  EXPECT_EQ(static_cast<int>(tempoReal.size()), emTempoReal) << log;
}

}  // namespace
}  // namespace vantor
