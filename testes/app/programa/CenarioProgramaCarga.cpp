// Consecutive calls of the whole program with the screen changing, for a soak
// beside a CPU load (scripts/chamadas-tela-carga.sh): the aiortc attendant
// behind the local server's relay opens the screen in each call and watches
// every change reach her picture; her peer times each connectivity check it
// sends us ("verificacao"). Optionally the changes come at random intervals,
// she moves the pointer and presses a key at each, the test's network is a
// slow link and goes dead for a while in the middle of each call. Times are
// on the monotonic clock, the peer's own.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testes/app/programa/CenarioPrograma.h"
#include "testes/app/programa/FigurasCarga.h"
#include "testes/comum/gui/CapturaTela.h"
#include "testes/comum/gui/EsperaGui.h"

// Last: Xlib's macros (None, Bool...) would clash with the names above.
#include "testes/tela/x11/JanelaTeste.h"

extern char** environ;

namespace vantor::testes {

using json = nlohmann::json;

namespace {

// The changes' colours, far apart in every channel from the one before.
constexpr std::uint32_t kCores[] = {0xD02020, 0x20B040, 0x2040D0, 0xD0C020,
                                    0x20C0C0, 0xC020C0, 0xE0E0E0, 0x404040};
constexpr std::size_t kNumeroCores = sizeof(kCores) / sizeof(kCores[0]);
constexpr double kPrazoPalavras = 60.0;  // s from the stop to the program's words
constexpr const char* kFechada = "tela remota: conexão fechada (";
constexpr const char* kParada = "tela remota: transmissão parada";
constexpr const char* kEncerrado = "] app encerrado\n";

// Seconds of the monotonic clock (the peer's time.monotonic()).
double xnAgora() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int xnVariavel(const char* nome, int padrao) {
  const char* valor = std::getenv(nome);
  return valor != nullptr && std::atoi(valor) > 0 ? std::atoi(valor) : padrao;
}

// Whether a decoded frame shows the colour at one of its sample points
// (a notice of the program's may cover the other).
bool xlDaCor(const json& quadro, std::uint32_t cor) {
  const auto perto = [cor](const json& rgb) {
    if (!rgb.is_array() || rgb.size() != 3) return false;
    for (int i = 0; i < 3; ++i) {
      const int esperado = static_cast<int>((cor >> (16 - 8 * i)) & 0xFF);
      if (std::abs(rgb[static_cast<std::size_t>(i)].get<int>() - esperado) > 40) return false;
    }
    return true;
  };
  return perto(quadro["vermelho"]) || perto(quadro["azul"]);
}

// The first line of `log` holding one of the texts, from `desde`; "" when none.
std::string xaLinhaCom(const std::string& log, std::size_t desde,
                       std::initializer_list<const char*> textos) {
  std::size_t achado = std::string::npos;
  for (const char* texto : textos) achado = std::min(achado, log.find(texto, desde));
  if (achado == std::string::npos) return "";
  const std::size_t inicio = log.rfind('\n', achado);
  const std::size_t fim = log.find('\n', achado);
  return log.substr(inicio == std::string::npos ? 0 : inicio + 1,
                    (fim == std::string::npos ? log.size() : fim) -
                        (inicio == std::string::npos ? 0 : inicio + 1));
}

// The screen engine's, WebRTC's and the warnings' lines of a part of the
// log, the last `quantas` of them: what a failure shows.
std::string xaLinhasTela(const std::string& log, std::size_t desde, std::size_t quantas) {
  std::vector<std::string> linhas;
  std::istringstream leitura(log.substr(std::min(desde, log.size())));
  for (std::string linha; std::getline(leitura, linha);) {
    for (const char* t : {"tela remota", "webrtc", "[aviso]", "[erro]", "encerr", "chamado"}) {
      if (linha.find(t) != std::string::npos) {
        linhas.push_back(linha);
        break;
      }
    }
  }
  std::string saida;
  for (std::size_t i = linhas.size() > quantas ? linhas.size() - quantas : 0; i < linhas.size();
       ++i)
    saida += linhas[i] + "\n";
  return saida;
}

// stress-ng with that many CPU workers while the object lives (none for 0).
class CargaCpu {
 public:
  explicit CargaCpu(int trabalhadores) {
    if (trabalhadores <= 0) return;
    std::string programa = "stress-ng", opcao = "--cpu", quantos = std::to_string(trabalhadores),
                quieto = "--quiet";
    char* argv[] = {programa.data(), opcao.data(), quantos.data(), quieto.data(), nullptr};
    if (posix_spawnp(&pid, programa.c_str(), nullptr, nullptr, argv, environ) != 0) pid = -1;
  }
  ~CargaCpu() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  CargaCpu(const CargaCpu&) = delete;
  CargaCpu& operator=(const CargaCpu&) = delete;
  bool xlIniciada() const { return pid > 0; }

