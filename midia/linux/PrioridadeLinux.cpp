/*
 * Reads what the system allows for one thread and applies one attempt at raising it, by D-Bus
 * calls to RealtimeKit or by direct system calls. xoElevarThreadAudio builds the object, hands it
 * to xoElevarThread and logs the outcome. A real-time attempt has a fixed order:
 * xlPrepararTempoReal adjusts the CPU-time limit, the request follows, and xConcluirTempoReal is
 * told of success or failure alike, which settles the pending request. The bus connection and its
 * asked-once flag are the only state that changes after construction; property reads and method
 * calls share them under a mutex.
 */
#include "midia/linux/PrioridadeLinux.h"

#include <gio/gio.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>

#include "base/Log.h"
#include "midia/linux/LimiteTempoReal.h"

namespace vantor {

namespace {

constexpr char kServico[] = "org.freedesktop.RealtimeKit1";
constexpr char kObjeto[] = "/org/freedesktop/RealtimeKit1";
constexpr int kEsperaDbusMs = 1000;

std::string xaErroSistema(const std::string& chamada, int codigo) {
  return chamada + ": " + std::strerror(codigo);
}

// CAP_SYS_NICE (bit 23) among the effective capabilities.
bool xlPodeEscalonar() {
  std::ifstream status("/proc/self/status");
  std::string linha;
  while (std::getline(status, linha)) {
    if (linha.rfind("CapEff:", 0) != 0) continue;
    try {
      // The hexadecimal mask starts after the 7 characters of "CapEff:"; stoull skips the tab. A
      // mask of 0000000000800000 shifted right by 23 gives 1, so the capability is there. A mask
      // that does not parse counts as not having it.
      return (std::stoull(linha.substr(7), nullptr, 16) >> 23) & 1u;
    } catch (...) {
      return false;
    }
  }
  return false;
}

class SistemaPrioridadeLinux : public SistemaPrioridade {
 public:
  explicit SistemaPrioridadeLinux(std::string thread) : thread_(std::move(thread)) {}
  ~SistemaPrioridadeLinux() override {
    if (barramento_) g_object_unref(barramento_);
  }

  int64_t xnTidAtual() override { return static_cast<int64_t>(gettid()); }

  LimitesPrioridade xoLimites(int64_t tid) override {
    LimitesPrioridade l;
    rlimit limite{};
    // A limit that cannot be read leaves its field at the default. Unlimited becomes a finite
    // number: 99 is the highest real-time priority on Linux, and 40 for RLIMIT_NICE allows nice 20
    // - 40 = -20.
    if (getrlimit(RLIMIT_RTPRIO, &limite) == 0)
      l.rlimitRtprio = limite.rlim_cur == RLIM_INFINITY ? 99 : static_cast<int32_t>(limite.rlim_cur);
    if (getrlimit(RLIMIT_NICE, &limite) == 0)
      l.rlimitNice = limite.rlim_cur == RLIM_INFINITY ? 40 : static_cast<int32_t>(limite.rlim_cur);
    if (getrlimit(RLIMIT_RTTIME, &limite) == 0)
      l.rttimeMaximoUs =
          limite.rlim_max == RLIM_INFINITY ? -1 : static_cast<int64_t>(limite.rlim_max);
    // getpriority may return -1 as a valid nice value, so only errno, cleared beforehand, tells a
    // failure from a result.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    l.niceAtual = errno == 0 ? nice : 0;
    l.privilegiado = xlPodeEscalonar();

    // RealtimeKit counts as present only when all three properties arrive with the expected types;
    // one missing leaves every rtkit field at its default. Each read waits up to kEsperaDbusMs, so
    // a service that does not answer can hold this method for about three seconds.
    GVariant* maxima = xoPropriedade("MaxRealtimePriority");
    GVariant* minimo = xoPropriedade("MinNiceLevel");
    GVariant* tempo = xoPropriedade("RTTimeUSecMax");
    if (maxima && minimo && tempo && g_variant_is_of_type(maxima, G_VARIANT_TYPE_INT32) &&
        g_variant_is_of_type(minimo, G_VARIANT_TYPE_INT32) &&
        g_variant_is_of_type(tempo, G_VARIANT_TYPE_INT64)) {
      l.rtkit = true;
      l.rtkitPrioridadeMaxima = g_variant_get_int32(maxima);
      l.rtkitNiceMinimo = g_variant_get_int32(minimo);
      l.rtkitTempoRtMaximoUs = g_variant_get_int64(tempo);
    }
    for (GVariant* v : {maxima, minimo, tempo}) {
      if (v) g_variant_unref(v);
    }
    return l;
  }

