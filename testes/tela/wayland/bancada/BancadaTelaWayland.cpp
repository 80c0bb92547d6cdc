// The remote screen on X11 and on Wayland side by side (run by hand, not a
// test): the same scene (cena_bancada.py, a full-screen window of text
// scrolling 15 times a second) on a 1920 × 1080 Xvfb of its own and on the
// headless GNOME desktop of scripts/wayland-testes.sh (SUPORTE_WAYLAND_*),
// each measured for
// - the capture's processor time per frame at 15 frames/s (ours, and the
//   display server's over the same time: Xvfb, or gnome-shell, which renders
//   and streams each frame on Wayland);
// - the latency from a change of the screen (the scene turns a new solid
//   colour) to the aiortc attendant's decoded frame showing it, through the
//   whole engine (median and 95th percentile of 20 changes), and on Wayland
//   the compositor's own change → frame time, read by mutter's ScreenCast
//   alone (sonda_compositor.py), to tell what the program adds to it.
// On Wayland each share asks for consent: the dialog is answered through
// accessibility (testes/comum/wayland/responder_portal.py).
#include "../../x11/XvfbProprio.h"
#include "midia/linux/PrioridadeLinux.h"
#include "midia/rtc/ConexaoRtcGst.h"
#include "tela/MotorWebrtc.h"
#include "tela/wayland/TelaLocalWayland.h"
#include "tela/x11/TelaLocalX11.h"
#include "testes/comum/wayland/BancadaWayland.h"
#include "testes/midia/rtc/ParAiortc.h"
#include "testes/tela/rtc/bancada/MedidasBancada.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using namespace vantor::bancada;