 private:
  pid_t pid = -1;
};

}  // namespace

CenarioPrograma::TelaCarga CenarioPrograma::xoTelaCargaX11() {
  TelaCarga tela;
  tela.nome = "X11";
  tela.pintar = [this](std::uint32_t cor) {
    const char* display = std::getenv("DISPLAY");
    if (janelaTeste == nullptr && display != nullptr) {
      int largura = 0, altura = 0;
      if (Display* d = XOpenDisplay(display)) {
        largura = DisplayWidth(d, DefaultScreen(d));
        altura = DisplayHeight(d, DefaultScreen(d));
        XCloseDisplay(d);
      }
      janelaTeste = std::make_unique<JanelaTeste>(display, 0, 0, largura, altura);
    }
    if (janelaTeste == nullptr) return;
    // Above whatever window of the program came meanwhile.
    XRaiseWindow(janelaTeste->xoDisplay(), janelaTeste->xoJanela());
    janelaTeste->xPintar([cor](int, int) { return cor; });
  };
  return tela;
}

void CenarioPrograma::xChamadasSeguidasSobCarga(const TelaCarga& tela) {
  const int vezes = xnVariavel("SUPORTE_CHAMADAS_TELA_CARGA", 0);
  if (vezes == 0) {
    GTEST_SKIP() << "só quando pedido: SUPORTE_CHAMADAS_TELA_CARGA=chamadas "
                    "(scripts/chamadas-tela-carga.sh, ao lado de stress-ng)";
  }
  const double segundos = xnVariavel("SUPORTE_CHAMADAS_TELA_SEGUNDOS", 60);
  const double intervalo = xnVariavel("SUPORTE_CHAMADAS_TELA_INTERVALO_MS", 1000) / 1000.0;
  // Each change after a random wait between the two, when a longest is given.
  const double intervaloMaximo =
      std::max(intervalo, xnVariavel("SUPORTE_CHAMADAS_TELA_INTERVALO_MAX_MS", 0) / 1000.0);
  // She moves the pointer and presses Shift at every change.
  const bool entrada = xnVariavel("SUPORTE_CHAMADAS_TELA_ENTRADA", 0) > 0;
  // The link's rate ("1mbit", "300kbit"; none when empty), and the seconds
  // it drops everything in the middle of each call's changes.
  const char* variavelEnlace = std::getenv("SUPORTE_CHAMADAS_TELA_ENLACE");
  const std::string enlace = variavelEnlace != nullptr ? variavelEnlace : "";
  const double corte = xnVariavel("SUPORTE_CHAMADAS_TELA_CORTE_S", 0);
  std::mt19937 sorteio(std::random_device{}());
  if (!xlComWebrtc()) GTEST_SKIP() << "sem rede própria para o WebRTC: " << rede.erro;
  if (!enlace.empty() || corte > 0) {
    ASSERT_TRUE(rede.xlLimitar(enlace)) << rede.erro;
  }
  ASSERT_NO_FATAL_FAILURE(xLigarAtendentes());
  ASSERT_NO_FATAL_FAILURE(xIniciarEAtivar());
  ASSERT_NO_FATAL_FAILURE(xEnviarAtendentes());
  ASSERT_FALSE(xoDoPar(
                   "atendente", [](const json& l) { return l.value("ev", "") == "pronto"; },
                   std::chrono::seconds(90))
                   .is_null());

  // The load runs while the calls do (SUPORTE_CHAMADAS_TELA_CARGA_CPU workers),
  // not through the program's start, whose own waits are not what is measured.
  const int trabalhadores = xnVariavel("SUPORTE_CHAMADAS_TELA_CARGA_CPU", 0);
  CargaCpu carga(trabalhadores);
  ASSERT_TRUE(trabalhadores == 0 || carga.xlIniciada()) << "stress-ng não iniciou";

  const std::string arquivos = xaPastaCapturas() + "/ChamadasCarga-" + tela.nome;
  std::ofstream linhasPar(arquivos + "-atendente.jsonl");
  std::vector<ChamadaCarga> chamadas;
  std::vector<json> verificacoes;
  std::size_t cor = 0;
  // While the screen changes: the change awaited in her picture and since when.
  bool mudando = false, esperandoMudanca = false;
  double mudouEm = 0;
  int ofertas = 0;
  // Every line of the peer so far, into the call's figures.
  const auto ler = [&](ChamadaCarga& c) {
    for (json& l : servidor.xoTirarSaidaPar("atendente", [](const json&) { return true; })) {
      linhasPar << l.dump() << "\n";
      const std::string ev = l.value("ev", "");
      if (ev == "verificacao") {
        verificacoes.push_back(l);
      } else if (ev == "estado") {
        c.estado = l.value("estado", "?");
      } else if (ev == "ws") {
        const json mensagem = l.value("mensagem", json::object());
        const json dados = mensagem.is_object() ? mensagem.value("dados", json::object()) : json();
        ofertas += dados.is_object() && dados.value("tipo", "") == "oferta";
      } else if (ev == "quadro") {
        const double chegada = l.value("chegada", 0.0);
        if (mudando && chegada - c.ultimo > c.falta) {
          c.falta = chegada - c.ultimo;
          c.inicioFalta = c.ultimo;
        }
        c.ultimo = chegada;
        if (!c.enviou && xlDaCor(l, kCores[cor % kNumeroCores])) {
          c.enviou = true;
          c.primeiro = chegada - c.inicio;
        }
        if (esperandoMudanca && xlDaCor(l, kCores[cor % kNumeroCores])) {
          esperandoMudanca = false;
          ++c.vistas;
          c.atraso = std::max(c.atraso, l.value("t", 0.0) - mudouEm);
          // The first change made after the link came back, in her picture.
          if (c.voltaEnlace > 0 && mudouEm >= c.voltaEnlace && c.atualAposVolta < 0) {
            c.atualAposVolta = chegada - c.voltaEnlace;
          }
        }
      }
    }
    linhasPar.flush();
  };
  // Waits (reading the peer every 50 ms) until `condicao` holds; the log is
  // read at most every 250 ms by the conditions that need it.
  double leituraPar = 0;
  const auto esperar = [&](ChamadaCarga& c, const std::function<bool()>& condicao, double limite) {
    return xlEsperarAte(
        [&] {
          if (xnAgora() - leituraPar >= 0.05) {
            leituraPar = xnAgora();
            ler(c);
          }
          return condicao();
        },
        std::chrono::milliseconds(static_cast<int>(limite * 1000)));
  };
  bool falhouConexao = false;
  for (int i = 0; i < vezes && !falhouConexao; ++i) {
    ChamadaCarga& c = chamadas.emplace_back();
    const std::int64_t id = 7001 + i;
    xPasso("chamada-" + std::to_string(i + 1));
    const std::size_t inicioLog = programa.xaLog().size();
    // The log, read at most every 250 ms: the share's end in words (before
    // the call's end) and its close.
    double leituraLog = 0;
    bool antesDoFim = true;
    const auto lerLog = [&] {
      const double agora = xnAgora();
      if (agora - leituraLog < 0.25) return;
      leituraLog = agora;
      const std::string log = programa.xaLog();
      if (antesDoFim && c.palavras.empty()) {
        c.palavras = xaLinhaCom(log, inicioLog, {kFechada, kParada});
        if (!c.palavras.empty()) c.palavrasEm = agora;
      }
      if (c.fechadaEm == 0 && log.find(kFechada, inicioLog) != std::string::npos) {
        c.fechadaEm = agora;
      }
    };
    xChamar("Ana — livre", 11);
    if (HasFatalFailure()) break;
    xAceito(id, "Ana");
    if (HasFatalFailure()) break;
    ler(c);  // what came before this call
    c = ChamadaCarga();
    tela.pintar(kCores[++cor % kNumeroCores]);
    ASSERT_TRUE(servidor.xlEnviarAoPar("atendente", {{"cmd", "video"}, {"ativo", true}}));
    std::shared_ptr<void> consentimento = tela.consentir ? tela.consentir() : nullptr;
    c.inicio = xnAgora();
    const int ofertasAntes = ofertas;
    xEnviar({{"tipo", "sinalTela"}, {"chamadoId", id}, {"dados", {{"tipo", "pronto"}}}});
    // The share: her offer, the status, her first picture of the screen.
    if (!esperar(
            c, [&] { return ofertas > ofertasAntes; }, 150) ||
        !xlEsperarTexto(kTituloJanela, "Ana está acessando este computador",
                        std::chrono::seconds(90), false) ||
        !esperar(
            c, [&] { return c.enviou; }, 60)) {
      ADD_FAILURE() << "chamada " << i + 1 << ": o compartilhamento não enviou imagem ("
                    << (ofertas > ofertasAntes ? "com oferta" : "sem oferta") << ")\n"
                    << xaLinhasTela(programa.xaLog(), inicioLog, 60);
      falhouConexao = true;
      break;
    }
    consentimento.reset();

    // The screen changes every `intervalo`; she sees each change (or the
    // next one covers it).
    xPasso("chamada-" + std::to_string(i + 1) + "-mudancas");
    mudando = true;
    const double fimMudancas = xnAgora() + segundos;
    // The dead link: from the middle of the changes, `corte` seconds.
    const double corteEm = corte > 0 ? fimMudancas - segundos / 2 : 0;
    bool cortado = false;
    std::uniform_real_distribution<double> espera(intervalo, intervaloMaximo);
    std::uniform_real_distribution<double> lugar(0.05, 0.95);
    while (xnAgora() < fimMudancas) {
      if (corteEm > 0 && !cortado && c.voltaEnlace == 0 && xnAgora() >= corteEm) {
        ASSERT_TRUE(rede.xlLimitar("parado")) << rede.erro;
        cortado = true;
        c.corteEm = xnAgora();
      } else if (cortado && xnAgora() >= c.corteEm + corte) {
        ASSERT_TRUE(rede.xlLimitar(enlace)) << rede.erro;
        cortado = false;
        c.voltaEnlace = xnAgora();
        // No picture could come while the link was dead: the stop counts
        // from its return.
        c.ultimo = std::max(c.ultimo, c.voltaEnlace);
      }
      tela.pintar(kCores[++cor % kNumeroCores]);
      ++c.mudancas;
      mudouEm = xnAgora();
      esperandoMudanca = true;
      if (entrada) {
        // Her pointer somewhere on the screen (off the corner that opens
        // GNOME's overview) and a key with no effect on the windows.
        char movimento[64];
        std::snprintf(movimento, sizeof movimento, R"({"t":"m","x":%.3f,"y":%.3f})",
                      lugar(sorteio), lugar(sorteio));
        for (const char* texto :
             {static_cast<const char*>(movimento), R"({"t":"k","c":16,"d":true})",
              R"({"t":"k","c":16,"d":false})"}) {
          servidor.xlEnviarAoPar("atendente",
                                 {{"cmd", "enviar"}, {"canal", "entrada"}, {"texto", texto}});
        }
      }
      const double passo = espera(sorteio);
      esperar(
          c,
          [&] {
            lerLog();
            return xnAgora() >= std::min(mudouEm + passo, fimMudancas);
          },
          passo + 1);
    }
    if (cortado) {
      ASSERT_TRUE(rede.xlLimitar(enlace)) << rede.erro;
      c.voltaEnlace = xnAgora();
    }
    mudando = false;
    esperandoMudanca = false;
    if (fimMudancas - c.ultimo > c.falta) {
      c.falta = fimMudancas - c.ultimo;
      c.inicioFalta = c.ultimo;
    }

    // She closes the screen and ends the call. The close is timed from
    // then, or from the program's own words when they came first.
    xPasso("chamada-" + std::to_string(i + 1) + "-fim");
    leituraLog = 0;
    lerLog();
    antesDoFim = false;
    const double fim = c.fim = xnAgora();
    ASSERT_TRUE(
        servidor.xlEnviarAoPar("atendente", {{"cmd", "sinal"}, {"dados", {{"tipo", "fim"}}}}));
    const double desde = c.palavras.empty() ? fim : c.palavrasEm;
    esperar(
        c,
        [&] {
          lerLog();
          return c.fechadaEm > 0;
        },
        std::max(1.0, desde + kPrazoFechamentoCarga - xnAgora()));
    if (c.fechadaEm > 0 && c.fechadaEm - desde <= kPrazoFechamentoCarga) {
      c.fechamento = std::max(0.0, c.fechadaEm - desde);
    }
    const bool palavrasNoPrazo =
        !c.palavras.empty() && c.palavrasEm - c.inicioFalta <= kPrazoPalavras;
    if (c.falta > kFaltaMaximaCarga && !(palavrasNoPrazo && c.fechamento >= 0)) {
      ADD_FAILURE() << "chamada " << i + 1 << ": a imagem parou por " << c.falta
                    << " s sem que o programa encerrasse o compartilhamento em palavras e o "
                       "fechasse\n"
                    << xaLinhasTela(programa.xaLog(), inicioLog, 60);
    } else if (c.fechamento < 0) {
      ADD_FAILURE() << "chamada " << i + 1 << ": a conexão não fechou em " << kPrazoFechamentoCarga
                    << " s\n"
                    << xaLinhasTela(programa.xaLog(), inicioLog, 60);
    }
    linhasPar << json({{"chamada", i + 1}, {"inicio", c.inicio}, {"fim", c.fim}}).dump() << "\n";
    xEncerradoPelaAtendente();
    if (HasFatalFailure()) break;
    xAvaliar(5, "Ok");
    if (HasFatalFailure()) break;
    // The server takes it, or the program sends it again with the next one.
    xEnviar({{"tipo", "avaliacaoRegistrada"}, {"chamadoId", id}});
    if (!programa.xlEsperarNoLog("avaliação do chamado " + std::to_string(id) + " registrada")) {
      ADD_FAILURE() << "chamada " << i + 1 << ": a avaliação não foi registrada";
      break;
    }
  }
  janelaTeste.reset();

  // The end the session gives: SIGTERM, "app encerrado" in the program's
  // usual time (no stage held past its limit), status 0.
  xPasso("sigterm");
  const std::size_t inicioLog = programa.xaLog().size();
  const double sinal = xnAgora();
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  double encerrado = -1;
  if (xlEsperarAte(
          [&] { return programa.xaLog().find(kEncerrado, inicioLog) != std::string::npos; },
          std::chrono::seconds(60))) {
    encerrado = xnAgora() - sinal;
  }
  int status = -1;
  const bool terminou = programa.xlEsperarFim(pid, status);
  const std::string log = programa.xaLog();
  EXPECT_TRUE(encerrado >= 0 && log.find("encerramento travado", inicioLog) == std::string::npos)
      << "SIGTERM: o programa não encerrou como de costume\n"
      << xaLinhasTela(log, inicioLog, 40);
  EXPECT_TRUE(terminou && WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "SIGTERM: " << programa.xaEstado(pid);
  std::ofstream(arquivos + "-programa.log") << log;
  ChamadaCarga resto;
  ler(resto);  // the checks that ended with the last connection

  xContarVerificacoes(chamadas, verificacoes);
  xImprimirFiguras(tela.nome, chamadas, vezes, segundos, intervalo, intervaloMaximo, encerrado,
                   arquivos);
  EXPECT_FALSE(falhouConexao);
  EXPECT_EQ(static_cast<int>(chamadas.size()), vezes)
      << "as chamadas pararam na " << chamadas.size();
}

}  // namespace vantor::testes