  bool xlAplicar(const TentativaPrioridade& t, int64_t tid, std::string& erro) override {
    switch (t.meio) {
      case MeioPrioridade::rtkitTempoReal: {
        // RealtimeKit only serves a process whose RLIMIT_RTTIME is within
        // its own, so that a runaway real-time thread gets SIGXCPU (handled
        // by midia/linux/LimiteTempoReal.h).
        std::string motivo;
        if (!xlPrepararTempoReal(t.rttimeUs, motivo)) {
          erro = "RealtimeKit: " + motivo;
          return false;
        }
        // g_variant_new reads its arguments as varargs, so the casts must match the format
        // exactly: t is a 64-bit unsigned, u a 32-bit one. The result goes to xConcluirTempoReal
        // even when the call failed, or the pending count would keep the original limit from
        // coming back.
        const bool ok = xlChamar("MakeThreadRealtime",
                                 g_variant_new("(tu)", static_cast<guint64>(tid),
                                               static_cast<guint32>(t.valor)),
                                 "RealtimeKit MakeThreadRealtime", erro);
        xConcluirTempoReal(ok, tid, thread_);
        return ok;
      }
      case MeioPrioridade::escalonador: {
        if (!xlPrepararTempoReal(-1, erro)) return false;
        sched_param parametro{};
        parametro.sched_priority = t.valor;
        // Children never inherit it.
        const bool ok = sched_setscheduler(static_cast<pid_t>(tid),
                                           SCHED_RR | SCHED_RESET_ON_FORK, &parametro) == 0;
        if (!ok) {
          // errno is taken here, before xConcluirTempoReal, whose own system calls may overwrite
          // it.
          erro = xaErroSistema("sched_setscheduler(SCHED_RR " + std::to_string(t.valor) + ")",
                               errno);
        }
        xConcluirTempoReal(ok, tid, thread_);
        return ok;
      }
      case MeioPrioridade::rtkitNice:
        return xlChamar("MakeThreadHighPriority",
                        g_variant_new("(ti)", static_cast<guint64>(tid),
                                      static_cast<gint32>(t.valor)),
                        "RealtimeKit MakeThreadHighPriority", erro);
      case MeioPrioridade::nice:
        if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), t.valor) != 0) {
          erro = xaErroSistema("setpriority(" + std::to_string(t.valor) + ")", errno);
          return false;
        }
        return true;
    }
    erro = "meio desconhecido";
    return false;
  }

 private:
  // The system bus, once; null (and not asked again) when there is none.
  // Any thread.
  GDBusConnection* xoBarramento() {
    // Held during the connection itself, so that a second thread arriving meanwhile waits for the
    // same answer instead of asking again.
    std::lock_guard<std::mutex> trava(mutexBarramento_);
    if (!barramentoPedido_) {
      barramentoPedido_ = true;
      GError* falha = nullptr;
      barramento_ = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &falha);
      if (falha) g_error_free(falha);
    }
    return barramento_;
  }

  GVariant* xoPropriedade(const char* nome) {
    GDBusConnection* barramento = xoBarramento();
    if (!barramento) return nullptr;
    GError* falha = nullptr;
    GVariant* resposta = g_dbus_connection_call_sync(
        barramento, kServico, kObjeto, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kServico, nome), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kEsperaDbusMs, nullptr, &falha);
    if (!resposta) {
      if (falha) g_error_free(falha);
      return nullptr;
    }
    GVariant* valor = nullptr;
    // Unpacking "v" gives a reference of its own, so the value outlives the reply released next.
    // The caller must unref it.
    g_variant_get(resposta, "(v)", &valor);
    g_variant_unref(resposta);
    return valor;
  }

  bool xlChamar(const char* metodo, GVariant* argumentos, const std::string& nome,
                std::string& erro) {
    GDBusConnection* barramento = xoBarramento();
    if (!barramento) {
      // The arguments come in with a floating reference, which the D-Bus call would have consumed.
      // Without a call it is sunk and dropped here, or the variant would leak.
      g_variant_unref(g_variant_ref_sink(argumentos));
      erro = nome + ": sem barramento do sistema";
      return false;
    }
    GError* falha = nullptr;
    GVariant* resposta = g_dbus_connection_call_sync(
        barramento, kServico, kObjeto, kServico, metodo, argumentos, nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kEsperaDbusMs, nullptr, &falha);
    if (!resposta) {
      erro = nome + ": " + (falha ? falha->message : "sem resposta");
      if (falha) g_error_free(falha);
      return false;
    }
    g_variant_unref(resposta);
    return true;
  }

  const std::string thread_;  // its name in the log
  std::mutex mutexBarramento_;
  bool barramentoPedido_ = false;
  GDBusConnection* barramento_ = nullptr;
};

}  // namespace

std::unique_ptr<SistemaPrioridade> xoSistemaPrioridadeLinux(const std::string& thread) {
  return std::make_unique<SistemaPrioridadeLinux>(thread);
}

int64_t xnTidAtual() { return static_cast<int64_t>(gettid()); }

ResultadoPrioridade xoElevarThreadAudio(const std::string& thread, int64_t tid) {
  auto sistema = xoSistemaPrioridadeLinux(thread);
  const ResultadoPrioridade r = xoElevarThread(*sistema, tid);
  const std::string texto = xaTextoPrioridade(thread, r);
  if (r.elevada) {
    xLogInfo(texto);
  } else {
    xLogAviso(texto);
  }
  return r;
}

}  // namespace vantor
