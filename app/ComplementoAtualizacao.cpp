#include "app/ComplementoAtualizacao.h"

#include <wx/gauge.h>
#include <wx/scrolwin.h>

#include <algorithm>
#include <exception>

#include "app/Andamento.h"
#include "app/JanelaPrincipal.h"
#include "base/Log.h"
#include "base/ProcessoSolto.h"
#include "base/Sistema.h"
#include "base/Texto.h"
#include "dialogos/Pergunta.h"

namespace vantor {

namespace {

const std::string kPrefixo = "atualização do app: ";
const wxColour kCorFalhaAtualizacao(170, 30, 30);

// The running program's path, when it is still where it was started from
// (the kernel marks a replaced or removed file " (deleted)").
std::filesystem::path xoExecutavelNoLugar(std::string& motivo) {
  const std::filesystem::path exe = xoExecutavelAtual();
  std::error_code erro;
  if (exe.empty() || xlTerminaCom(exe.string(), " (deleted)") ||
      !std::filesystem::is_regular_file(exe, erro)) {
    motivo = "o programa foi movido ou apagado depois de aberto (" + exe.string() + ")";
    return {};
  }
  return exe;
}

// The "Sistemas" page in front with the "Andamento" box inside its visible
// part: the page scrolls, and the box sits under the systems' tabs, often
// below what the window shows. Again once the page has been laid out.
void xMostrarAndamento(JanelaPrincipal& janela) {
  xMostrarPaginaSistemas(janela);
  wxScrolledWindow* pagina = janela.xoPaginaSistemas();
  wxGauge* barra = janela.xoBarraAndamento();
  if (pagina == nullptr || barra == nullptr || janela.encerrando) return;
  wxWindow* caixa = barra->GetParent();  // the box's frame holds the gauge and the text
  // The page's scrollable size as its content stands now (the text may have
  // just grown by a line).
  pagina->Layout();
  pagina->FitInside();
  int passoX = 0, passo = 0;
  pagina->GetScrollPixelsPerUnit(&passoX, &passo);
  if (passo <= 0) return;
  const wxRect visivel(pagina->ClientToScreen(wxPoint(0, 0)), pagina->GetClientSize());
  const wxRect alvo = caixa->GetScreenRect();
  int inicioX = 0, inicio = 0;
  pagina->GetViewStart(&inicioX, &inicio);
  int deslocar = 0;  // pixels, down when positive
  if (alvo.GetBottom() > visivel.GetBottom()) deslocar = alvo.GetBottom() - visivel.GetBottom();
  if (alvo.GetTop() - deslocar < visivel.GetTop()) deslocar = alvo.GetTop() - visivel.GetTop();
  if (deslocar == 0) return;
  const int unidades =
      deslocar > 0 ? (deslocar + passo - 1) / passo : -((-deslocar + passo - 1) / passo);
  pagina->Scroll(-1, std::max(0, inicio + unidades));
}

void xMostrarAndamentoDepois(JanelaPrincipal& janela) {
  xMostrarAndamento(janela);
  auto* alvo = &janela;
  janela.CallAfter([alvo] { xMostrarAndamento(*alvo); });
}

}  // namespace

ComplementoAtualizacao::ComplementoAtualizacao(JanelaPrincipal& janela) : janela(janela) {}

ComplementoAtualizacao::~ComplementoAtualizacao() {
  *vivo = false;
  if (threadVersao.joinable()) threadVersao.join();
}

void ComplementoAtualizacao::xFinalizar(EtapaFinal etapa) {
  if (etapa == EtapaFinal::trabalhadores && threadVersao.joinable()) threadVersao.join();
}

void ComplementoAtualizacao::xConsultarVersaoApp() {
  if (threadVersao.joinable()) threadVersao.join();
  janela.consultandoVersao = true;
  const ConfigFabrica fabrica = janela.xoFabrica();
  threadVersao = std::thread([this, fabrica, vivo = vivo] {
    InfoAppPublicado info;
    std::string erro;
    bool ok = false;
    try {
      ok = xlConsultarAppPublicado(fabrica, info, erro);
    } catch (const std::exception& excecao) {
      ok = false;
      erro = excecao.what();
    }
    janela.CallAfter([this, vivo, ok, info, erro] {
      if (*vivo) xAoConsulta(ok, info, erro);
    });
  });
}

void ComplementoAtualizacao::xAoConsulta(bool ok, const InfoAppPublicado& info,
                                         const std::string& erro) {
  janela.consultandoVersao = false;
  if (janela.encerrando) return;
  if (!ok) {
    xLogInfo(kPrefixo + erro);
    return;
  }
  if (xnCompararVersoes(info.versao, kVersaoApp) > 0) {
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
  if (!versaoNovaConhecida || perguntaAtualizacaoAberta || janela.encerrando ||
      janela.tarefaEmAndamento || janela.xoChamado().estado != EstadoChamado::Livre ||
      janela.xoComplementos().xlPedidoBackupAberto()) {
    return;
  }
  if (versaoAdiada == appPublicado.versao && janela.xnAgora() < adiadaAte) return;
  // A packaged install (a folder the user cannot write) gets no offer.
  std::string motivo;
  if (xoExecutavelNoLugar(motivo).empty() ||
      !xlPastaDoExecutavelGravavel(xoExecutavelAtual(), motivo)) {
    if (!semOfertaAvisado) xLogInfo(kPrefixo + "versão nova não oferecida: " + motivo);
    semOfertaAvisado = true;
    return;
  }
  perguntaAtualizacaoAberta = true;
  const InfoAppPublicado info = appPublicado;
  if (!janela.IsShown()) {
    janela.Show();
    if (janela.IsIconized()) janela.Iconize(false);
    janela.Raise();
  }
  const bool atualizar = xlPerguntar(
      &janela, "Há uma versão nova do Suporte (" + info.versao + ")",
      std::string("Você está com a versão ") + kVersaoApp +
          ". Atualizar leva menos de um minuto: o Suporte baixa a versão nova, fecha e abre de "
          "novo sozinho.",
      "Atualizar agora", "Depois", false, wxICON_QUESTION);
  perguntaAtualizacaoAberta = false;
  if (janela.encerrando) return;  // the end of the program closed the question
  if (atualizar) {
    xAtualizarApp();
    return;
  }
  xLogInfo(kPrefixo + "o cliente deixou para depois (" + info.versao + ")");
  versaoAdiada = info.versao;
  adiadaAte = janela.xnAgora() + kAdiarDepoisMs;
}

void ComplementoAtualizacao::xAtualizarApp() {
  if (janela.tarefaEmAndamento || janela.encerrando) return;
  const InfoAppPublicado info = appPublicado;
  const ConfigFabrica fabrica = janela.xoFabrica();
  const std::filesystem::path destino = janela.xoPastaTemporaria() / ("novo-" + info.versao);
  xLogInfo(kPrefixo + "baixando a versão " + info.versao);
  xBarraAndamento(janela, 0);
  xTextoAndamento(janela, "Baixando a versão nova do Suporte (" + info.versao + ")...");
  xMostrarAndamentoDepois(janela);
  auto* alvo = &janela;
  auto vivoCopia = vivo;
  const bool iniciada = janela.xlIniciarTarefa([this, alvo, vivoCopia, fabrica, info, destino] {
    int ultimo = -1;
    const ProgressoApp progresso = [&](std::uint64_t recebido, std::uint64_t total) {
      if (total == 0) return;
      const int percentual = static_cast<int>(recebido * 100 / total);
      if (percentual == ultimo) return;
      ultimo = percentual;
      alvo->CallAfter([alvo, percentual] {
        if (!alvo->encerrando) xBarraAndamento(*alvo, percentual);
      });
    };
    std::string erro;
    bool ok = false;
    try {
      ok = xlBaixarAppNovo(fabrica, info, destino, &alvo->cancelarTarefa, progresso, erro);
    } catch (const std::exception& excecao) {
      ok = false;
      erro = excecao.what();
    }
    alvo->CallAfter([this, vivoCopia, ok, erro, info, destino] {
      if (*vivoCopia) xAoFimDownload(ok, erro, info, destino);
    });
  });
  if (iniciada) janela.xAtualizarStatus();
}

void ComplementoAtualizacao::xAoFimDownload(bool ok, const std::string& erroDownload,
                                            const InfoAppPublicado& info,
                                            const std::filesystem::path& destino) {
  janela.tarefaOcupada = false;
  janela.tarefaEmAndamento = false;
  if (janela.encerrando) return;
  std::string erro = erroDownload;
  std::filesystem::path exe;
  if (ok) {
    exe = xoExecutavelNoLugar(erro);
    ok = !exe.empty() && xlTrocarExecutavel(destino, exe, erro);
  }
  std::error_code ignorado;
  std::filesystem::remove(destino, ignorado);
  if (!ok) {
    xFalhou(info, erro);
    return;
  }
  std::vector<std::string> argumentos = {"--aguardar-pid=" + std::to_string(xnPidAtual())};
  if (!janela.IsShown()) argumentos.push_back("--bandeja");
  std::string erroAbrir;
  if (xlAbrirProcessoSolto(exe, argumentos, erroAbrir)) {
    xLogInfo(kPrefixo + "versão " + info.versao + " instalada; abrindo a nova e fechando esta");
    janela.reiniciando = true;
    janela.sairDeVez = true;
    janela.Close(true);
    return;
  }
  xLogErro(kPrefixo + "versão nova gravada, mas não abriu: " + erroAbrir);
  xTextoAndamento(janela,
                  "Versão " + info.versao + " instalada. Feche e abra o Suporte para usar.");
  xMostrarAndamentoDepois(janela);
  versaoNovaConhecida = false;
  janela.xAtualizarStatus();
}

void ComplementoAtualizacao::xFalhou(const InfoAppPublicado& info, const std::string& erro) {
  xLogErro(kPrefixo + erro);
  xBarraAndamento(janela, 0);
  xTextoAndamento(janela, "Não deu para atualizar o Suporte: " + erro, kCorFalhaAtualizacao);
  xMostrarAndamentoDepois(janela);
  versaoAdiada = info.versao;
  adiadaAte = janela.xnAgora() + kAdiarFalhaMs;
  janela.xAtualizarStatus();
}

}  // namespace vantor
