/*
 * Finds out whether the application server quorvane is running, advises what to do if not, and can
 * start it on this computer. xoConferirQuorvane listens for announcements and probes the ports,
 * falls back to the last known address and then to this computer, and finally looks at the system
 * folder to choose the advice. The last address and the system folder are stored in the local
 * configuration and so carry over to later runs. xoIniciarQuorvane stands alone: it looks up the
 * folder and the running process again instead of relying on an earlier check.
 */
#include "contratante/ConferenciaQuorvane.h"

#include <sys/stat.h>

#include <system_error>
#include <vector>

#include "base/Arquivos.h"
#include "base/Log.h"
#include "base/Texto.h"
#include "contratante/AtalhoDesktop.h"
#include "contratante/Montagens.h"
#include "contratante/PastaSistema.h"
#include "contratante/Quorvane.h"

namespace vantor::contratante {

namespace fs = std::filesystem;

namespace {

constexpr int kEscutaConferencia = 8000;
constexpr int kEsperaSondagem = 2000;
// Size limit given to the reader for a .desktop file, 64 KiB; a shortcut that can't be read within
// it is skipped.
constexpr std::uintmax_t kTamanhoMaximoAtalho = 65536;

// A fresh result, so findings gathered before the cancellation are dropped rather than shown half
// done.
ResultadoConferencia xoCancelada() {
  ResultadoConferencia r;
  r.resumo = "conferência cancelada";
  return r;
}

// A null pointer means that the caller offers no way to cancel.
bool xlCancelado(const std::atomic<bool>* cancelar) {
  return cancelar != nullptr && cancelar->load();
}

// Whether `caminho` is `ponto` or lies below it, component by component.
bool xlDentroDaMontagem(const fs::path& caminho, const fs::path& ponto) {
  // Comparing components instead of text keeps /mnt/dados2 out of /mnt/dados.
  auto c = caminho.begin();
  for (auto p = ponto.begin(); p != ponto.end(); ++p) {
    if (p->empty()) continue;  // the trailing "" of "/mnt/x/"
    while (c != caminho.end() && c->empty()) ++c;
    // A path that ends before the mount point does lies above it, not inside: /mnt is not below
    // /mnt/x.
    if (c == caminho.end() || *c != *p) return false;
    ++c;
  }
  return true;
}

// What a shortcut to the server starts: the program with its arguments, and
// the working folder the shortcut names (Path), empty when it names none.
struct InicioAtalho {
  std::vector<std::string> comando;
  fs::path pasta;
};

// The shortcut to the server, from the autostart and desktop folders.
InicioAtalho xoAtalhoQuorvane(PlataformaContratante& plataforma) {
  // The order is a preference: the user's autostart, the system's autostart, then the desktop. The
  // first usable shortcut ends the search.
  for (PastaEspecial especial :
       {PastaEspecial::InicioUsuario, PastaEspecial::InicioSistema, PastaEspecial::AreaTrabalho}) {
    const fs::path pasta = plataforma.xoPastaEspecial(especial);
    if (pasta.empty()) continue;
    std::error_code ec;
    for (fs::directory_iterator it(pasta, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
      if (xaMinusculas(xaTextoCaminho(it->path().extension())) != ".desktop") continue;
      std::string texto;
      AtalhoDesktop atalho;
      // The test for an empty command also guards the front() below.
      if (!xlLerArquivo(it->path(), texto, kTamanhoMaximoAtalho) || !xlLerAtalho(texto, atalho) ||
          atalho.comando.empty()) {
        continue;
      }
      // Only the file name of the program is compared, so the folder it is installed in doesn't
      // matter and variants such as quorvaneThread64 match too.
      const std::string alvo = xaTextoCaminho(xoCaminho(atalho.comando.front()).filename());
      if (!xlComecaCom(xaMinusculas(alvo), "quorvane")) continue;
      // A working folder that is not a full path cannot be told where it is.
      if (!atalho.pastaTrabalho.empty() && atalho.pastaTrabalho.front() != '/') continue;
      // Field codes (%f, %U, ...) stand for files the desktop would pass: none here.
      InicioAtalho inicio;
      for (const std::string& parte : atalho.comando) {
        if (parte.size() == 2 && parte[0] == '%') continue;
        inicio.comando.push_back(parte);
      }
      // Stays empty when the shortcut names no folder; xoIniciarQuorvane then uses nodra.
      inicio.pasta = xoCaminho(atalho.pastaTrabalho);
      return inicio;
    }
  }
  // An empty command tells the caller that no shortcut was found.
  return {};
}

}  // namespace

// Takes the first process whose name begins with quorvane, in any case. The path can be empty even
// when `aberto` is true, so callers must test it separately.
ProcessoQuorvane xoQuorvaneLocal(PlataformaContratante& plataforma) {
  ProcessoQuorvane p;
  for (const ProcessoAtivo& processo : plataforma.xoProcessos()) {
    if (!xlComecaCom(xaMinusculas(processo.nome), "quorvane")) continue;
    p.aberto = true;
    p.nome = processo.nome;
    p.caminho = processo.executavel;
    break;
  }
  return p;
}

// True only when the folder lies on a mount marked as a disk. `computador` is filled for a network
// folder and otherwise left as it was, so the caller should pass it in empty.
bool xlPastaLocal(PlataformaContratante& plataforma, const fs::path& pasta,
                  std::string& computador) {
  const std::string texto = xaTextoCaminho(pasta);
  // A "//host/share" path names its computer directly and is settled before the mounts are looked
  // at, where "/" could claim it.
  if (xlComecaCom(texto, "//")) {
    computador = xaHostDaFonte(texto);
    return false;
  }
  // The mount that holds the folder is the one with the longest mount point.
  const Montagem* dona = nullptr;
  // For /mnt/s/x both "/" (length 1) and "/mnt/s" (length 6) contain the folder; the longer one is
  // the mount that really holds it.
  std::size_t maior = 0;
  // The list must outlive the loop because `dona` points into it.
  const std::vector<Montagem> montagens = plataforma.xoMontagens();
  for (const Montagem& m : montagens) {
    const std::size_t tamanho = xaTextoCaminho(m.ponto).size();
    if (xlDentroDaMontagem(pasta, m.ponto) && (dona == nullptr || tamanho > maior)) {
      dona = &m;
      maior = tamanho;
    }
  }
  if (dona == nullptr) return false;
  if (dona->disco) return true;
  if (dona->rede) computador = xaHostDaFonte(dona->fonte);
  return false;
}

fs::path xoExecutavelQuorvane(const fs::path& pasta) {
  const fs::path nodra = xoCaminhoNoSistema(pasta, "nodra");
  // Tried in this order, and the first regular file wins; with none of them the result is an empty
  // path.
  for (const char* nome : {"quorvaneThread", "quorvaneThread64", "quorvane"}) {
    std::error_code ec;
    if (fs::is_regular_file(nodra / nome, ec)) return nodra / nome;
  }
  return {};
}

// Collects facts in `achados`, faults in `problemas` and reachable servers in `respondem`. The
// last decides between running and stopped; `problemas` decides whether a running server is also
// in order.
ResultadoConferencia xoConferirQuorvane(PlataformaContratante& plataforma, ConfiguracaoLocal& local,
                                        const std::atomic<bool>* cancelar) {
  const int portaPadrao = plataforma.xnPortaServidor();
  const std::string porta = std::to_string(portaPadrao);
  std::string achados, conselho;
  std::vector<std::string> problemas;
  std::vector<ServidorAchado> respondem;

  const std::vector<ServidorAchado> servidores =
      xoEscutarQuorvanes(plataforma, kEscutaConferencia, true, cancelar);
  for (const ServidorAchado& s : servidores) {
    achados +=
        "Servidor de aplicações anunciando em " + s.ip + ":" + std::to_string(s.porta) + "\n";
  }
  // Announcing is not enough: a server that hangs or sits behind a firewall may still announce, so
  // its port has to answer before it counts as running.
  for (const ServidorAchado& s : servidores) {
    if (xlPortaResponde(plataforma, s.ip, s.porta, kEsperaSondagem)) {
      respondem.push_back(s);
    } else {
      problemas.push_back("o quorvane de " + s.ip + " anuncia, mas a porta " +
                          std::to_string(s.porta) +
                          " não responde (travado ou bloqueado pelo firewall)");
    }
  }
  // Counts the announcements, not the answers, so a second server is reported even if its port is
  // closed.
  if (servidores.size() > 1) {
    problemas.push_back("há " + std::to_string(servidores.size()) +
                        " servidores de aplicações na rede: o sistema pode conectar no errado; "
                        "deixe só um aberto");
  }
  std::string erro;
  // Remembers the first announcing server for a later run in which nothing announces. A failure to
  // save doesn't stop the check.
  if (!servidores.empty())
    local.xlGravarValorContratante(kChaveUltimoIp, servidores.front().ip, erro);
  const std::string ultimo = local.xaValorContratante(kChaveUltimoIp);
  // Tried only without announcements. The remembered value holds no port, so the platform's
  // default port is used.
  if (servidores.empty() && !ultimo.empty() &&
      xlPortaResponde(plataforma, ultimo, portaPadrao, kEsperaSondagem)) {
    respondem.push_back({ultimo, portaPadrao});
    achados += "Sem anúncio, mas o último endereço conhecido responde: " + ultimo + ":" + porta +
               " (quorvane com SEMBROADCAST, outra rede ou VPN)\n";
  }
  // Checked before any verdict: a search that was cut short finds nothing and would otherwise be
  // reported as a stopped server.
  if (xlCancelado(cancelar)) return xoCancelada();

  fs::path pasta;
  // Not finding the folder is no reason to stop here; it only changes the advice given further
  // down.
  bool temPasta = xlPastaSistema(plataforma, local, pasta, {}, cancelar, erro);
  achados += temPasta ? "Pasta do sistema: " + xaTextoCaminho(pasta) + "\n"
                      : std::string("Pasta do sistema não encontrada\n");

  const ProcessoQuorvane localServidor = xoQuorvaneLocal(plataforma);
  if (localServidor.aberto) {
    achados +=
        "Neste computador está aberto: " + localServidor.nome +
        (localServidor.caminho.empty() ? "" : " (" + xaTextoCaminho(localServidor.caminho) + ")") +
        "\n";
    // The loopback probe is needed only while nothing else has answered or announced. It separates
    // a server that runs silently from one whose process is there but hangs.
    if (servidores.empty() && respondem.empty()) {
      if (xlPortaResponde(plataforma, "127.0.0.1", portaPadrao, kEsperaSondagem)) {
        respondem.push_back({"127.0.0.1", portaPadrao});
        achados += "Ele responde neste computador, mas não anuncia na rede (SEMBROADCAST?)\n";
      } else {
        problemas.push_back("o quorvane está aberto neste computador, mas não responde na porta " +
                            porta +
                            ": travou ou caiu (veja se há uma janela de erro dele). Feche-o, "
                            "inclusive a janela de erro, e abra de novo");
      }
    }
  }
  // A server running here shows where the system really is, so its folder replaces a different or
  // missing one, provided that it passes as a valid system folder.
  if (localServidor.aberto && !localServidor.caminho.empty()) {
    const fs::path candidata = xoCaminho(xaRaizDoCaminho(xaTextoCaminho(localServidor.caminho)));
    // Paths are compared exactly: a folder differing in case is another folder.
    if (!candidata.empty() && xlPastaSistemaValida(candidata) &&
        !(temPasta && xaTextoCaminho(pasta) == xaTextoCaminho(candidata))) {
      std::string erroGuardar;
      // If saving fails, the folder found is still used for the rest of this check; only the
      // message and the log entry are left out.
      if (xlGuardarPastaSistema(local, {candidata, kOrigemQuorvaneLocal}, erroGuardar)) {
        achados += "Pasta do sistema corrigida para " + xaTextoCaminho(candidata) +
                   (temPasta ? " (era " + xaTextoCaminho(pasta) + ")" : "") +
                   ": é a pasta do quorvane deste computador\n";
        xLogInfo("pasta do sistema: " + xaTextoCaminho(candidata) + " (quorvane neste computador)");
      }
      pasta = candidata;
      temPasta = true;
    }
  }
  std::string computador;
  // With no folder known the mounts are not read, and `computador` stays empty.
  const bool pastaLocal = temPasta && xlPastaLocal(plataforma, pasta, computador);
  if (xlCancelado(cancelar)) return xoCancelada();

  ResultadoConferencia r;
  if (respondem.empty()) {
    r.resumo = "Servidor de aplicações (quorvane) PARADO";
    // Starting is offered only when the folder is known, lies on a disk of this computer and holds
    // one of the known programs. The next branches go from the most precise advice, naming the
    // computer, to the most general.
    if (temPasta && pastaLocal && !xoExecutavelQuorvane(pasta).empty()) {
      r.podeIniciar = true;
      conselho = "O quorvane é deste computador (" +
                 xaTextoCaminho(xoCaminhoNoSistema(pasta, "nodra")) +
                 ") e pode ser iniciado agora.\n";
    } else if (temPasta && !computador.empty()) {
      conselho = "O sistema fica no computador " + computador +
                 ": confira se ele está ligado e abra o servidor de aplicações (quorvane) NELE.\n";
    } else if (temPasta) {
      conselho =
          "Abra o servidor de aplicações (quorvane) no computador onde o sistema está "
          "instalado.\n";
    } else {
      conselho =
          "Não achei o quorvane na rede nem a pasta do sistema. Confira se o computador do "
          "servidor está ligado e na mesma rede, e abra o quorvane nele.\n";
    }
  } else {
    // A server can be running and the check still not be in order: with two announcing and one
    // answering, the summary names the one that answers and ok is false.
    r.ok = problemas.empty();
    r.resumo = "Servidor de aplicações rodando em " + respondem.front().ip;
  }
  // Advice comes first, then the problems as dashed lines. The heading "O que fazer" is added only
  // if at least one of them exists.
  std::string bloco = conselho;
  if (!conselho.empty()) bloco += "\n";
  for (const std::string& p : problemas) bloco += "- " + p + "\n";
  bloco = xaAparar(bloco);
  r.detalhe = xaAparar(achados + (bloco.empty() ? "" : "\nO que fazer:\n" + bloco));
  return r;
}

// Goes from folder to running process to command, starts the server, then waits until its port
// answers. Success is reported only when the port answers or a quorvane process was already open.
ResultadoAcaoContratante xoIniciarQuorvane(PlataformaContratante& plataforma,
                                           ConfiguracaoLocal& local,
                                           const std::atomic<bool>* cancelar,
                                           const EsperaInicio& espera) {
  fs::path pasta;
  std::string erro;
  if (!xlPastaSistema(plataforma, local, pasta, {}, cancelar, erro)) {
    return xoResultadoAcao(false, erro, "");
  }
  // Keeps a second copy from being started beside the first. Only the process is checked here, not
  // its port.
  if (xoQuorvaneLocal(plataforma).aberto) {
    return xoResultadoAcao(true, "O quorvane já está aberto neste computador.", "");
  }
  const fs::path nodra = xoCaminhoNoSistema(pasta, "nodra");
  InicioAtalho inicio = xoAtalhoQuorvane(plataforma);
  // The shortcut has priority because it may carry arguments and a working folder; the plain
  // program in nodra is the fallback and runs without arguments.
  if (inicio.comando.empty()) {
    const fs::path executavel = xoExecutavelQuorvane(pasta);
    if (!executavel.empty()) inicio.comando = {xaTextoCaminho(executavel)};
  }
  if (inicio.comando.empty()) {
    return xoResultadoAcao(false, "Não achei o quorvane em " + xaTextoCaminho(nodra) + ".", "");
  }
  // The server runs in the system's nodra folder, unless its shortcut names
  // a working folder of its own. Minimised and without the focus cannot be
  // asked for here: on X11 both are the started program's own window hints.
  const fs::path pastaTrabalho = inicio.pasta.empty() ? nodra : inicio.pasta;
  // The command has at least one part here, so front() is valid, and a program without arguments
  // gives an empty range.
  const std::vector<std::string>& comando = inicio.comando;
  const fs::path alvo = xoCaminho(comando.front());
  // Zero means that the program was started; any other code ends the action at once, without
  // waiting.
  if (const int codigo =
          plataforma.xnIniciarSolto(alvo, {comando.begin() + 1, comando.end()}, pastaTrabalho);
      codigo != 0) {
    return xoResultadoAcao(
        false,
        "Não foi possível iniciar o quorvane (erro " +
            std::to_string(static_cast<unsigned>(codigo)) + ").",
        "");
  }
  xLogInfo("quorvane iniciado pelo app: " + xaTextoCaminho(alvo));
  // Each round pauses first and probes afterwards, to give the server time to open its port. With
  // 5 rounds and a pause of 1000 ms the pauses alone take 5 seconds. Cancelling ends only the
  // waiting: the started server keeps running.
  for (int tentativa = 0; tentativa < espera.tentativas; ++tentativa) {
    if (xlCancelado(cancelar)) break;
    plataforma.xoRelogio().xPausar(espera.pausaMs);
    // The loopback address is enough, as the server was started on this computer.
    if (xlPortaResponde(plataforma, "127.0.0.1", plataforma.xnPortaServidor(), espera.sondagemMs)) {
      return xoResultadoAcao(true, "Servidor de aplicações iniciado e respondendo.", "");
    }
  }
  // Reached after the last attempt or a cancellation. The result is negative although the program
  // was started, because no answer was seen.
  return xoResultadoAcao(false,
                         "O quorvane foi aberto, mas ainda não responde na porta " +
                             std::to_string(plataforma.xnPortaServidor()) +
                             ". Veja a janela dele (ícone perto do relógio).",
                         "");
}

}  // namespace vantor::contratante
