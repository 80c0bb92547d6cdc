#include "app/ComplementoAtualizacao.h"

#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/scrolwin.h>

#include <algorithm>
#include <exception>

#include "app/AnfitriaoComplementos.h"
#include "app/PaginaSistemas.h"
#include "app/SessaoComplementos.h"
#include "base/Arquivos.h"
#include "base/InstalacaoPrograma.h"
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
void xMostrarAndamento(SessaoComplementos& sessao, PaginaSistemas& sistemas) {
  sistemas.xMostrar();
  wxScrolledWindow* pagina = sistemas.xoPagina();
  wxGauge* barra = sistemas.xoBarraAndamento();
  if (pagina == nullptr || barra == nullptr || sessao.xlEncerrando()) return;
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

void xMostrarAndamentoDepois(SessaoComplementos& sessao,
                             const std::shared_ptr<PaginaSistemas>& sistemas) {
  xMostrarAndamento(sessao, *sistemas);
  auto* alvo = &sessao;
  sessao.xPostar([alvo, sistemas] { xMostrarAndamento(*alvo, *sistemas); });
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
    : sessao(sessaoSuporte),
      janela(anfitriao),
      pagina(std::move(pagina)),
      pedidoAberto(std::move(pedidoAberto)),
      agenda(sessao.xoFabrica().primeiraConsultaVersaoMs),
      postagem(anfitriao.xoJanela()) {}

ComplementoAtualizacao::~ComplementoAtualizacao() {
  postagem.xEncerrar();
  if (threadVersao.joinable()) threadVersao.join();
}

void ComplementoAtualizacao::xFinalizar(EtapaFinal etapa) {
  if (etapa == EtapaFinal::trabalhadores && threadVersao.joinable()) threadVersao.join();
}

void ComplementoAtualizacao::xTique(std::int64_t agora, bool aninhado) {
  if (agenda.xlConsultarAgora(agora, sessao.xoEstadoWs() == EstadoWs::autenticado, consultando)) {
    xConsultarVersaoApp();
  }
  if (!aninhado) xTalvezPerguntarAtualizacao();
}

void ComplementoAtualizacao::xConsultarVersaoApp() {
  if (threadVersao.joinable()) threadVersao.join();
  consultando = true;
  const ConfigFabrica fabrica = sessao.xoFabrica();
  threadVersao = std::thread([this, fabrica] {
    InfoAppPublicado info;
    std::string erro;
    bool ok = false;
    try {
      ok = xlConsultarAppPublicado(fabrica, info, erro);
    } catch (const std::exception& excecao) {
      ok = false;
      erro = excecao.what();
    }
    postagem.xPostar([this, ok, info, erro] { xAoConsulta(ok, info, erro); });
  });
}

void ComplementoAtualizacao::xAoConsulta(bool ok, const InfoAppPublicado& info,
                                         const std::string& erro) {
  consultando = false;
  if (sessao.xlEncerrando()) return;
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
  if (!versaoNovaConhecida || perguntaAtualizacaoAberta || sessao.xlEncerrando() ||
      sessao.xoTarefa().xlEmAndamento() || sessao.xoChamado().estado != EstadoChamado::Livre ||
      (pedidoAberto && pedidoAberto())) {
    return;
  }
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
    if (!semOfertaAvisado) xLogInfo(kPrefixo + "versão nova não oferecida: " + motivo);
    semOfertaAvisado = true;
    return;
  }
  perguntaAtualizacaoAberta = true;
  const InfoAppPublicado info = appPublicado;
  wxFrame* quadro = janela.xoJanela();
  if (quadro != nullptr && !quadro->IsShown()) {
    quadro->Show();
    if (quadro->IsIconized()) quadro->Iconize(false);
    quadro->Raise();
  }
  const bool atualizar = xlPerguntar(
      quadro, "Há uma versão nova do Suporte (" + info.versao + ")",
      std::string("Você está com a versão ") + kVersaoApp +
          ". Atualizar leva menos de um minuto: o Suporte baixa a versão nova, fecha e abre de "
          "novo sozinho.",
      "Atualizar agora", "Depois", false, wxICON_QUESTION);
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
  pagina->xBarraAndamento(0);
  pagina->xTextoAndamento("Baixando a versão nova do Suporte (" + info.versao + ")...");
  xMostrarAndamentoDepois(sessao, pagina);
  auto* alvo = &sessao;
  const std::shared_ptr<PaginaSistemas> sistemas = pagina;
  const std::atomic<bool>* cancelar = sessao.xoTarefa().xoCancelar();
  const bool iniciada = sessao.xoTarefa().xlIniciar([this, alvo, postagem = postagem, sistemas,
                                                     cancelar, fabrica, info, destino] {
    int ultimo = -1;
    const ProgressoApp progresso = [&](std::uint64_t recebido, std::uint64_t total) {
      if (total == 0) return;
      const int percentual = static_cast<int>(recebido * 100 / total);
      if (percentual == ultimo) return;
      ultimo = percentual;
      postagem.xPostar([alvo, sistemas, percentual] {
        if (!alvo->xlEncerrando()) sistemas->xBarraAndamento(percentual);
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
    postagem.xPostar([this, ok, erro, info, destino] { xAoFimDownload(ok, erro, info, destino); });
  });
  if (iniciada) janela.xAtualizarStatus();
}

void ComplementoAtualizacao::xAoFimDownload(bool ok, const std::string& erroDownload,
                                            const InfoAppPublicado& info,
                                            const std::filesystem::path& destino) {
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
    ok = !exe.empty() && xlTrocarExecutavel(destino, exe, erro);
  }
  std::error_code ignorado;
  std::filesystem::remove(destino, ignorado);
  if (!ok) {
    xFalhou(info, erro);
    return;
  }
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
  pagina->xTextoAndamento("Versão " + info.versao +
                          " instalada. Feche e abra o Suporte para usar.");
  xMostrarAndamentoDepois(sessao, pagina);
  versaoNovaConhecida = false;
  janela.xAtualizarStatus();
}

void ComplementoAtualizacao::xFalhou(const InfoAppPublicado& info, const std::string& erro) {
  xLogErro(kPrefixo + erro);
  pagina->xBarraAndamento(0);
  pagina->xTextoAndamento("Não deu para atualizar o Suporte: " + erro, kCorFalhaAtualizacao);
  xMostrarAndamentoDepois(sessao, pagina);
  versaoAdiada = info.versao;
  adiadaAte = sessao.xnAgora() + kAdiarFalhaMs;
  janela.xAtualizarStatus();
}

}  // namespace vantor
