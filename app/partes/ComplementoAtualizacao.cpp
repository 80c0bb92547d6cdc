/*
 * Runs the program's own update from the tick to the restart. A tick starts a query on a worker,
 * and the answer returns to the UI thread as a version that may be offered; once nothing else is
 * going on the customer is asked, and a yes starts one task of the session. There two ways part: a
 * user install swaps its executable, a packaged install hands the file to the installer, and both
 * end by starting the new program and closing this one. Workers take copies of the settings and
 * post results back under the part's life, so the offer's state changes on the UI thread.
 */
#include "app/partes/ComplementoAtualizacao.h"

#include <exception>

#include "app/partes/AnfitriaoComplementos.h"
#include "base/ConferenciaPacoteInstalado.h"
#include "app/sessao/SessaoComplementos.h"
#include "base/AjudanteAtualizacao.h"
#include "base/Arquivos.h"
#include "base/CopiaLacrada.h"
#include "base/InstalacaoPrograma.h"
#include "base/Log.h"
#include "base/ProcessoSolto.h"
#include "base/Sistema.h"
#include "base/Texto.h"

namespace vantor {

namespace {

const std::string kPrefixo = "atualização do app: ";
constexpr CorTexto kCorFalhaAtualizacao(170, 30, 30);

// The running program's path, when it is still where it was started from
// (the kernel marks a replaced or removed file " (deleted)").
std::filesystem::path xoExecutavelNoLugar(std::string& motivo) {
  const std::filesystem::path exe = xoExecutavelAtual();
  std::error_code erro;
  // The error_code overload turns a path that cannot be examined into false instead of an
  // exception, so it ends in the same reason.
  if (exe.empty() || xlTerminaCom(exe.string(), " (deleted)") ||
      !std::filesystem::is_regular_file(exe, erro)) {
    motivo = "o programa foi movido ou apagado depois de aberto (" + exe.string() + ")";
    return {};
  }
  return exe;
}

}  // namespace

// An empty `casa` means the home looked up for the account. Without one the result is empty, which
// xoPastaPacotes turns into an error text.
std::filesystem::path xoPastaPacotesDaConta(const std::filesystem::path& casa) {
  const std::filesystem::path conta = casa.empty() ? xoPastaPessoalDaConta() : casa;
  if (conta.empty()) return {};
  return conta / kPastaPacotesNaCasa;
}

// Chooses the text by what can still be done with the downloaded file. The shared ending gives its
// path and SHA-256 for a later installation by hand, while `diferente` returns early with neither.
// The default branch takes in the remaining results, with `erro` as the reason.
std::string xaTextoPacoteNaoInstalado(ResultadoInstalacao resultado, const std::string& erro,
                                      const std::filesystem::path& pacote,
                                      const std::string& sha256) {
  std::string motivo;
  switch (resultado) {
    case ResultadoInstalacao::recusado:
      motivo = "o administrador do computador não autorizou a instalação";
      break;
    case ResultadoInstalacao::semAutenticador:
      motivo =
          "ninguém pôde ser consultado sobre a senha do administrador (não há agente de "
          "autenticação nesta sessão; " +
          erro + ")";
      break;
    case ResultadoInstalacao::diferente:
      // The kept file proves nothing: the administrator puts back the
      // official package, fetched again.
      return "Não deu para atualizar o Suporte: " + erro +
             ". A versão nova não foi aberta. Avise o administrador do computador: ele deve "
             "pedir de novo à Sistemas Vantor o pacote do Suporte para este computador, conferir "
             "o SHA-256 dele com o publicado e reinstalá-lo (apt install --reinstall) antes de "
             "abrir o Suporte outra vez.";
    default:
      motivo = erro;
      break;
  }
  // The kept file is the user's to change: whoever installs it later checks
  // it first.
  return "Não deu para atualizar o Suporte: " + motivo + ". A versão nova foi baixada em " +
         xaTextoCaminho(pacote) + "; o administrador pode instalá-la de lá. Antes, confira se o "
         "SHA-256 do arquivo é " + sha256 + ".";
}

ComplementoAtualizacao::ComplementoAtualizacao(SessaoComplementos& sessaoSuporte,
                                               AnfitriaoComplementos& anfitriao,
                                               std::unique_ptr<VistaAtualizacao> vistaAtualizacao,
                                               std::function<bool()> pedidoAberto,
                                               ViaPacote pacote)
    : sessao(sessaoSuporte),
      janela(anfitriao),
      vista(std::move(vistaAtualizacao)),
      pedidoAberto(std::move(pedidoAberto)),
      agenda(sessao.xoFabrica().primeiraConsultaVersaoMs),
      viaPacote(std::move(pacote)) {
  // What the caller left empty in `viaPacote` gets the real system's implementation here, so one
  // hook can be replaced and the others kept. `instalador` is not filled in: without it a packaged
  // install still downloads, then ends as semServico.
  if (viaPacote.casa.empty()) viaPacote.casa = sessao.xoFabrica().casaConta;
  if (!viaPacote.instalado) viaPacote.instalado = [] { return xlInstaladoPorPacote(); };
  if (!viaPacote.executavel) {
    viaPacote.executavel = [](std::string& erro) { return xoExecutavelParaIniciar(erro); };
  }
  if (!viaPacote.debian) viaPacote.debian = [] { return xaVersaoDebianDoSistema(); };
  if (!viaPacote.conferirInstalado) {
    viaPacote.conferirInstalado = [](const std::filesystem::path& pacote, std::string& erro) {
      return xlPacoteInstaladoConfere(pacote, "/var/lib/dpkg", erro);
    };
  }
}

// The calls posted by this part capture `this` and were wrapped under this life, so it has to end
// before the members go.
ComplementoAtualizacao::~ComplementoAtualizacao() { vida.xEncerrar(); }

void ComplementoAtualizacao::xFinalizar(EtapaFinal etapa) {
  // The query's worker captures `this`, so the stage for the workers waits for the tasks of this
  // life.
  if (etapa == EtapaFinal::trabalhadores) vida.xEsperar();
}

void ComplementoAtualizacao::xTique(std::int64_t agora, bool aninhado) {
  // `consultando` holds back a due query while the previous one runs. With
  // primeiraConsultaVersaoMs at 20000, a first authenticated tick at 5000 schedules 25000 and
  // starts nothing; the first tick from 25000 on starts the query and moves the next to that tick
  // plus 21600000.
  if (agenda.xlConsultarAgora(agora, sessao.xoEstadoWs() == EstadoWs::autenticado, consultando)) {
    xConsultarVersaoApp();
  }
  // The offer is a modal question: it opens from a call of its own on the
  // UI thread, never inside the tick's round over the parts.
  if (!aninhado && !perguntaPostada) {
    // Keeps one posted call at a time: ticks that come before it runs add none. It is cleared
    // before the question opens, so a later tick may post again meanwhile;
    // perguntaAtualizacaoAberta turns that call away.
    perguntaPostada = true;
    sessao.xPostar(vida.xoFicha().xoGuardar([this] {
      perguntaPostada = false;
      xTalvezPerguntarAtualizacao();
    }));
  }
}

void ComplementoAtualizacao::xConsultarVersaoApp() {
  // Set before the worker starts and cleared in xAoConsulta. The catch in the worker matters for
  // this: an exception must still end in the posted result, or the agenda would start no further
  // query.
  consultando = true;
  // The worker gets copies of the configuration and of the two hooks, so it does not read
  // `viaPacote` while it runs.
  const ConfigFabrica fabrica = sessao.xoFabrica();
  const std::function<bool()> instalado = viaPacote.instalado;
  const std::function<std::string()> debian = viaPacote.debian;
  const Ficha ficha = vida.xoFicha();
  sessao.xoSequencias().consultas.xAdicionar(ficha.xoTarefa([this, ficha, fabrica, instalado,
                                                             debian] {
    InfoAppPublicado info;
    std::string erro;
    std::string versaoOutroDebian;
    bool ok = false;
    bool pacote = false;
    try {
      // Here, not on the UI thread: the answer may read the package lists.
      pacote = instalado();
      ok = pacote ? xlConsultarPacotePublicado(fabrica, debian(), info, versaoOutroDebian, erro)
                  : xlConsultarAppPublicado(fabrica, info, erro);
    } catch (const std::exception& excecao) {
      ok = false;
      erro = excecao.what();
    }
    sessao.xPostar(ficha.xoGuardar([this, ok, info, erro, versaoOutroDebian, pacote] {
      xAoConsulta(ok, info, erro, versaoOutroDebian, pacote);
    }));
  }));
}

void ComplementoAtualizacao::xAoConsulta(bool ok, const InfoAppPublicado& info,
                                         const std::string& erro,
                                         const std::string& versaoOutroDebian, bool pacote) {
  // Cleared ahead of the early returns, so the next query can start whatever this answer was.
  consultando = false;
  if (sessao.xlEncerrando()) return;
  // A version is offered after a query has answered, so the offer and the update find the kind of
  // install already settled here.
  porPacote = pacote;
  // For other failures `versaoOutroDebian` is empty and compares as 0, so they fall through to the
  // plain log line below.
  if (!ok && xnCompararVersoes(versaoOutroDebian, kVersaoApp) > 0) {
    // A newer version this computer cannot install: the customer is told
    // once, and nothing is downloaded.
    versaoNovaConhecida = false;
    // One notice for a version: the same answer six hours later stops here, while another version
    // for the other release is told again.
    if (outroDebianAvisado == versaoOutroDebian) return;
    outroDebianAvisado = versaoOutroDebian;
    xLogAviso(kPrefixo + erro);
    vista->xBarraAndamento(0);
    vista->xTextoAndamento(erro, kCorFalhaAtualizacao);
    vista->xMostrarAndamento();
    janela.xAtualizarStatus();
    return;
  }
  if (!ok) {
    // A failed query leaves `appPublicado` and versaoNovaConhecida as they were, so a version
    // found earlier can still be offered.
    xLogInfo(kPrefixo + erro);
    return;
  }
  if (xnCompararVersoes(info.versao, kVersaoApp) > 0) {
    // Logs a version when it becomes known, not on the queries that repeat it.
    if (!(versaoNovaConhecida && appPublicado.versao == info.versao)) {
      xLogInfo(kPrefixo + "versão " + info.versao + " publicada (esta é a " + kVersaoApp + ")");
    }
    // Stored even when the version is the same, because size and SHA-256 may have changed with a
    // build published again under that number.
    appPublicado = info;
    versaoNovaConhecida = true;
  } else {
    // An equal, older or missing version withdraws an earlier offer, for instance when the server
    // went back to a previous build.
    versaoNovaConhecida = false;
  }
}

// Called again after later ticks, so an unmet condition merely delays the offer. It needs a known
// version, no other question or request open, no task running and the support call in state Livre,
// because a yes ends with this program closing.
void ComplementoAtualizacao::xTalvezPerguntarAtualizacao() {
  if (!versaoNovaConhecida || perguntaAtualizacaoAberta || sessao.xlEncerrando() ||
      sessao.xoTarefa().xlEmAndamento() || sessao.xoChamado().estado != EstadoChamado::Livre ||
      (pedidoAberto && pedidoAberto()) || vista->xlOutraPerguntaAberta()) {
    return;
  }
  // The delay belongs to one version: after 1.3.0 was put off, 1.3.1 differs from `versaoAdiada`
  // and is offered without waiting.
  if (versaoAdiada == appPublicado.versao && sessao.xnAgora() < adiadaAte) return;
  // A user install in a folder the user cannot write gets no offer; a
  // packaged install goes through the package's installer instead.
  std::string motivo;
  // The second check runs when the first has passed, so `motivo` holds the reason of the one that
  // refused.
  if (!porPacote && (xoExecutavelNoLugar(motivo).empty() ||
                     !xlPastaDoExecutavelGravavel(xoExecutavelAtual(), motivo))) {
    // Ticks lead here again and again, hence one log line for the life of the part.
    if (!semOfertaAvisado) xLogInfo(kPrefixo + "versão nova não oferecida: " + motivo);
    semOfertaAvisado = true;
    return;
  }
  perguntaAtualizacaoAberta = true;
  // Copied before the modal question: a query may answer while it is open and replace
  // `appPublicado`, and the version put off below must be the one the customer saw.
  const InfoAppPublicado info = appPublicado;
  const bool atualizar = vista->xlPerguntar(
      "Há uma versão nova do Suporte (" + info.versao + ")",
      std::string("Você está com a versão ") + kVersaoApp +
          ". Atualizar leva menos de um minuto: o Suporte baixa a versão nova, fecha e abre de "
          "novo sozinho.",
      "Atualizar agora", "Depois");
  perguntaAtualizacaoAberta = false;
  if (sessao.xlEncerrando()) return;  // the end of the program closed the question
  if (atualizar) {
    xAtualizarApp();
    return;
  }
  xLogInfo(kPrefixo + "o cliente deixou para depois (" + info.versao + ")");
  versaoAdiada = info.versao;
  adiadaAte = sessao.xnAgora() + kAdiarDepoisMs;
}

// Prepares the destination and the progress line on the UI thread, then runs the download and, for
// a package, the installation as one task. A user install or a failed download ends in
// xAoFimDownload, an installation attempt in xAoFimPacote; both release the task.
void ComplementoAtualizacao::xAtualizarApp() {
  // Tested again because the question may have stayed open while another task started or the
  // program began to end.
  if (sessao.xoTarefa().xlEmAndamento() || sessao.xlEncerrando()) return;
  const InfoAppPublicado info = appPublicado;
  const ConfigFabrica fabrica = sessao.xoFabrica();
  // The version is digits and dots here: a text that is not three numbers does not compare as
  // newer and so does not reach `appPublicado`.
  std::filesystem::path destino = sessao.xoPastaTemporaria() / ("novo-" + info.versao);
  const bool pacote = porPacote;
  std::shared_ptr<InstaladorPacotes> instalador = viaPacote.instalador;
  if (pacote) {
    // Kept where the customer finds it again when the service cannot
    // install it: never beside the installed program.
    std::string erro;
    const std::filesystem::path pasta = xoPastaPacotes(erro);
    if (pasta.empty()) {
      xFalhou(info, erro);
      return;
    }
    destino = pasta / info.arquivo;
  }
  xLogInfo(kPrefixo + "baixando a versão " + info.versao);
  vista->xBarraAndamento(0);
  vista->xTextoAndamento("Baixando a versão nova do Suporte (" + info.versao + ")...", CorTexto());
  vista->xMostrarAndamento();
  // The worker reaches the session, never this part, but through what it
  // posts under the part's life.
  auto* alvo = &sessao;
  const Ficha ficha = vida.xoFicha();
  const std::atomic<bool>* cancelar = sessao.xoTarefa().xoCancelar();
  const auto conferirInstalado = viaPacote.conferirInstalado;
  const bool iniciada = sessao.xoTarefa().xlIniciar([this, alvo, ficha, cancelar, fabrica, info,
                                                     destino, pacote, instalador,
                                                     conferirInstalado] {
    // Starts at -1 so that 0 percent counts as a change. Posting when the whole number changes
    // keeps a download reported in many small steps from flooding the UI thread.
    int ultimo = -1;
    const ProgressoApp progresso = [&](std::uint64_t recebido, std::uint64_t total) {
      // An unknown total gives no percentage and would divide by zero below.
      if (total == 0) return;
      // The product is 64-bit and needs to be: 52428800 of 209715200 bytes gives 5242880000 /
      // 209715200 = 25.
      const int percentual = static_cast<int>(recebido * 100 / total);
      if (percentual == ultimo) return;
      ultimo = percentual;
      alvo->xPostar(ficha.xoGuardar([this, percentual] {
        // Tested when the posted call runs, since the session may have begun to end after it was
        // posted.
        if (!sessao.xlEncerrando()) vista->xBarraAndamento(percentual);
      }));
    };
    std::string erro;
    bool ok = false;
    // An exception becomes an ordinary failure, so the final call is still posted and the
    // session's task released.
    try {
      ok = xlBaixarAppNovo(fabrica, info, destino, cancelar, progresso, erro);
    } catch (const std::exception& excecao) {
      ok = false;
      erro = excecao.what();
    }
    // A package whose download failed also leaves here: there is nothing to install, and
    // xAoFimDownload shows the reason.
    if (!ok || !pacote) {
      alvo->xPostar(ficha.xoGuardar(
          [this, ok, erro, info, destino] { xAoFimDownload(ok, erro, info, destino); }));
      return;
    }
    // The package, checked by size and SHA-256, to the package's installer
    // (through pkexec): the administrator is asked, apt may take minutes.
    xLogInfo(kPrefixo + "versão " + info.versao + " baixada em " + xaTextoCaminho(destino) +
             "; pedindo a instalação ao instalador de atualizações do pacote (pkexec)");
    alvo->xPostar(ficha.xoGuardar([this, info] {
      if (sessao.xlEncerrando()) return;
      vista->xBarraAndamento(0);
      vista->xTextoAndamento("Instalando a versão nova do Suporte (" + info.versao +
                                 ")... O sistema pode pedir a senha do administrador.",
                             CorTexto());
    }));
    const std::function<void(int)> andamento = [this, alvo, ficha](int percentual) {
      alvo->xPostar(ficha.xoGuardar([this, percentual] {
        if (!sessao.xlEncerrando()) vista->xBarraAndamento(percentual);
      }));
    };
    // These values stand when there is no installer; otherwise the steps below replace them.
    ResultadoInstalacao resultado = ResultadoInstalacao::semServico;
    erro = "este computador não tem como instalar a versão nova";
    if (instalador) {
      erro.clear();
      // The installer copies the file as root and checks that copy; the
      // bytes checked here are sealed in memory first (and checked again
      // there), so that a file changed since the download is told before
      // the administrator is asked, and what was installed is compared with
      // them too before anything is told or started.
      CopiaLacrada copia;
      // `copia` has to outlive the installation, because conferirInstalado reads the sealed bytes
      // through its path afterwards.
      if (!copia.xlPreparar(destino, info.tamanho, info.sha256, erro)) {
        resultado = ResultadoInstalacao::falhou;
      } else {
        try {
          resultado = instalador->xoInstalar({destino, info.tamanho, info.sha256, info.versao},
                                             cancelar, andamento, erro);
          std::string diferenca;
          // The installer's success counts once this comparison passes. Turning it into
          // `diferente` keeps xAoFimPacote from starting the new program.
          if (resultado == ResultadoInstalacao::instalado &&
              !conferirInstalado(copia.xoCaminho(), diferenca)) {
            resultado = ResultadoInstalacao::diferente;
            erro = "o pacote que o sistema instalou não é o que foi conferido (" + diferenca + ")";
          }
        } catch (const std::exception& excecao) {
          resultado = ResultadoInstalacao::falhou;
          erro = excecao.what();
        }
      }
    }
    // Success, refusal and exception meet here, so an installation attempt has one end on the UI
    // thread.
    alvo->xPostar(ficha.xoGuardar([this, resultado, erro, info, destino] {
      xAoFimPacote(resultado, erro, info, destino);
    }));
  });
  if (iniciada) janela.xAtualizarStatus();
}

// Ends a user install's download, and a package's failed one. The downloaded file is removed
// whether the swap worked or not, since xlTrocarExecutavel puts a copy of it in place.
void ComplementoAtualizacao::xAoFimDownload(bool ok, const std::string& erroDownload,
                                            const InfoAppPublicado& info,
                                            const std::filesystem::path& destino) {
  // Released before the test for the end of the program, so the early return does not leave the
  // session's task marked busy. xAoFimPacote keeps the same order.
  sessao.xoTarefa().xDefinirOcupada(false);
  sessao.xoTarefa().xTerminar();
  if (sessao.xlEncerrando()) return;
  std::string erro = erroDownload;
  std::filesystem::path exe;
  if (ok && porPacote) {
    // Never over a file of a package, not even as root.
    ok = false;
    erro = "instalado por pacote do sistema: o executável não é trocado";
  }
  if (ok) {
    // Looked up again: the program may have been moved or removed while the download ran, after
    // the check made for the offer.
    exe = xoExecutavelNoLugar(erro);
    ok = !exe.empty() && xlTrocarExecutavel(destino, exe, erro);
  }
  std::error_code ignorado;
  std::filesystem::remove(destino, ignorado);
  if (!ok) {
    xFalhou(info, erro);
    return;
  }
  xReiniciar(info, exe);
}

// A result other than `instalado` leaves the package file in its folder, shows the reason and puts
// the version off. Success removes the file and goes on to the restart.
void ComplementoAtualizacao::xAoFimPacote(ResultadoInstalacao resultado,
                                          const std::string& erroInstalacao,
                                          const InfoAppPublicado& info,
                                          const std::filesystem::path& pacote) {
  sessao.xoTarefa().xDefinirOcupada(false);
  sessao.xoTarefa().xTerminar();
  if (sessao.xlEncerrando()) return;
  if (resultado != ResultadoInstalacao::instalado) {
    // The administrator's refusal is a choice, not a failure of the program.
    const std::string linha =
        resultado == ResultadoInstalacao::diferente
            ? kPrefixo + "a versão " + info.versao + " foi instalada, mas " + erroInstalacao +
                  "; nada foi aberto: o pacote oficial deve ser reinstalado pelo administrador"
            : kPrefixo + "a versão " + info.versao + " não foi instalada: " +
                  (erroInstalacao.empty() ? "sem motivo dado" : erroInstalacao) +
                  "; o pacote ficou em " + xaTextoCaminho(pacote) + " (SHA-256 " + info.sha256 +
                  ")";
    if (resultado == ResultadoInstalacao::recusado ||
        resultado == ResultadoInstalacao::semAutenticador) {
      xLogAviso(linha);
    } else {
      xLogErro(linha);
    }
    vista->xBarraAndamento(0);
    vista->xTextoAndamento(xaTextoPacoteNaoInstalado(resultado, erroInstalacao, pacote, info.sha256),
                           kCorFalhaAtualizacao);
    vista->xMostrarAndamento();
    // The version is still known and newer, so without this delay a coming tick would open the
    // question again.
    versaoAdiada = info.versao;
    adiadaAte = sessao.xnAgora() + kAdiarFalhaMs;
    janela.xAtualizarStatus();
    return;
  }
  // Once installed, the file has no further use; failing to remove it does not stop the restart.
  std::error_code ignorado;
  std::filesystem::remove(pacote, ignorado);
  // The package replaced the file this process runs from: the path, not the
  // running file, starts the new version.
  std::string erro;
  const std::filesystem::path exe = viaPacote.executavel(erro);
  if (exe.empty()) {
    xLogErro(kPrefixo + "versão nova instalada, mas não abriu: " + erro);
    vista->xTextoAndamento(
        "Versão " + info.versao + " instalada. Feche e abra o Suporte para usar.", CorTexto());
    vista->xMostrarAndamento();
    // The installation stands although the program could not be started from here. Clearing the
    // flag keeps the next tick from offering what was just installed.
    versaoNovaConhecida = false;
    janela.xAtualizarStatus();
    return;
  }
  xReiniciar(info, exe);
}

void ComplementoAtualizacao::xReiniciar(const InfoAppPublicado& info,
                                        const std::filesystem::path& exe) {
  // The new program starts while this one still runs, so it is told which process that is: for pid
  // 4321 the argument is "--aguardar-pid=4321".
  std::vector<std::string> argumentos = {"--aguardar-pid=" + std::to_string(xnPidAtual())};
  // A window that is not visible now is passed on as "--bandeja".
  if (!vista->xlJanelaVisivel()) {
    argumentos.push_back("--bandeja");
  }
  std::string erroAbrir;
  // The window closes after the new process has started. If the start fails, the customer keeps a
  // running program and a text asking to open the new one by hand.
  if (xlAbrirProcessoSolto(exe, argumentos, erroAbrir)) {
    xLogInfo(kPrefixo + "versão " + info.versao + " instalada; abrindo a nova e fechando esta");
    janela.xFecharParaReiniciar();
    return;
  }
  xLogErro(kPrefixo + "versão nova gravada, mas não abriu: " + erroAbrir);
  vista->xTextoAndamento("Versão " + info.versao + " instalada. Feche e abra o Suporte para usar.",
                         CorTexto());
  vista->xMostrarAndamento();
  versaoNovaConhecida = false;
  janela.xAtualizarStatus();
}

std::filesystem::path ComplementoAtualizacao::xoPastaPacotes(std::string& erro) const {
  // Where the package's installer reads it, as root, from the home the user
  // database gives: never $XDG_DATA_HOME's folder, which may be elsewhere.
  const std::filesystem::path pasta = xoPastaPacotesDaConta(viaPacote.casa);
  if (pasta.empty()) {
    erro = "a pasta pessoal do usuário não foi encontrada na lista de usuários do sistema";
    return {};
  }
  std::error_code falha;
  // A folder that already exists is no error: `falha` stays clear and the path is returned.
  std::filesystem::create_directories(pasta, falha);
  if (falha) {
    erro = "não deu para criar " + xaTextoCaminho(pasta) + ": " + falha.message();
    return {};
  }
  return pasta;
}

// Common end of the failures that come before an installer is asked: the folder, the download and
// the swap. versaoNovaConhecida stays set, so the same version is offered again once kAdiarFalhaMs
// has passed, if it is still the published one.
void ComplementoAtualizacao::xFalhou(const InfoAppPublicado& info, const std::string& erro) {
  xLogErro(kPrefixo + erro);
  vista->xBarraAndamento(0);
  vista->xTextoAndamento("Não deu para atualizar o Suporte: " + erro, kCorFalhaAtualizacao);
  vista->xMostrarAndamento();
  versaoAdiada = info.versao;
  adiadaAte = sessao.xnAgora() + kAdiarFalhaMs;
  janela.xAtualizarStatus();
}

}  // namespace vantor
