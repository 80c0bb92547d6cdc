/*
 * Carries an update from the version query to the restarted program. xTique starts the query on
 * its own thread, which posts its answer to xAoConsulta; a later tick lets
 * xTalvezPerguntarAtualizacao offer the version found. Acceptance leads to xAtualizarApp, whose
 * download on the task worker ends in xAoFimDownload, where the executable is swapped and started.
 * The known version and the time an offer is put off to are touched only on the UI thread.
 */
#include "app/ComplementoAtualizacao.h"

#include <wx/frame.h>

#include <exception>

#include "app/AnfitriaoComplementos.h"
#include "app/SessaoComplementos.h"
#include "app/VistaAtualizacaoJanela.h"
#include "base/Arquivos.h"
#include "base/InstalacaoPrograma.h"
#include "base/Log.h"
#include "base/ProcessoSolto.h"
#include "base/Sistema.h"
#include "base/Texto.h"

namespace vantor {

namespace {

const std::string kPrefixo = "atualização do app: ";
const wxColour kCorFalhaAtualizacao(170, 30, 30);

// The running program's path, when it is still where it was started from
// (the kernel marks a replaced or removed file " (deleted)").
std::filesystem::path xoExecutavelNoLugar(std::string& motivo) {
  // An empty result means failure, and only then is motivo written.
  const std::filesystem::path exe = xoExecutavelAtual();
  std::error_code erro;
  if (exe.empty() || xlTerminaCom(exe.string(), " (deleted)") ||
      !std::filesystem::is_regular_file(exe, erro)) {
    motivo = "o programa foi movido ou apagado depois de aberto (" + exe.string() + ")";
    return {};
  }
  return exe;
}

}  // namespace

std::string xaAvisoVersaoPeloSistema(const std::string& versao) {
  return "Há uma versão nova do Suporte (" + versao +
         "). Instale-a pela atualização de programas do sistema.";
}

ComplementoAtualizacao::ComplementoAtualizacao(SessaoComplementos& sessaoSuporte,
                                               AnfitriaoComplementos& anfitriao,
                                               std::shared_ptr<PaginaSistemas> pagina,
                                               std::function<bool()> pedidoAberto)
    : ComplementoAtualizacao(
          sessaoSuporte, anfitriao,
          std::make_unique<VistaAtualizacaoJanela>(sessaoSuporte, anfitriao, std::move(pagina)),
          std::move(pedidoAberto)) {}

// The agenda takes its first delay through sessao, which works because sessao is declared before
// it in the class.
ComplementoAtualizacao::ComplementoAtualizacao(SessaoComplementos& sessaoSuporte,
                                               AnfitriaoComplementos& anfitriao,
                                               std::unique_ptr<VistaAtualizacao> vistaAtualizacao,
                                               std::function<bool()> pedidoAberto)
    : sessao(sessaoSuporte),
      janela(anfitriao),
      vista(std::move(vistaAtualizacao)),
      pedidoAberto(std::move(pedidoAberto)),
      agenda(sessao.xoFabrica().primeiraConsultaVersaoMs) {}

// Destroying a joinable std::thread ends the program, so the query is joined here when xFinalizar
// has not done it.
ComplementoAtualizacao::~ComplementoAtualizacao() {
  if (threadVersao.joinable()) threadVersao.join();
}

void ComplementoAtualizacao::xFinalizar(EtapaFinal etapa) {
  if (etapa == EtapaFinal::trabalhadores && threadVersao.joinable()) threadVersao.join();
}

void ComplementoAtualizacao::xTique(std::int64_t agora, bool aninhado) {
  if (agenda.xlConsultarAgora(agora, sessao.xoEstadoWs() == EstadoWs::autenticado, consultando)) {
    xConsultarVersaoApp();
  }
  // A nested tick may start a query but opens no question.
  if (!aninhado) xTalvezPerguntarAtualizacao();
}

void ComplementoAtualizacao::xConsultarVersaoApp() {
  // Assigning over a joinable std::thread would end the program. A finished thread joins at once;
  // a call made during a query blocks until that query ends.
  if (threadVersao.joinable()) threadVersao.join();
  consultando = true;
  const ConfigFabrica fabrica = sessao.xoFabrica();
  threadVersao = std::thread([this, fabrica] {
    InfoAppPublicado info;
    std::string erro;
    bool ok = false;
    // An exception leaving the thread would end the program, so it becomes an ordinary failure
    // with its text.
    try {
      ok = xlConsultarAppPublicado(fabrica, info, erro);
    } catch (const std::exception& excecao) {
      ok = false;
      erro = excecao.what();
    }
    sessao.xPostar([this, ok, info, erro] { xAoConsulta(ok, info, erro); });
  });
}

void ComplementoAtualizacao::xAoConsulta(bool ok, const InfoAppPublicado& info,
                                         const std::string& erro) {
  // Cleared before the shut-down test, because xlOcupado reports this flag and the shut-down waits
  // for it.
  consultando = false;
  if (sessao.xlEncerrando()) return;
  // A failed query leaves an already known version on offer.
  if (!ok) {
    xLogInfo(kPrefixo + erro);
    return;
  }
  if (xnCompararVersoes(info.versao, kVersaoApp) > 0) {
    // Later queries that find the same version do not log it again.
    if (!(versaoNovaConhecida && appPublicado.versao == info.versao)) {
      xLogInfo(kPrefixo + "versão " + info.versao + " publicada (esta é a " + kVersaoApp + ")");
    }
    appPublicado = info;
    versaoNovaConhecida = true;
  } else {
    versaoNovaConhecida = false;
  }
}

void ComplementoAtualizacao::xTalvezPerguntarAtualizacao() {
  // Any of these conditions only postpones the offer, since each tick that is not nested asks
  // again.
  if (!versaoNovaConhecida || perguntaAtualizacaoAberta || sessao.xlEncerrando() ||
      sessao.xoTarefa().xlEmAndamento() || sessao.xoChamado().estado != EstadoChamado::Livre ||
      (pedidoAberto && pedidoAberto())) {
    return;
  }
  // The wait belongs to one version: after "Depois" at 1000 ms that version stays quiet until
  // 86401000, while a different one is offered at once.
  if (versaoAdiada == appPublicado.versao && sessao.xnAgora() < adiadaAte) return;
  // A packaged install is the package manager's to replace: the customer
  // hears once per version that it exists and where it comes from.
  if (xlInstaladoPorPacote()) {
    if (versaoAvisadaPacote == appPublicado.versao) return;
    versaoAvisadaPacote = appPublicado.versao;
    std::string erro;
    xLogInfo(kPrefixo + "versão nova não oferecida: instalado por pacote do sistema (" +
             xaTextoCaminho(xoExecutavelParaIniciar(erro)) + "); a versão " + appPublicado.versao +
             " chega pela atualização de programas do sistema");
    janela.xDefinirAvisoStatus(xaAvisoVersaoPeloSistema(appPublicado.versao));
    janela.xAtualizarStatus();
    return;
  }
  // A user install in a folder the user cannot write gets no offer.
  std::string motivo;
  if (xoExecutavelNoLugar(motivo).empty() ||
      !xlPastaDoExecutavelGravavel(xoExecutavelAtual(), motivo)) {
    // Ticks keep coming back here while the version is known, so the reason is logged only the
    // first time.
    if (!semOfertaAvisado) xLogInfo(kPrefixo + "versão nova não oferecida: " + motivo);
    semOfertaAvisado = true;
    return;
  }
  // Ticks can arrive while the question is open; the flag keeps them from opening a second one.
  perguntaAtualizacaoAberta = true;
  // A copy, because a query that ends while the question is open may replace appPublicado; the
  // refusal below must name the version the user saw.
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

void ComplementoAtualizacao::xAtualizarApp() {
  if (sessao.xoTarefa().xlEmAndamento() || sessao.xlEncerrando() || xlInstaladoPorPacote()) return;
  const InfoAppPublicado info = appPublicado;
  const ConfigFabrica fabrica = sessao.xoFabrica();
  const std::filesystem::path destino = sessao.xoPastaTemporaria() / ("novo-" + info.versao);
  xLogInfo(kPrefixo + "baixando a versão " + info.versao);
  vista->xBarraAndamento(0);
  vista->xTextoAndamento("Baixando a versão nova do Suporte (" + info.versao + ")...", wxColour());
  vista->xMostrarAndamento();
  // The worker reaches the session, never this part, but through what it
  // posts (the session's task worker is joined before the parts go).
  auto* alvo = &sessao;
  const std::atomic<bool>* cancelar = sessao.xoTarefa().xoCancelar();
  const bool iniciada = sessao.xoTarefa().xlIniciar([this, alvo, cancelar, fabrica, info,
                                                     destino] {
    // Starting at -1 lets 0% through. Only a changed percentage is posted: with a total of 200
    // bytes, 50 and 51 received both give 25, so the second is dropped.
    int ultimo = -1;
    const ProgressoApp progresso = [&](std::uint64_t recebido, std::uint64_t total) {
      // With no known total there is no percentage, and the division below would be by zero.
      if (total == 0) return;
      const int percentual = static_cast<int>(recebido * 100 / total);
      if (percentual == ultimo) return;
      ultimo = percentual;
      alvo->xPostar([this, percentual] {
        if (!sessao.xlEncerrando()) vista->xBarraAndamento(percentual);
      });
    };
    std::string erro;
    bool ok = false;
    try {
      ok = xlBaixarAppNovo(fabrica, info, destino, cancelar, progresso, erro);
    } catch (const std::exception& excecao) {
      ok = false;
      erro = excecao.what();
    }
    // Posted after success, failure and exception alike, since xAoFimDownload is what releases the
    // task.
    alvo->xPostar([this, ok, erro, info, destino] { xAoFimDownload(ok, erro, info, destino); });
  });
  if (iniciada) janela.xAtualizarStatus();
}

void ComplementoAtualizacao::xAoFimDownload(bool ok, const std::string& erroDownload,
                                            const InfoAppPublicado& info,
                                            const std::filesystem::path& destino) {
  // The task is released before any return, so a failed download or a shut-down does not leave it
  // marked as running.
  sessao.xoTarefa().xDefinirOcupada(false);
  sessao.xoTarefa().xTerminar();
  if (sessao.xlEncerrando()) return;
  std::string erro = erroDownload;
  std::filesystem::path exe;
  if (ok && xlInstaladoPorPacote()) {
    // Never over a file of a package, not even as root.
    ok = false;
    erro =
        "instalado por pacote do sistema: a versão nova vem pela atualização de programas do "
        "sistema";
  }
  if (ok) {
    exe = xoExecutavelNoLugar(erro);
    // The swap is tried only with a path in hand; otherwise erro already holds the reason.
    ok = !exe.empty() && xlTrocarExecutavel(destino, exe, erro);
  }
  std::error_code ignorado;
  // The download is removed whatever the outcome; the error_code form keeps a file that is already
  // gone from throwing.
  std::filesystem::remove(destino, ignorado);
  if (!ok) {
    xFalhou(info, erro);
    return;
  }
  // The new process gets this one's pid, for example "--aguardar-pid=4321", and "--bandeja" when
  // the window is hidden now.
  std::vector<std::string> argumentos = {"--aguardar-pid=" + std::to_string(xnPidAtual())};
  if (janela.xoJanela() != nullptr && !janela.xoJanela()->IsShown()) {
    argumentos.push_back("--bandeja");
  }
  std::string erroAbrir;
  if (xlAbrirProcessoSolto(exe, argumentos, erroAbrir)) {
    xLogInfo(kPrefixo + "versão " + info.versao + " instalada; abrindo a nova e fechando esta");
    janela.xFecharParaReiniciar();
    return;
  }
  xLogErro(kPrefixo + "versão nova gravada, mas não abriu: " + erroAbrir);
  vista->xTextoAndamento("Versão " + info.versao + " instalada. Feche e abra o Suporte para usar.",
                         wxColour());
  vista->xMostrarAndamento();
  // The new file is in place although this process still runs the old version; clearing the flag
  // keeps the next tick from offering it again.
  versaoNovaConhecida = false;
  janela.xAtualizarStatus();
}

void ComplementoAtualizacao::xFalhou(const InfoAppPublicado& info, const std::string& erro) {
  xLogErro(kPrefixo + erro);
  vista->xBarraAndamento(0);
  vista->xTextoAndamento("Não deu para atualizar o Suporte: " + erro, kCorFalhaAtualizacao);
  vista->xMostrarAndamento();
  // Uses the same fields as "Depois", but for 3600000 ms, so a failed version is offered again
  // after an hour.
  versaoAdiada = info.versao;
  adiadaAte = sessao.xnAgora() + kAdiarFalhaMs;
  janela.xAtualizarStatus();
}

}  // namespace vantor
