// The threads that move sound are raised as far as this session allows, and
// the log tells what each kind obtained. What the log claims is checked
// against the scheduler, so the test holds whatever the session allows.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "base/Log.h"
#include "testes/comum/LogTeste.h"
#include "testes/comum/PastaTeste.h"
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

std::string xaLerLog(const std::filesystem::path& log) {
  std::ifstream entrada(log);
  return std::string(std::istreambuf_iterator<char>(entrada), {});
}

// Real time by the scheduler only, within RLIMIT_RTPRIO or with
// CAP_SYS_NICE, through the Linux calls; RealtimeKit is not asked.
class SoEscalonador : public SistemaPrioridade {
 public:
  int64_t xnTidAtual() override { return linux_->xnTidAtual(); }
  LimitesPrioridade xoLimites(int64_t) override {
    LimitesPrioridade l;
    l.rlimitRtprio = kPrioridadeTempoRealAudio;
    return l;
  }
  bool xlAplicar(const TentativaPrioridade& t, int64_t tid, std::string& erro) override {
    return linux_->xlAplicar(t, tid, erro);
  }

 private:
  std::unique_ptr<SistemaPrioridade> linux_ = xoSistemaPrioridadeLinux("teste");
};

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

// A real-time audio thread that runs over RLIMIT_RTTIME goes back to normal
// scheduling instead of ending the program, the log says so once, and the
// limit goes back once the thread has ended. In a child process (its
// limits are its own) with the limit at 300 ms: the soft limit becomes half
// of it, so SIGXCPU comes before SIGKILL.
TEST(PrioridadeLinux, ThreadQuePassaDoLimiteVoltaAoNormal) {
  testes::PastaTemporaria pasta;
  ASSERT_FALSE(pasta.xoCaminho().empty());
  const std::filesystem::path log = pasta / "log.txt";
  constexpr rlim_t kLimiteUs = 300000;
  const pid_t filho = fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) {
    xIniciarLog(log);
    const rlimit limite{kLimiteUs, kLimiteUs};
    if (setrlimit(RLIMIT_RTTIME, &limite) != 0) _exit(10);
    int resultado = 0;
    std::thread t([&] {
      // SCHED_RR by the scheduler, the system bus left alone (a fork
      // cannot use the connection its parent may hold).
      SoEscalonador sistema;
      const ResultadoPrioridade r = xoElevarThread(sistema, xnTidAtual());
      if (!r.elevada || r.obtida.meio != MeioPrioridade::escalonador) {
        resultado = 77;  // no real time in this session
        return;
      }
      rlimit agora{};
      getrlimit(RLIMIT_RTTIME, &agora);
      if (agora.rlim_cur >= agora.rlim_max) {
        resultado = 11;
        return;
      }
      // Busy without sleeping until the scheduler says normal again (5 s at most).
      const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      volatile unsigned long conta = 0;
      while ((sched_getscheduler(0) & ~SCHED_RESET_ON_FORK) == SCHED_RR) {
        if (std::chrono::steady_clock::now() > fim) {
          resultado = 12;
          return;
        }
        for (int i = 0; i < 100000; ++i) conta = conta + 1;
      }
    });
    t.join();
    if (resultado != 0) _exit(resultado);
    // The line comes from the handler's own thread.
    const auto limiteLinha = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (xaLerLog(log).find("voltou à prioridade normal") == std::string::npos) {
      if (std::chrono::steady_clock::now() > limiteLinha) _exit(14);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The thread has ended: the limit is back as it was.
    rlimit depois{};
    getrlimit(RLIMIT_RTTIME, &depois);
    if (depois.rlim_cur != kLimiteUs || depois.rlim_max != kLimiteUs) _exit(13);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(filho, &status, 0), filho);
  ASSERT_TRUE(WIFEXITED(status)) << "o processo terminou pelo sinal "
                                 << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "sem tempo real nesta sessão";
  const std::string texto = xaLerLog(log);
  ASSERT_EQ(WEXITSTATUS(status), 0) << texto;
  const std::string aviso = "[aviso] voz: a thread de teste (";
  const auto pos = texto.find(aviso);
  ASSERT_NE(pos, std::string::npos) << texto;
  EXPECT_EQ(texto.find(aviso, pos + 1), std::string::npos) << "uma linha só\n" << texto;
  EXPECT_NE(texto.find("passou do limite de tempo real (RLIMIT_RTTIME) e voltou à prioridade normal"),
            std::string::npos)
      << texto;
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
