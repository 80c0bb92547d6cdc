/*
 * Writes two lines to the log when a fatal signal strikes: the failing address with its module,
 * then the stack as offsets into the executable. The installation prepares what the handler reads:
 * the log's path in a static buffer, an open descriptor, the time zone's offset and the
 * executable's base; it also loads the unwinder. The handler builds its text in fixed stack
 * buffers, sends it out with write() and then leaves the process to the signal's default action.
 */
#include "app/desktop/RegistroQueda.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/Log.h"
#include "base/Relogio.h"
#include "base/Texto.h"

namespace vantor {

namespace {

constexpr int kSinais[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaximoEnderecos = 40;
constexpr std::size_t kTamanhoCaminho = 4096;

// Prepared at installation, read by the handler.
char caminhoLog[kTamanhoCaminho];
std::atomic<int> descritorLog{-1};
// The log's file for signal handlers at the installation (base/Log.h).
std::atomic<const char*> caminhoLogInstalacao{nullptr};
long deslocamentoFuso = 0;  // seconds east of UTC at installation
std::uintptr_t baseExecutavel = 0;
char pilhaAlternativa[64 * 1024];

// A text built in a fixed stack buffer, never past its end.
struct Linha {
  char dados[1024];
  std::size_t tamanho = 0;

  void xTexto(const char* texto) {
    while (*texto != '\0' && tamanho < sizeof dados) dados[tamanho++] = *texto++;
  }
  void xDecimal(std::uint64_t valor) {
    char digitos[24];
    int n = 0;
    // Digits come out lowest first: 305 is stored as 5, 0, 3 and copied backwards. The do-while
    // gives 0 its one digit, and 24 places hold the 20 of the largest 64-bit value.
    do {
      digitos[n++] = static_cast<char>('0' + valor % 10);
      valor /= 10;
    } while (valor != 0);
    while (n > 0 && tamanho < sizeof dados) dados[tamanho++] = digitos[--n];
  }
  void xDoisDigitos(unsigned valor) {
    if (valor < 10) xTexto("0");
    xDecimal(valor);
  }
  void xHex(std::uint64_t valor) {
    char digitos[20];
    int n = 0;
    do {
      digitos[n++] = "0123456789ABCDEF"[valor & 0xF];
      valor >>= 4;
    } while (valor != 0);
    while (n > 0 && tamanho < sizeof dados) dados[tamanho++] = digitos[--n];
  }
};

const char* xaNomeSinal(int sinal) {
  switch (sinal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "?";
  }
}

// "AAAA-MM-DD hh:mm:ss [erro] " in local time (the offset of the start).
void xCabecalho(Linha& linha) {
  timespec agora{};
  clock_gettime(CLOCK_REALTIME, &agora);
  const std::int64_t segundos = static_cast<std::int64_t>(agora.tv_sec) + deslocamentoFuso;
  std::int64_t dias = segundos / 86400;
  std::int64_t resto = segundos % 86400;
  // Division truncates towards zero, so a moment before 1970 leaves a negative rest: -10800
  // seconds give day 0 and rest -10800, corrected to day -1 and 75600, which is 21:00.
  if (resto < 0) {
    resto += 86400;
    --dias;
  }
  // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
  const std::int64_t z = dias + 719468;
  // Days are counted from 0000-03-01 in eras of 400 years (146097 days); a year that starts in
  // March has its leap day last. For 1970-01-01, z is 719468, era 4, doe 135080, yoe 369, doy 306
  // and mp 10: day 1, month 1 and, with the 1 added for January and February, year 1970.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const unsigned dia = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const unsigned mes = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  const std::int64_t ano = yoe + era * 400 + (mes <= 2 ? 1 : 0);
  linha.xDecimal(static_cast<std::uint64_t>(ano));
  linha.xTexto("-");
  linha.xDoisDigitos(mes);
  linha.xTexto("-");
  linha.xDoisDigitos(dia);
  linha.xTexto(" ");
  linha.xDoisDigitos(static_cast<unsigned>(resto / 3600));
  linha.xTexto(":");
  linha.xDoisDigitos(static_cast<unsigned>(resto / 60 % 60));
  linha.xTexto(":");
  linha.xDoisDigitos(static_cast<unsigned>(resto % 60));
  linha.xTexto(" [erro] ");
}

void xGravar(int fd, const Linha& linha) {
  std::size_t feito = 0;
  while (feito < linha.tamanho) {
    // write() may take part of the line; the rest goes in the next turn. An interrupted call is
    // repeated, while another error or 0 gives the line up.
    const ssize_t n = write(fd, linha.dados + feito, linha.tamanho - feito);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    feito += static_cast<std::size_t>(n);
  }
}

// The interrupted instruction, from the saved registers on x86-64 and ARM64. Elsewhere si_addr is
// used, which for SIGSEGV is the memory address accessed, not the code's.
std::uintptr_t xnEnderecoFalha(const siginfo_t* info, const void* contexto) {
#if defined(__x86_64__)
  if (contexto != nullptr) {
    const auto* uc = static_cast<const ucontext_t*>(contexto);
    return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
  }
#elif defined(__aarch64__)
  if (contexto != nullptr) {
    const auto* uc = static_cast<const ucontext_t*>(contexto);
    return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
  }
#endif
  return reinterpret_cast<std::uintptr_t>(info != nullptr ? info->si_addr : nullptr);
}

void xAoQueda(int sinal, siginfo_t* info, void* contexto) {
  const int erroAntes = errno;
  // The log's file when the log was switched since the installation, else
  // the one named at the installation.
  const char* caminho = xaCaminhoLogSinal();
  // Pointers are compared, not texts: the same pointer as at the installation means the log was
  // not switched, so the path copied then is used.
  if (caminho == nullptr || caminho == caminhoLogInstalacao.load()) caminho = caminhoLog;
  int fd = open(caminho, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  const bool abriu = fd >= 0;
  // The descriptor kept since the installation serves when the path cannot be opened now; with
  // `abriu` false it is not closed below.
  if (!abriu) fd = descritorLog.load();

  const std::uintptr_t endereco = xnEnderecoFalha(info, contexto);
  // With no module found the name stays "?" and the base 0, so the offset printed equals the whole
  // address.
  const char* modulo = "?";
  std::uintptr_t base = 0;
  Dl_info dl{};
  if (endereco != 0 && dladdr(reinterpret_cast<void*>(endereco), &dl) != 0 &&
      dl.dli_fname != nullptr && dl.dli_fname[0] != '\0') {
    modulo = dl.dli_fname;
    if (const char* barra = std::strrchr(modulo, '/')) modulo = barra + 1;
    base = reinterpret_cast<std::uintptr_t>(dl.dli_fbase);
  }

  Linha primeira;
  xCabecalho(primeira);
  primeira.xTexto("QUEDA: sinal ");
  primeira.xDecimal(static_cast<std::uint64_t>(sinal));
  primeira.xTexto(" (");
  primeira.xTexto(xaNomeSinal(sinal));
  primeira.xTexto(") código ");
  // A sent signal can have a negative si_code; -6 is printed as 4294967290.
  primeira.xDecimal(
      static_cast<std::uint64_t>(static_cast<std::uint32_t>(info != nullptr ? info->si_code : 0)));
  primeira.xTexto(" em ");
  primeira.xTexto(modulo);
  primeira.xTexto("+0x");
  primeira.xHex(endereco - base);
  primeira.xTexto(" (endereço 0x");
  primeira.xHex(endereco);
  primeira.xTexto(")\n");
  // Written before the stack is walked, so that a second fault in backtrace() does not lose this
  // line.
  if (fd >= 0) xGravar(fd, primeira);

  // The return addresses of this thread; the frames of this handler and of
  // the kernel's signal trampoline come first: the list starts at the
  // faulting instruction when it is among them.
  void* enderecos[kMaximoEnderecos + 16];
  const int total = backtrace(enderecos, kMaximoEnderecos + 16);
  int inicio = 0;
  for (int i = 0; i < total; ++i) {
    if (reinterpret_cast<std::uintptr_t>(enderecos[i]) == endereco) {
      inicio = i;
      break;
    }
  }
  Linha segunda;
  xCabecalho(segunda);
  segunda.xTexto("QUEDA: pilha (thread ");
  segunda.xDecimal(static_cast<std::uint64_t>(syscall(SYS_gettid)));
  segunda.xTexto("):");
  int listados = 0;
  for (int i = inicio; i < total && listados < kMaximoEnderecos; ++i) {
    const auto valor = reinterpret_cast<std::uintptr_t>(enderecos[i]);
    Dl_info dlEndereco{};
    // Frames outside the executable are left out and do not count towards the limit of 40.
    if (dladdr(enderecos[i], &dlEndereco) == 0 ||
        reinterpret_cast<std::uintptr_t>(dlEndereco.dli_fbase) != baseExecutavel) {
      continue;
    }
    segunda.xTexto(" +0x");
    segunda.xHex(valor - baseExecutavel);
    ++listados;
  }
  segunda.xTexto("\n");
  if (fd >= 0) xGravar(fd, segunda);
  if (abriu) close(fd);

  // The default course: the handler was reset on entry (SA_RESETHAND); a
  // fault returns to the faulting instruction and a sent signal is raised
  // again, and either ends the process by the signal.
  errno = erroAntes;
  // The signal is blocked while its handler runs, so the one raised here is delivered on return.
  if (info == nullptr || info->si_code <= 0) raise(sinal);
}

}  // namespace

bool xlInstalarRegistroQueda(const std::filesystem::path& arquivoLog, std::string& erro) {
  const std::string caminho = arquivoLog.string();
  if (caminho.empty() || caminho.size() >= kTamanhoCaminho) {
    erro = "caminho do log inválido para o registro de quedas";
    return false;
  }
  const int fd =
      open(caminho.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    erro = xaComErro("não foi possível abrir " + caminho + " para o registro de quedas", errno);
    return false;
  }
  // A stack apart lets the handler run when the thread's own has overflowed; sigaltstack sets it
  // for the calling thread.
  stack_t pilha{};
  pilha.ss_sp = pilhaAlternativa;
  pilha.ss_size = sizeof pilhaAlternativa;
  if (sigaltstack(&pilha, nullptr) != 0) {
    erro = xaComErro("sigaltstack falhou", errno);
    close(fd);
    return false;
  }
  // backtrace() loads the unwinder on first use: do it now, not in a crash.
  void* aquecer[4];
  backtrace(aquecer, 4);
  Dl_info dl{};
  if (dladdr(reinterpret_cast<void*>(&xlInstalarRegistroQueda), &dl) != 0) {
    baseExecutavel = reinterpret_cast<std::uintptr_t>(dl.dli_fbase);
  }
  const auto agora = static_cast<time_t>(xoRelogioSistema().xnAgoraParedeSegundos());
  tm local{};
  if (localtime_r(&agora, &local) != nullptr) deslocamentoFuso = local.tm_gmtoff;

  // The steps that can refuse the installation are over. The handlers are set last, so that they
  // find the path, the descriptor and the base in place.
  std::memcpy(caminhoLog, caminho.c_str(), caminho.size() + 1);
  caminhoLogInstalacao = xaCaminhoLogSinal();
  // The new descriptor is stored before the old one is closed, so that `descritorLog` does not
  // name a closed one in between.
  const int anterior = descritorLog.exchange(fd);
  if (anterior >= 0) close(anterior);

  struct sigaction acao {};
  acao.sa_sigaction = &xAoQueda;
  // SA_RESETHAND restores the default action on entry, so a second signal of the same kind ends
  // the process instead of entering the handler again.
  acao.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&acao.sa_mask);
  for (int sinal : kSinais) sigaction(sinal, &acao, nullptr);
  return true;
}

}  // namespace vantor
