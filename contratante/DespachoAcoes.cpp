/*
 * Turns an action id into the work behind it and packs the outcome as a ResultadoAcaoContratante.
 * Control enters through xoExecutarAcaoContratante, which picks one handler; the handlers that
 * need the system folder resolve it first and stop with the error text when that fails. Actions
 * that need an answer take more than one call: the first returns a question in pergunta and the id
 * to run next in acaoSeguinte, and that id comes back through the same dispatcher. Nothing is
 * remembered here between the calls, so each one works out the folder, the lists and the target
 * again.
 */
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/Arquivos.h"
#include "base/Catalogo.h"
#include "base/Log.h"
#include "base/Tempo.h"
#include "base/Texto.h"
#include "contratante/BackupVantor.h"
#include "contratante/ConferenciaQuorvane.h"
#include "contratante/ManutencaoVantor.h"
#include "contratante/PastaSistema.h"
#include "contratante/ServicosVantor.h"

namespace vantor {

namespace fs = std::filesystem;
using contratante::PlataformaContratante;

namespace {

// Common first step of the handlers that work inside the system folder. On false the caller must
// return with erro and leave pasta alone; cancelar is passed along so that the search for the
// folder can be interrupted.
bool xlRaiz(PlataformaContratante& plataforma, ConfiguracaoLocal& local,
            const std::atomic<bool>* cancelar, fs::path& pasta, std::string& erro) {
  return contratante::xlPastaSistema(plataforma, local, pasta, {}, cancelar, erro);
}

// The report fields are filled only after the check has run. When the folder is not found the
// early return leaves guardar and tituloRelatorio as xoResultadoAcao made them, so that failure is
// not marked as a report to keep.
ResultadoAcaoContratante xoConferirMadrugadaAcao(PlataformaContratante& plataforma,
                                                 ConfiguracaoLocal& local,
                                                 const std::atomic<bool>* cancelar) {
  fs::path pasta;
  std::string erro;
  if (!xlRaiz(plataforma, local, cancelar, pasta, erro)) {
    return xoResultadoAcao(false, "Backup da madrugada: " + erro, "");
  }
  // The current time comes from the platform object rather than from the system clock directly, so
  // the check depends on whatever clock the caller supplied.
  const contratante::ResultadoMadrugada m = contratante::xoConferirMadrugada(
      plataforma, local.xoCatalogo(), pasta, plataforma.xnAgoraParedeSegundos());
  ResultadoAcaoContratante r = xoResultadoAcao(m.ok, m.resumo, m.detalhe);
  r.guardar = true;
  r.tituloRelatorio = "Conferência do backup da madrugada";
  return r;
}

// Marks the result to be kept whether the check passed or not. There is no folder step here,
// because xoConferirQuorvane looks for the folder itself and a missing one is part of what it
// reports.
ResultadoAcaoContratante xoConferirQuorvaneAcao(PlataformaContratante& plataforma,
                                                ConfiguracaoLocal& local,
                                                const std::atomic<bool>* cancelar) {
  const contratante::ResultadoConferencia c =
      contratante::xoConferirQuorvane(plataforma, local, cancelar);
  ResultadoAcaoContratante r = xoResultadoAcao(c.ok, c.resumo, c.detalhe);
  r.guardar = true;
  r.tituloRelatorio = "Conferência do servidor de aplicações";
  // Only a server that is stopped and can be started on this computer leads to the question. The
  // id set here must match the one tested in xoExecutarAcaoContratante, or a yes would end in
  // "ação desconhecida".
  if (c.podeIniciar) {
    r.acaoSeguinte = "iniciarQuorvane";
    r.pergunta = "Iniciar o servidor de aplicações (quorvane) agora?";
  }
  return r;
}

// Success needs both steps, finding the folder and storing it. A folder that was found but could
// not be stored is reported as a failure with its own text, since the later actions would not find
// it in the configuration.
ResultadoAcaoContratante xoProcurarPasta(PlataformaContratante& plataforma,
                                         ConfiguracaoLocal& local,
                                         const std::atomic<bool>* cancelar) {
  contratante::PastaAchada achada;
  if (!contratante::xlDescobrirPastaSistema(plataforma, local, achada, cancelar)) {
    return xoResultadoAcao(
        false, "Não encontrei a pasta do sistema neste computador.",
        "Procurei pelo servidor de aplicações (quorvane), nos programas abertos, nos atalhos e "
        "nas unidades. Se o sistema fica numa unidade de rede, confira se ela está conectada, ou "
        "use \"Escolher a pasta do sistema\".");
  }
  std::string erro;
  if (!contratante::xlGuardarPastaSistema(local, achada, erro)) {
    return xoResultadoAcao(false, "Pasta encontrada, mas não foi possível guardar: " + erro, "");
  }
  return xoResultadoAcao(
      true, "Pasta do sistema: " + xaTextoCaminho(achada.pasta) + " (" + achada.origem + ")", "");
}

// Works from the given path alone, without searching, so it needs neither the platform nor
// cancelar. What gets stored is the path returned by xoPastaEscolhida, not the text in parametro;
// an empty return means the choice was refused, and the message then shows the text as it was
// given.
ResultadoAcaoContratante xoEscolherPasta(const std::string& parametro, ConfiguracaoLocal& local) {
  const fs::path escolhida = contratante::xoPastaEscolhida(xoCaminho(parametro));
  if (escolhida.empty()) {
    return xoResultadoAcao(false, "Essa não é a pasta do sistema.",
                           "A pasta do sistema tem as pastas nodra e pirel (ou ferlo) dentro "
                           "dela. Escolhida: " +
                               parametro);
  }
  std::string erro;
  if (!contratante::xlGuardarPastaSistema(local, {escolhida, contratante::kOrigemEscolhida},
                                          erro)) {
    return xoResultadoAcao(false, "Não foi possível guardar a pasta: " + erro, "");
  }
  return xoResultadoAcao(true, "Pasta do sistema: " + xaTextoCaminho(escolhida), "");
}

// May be called up to three times for one shortcut: without a program it can return the choices,
// with one it can ask about replacing an existing shortcut, and with substituir it creates the
// shortcut without that question.
ResultadoAcaoContratante xoAtalho(PlataformaContratante& plataforma, const std::string& sistema,
                                  const std::string& parametro, bool substituir,
                                  ConfiguracaoLocal& local, const std::atomic<bool>* cancelar) {
  fs::path pasta;
  std::string erro;
  if (!xlRaiz(plataforma, local, cancelar, pasta, erro)) return xoResultadoAcao(false, erro, "");
  const std::string nome = local.xoCatalogo().xaNomeSistema(sistema);
  std::vector<std::string> nomes;
  fs::path alvo = contratante::xoExecutavelSistema(pasta, sistema, plataforma.xl64Bits(), nomes);
  const fs::path pastaPrograma = contratante::xoCaminhoNoSistema(pasta, sistema);
  // A given program must equal one of the names just listed, compared exactly, before it becomes
  // part of a path. With "abc" in the list, "ABC" or "sub/abc" is refused.
  if (!parametro.empty()) {
    if (std::find(nomes.begin(), nomes.end(), parametro) == nomes.end()) {
      return xoResultadoAcao(false, "Programa inválido: " + parametro, "");
    }
    alvo = pastaPrograma / xoCaminho(parametro);
  }
  // There are candidates but no single target. The result is ok although nothing was created yet,
  // because it carries a question and not an error.
  if (alvo.empty() && !nomes.empty()) {
    ResultadoAcaoContratante r = xoResultadoAcao(true, "Escolha o programa do " + nome + ".", "");
    r.acaoSeguinte = "criarAtalho";
    r.pergunta = "Qual programa do " + nome + " o atalho deve abrir?";
    r.opcoes = nomes;
    return r;
  }
  if (alvo.empty()) {
    return xoResultadoAcao(
        false, "Nenhum programa do " + nome + " em " + xaTextoCaminho(pastaPrograma) + ".", "");
  }
  const fs::path atalho = contratante::xoCaminhoAtalho(plataforma, nome);
  std::error_code ec;
  // symlink_status looks at the link itself. A shortcut that is a symbolic link to a program since
  // removed still counts as present, whereas fs::exists on the path would follow it and report
  // nothing there. An empty path means there is no place to check, and the step is skipped.
  if (!substituir && !atalho.empty() && fs::exists(fs::symlink_status(atalho, ec))) {
    ResultadoAcaoContratante r =
        xoResultadoAcao(true, "Já existe o atalho \"" + nome + "\" na área de trabalho.", "");
    r.acaoSeguinte = "criarAtalhoSubstituir";
    r.pergunta = "Substituir pelo atalho que abre " + xaTextoCaminho(alvo) + "?";
    // Carries the file name so that the next call settles on the same program instead of asking
    // again: for a target ending in "/abc" it is "abc", which is joined to pastaPrograma once
    // more.
    r.parametro = xaTextoCaminho(alvo.filename());
    return r;
  }
  if (!contratante::xlCriarAtalho(plataforma, alvo, nome, erro)) {
    return xoResultadoAcao(false, "Atalho do " + nome + ": " + erro + ".", "");
  }
  return xoResultadoAcao(
      true,
      "Atalho \"" + nome + "\" criado na área de trabalho (abre " + xaTextoCaminho(alvo) + ").",
      "");
}

// Runs the same way up to the confirmation test: the first call only counts and asks, and the call
// with confirmado deletes.
ResultadoAcaoContratante xoLimparTemporarios(PlataformaContratante& plataforma,
                                             const std::string& sistema, bool confirmado,
                                             ConfiguracaoLocal& local,
                                             const std::atomic<bool>* cancelar) {
  fs::path pasta;
  std::string erro;
  if (!xlRaiz(plataforma, local, cancelar, pasta, erro)) return xoResultadoAcao(false, erro, "");
  const int dias = contratante::kDiasTemporarios;
  const std::string textoDias = std::to_string(dias);
  // The list is made again on the confirmed call, so what gets deleted is what qualifies at that
  // moment. A file that passes the age limit while the question is open is deleted too, and the
  // final count can differ from the one asked about.
  const contratante::ListaTemporarios lista =
      contratante::xoListarTemporarios(pasta, sistema, dias, plataforma.xnAgoraParedeSegundos());
  // The fallback serves the messages, which need a path to show even when the listing gave none.
  const fs::path mostrada =
      lista.pasta.empty() ? contratante::xoPastaTemporarios(pasta, sistema) : lista.pasta;
  const std::string p = xaTextoCaminho(mostrada);
  // A missing folder and an empty list are both successes: there is nothing to delete and no
  // reason to ask.
  if (!lista.existe) {
    return xoResultadoAcao(true, "A pasta " + p + " não existe neste sistema: nada para limpar.",
                           "");
  }
  const std::string recentes = std::to_string(lista.recentes);
  if (lista.arquivos.empty()) {
    return xoResultadoAcao(true,
                           "Nada para limpar em " + p + " (" + recentes +
                               " arquivo(s) dos últimos " + textoDias + " dias ficam).",
                           "");
  }
  const std::string n = std::to_string(lista.arquivos.size());
  const std::string s = contratante::xaTamanhoTexto(lista.tamanhoTotal);
  if (!confirmado) {
    ResultadoAcaoContratante r = xoResultadoAcao(
        true,
        n + " arquivo(s) de relatório com mais de " + textoDias + " dias (" + s + ") em " + p + ".",
        "Os " + recentes + " arquivo(s) dos últimos " + textoDias +
            " dias ficam (podem estar abertos na tela). Não pode ser desfeito.");
    r.acaoSeguinte = "limparTemporariosConfirmado";
    r.pergunta = "Apagar " + n + " arquivo(s) (" + s + ")?";
    return r;
  }
  // One file that cannot be deleted makes the whole action fail, though the others stay deleted.
  // With 10 deleted and 2 failures the text names both numbers and ok is false.
  unsigned int falhas = 0;
  const unsigned int apagados = contratante::xnApagarArquivos(plataforma, lista.arquivos, falhas);
  xLogInfo("temporários " + sistema + ": " + std::to_string(apagados) + " apagados, " +
           std::to_string(falhas) + " falhas em " + p);
  std::string resumo = std::to_string(apagados) + " arquivo(s) apagado(s) de " + p + ".";
  if (falhas > 0) {
    resumo +=
        " " + std::to_string(falhas) + " não puderam ser apagados (abertos ou sem permissão).";
  }
  return xoResultadoAcao(falhas == 0, resumo, "");
}

}  // namespace

// Ids are compared exactly, and one that matches nothing gives a failed result. The null test must
// stay first, because the handlers receive the platform by reference. The ids ending in "AoAbrir"
// run the same handler with the same arguments as their plain forms, so a caller that treats them
// differently must do so itself.
ResultadoAcaoContratante xoExecutarAcaoContratante(
    PlataformaContratante* plataforma, const std::string& id, const std::string& sistema,
    const std::string& parametro, ConfiguracaoLocal& local, const std::atomic<bool>* cancelar) {
  if (plataforma == nullptr) return xoResultadoAcao(false, contratante::kSemPlataforma, "");
  if (id == "conferirMadrugada" || id == "conferirMadrugadaAoAbrir") {
    return xoConferirMadrugadaAcao(*plataforma, local, cancelar);
  }
  // The confirmation travels in the id itself: only the id ending in "Confirmado" passes true. The
  // shortcut's "Substituir" id works in the same way.
  if (id == "limparTemporarios" || id == "limparTemporariosConfirmado") {
    return xoLimparTemporarios(*plataforma, sistema, id == "limparTemporariosConfirmado", local,
                               cancelar);
  }
  if (id == "criarAtalho" || id == "criarAtalhoSubstituir") {
    return xoAtalho(*plataforma, sistema, parametro, id == "criarAtalhoSubstituir", local,
                    cancelar);
  }
  if (id == "conferirQuorvane" || id == "conferirQuorvaneAoAbrir") {
    return xoConferirQuorvaneAcao(*plataforma, local, cancelar);
  }
  if (id == "iniciarQuorvane") return contratante::xoIniciarQuorvane(*plataforma, local, cancelar);
  if (id == "procurarPasta") return xoProcurarPasta(*plataforma, local, cancelar);
  if (id == "escolherPasta") return xoEscolherPasta(parametro, local);
  return xoResultadoAcao(false, "ação desconhecida", "");
}

}  // namespace vantor
