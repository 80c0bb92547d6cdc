// The remote screen over a slow or stalling link: the test's own network
// (a namespace with loopback only) shaped with tc's token bucket, the
// engine against the aiortc attendant (CenarioTelaAiortc.h). The screen has
// a busy region (noise VP8 cannot shrink, new 15 times a second) and a
// marker strip whose colour the test changes; the attendant's decoded
// frames tell when she saw each colour.

#include "testes/tela/rtc/CenarioTelaAiortc.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

extern char** environ;

namespace vantor {
namespace {

using namespace testes_tela;

bool xlSobCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

int xnThreadsDoProcesso() {
  std::ifstream status("/proc/self/status");
  std::string linha;
  while (std::getline(status, linha)) {
    if (linha.rfind("Threads:", 0) == 0) return std::atoi(linha.c_str() + 8);
  }
  return -1;
}

// Runs a command (ip, tc) and waits for it; "" or what went wrong.
std::string xaRodar(std::vector<std::string> argumentos) {
  std::vector<char*> argv;
  for (std::string& a : argumentos) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int r = posix_spawnp(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  if (r != 0) return argumentos[0] + ": " + std::strerror(r);
  int estado = 0;
  while (waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) {
    std::string linha;
    for (const std::string& a : argumentos) linha += a + " ";
    return linha + "falhou";
  }
  return "";
}

// The test's network: a namespace of its own (entered by this thread, so
// by every thread and child it starts from now on) with loopback up at an
// Ethernet MTU (tc's token bucket drops whatever does not fit in its
// burst, and loopback's 64 KiB packets never would). "" or why not.
std::string xaEntrarEmRedeModelavel() {
  if (xnThreadsDoProcesso() != 1) {
    return "o processo já tem outras threads: rode este teste sozinho (o ctest roda cada teste "
           "num processo)";
  }
  if (unshare(CLONE_NEWNET) != 0) return std::string("sem rede própria: ") + std::strerror(errno);
  const int soquete = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (soquete < 0) return std::string("sem rede própria (socket): ") + std::strerror(errno);
  ifreq pedido{};
  std::strncpy(pedido.ifr_name, "lo", IFNAMSIZ - 1);
  std::string erro;
  pedido.ifr_mtu = 1500;
  if (ioctl(soquete, SIOCSIFMTU, &pedido) != 0) {
    erro = std::string("lo sem MTU 1500: ") + std::strerror(errno);
  } else if (ioctl(soquete, SIOCGIFFLAGS, &pedido) != 0) {
    erro = std::string("lo: ") + std::strerror(errno);
  } else {
    pedido.ifr_flags = static_cast<short>(pedido.ifr_flags | IFF_UP);
    if (ioctl(soquete, SIOCSIFFLAGS, &pedido) != 0)
      erro = std::string("lo up: ") + std::strerror(errno);
  }
  close(soquete);
  if (!erro.empty()) return erro;
  // tc must be there and its token bucket in the kernel.
  return xaRodar({"/usr/sbin/tc", "qdisc", "replace", "dev", "lo", "root", "tbf", "rate", "100mbit",
                  "burst", "64kb", "latency", "200ms"});
}

// The link at `taxa` (tc's rate: "1mbit", "300kbit"), or dead (nothing
// passes, in either direction).
std::string xaLimitar(const std::string& taxa) {
  return xaRodar({"/usr/sbin/tc", "qdisc", "replace", "dev", "lo", "root", "tbf", "rate", taxa,
                  "burst", "4kb", "latency", "200ms"});
}
std::string xaCortar() {
  return xaRodar({"/usr/sbin/tc", "qdisc", "replace", "dev", "lo", "root", "tbf", "rate", "1mbit",
                  "burst", "20", "limit", "1"});
}

// Skips (fails under CI) when the network cannot be made.
#define PREPARAR_REDE()                                   \
  do {                                                    \
    const std::string motivo = xaEntrarEmRedeModelavel(); \
    if (!motivo.empty()) {                                \
      if (xlSobCi()) FAIL() << motivo;                    \
      GTEST_SKIP() << motivo;                             \
    }                                                     \
  } while (false)

// The marker's colours, far apart: a coarse first frame of a change still
// reads as its colour.
constexpr std::uint32_t kCores[] = {0xE01010, 0x10C020, 0x1040D0, 0xE0E010, 0xD010D0,
                                    0x10D0D0, 0xF0F0F0, 0x101010, 0xF08010, 0x6010A0};
constexpr int kNumCores = sizeof(kCores) / sizeof(kCores[0]);

// The colour of the palette nearest to a frame's marker probe (at w/8, h/8).
int xnCorMaisProxima(const json& rgb) {
  if (!rgb.is_array() || rgb.size() != 3) return -1;
  int melhor = -1;
  long menor = 0;
  for (int i = 0; i < kNumCores; ++i) {
    const long dr = rgb[0].get<int>() - static_cast<int>((kCores[i] >> 16) & 0xFF);
    const long dg = rgb[1].get<int>() - static_cast<int>((kCores[i] >> 8) & 0xFF);
    const long db = rgb[2].get<int>() - static_cast<int>(kCores[i] & 0xFF);
    const long d = dr * dr + dg * dg + db * db;
    if (melhor < 0 || d < menor) {
      melhor = i;
      menor = d;
    }
  }
  return melhor;
}

double xdAgora() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The screen: the marker strip (left quarter) in colour `cor`, the busy
// region (480 × 270 of noise) top right, dark grey below it.
void xPintar(Cenario& c, int cor, std::uint32_t semente) {
  const std::uint32_t marcador = kCores[cor];
  c.janela->xPintar([=](int x, int y) -> std::uint32_t {
    if (x < kLargura / 4) return marcador;
    if (y < 270) return xnRuido(x, y, semente);
    return 0x404040u;
  });
}

// A decoded frame as the test keeps it.
struct Quadro {
  double t;        // decoded (the peer's monotonic clock, the same as ours)
  double chegada;  // its last fragment came
  int cor;
};

// Keeps the busy region changing 15 times a second and the marker in its
// colour, and gathers the attendant's frames, until `fim` holds or `ms`
// pass.
struct Tela {
  explicit Tela(Cenario& c) : c(c) {}
  Cenario& c;
  int cor = 0;
  std::uint32_t semente = 1;
  std::vector<Quadro> quadros;

  template <typename F>
  bool xlManterAte(F fim, int ms) {
    auto pintada = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    return c.xlEsperar(
        [&] {
          if (std::chrono::steady_clock::now() - pintada >= std::chrono::milliseconds(66)) {
            xPintar(c, cor, ++semente);
            pintada = std::chrono::steady_clock::now();
          }
          for (const json& l : c.servidor.xoTirarSaidaPar(
                   "atendente", [](const json& l) { return xlEvento(l, "quadro"); })) {
            quadros.push_back(
                {l.value("t", 0.0), l.value("chegada", 0.0), xnCorMaisProxima(l["vermelho"])});
          }
          return fim();
        },
        ms);
  }
  // The marker in colour `nova` from now on; when it was painted.
  double xdMudar(int nova) {
    cor = nova;
    xPintar(c, cor, ++semente);
    return xdAgora();
  }
  // The first frame of colour `cor` decoded after `desde`, if any.
  std::optional<Quadro> xoPrimeiro(int cor, double desde) const {
    for (const Quadro& q : quadros) {
      if (q.t >= desde && q.cor == cor) return q;
    }
    return std::nullopt;
  }
};

// The transmitter's own count of skipped turns, from its last line.
long xnPulados(const std::string& log) {
  const std::string marca = "tela remota: transmissão parada (";
  const auto p = log.rfind(marca);
  if (p == std::string::npos) return -1;
  long quadros = 0, pulados = 0;
  if (std::sscanf(log.c_str() + p + marca.size(), "%ld quadros, %ld pulados", &quadros, &pulados) !=
      2)
    return -1;
  return pulados;
}

double xdQuantil(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

// Connected over a link at `taxa` with the busy screen showing; false with
// a failure said otherwise.
bool xlConectarSobEnlace(Cenario& c, Tela& tela, const std::string& taxa, std::int64_t chamado) {
  const std::string erro = xaLimitar(taxa);
  if (!erro.empty()) {
    ADD_FAILURE() << erro;
    return false;
  }
  if (!c.xlPreparar()) return false;
  xPintar(c, tela.cor, tela.semente);
  c.motor->xIniciarSessao(chamado, {});
  return c.xlConectarWebrtc(chamado);
}

// Over a link slower than the share, changes of the marker reach the
// attendant within their bound (the median) while the busy region's
// frames are skipped, not queued. Each change waits until she saw it (or
// `kPrazoMudanca`): a change never seen counts as that long.
void xMedirMudancas(const std::string& taxa, double medianaMaxima, std::int64_t chamado) {
  constexpr int kMudancas = 12;
  constexpr double kPrazoMudanca = 10.0;
  Cenario c;
  Tela tela(c);
  ASSERT_TRUE(xlConectarSobEnlace(c, tela, taxa, chamado)) << c.xaLog();
  // The share settles on the link first.
  tela.xlManterAte([] { return false; }, 3000);
  std::vector<double> atrasos;
  for (int i = 1; i <= kMudancas; ++i) {
    const int cor = i % kNumCores;
    const double pintada = tela.xdMudar(cor);
    tela.xlManterAte([&] { return tela.xoPrimeiro(cor, pintada).has_value(); },
                     static_cast<int>(kPrazoMudanca * 1000));
    const auto visto = tela.xoPrimeiro(cor, pintada);
    atrasos.push_back(visto ? visto->t - pintada : kPrazoMudanca);
    // A moment of the busy screen alone between changes.
    tela.xlManterAte([] { return false; }, 500);
  }
  c.motor.reset();
  const std::string log = c.xaLog();
  const long pulados = xnPulados(log);
  const double mediana = xdQuantil(atrasos, 0.5);
  const double p95 = xdQuantil(atrasos, 0.95);
  std::printf(
      "enlace de %s com a tela ocupada: mudança vista em mediana %.2f s, p95 %.2f s, "
      "máximo %.2f s; %zu quadros decodificados; %ld pulados\n",
      taxa.c_str(), mediana, p95, *std::max_element(atrasos.begin(), atrasos.end()),
      tela.quadros.size(), pulados);
  ::testing::Test::RecordProperty("mediana_s", std::to_string(mediana));
  ::testing::Test::RecordProperty("p95_s", std::to_string(p95));
  ::testing::Test::RecordProperty("pulados", std::to_string(pulados));
  EXPECT_LE(mediana, medianaMaxima) << log;
  EXPECT_GT(pulados, 0) << log;
  EXPECT_EQ(log.find("conexão fechada (conexão falhou)"), std::string::npos) << log;
}

TEST(EnlaceAiortc, EnlaceDe1MbitMostraATelaRecentePulandoQuadros) {
  PREPARAR_REDE();
  xMedirMudancas("1mbit", 1.5, 21);
}

TEST(EnlaceAiortc, EnlaceDe300kbitMostraATelaRecentePulandoQuadros) {
  PREPARAR_REDE();
  xMedirMudancas("300kbit", 3.0, 22);
}

// The link drops everything for 10 s while the screen keeps changing, then
// comes back. SCTP resumes at its next retransmission (its own timer,
// doubled at every try during the stall); from then on she gets only what
// was on its way when the link died (at most about half a second of the
// stream) and then the screen as it is: no backlog of the stall's frames,
// the current screen within 2 s of SCTP resuming, the share goes on.
TEST(EnlaceAiortc, DepoisDe10sDeEnlaceMortoATelaAtualChegaSemAtraso) {
  PREPARAR_REDE();
  Cenario c;
  Tela tela(c);
  ASSERT_TRUE(xlConectarSobEnlace(c, tela, "1mbit", 23)) << c.xaLog();
  tela.xlManterAte([] { return false; }, 3000);
  tela.xdMudar(1);
  tela.xlManterAte([&] { return false; }, 1000);

  ASSERT_EQ(xaCortar(), "");
  const double corte = xdAgora();
  // The marker keeps changing during the stall (colours 2 to 6).
  for (int cor = 2; cor <= 6; ++cor) {
    tela.xdMudar(cor);
    tela.xlManterAte([] { return false; }, 2000);
  }
  ASSERT_EQ(xaLimitar("1mbit"), "");
  const double volta = xdAgora();
  const double pintada = tela.xdMudar(7);  // the screen as it is once the link is back
  ASSERT_TRUE(tela.xlManterAte([&] { return tela.xoPrimeiro(7, pintada).has_value(); }, 60000))
      << c.xaLog();
  const Quadro atual = *tela.xoPrimeiro(7, pintada);
  // SCTP resumed when the first frame after the return arrived.
  double retomada = atual.chegada;
  int velhos = 0;
  for (const Quadro& q : tela.quadros) {
    if (q.chegada < volta) continue;
    retomada = std::min(retomada, q.chegada);
    if (q.cor != 7) ++velhos;
  }
  tela.xlManterAte([] { return false; }, 1000);
  const std::string log = c.xaLog();
  std::printf(
      "enlace morto por %.1f s: o SCTP retomou %.2f s depois da volta; a tela atual chegou "
      "%.2f s depois disso (%.2f s depois da volta), depois de %d quadros velhos\n",
      volta - corte, retomada - volta, atual.chegada - retomada, atual.chegada - volta, velhos);
  ::testing::Test::RecordProperty("espera_sctp_s", std::to_string(retomada - volta));
  ::testing::Test::RecordProperty("tela_atual_s", std::to_string(atual.chegada - retomada));
  ::testing::Test::RecordProperty("quadros_velhos", std::to_string(velhos));
  EXPECT_LE(atual.chegada - retomada, 2.0) << log;
  // What may have been on its way, at most a second of the stream (2 to 5
  // frames here; without the acknowledged reading, 65).
  EXPECT_LE(velhos, 15) << log;
  EXPECT_EQ(log.find("conexão fechada"), std::string::npos) << log;
  EXPECT_EQ(c.xoTransmissoes(), (std::vector<std::pair<std::int64_t, bool>>{{23, true}}));
}

// Her side goes silent for good (nothing reaches her, nothing comes back)
// while the screen changes only now and then (a calm screen: little is
// waiting): the far end's silence is noticed by what it does not
// acknowledge, within 15 s (and the watch's look), said in words, and the
// share ends.
TEST(EnlaceAiortc, AtendenteMudaDeVezAvisaEm15sEEncerraAEmPalavras) {
  PREPARAR_REDE();
  Cenario c;
  Tela tela(c);
  ASSERT_TRUE(xlConectarSobEnlace(c, tela, "100mbit", 24)) << c.xaLog();
  // A still screen: only the marker changes, once a second.
  c.janela->xPintar([](int x, int) { return x < kLargura / 4 ? kCores[0] : 0x404040u; });
  c.xlEsperar([] { return false; }, 1000);
  ASSERT_EQ(xaCortar(), "");
  const auto corte = std::chrono::steady_clock::now();
  const std::string aviso = "webrtc: a outra ponta não confirma o que recebe há 15 s";
  const std::string fechada = "tela remota: conexão fechada (conexão falhou)";
  std::optional<double> avisoEm;
  int cor = 0;
  auto mudada = corte - std::chrono::seconds(1);  // the first change at once
  const bool encerrou = c.xlEsperar(
      [&] {
        const auto agora = std::chrono::steady_clock::now();
        if (agora - mudada >= std::chrono::seconds(1)) {
          cor = (cor + 1) % kNumCores;
          const std::uint32_t m = kCores[cor];
          c.janela->xPintar([m](int x, int) { return x < kLargura / 4 ? m : 0x404040u; });
          mudada = agora;
        }
        const std::string log = c.xaLog();
        if (!avisoEm && log.find(aviso) != std::string::npos)
          avisoEm = std::chrono::duration<double>(agora - corte).count();
        return log.find(fechada) != std::string::npos;
      },
      45000);
  const std::string log = c.xaLog();
  ASSERT_TRUE(avisoEm.has_value()) << log;
  std::printf("atendente muda: aviso %.1f s depois do silêncio\n", *avisoEm);
  // 15 s of the watch from its last look that saw progress (it looks every
  // 250 ms), and a loaded machine's delay (without the watch on the
  // acknowledgements: no warning in 45 s).
  EXPECT_LE(*avisoEm, 20.0) << log;
  EXPECT_TRUE(encerrou) << log;
  EXPECT_EQ(c.xoTransmissoes(),
            (std::vector<std::pair<std::int64_t, bool>>{{24, true}, {24, false}}));
}

}  // namespace
}  // namespace vantor