// Processor seconds another process has used so far (utime + stime).
double xnCpuDe(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string texto((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const std::size_t fim = texto.rfind(')');
  if (fim == std::string::npos) return 0;
  std::vector<std::string> campos;
  std::size_t i = fim + 2;
  while (i < texto.size()) {
    const std::size_t j = texto.find(' ', i);
    campos.push_back(texto.substr(i, j - i));
    if (j == std::string::npos) break;
    i = j + 1;
  }
  // After the name: state is field 3, utime 14 and stime 15.
  if (campos.size() < 13) return 0;
  return (std::stod(campos[11]) + std::stod(campos[12])) / sysconf(_SC_CLK_TCK);
}

// The scene, a process with its own display variables, steered on stdin.
class Cena {
 public:
  explicit Cena(const std::vector<std::pair<std::string, std::optional<std::string>>>& ambiente) {
    int entrada[2], saida[2];
    if (pipe2(entrada, O_CLOEXEC) != 0 || pipe2(saida, O_CLOEXEC) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(entrada[0], 0);
      dup2(saida[1], 1);
      for (const auto& [nome, valor] : ambiente) {
        if (valor)
          setenv(nome.c_str(), valor->c_str(), 1);
        else
          unsetenv(nome.c_str());
      }
      execl("/usr/bin/python3", "python3", SUPORTE_PASTA_BANCADA "/cena_bancada.py", nullptr);
      _exit(127);
    }
    close(entrada[0]);
    close(saida[1]);
    escrita = entrada[1];
    leitura = saida[0];
  }
  ~Cena() {
    if (escrita >= 0) close(escrita);
    if (leitura >= 0) close(leitura);
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  // Waits until the scene's window is shown.
  bool xlPronta(int limiteMs) {
    std::string linha;
    pollfd p{leitura, POLLIN, 0};
    while (poll(&p, 1, limiteMs) > 0) {
      char c = 0;
      if (read(leitura, &c, 1) != 1) return false;
      if (c == '\n') return linha == "pronto";
      linha.push_back(c);
    }
    return false;
  }
  void xComando(const std::string& texto) {
    const std::string linha = texto + "\n";
    if (write(escrita, linha.data(), linha.size()) != static_cast<ssize_t>(linha.size())) {
      std::fprintf(stderr, "a cena não recebeu \"%s\"\n", texto.c_str());
    }
  }

 private:
  pid_t pid = -1;
  int escrita = -1;
  int leitura = -1;
};

struct Medida {
  double cpuCaptura = 0;   // ms per frame, ours
  double cpuServidor = 0;  // ms per frame, the display server's
  double quadrosPorSegundo = 0;
  // The share alone: change → decoded at the attendant, and → its last piece
  // reaching the attendant (before her decoding).
  double mediana = 0, p95 = 0, medianaChegada = 0;  // ms
  // The compositor alone (sonda_compositor.py, no share; before and after
  // the share): its own change → frame time; what the share adds to it up
  // to the attendant. Then both
  // at once, the reader's stream made first: the reader's time and what
  // the share adds, change by change. Negative: not measured.
  double medianaCompositor = -1, p95Compositor = -1, acrescimo = -1;
  double medianaCompositorJunto = -1, medianaChegadaJunto = -1, acrescimoJunto = -1;
  // Both at once again, the reader's stream made after the share's.
  double medianaCompositorDepois = -1, medianaChegadaDepois = -1;
};

// The compositor-only reader (sonda_compositor.py) on the desktop's session,
// its lines in a file of its own: {"t": monotonic s, "cor": "RRGGBB"} per
// change of the picture's centre colour.
class Sonda {
 public:
  explicit Sonda(const vantor::testes::BancadaWayland& bancada) {
    char nome[] = "/tmp/sonda-compositor-XXXXXX";
    const int fd = mkstemp(nome);
    if (fd < 0) return;
    arquivo = nome;
    pid = fork();
    if (pid == 0) {
      dup2(fd, 1);
      setenv("DBUS_SESSION_BUS_ADDRESS", bancada.barramento.c_str(), 1);
      setenv("XDG_RUNTIME_DIR", bancada.runtime.c_str(), 1);
      execl("/usr/bin/python3", "python3", SUPORTE_PASTA_BANCADA "/sonda_compositor.py", nullptr);
      _exit(127);
    }
    close(fd);
  }
  ~Sonda() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (!arquivo.empty()) unlink(arquivo.c_str());
  }
  // The first time, from `desde` (monotonic s), it saw a colour near `cor`
  // (any colour when `cor` is negative); negative when none came in time.
  double xnEsperar(double desde, long cor, int limiteMs) const {
    const auto fim = Relogio::now() + std::chrono::milliseconds(limiteMs);
    do {
      std::ifstream f(arquivo);
      std::string linha;
      while (std::getline(f, linha)) {
        const json e = json::parse(linha, nullptr, false);
        if (!e.is_object() || !e["t"].is_number() || !e["cor"].is_string()) continue;
        const double t = e["t"].get<double>();
        const auto lida =
            static_cast<unsigned>(std::stoul(e["cor"].get<std::string>(), nullptr, 16));
        if (t >= desde && (cor < 0 || xlMesmaCor(lida, static_cast<unsigned>(cor)))) return t;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (Relogio::now() < fim);
    return -1;
  }

 private:
  static bool xlMesmaCor(unsigned a, unsigned b) {
    for (int deslocamento : {16, 8, 0}) {
      const int x = static_cast<int>((a >> deslocamento) & 0xFF);
      const int y = static_cast<int>((b >> deslocamento) & 0xFF);
      if (std::abs(x - y) >= 24) return false;
    }
    return true;
  }

  pid_t pid = -1;
  std::string arquivo;
};

double xnMediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double xnP95(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[(v.size() * 95 + 99) / 100 - 1];
}

// One path: its screen, its display server and its consent (if any).
struct Caminho {
  std::string nome;
  std::function<std::unique_ptr<vantor::TelaLocal>()> criarTela;
  pid_t servidor = -1;
  // Started before each share that asks for consent; none on X11.
  std::function<std::unique_ptr<vantor::testes::ProgramaBancada>()> consentir;
  // The compositor-only reader of this display (none on X11).
  std::function<std::unique_ptr<Sonda>()> criarSonda;
};

bool xlMedirCaptura(Caminho& c, Medida& m) {
  auto tela = c.criarTela();
  auto captura = tela->xoNovaCaptura();
  std::string erro;
  auto resposta = c.consentir ? c.consentir() : nullptr;
  if (!captura->xlIniciar(vantor::RegiaoCaptura{0, 0, kLargura, kAltura, 1}, erro)) {
    std::fprintf(stderr, "%s: captura: %s\n", c.nome.c_str(), erro.c_str());
    return false;
  }
  resposta.reset();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double cpu0 = xnCpuProcesso(), servidor0 = xnCpuDe(c.servidor);
  const auto inicio = Relogio::now();
  auto prazo = inicio;
  int quadros = 0;
  for (; quadros < kQps * kSegundos; ++quadros) {
    if (!captura->xlCapturar()) {
      std::fprintf(stderr, "%s: a captura falhou\n", c.nome.c_str());
      return false;
    }
    prazo += std::chrono::microseconds(1000000 / kQps);
    std::this_thread::sleep_until(prazo);
  }
  const double segundos = std::chrono::duration<double>(Relogio::now() - inicio).count();
  m.cpuCaptura = (xnCpuProcesso() - cpu0) / quadros * 1000;
  m.cpuServidor = (xnCpuDe(c.servidor) - servidor0) / quadros * 1000;
  m.quadrosPorSegundo = quadros / segundos;
  captura->xEncerrar();
  return true;
}

// One round of 20 changes of colour. For each: when the compositor-only
// reader saw it (with `sonda`), when its frame's last piece reached the
// attendant and when she had it decoded (with `par`), in ms after the change.
struct Rodada {
  std::vector<double> compositor, chegada, decodificado;
};

bool xlRodada(const std::string& nome, Cena& cena, const Sonda* sonda,
              vantor::testes::ParAiortc* par, Rodada& r) {
  const unsigned cores[] = {0xE01010, 0x10C020, 0x1040D0, 0xE0E010};
  for (int i = 0; i < 20; ++i) {
    const unsigned cor = cores[i % 4];
    if (par != nullptr) par->xoTirar([](const json& e) { return e.value("ev", "") == "quadro"; });
    char texto[16];
    std::snprintf(texto, sizeof texto, "cor %06X", cor);
    const double t0 = xnSegundos(Relogio::now());
    cena.xComando(texto);
    if (sonda != nullptr) {
      const double t = sonda->xnEsperar(t0, cor, 10000);
      if (t < 0) {
        std::fprintf(stderr, "%s: a cor %06X não chegou à sonda do compositor\n", nome.c_str(), cor);
        return false;
      }
      r.compositor.push_back((t - t0) * 1000);
    }
    if (par != nullptr) {
      const json q = par->xoAguardar([&](const json& e) { return xlQuadroDaCor(e, cor); }, 10000);
      if (q.is_null()) {
        std::fprintf(stderr, "%s: a cor %06X não chegou ao par\n", nome.c_str(), cor);
        return false;
      }
      r.chegada.push_back((q.value("chegada", 0.0) - t0) * 1000);
      r.decodificado.push_back((q.value("t", 0.0) - t0) * 1000);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  return true;
}

// On Wayland, five rounds: the compositor-only reader alone (its own
// change → frame time), then with the share started after it (both
// streams at once: mutter renders each stream's frame in turn, the first
// made first), the share alone, a new reader started after the share
// beside it, and that reader alone once the share ended (the compositor's
// own time is taken before and after the share's, under the same load).
// On X11 the share alone.
bool xlMedirLatencia(Caminho& c, Cena& cena, Medida& m) {
  Rodada so;
  std::unique_ptr<Sonda> sonda = c.criarSonda ? c.criarSonda() : nullptr;
  if (sonda) {
    if (sonda->xnEsperar(0, -1, 300000) < 0) {
      std::fprintf(stderr, "%s: a sonda do compositor não leu a tela\n", c.nome.c_str());
      return false;
    }
    if (!xlRodada(c.nome + " (só o compositor)", cena, sonda.get(), nullptr, so)) return false;
  }
  vantor::testes::ParAiortc par;
  if (!par.xlAtivo()) {
    std::fprintf(stderr, "o par aiortc não iniciou\n");
    return false;
  }
  par.xEnviar({{"cmd", "video"}, {"ativo", true}});
  vantor::MotorTela::Eventos eventos = xoEventosParaPar(par);
  vantor::AmbienteMotorTela ambiente;
  ambiente.fabrica = vantor::xoFabricaRtcGst(vantor::xoRelogioSistema());
  ambiente.tela = c.criarTela();
  ambiente.enderecosLocais = {"127.0.0.1"};
  ambiente.prioridade = vantor::xoSistemaPrioridadeLinux();
  vantor::MotorWebrtc motor(std::move(eventos), kQps, kKbps, std::move(ambiente));
  auto resposta = c.consentir ? c.consentir() : nullptr;
  motor.xIniciarSessao(7, {});
  motor.xAoSinal(7, vantor::DadosSinal{"pronto", "", "", ""});
  const json sdp = par.xoAguardarEvento("resposta", 180000);
  if (sdp.is_null()) {
    std::fprintf(stderr, "%s: sem resposta do par aiortc\n", c.nome.c_str());
    return false;
  }
  motor.xAoSinal(7, vantor::DadosSinal{"resposta", sdp["sdp"].get<std::string>(), "", ""});
  if (par.xoAguardarEvento("quadro", 60000).is_null()) {
    std::fprintf(stderr, "%s: nenhum quadro chegou ao par aiortc\n", c.nome.c_str());
    return false;
  }
  resposta.reset();
  if (sonda) {
    Rodada junto;
    if (!xlRodada(c.nome + " (lado a lado)", cena, sonda.get(), &par, junto)) return false;
    std::vector<double> acrescimos;
    for (std::size_t i = 0; i < junto.chegada.size(); ++i)
      acrescimos.push_back(junto.chegada[i] - junto.compositor[i]);
    m.medianaCompositorJunto = xnMediana(junto.compositor);
    m.medianaChegadaJunto = xnMediana(junto.chegada);
    m.acrescimoJunto = xnMediana(acrescimos);
    sonda.reset();
  }
  Rodada nossa;
  if (!xlRodada(c.nome, cena, nullptr, &par, nossa)) return false;
  if (c.criarSonda) {
    sonda = c.criarSonda();
    if (sonda->xnEsperar(0, -1, 300000) < 0) {
      std::fprintf(stderr, "%s: a sonda do compositor não leu a tela\n", c.nome.c_str());
      return false;
    }
    Rodada depois;
    if (!xlRodada(c.nome + " (a sonda depois)", cena, sonda.get(), &par, depois)) return false;
    m.medianaCompositorDepois = xnMediana(depois.compositor);
    m.medianaChegadaDepois = xnMediana(depois.chegada);
  }
  motor.xFinalizar();
  if (sonda) {
    if (!xlRodada(c.nome + " (só o compositor, depois)", cena, sonda.get(), nullptr, so))
      return false;
    sonda.reset();
    m.medianaCompositor = xnMediana(so.compositor);
    m.p95Compositor = xnP95(so.compositor);
  }
  cena.xComando("texto");
  m.mediana = xnMediana(nossa.decodificado);
  m.p95 = xnP95(nossa.decodificado);
  m.medianaChegada = xnMediana(nossa.chegada);
  if (m.medianaCompositor >= 0) m.acrescimo = m.medianaChegada - m.medianaCompositor;
  return true;
}

bool xlMedir(Caminho& c, Cena& cena, Medida& m) {
  if (!cena.xlPronta(60000)) {
    std::fprintf(stderr, "%s: a cena não apareceu\n", c.nome.c_str());
    return false;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  return xlMedirCaptura(c, m) && xlMedirLatencia(c, cena, m);
}

// The process that owns a name on the desktop's session bus, or -1.
pid_t xnDonoNoBarramento(const std::string& endereco, const char* nome) {
  GError* falha = nullptr;
  GDBusConnection* barramento = g_dbus_connection_new_for_address_sync(
      endereco.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &falha);
  if (barramento == nullptr) {
    g_clear_error(&falha);
    return -1;
  }
  GVariant* resposta = g_dbus_connection_call_sync(
      barramento, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetConnectionUnixProcessID", g_variant_new("(s)", nome), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &falha);
  pid_t pid = -1;
  if (resposta != nullptr) {
    guint32 dono = 0;
    g_variant_get(resposta, "(u)", &dono);
    pid = static_cast<pid_t>(dono);
    g_variant_unref(resposta);
  }
  g_clear_error(&falha);
  g_object_unref(barramento);
  return pid;
}

}  // namespace

int main() {
  using Ambiente = std::vector<std::pair<std::string, std::optional<std::string>>>;
  Medida x11, wayland;

  {
    vantor::XvfbProprio xvfb(kLargura, kAltura);
    if (xvfb.xaNome().empty()) {
      std::fprintf(stderr, "Xvfb não iniciou\n");
      return 1;
    }
    Caminho c{"X11", [&] { return vantor::xoCriarTelaLocalX11(xvfb.xaNome()); }, xvfb.xnPid(), {}, {}};
    Cena cena(Ambiente{{"DISPLAY", xvfb.xaNome()},
                       {"GDK_BACKEND", "x11"},
                       {"WAYLAND_DISPLAY", std::nullopt},
                       {"NO_AT_BRIDGE", "1"}});
    if (!xlMedir(c, cena, x11)) return 1;
  }

  vantor::testes::BancadaWayland bancada;
  std::string motivo;
  if (!vantor::testes::xlEsperarBancadaWayland(bancada, motivo)) {
    std::fprintf(stderr, "bancada Wayland ausente: %s\n", motivo.c_str());
    return 1;
  }
  if (!bancada.xauthority.empty()) setenv("XAUTHORITY", bancada.xauthority.c_str(), 1);
  const pid_t shell = xnDonoNoBarramento(bancada.barramento, "org.gnome.Mutter.RemoteDesktop");
  if (shell <= 0) {
    std::fprintf(stderr, "o gnome-shell da bancada não foi achado no barramento\n");
    return 1;
  }
  {
    Caminho c{"Wayland",
              [&] {
                vantor::OpcoesTelaWayland o;
                o.barramento = bancada.barramento;
                o.limiteConsentimentoMs = 120000;
                // As the program has it: XWayland's monitors before a share starts.
                o.x11 = vantor::xoCriarTelaLocalX11(bancada.x11);
                return vantor::xoCriarTelaLocalWayland(
                    o, std::make_shared<vantor::SequenciaGlib>(), vantor::xoRelogioSistema());
              },
              shell,
              [&] {
                return std::make_unique<vantor::testes::ProgramaBancada>(
                    bancada, vantor::testes::xoArgumentosResposta({"--limite", "120"}),
                    std::string());
              },
              [&] { return std::make_unique<Sonda>(bancada); }};
    Cena cena(Ambiente{{"DBUS_SESSION_BUS_ADDRESS", bancada.barramento},
                       {"WAYLAND_DISPLAY", bancada.wayland},
                       {"XDG_RUNTIME_DIR", bancada.runtime},
                       {"GDK_BACKEND", "wayland"},
                       {"DISPLAY", std::nullopt}});
    if (!xlMedir(c, cena, wayland)) return 1;
  }

  std::printf("%-60s %12s %12s\n", "1920 × 1080, 15 quadros/s", "X11 (Xvfb)", "Wayland");
  std::printf("%-60s %12.1f %12.1f\n", "captura: nossa CPU por quadro (ms)", x11.cpuCaptura,
              wayland.cpuCaptura);
  std::printf("%-60s %12.1f %12.1f\n", "servidor gráfico (Xvfb / gnome-shell): CPU por quadro (ms)",
              x11.cpuServidor, wayland.cpuServidor);
  std::printf("%-60s %12.0f %12.0f\n", "mudança → quadro decodificado: mediana (ms)", x11.mediana,
              wayland.mediana);
  std::printf("%-60s %12.0f %12.0f\n", "mudança → quadro decodificado: p95 (ms)", x11.p95,
              wayland.p95);
  std::printf("%-60s %12.0f %12.0f\n", "mudança → último pedaço no atendente: mediana (ms)",
              x11.medianaChegada, wayland.medianaChegada);
  if (wayland.medianaCompositor >= 0) {
    const std::pair<const char*, double> linhas[] = {
        {"só o compositor (ScreenCast do mutter): mediana (ms)", wayland.medianaCompositor},
        {"só o compositor (ScreenCast do mutter): p95 (ms)", wayland.p95Compositor},
        {"acrescentado pelo programa até o atendente (ms)", wayland.acrescimo},
        {"lado a lado, a sonda antes: o compositor (ms)", wayland.medianaCompositorJunto},
        {"lado a lado, a sonda antes: o programa até o atendente (ms)", wayland.medianaChegadaJunto},
        {"lado a lado, a sonda antes: acrescentado (ms)", wayland.acrescimoJunto},
        {"lado a lado, a sonda depois: o compositor (ms)", wayland.medianaCompositorDepois},
        {"lado a lado, a sonda depois: o programa até o atendente (ms)", wayland.medianaChegadaDepois},
    };
    for (const auto& [rotulo, valor] : linhas) std::printf("%-60s %12s %12.0f\n", rotulo, "", valor);
  }
  double carga[3] = {0, 0, 0};
  if (getloadavg(carga, 3) == 3)
    std::printf("carga média: %.2f %.2f %.2f\n", carga[0], carga[1], carga[2]);
  return 0;
}
