/*
 * Puts the customer's systems on their page and runs the checks due when the window opens. The
 * constructor registers two server messages, adds the general action buttons, builds one tab per
 * system and starts the checks on their own thread. A changed list of systems from the server is
 * stored at once, while the tabs are rebuilt only when no work is under way, so a pending flag
 * carries the rebuild to a later call. Results return to the UI thread through the session's
 * xPostar, are kept in "conferencias" and go to the attendant while a call is in service.
 */
#include "app/ComplementoSistemas.h"

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/wrapsizer.h>

#include <algorithm>

#include "app/AnfitriaoComplementos.h"
#include "app/Cor.h"
#include "app/PaginaSistemas.h"
#include "app/SessaoComplementos.h"
#include "app/TextoAjustavel.h"
#include "base/Catalogo.h"
#include "base/Log.h"
#include "contratante/BackupsAntigos.h"
#include "contratante/ServicosVantor.h"
#include "dialogos/Pergunta.h"
#include "servidor/Mensagens.h"

namespace vantor {

namespace {

// Text here is UTF-8. Converting it explicitly keeps accents intact whatever the current locale
// is.
wxString xoTexto(const std::string& utf8) { return wxString::FromUTF8(utf8); }

const wxColour kCinza(90, 90, 90);

}  // namespace

// Each function only binds the platform, and for executarVersao the stage registry too, to the
// free function that does the work. The platform is held as a plain pointer and the registry by
// reference, so both must outlive the returned struct and its copies.
ServicosSistemas xoServicosSistemas(contratante::PlataformaContratante* plataforma,
                                    EtapasInadiaveis& etapas) {
  ServicosSistemas s;
  s.executarAcao = [plataforma](const std::string& id, const std::string& sistema,
                                const std::string& parametro, ConfiguracaoLocal& local,
                                const std::atomic<bool>* cancelar) {
    return xoExecutarAcaoContratante(plataforma, id, sistema, parametro, local, cancelar);
  };
  s.listarParaExcluir = [plataforma](const std::string& id, const std::string& sistema,
                                     ConfiguracaoLocal& local, const std::atomic<bool>* cancelar) {
    return xoListarParaExcluir(plataforma, id, sistema, local, cancelar);
  };
  s.excluirSelecionados = [plataforma](const std::string& id, const std::string& sistema,
                                       const std::vector<std::string>& escolhidos,
                                       ConfiguracaoLocal& local,
                                       const std::atomic<bool>* cancelar) {
    return xoExcluirSelecionados(plataforma, id, sistema, escolhidos, local, cancelar);
  };
  s.prepararVersao = [plataforma](const std::string& acao, const std::string& componente,
                                  ConfiguracaoLocal& local, const ConfigFabrica& fabrica,
                                  const std::atomic<bool>* cancelar) {
    return xoPrepararVersao(plataforma, acao, componente, local, fabrica, cancelar);
  };
  s.executarVersao = [plataforma, &etapas](const std::string& acao, const std::string& componente,
                                  const PreparoVersao& preparo, ConfiguracaoLocal& local,
                                  const ConfigFabrica& fabrica,
                                  const std::function<void(int, const std::string&)>& progresso,
                                  const std::atomic<bool>* cancelar) {
    return xoExecutarVersao(plataforma, etapas, acao, componente, preparo, local, fabrica,
                            progresso, cancelar);
  };
  return s;
}

ComplementoSistemas::ComplementoSistemas(SessaoComplementos& sessaoSuporte,
                                         AnfitriaoComplementos& anfitriao,
                                         std::shared_ptr<PaginaSistemas> pagina_,
                                         ServicosSistemas servicos, DialogosJanela dialogos,
                                         IniciarBackup iniciarBackup)
    : sessao(sessaoSuporte),
      janela(anfitriao),
      sistemas(std::move(pagina_)),
      servicos(std::move(servicos)),
      dialogos(std::move(dialogos)),
      iniciarBackup(std::move(iniciarBackup)) {
  // The handlers are registered before the page is looked at, so server messages are still taken
  // when there is no page and the constructor returns early. They capture this object.
  RoteadorMensagens& roteador = sessao.xoRoteador();
  roteador.xRegistrar(TipoMensagem::sistemasCliente, [this](const MensagemServidor& msg) {
    xAoSistemasCliente(msg);
    janela.xAtualizarStatus();
  });
  roteador.xRegistrar(TipoMensagem::atualizarVersao, [this](const MensagemServidor& msg) {
    xAoPedidoVersao(msg.chamadoId, msg.pedidoId, msg.sistema, msg.acao);
    janela.xAtualizarStatus();
  });
  wxScrolledWindow* pagina = sistemas->xoPagina();
  if (pagina == nullptr) return;
  if (wxSizer* linha = sistemas->xoSizerAcoesGerais()) {
    for (const AcaoContratante& acao : xoAcoesContratante(sessao.xoConfig().xoCatalogo())) {
      // An action tied to a system gets its button on that system's tab instead, and a hidden one
      // gets no button.
      if (!acao.sistema.empty() || acao.oculta) continue;
      linha->Add(xoBotaoAcao(pagina, acao), 0, wxRIGHT | wxBOTTOM, 6);
    }
  }
  xMontarAbasDosSistemas();
  pagina->Layout();
  pagina->FitInside();
  sistemas->xAtualizarSituacao();
  xIniciarAcoesAoAbrir();
  // Comes last because it sets the enabled state of the buttons created above.
  xAtualizarSistemas();
}

// Delegates to the constructor above with the services and dialogs of the running program. The
// longer form lets a caller pass its own.
ComplementoSistemas::ComplementoSistemas(SessaoComplementos& sessaoSuporte,
                                         AnfitriaoComplementos& anfitriao,
                                         std::shared_ptr<PaginaSistemas> pagina,
                                         IniciarBackup iniciarBackup)
    : ComplementoSistemas(sessaoSuporte, anfitriao, std::move(pagina),
                          xoServicosSistemas(sessaoSuporte.xoPlataforma(),
                                             sessaoSuporte.xoRegistroEtapas()),
                          xoDialogosJanela(anfitriao.xoJanela()), std::move(iniciarBackup)) {}

// The opening thread uses this object's members, so it must have ended before they go, and
// destroying a std::thread that is still joinable ends the program. After xFinalizar has joined
// it, joinable() is false and nothing is waited for.
ComplementoSistemas::~ComplementoSistemas() {
  cancelarAcoesAoAbrir = true;
  if (threadAcoesAoAbrir.joinable()) threadAcoesAoAbrir.join();
}

// Acts only in the workers' step. The flag is set before the join because it stops the loop
// between actions and is also handed to the running action; the join then blocks until that action
// returns.
void ComplementoSistemas::xFinalizar(EtapaFinal etapa) {
  if (etapa != EtapaFinal::trabalhadores) return;
  cancelarAcoesAoAbrir = true;
  if (threadAcoesAoAbrir.joinable()) threadAcoesAoAbrir.join();
}

// The handler copies the action, since callers pass elements of vectors that are gone by the time
// of the click. The parent window owns the button; the pointer returned is for placing it.
wxButton* ComplementoSistemas::xoBotaoAcao(wxWindow* pai, const AcaoContratante& acao) {
  auto* botao = new wxButton(pai, wxID_ANY, xoTexto(acao.titulo));
  if (!acao.descricao.empty()) botao->SetToolTip(xoTexto(acao.descricao));
  botao->Bind(wxEVT_BUTTON, [this, acao](wxCommandEvent&) {
    // After the click's own handling: the action may rebuild the pages.
    sessao.xPostar([this, acao] {
      xAoAcaoContratante(acao.id, acao.sistema, acao.pedePasta, "", acao.abreListaExcluir);
    });
  });
  // Only a plain pointer is kept, for xAtualizarSistemas to enable or disable. It must leave this
  // list before the button is destroyed, which xMontarAbasDosSistemas sees to for the buttons on
  // the tabs.
  botoesSistemas.push_back(botao);
  return botao;
}

// Rebuilds the tabs from scratch, from the catalogue and the customer's current systems. The
// general action buttons are on the page outside the notebook and survive it.
void ComplementoSistemas::xMontarAbasDosSistemas() {
  wxNotebook* abasSistemas = sistemas->xoAbasSistemas();
  if (abasSistemas == nullptr) return;
  // The tab buttons are about to be destroyed with their pages, so their pointers are taken out
  // first; otherwise the next xAtualizarSistemas would call Enable on deleted windows. The general
  // buttons are not in botoesDasAbas and stay listed.
  botoesSistemas.erase(std::remove_if(botoesSistemas.begin(), botoesSistemas.end(),
                                      [&](wxButton* b) {
                                        return std::find(botoesDasAbas.begin(), botoesDasAbas.end(),
                                                         b) != botoesDasAbas.end();
                                      }),
                       botoesSistemas.end());
  botoesDasAbas.clear();
  abasSistemas->DeleteAllPages();

  const std::vector<AcaoContratante> acoes = xoAcoesContratante(sessao.xoConfig().xoCatalogo());
  const wxColour fundo = xoCor(sessao.xoFabrica().corFundo, *wxWHITE);
  for (const SistemaContratante& sistema :
       sessao.xoConfig().xoCatalogo().xoSistemasDoCliente(sessao.xoSistemasCliente())) {
    auto* pagina = new wxPanel(abasSistemas, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxTAB_TRAVERSAL | wxNO_BORDER);
    pagina->SetBackgroundColour(fundo);
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    auto* caixaBackup = new wxStaticBoxSizer(wxVERTICAL, pagina, xoTexto("Backup"));
    wxWindow* dentro = caixaBackup->GetStaticBox();
    // Adds one backup button, with its description below it if there is one. It captures the
    // loop's variables by reference, so it may only be called within the current round.
    const auto botaoBackup = [&](const std::string& rotulo, const std::string& descricao,
                                 const std::string& modalidade) {
      auto* botao = new wxButton(dentro, wxID_ANY, xoTexto(rotulo));
      caixaBackup->Add(botao, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 6);
      botoesSistemas.push_back(botao);
      botoesDasAbas.push_back(botao);
      if (!descricao.empty()) {
        auto* texto = new TextoAjustavel(dentro, xoTexto(descricao));
        texto->SetForegroundColour(kCinza);
        caixaBackup->Add(texto, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 6);
      }
      // The click comes long after this loop has ended, so the handler needs its own copy of the
      // id.
      const std::string id = sistema.id;
      botao->Bind(wxEVT_BUTTON, [this, id, modalidade](wxCommandEvent&) {
        // A backup the user starts: the server gives its request id.
        if (!sessao.xoTarefa().xlEmAndamento() && iniciarBackup) iniciarBackup(id, modalidade);
      });
    };
    // A system without modalities still gets one button, which starts the backup with an empty
    // modality.
    if (sistema.modalidades.empty()) {
      botaoBackup("Enviar backup do " + sistema.nome, "", "");
    }
    for (const ModalidadeBackup& modalidade : sistema.modalidades) {
      const auto [titulo, descricao] =
          xoTextoModalidade(sessao.xoConfig().xoCatalogo(), sistema.id, modalidade.id);
      // The catalogue's title wins. Without one, a system named "Loja" with a modality labelled
      // "Completo" gives "Enviar backup do Loja: Completo".
      botaoBackup(
          titulo.empty() ? "Enviar backup do " + sistema.nome + ": " + modalidade.rotulo : titulo,
          descricao, modalidade.id);
    }
    caixaBackup->AddSpacer(6);
    sizer->Add(caixaBackup, 0, wxEXPAND | wxALL, 10);

    // Points into "acoes", which lives until the function ends. The button handlers don't use
    // these pointers, because xoBotaoAcao copies the action.
    std::vector<const AcaoContratante*> proprias;
    for (const AcaoContratante& acao : acoes) {
      if (acao.sistema == sistema.id && !acao.oculta) proprias.push_back(&acao);
    }
    if (!proprias.empty()) {
      auto* caixa = new wxStaticBoxSizer(wxVERTICAL, pagina, xoTexto("Ferramentas"));
      auto* linha = new wxWrapSizer(wxHORIZONTAL);
      for (const AcaoContratante* acao : proprias) {
        wxButton* botao = xoBotaoAcao(caixa->GetStaticBox(), *acao);
        linha->Add(botao, 0, wxALL, 3);
        botoesDasAbas.push_back(botao);
      }
      caixa->Add(linha, 0, wxEXPAND | wxALL, 3);
      sizer->Add(caixa, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    }
    pagina->SetSizer(sizer);
    abasSistemas->AddPage(pagina, xoTexto(sistema.nome), false);
  }
}

// The buttons work only while no task is running and the session is not shutting down. The opening
// checks are not considered here, so they leave the buttons usable.
void ComplementoSistemas::xAtualizarSistemas() {
  const bool livre = !sessao.xoTarefa().xlEmAndamento() && !sessao.xlEncerrando();
  for (wxButton* botao : botoesSistemas) botao->Enable(livre);
}

void ComplementoSistemas::xAoSistemasCliente(const MensagemServidor& msg) {
  SistemasCliente novo;
  novo.restrito = msg.temSistemas;
  novo.ids = msg.sistemas;
  const SistemasCliente atual = sessao.xoSistemasCliente();
  // A repeated message with the same list ends here, which avoids a write to disk and a rebuild of
  // the tabs.
  if (atual.restrito == novo.restrito && atual.ids == novo.ids) return;
  xLogInfo("sistemas deste computador (cadastro do cliente): " + xaTextoSistemasCliente(novo));
  // The session takes the new list before it is saved. If saving fails, that is logged and the
  // list still holds for this run.
  sessao.xDefinirSistemasCliente(novo);
  std::string erro;
  if (!sessao.xoConfig().xlGravarSistemasCliente(novo, erro)) {
    xLogAviso("sistemas do cliente não gravados no suporte.ini: " + erro);
  }
  // Set before the call because xAplicarSistemasCliente may have to return without rebuilding; the
  // flag then makes a later call do it.
  remontagemPendente = true;
  xAplicarSistemasCliente();
}

void ComplementoSistemas::xAplicarSistemasCliente() {
  // Called by every tick too: only a pending rebuild is done there.
  if (!remontagemPendente) return;
  wxNotebook* abas = sistemas->xoAbas();
  wxScrolledWindow* pagina = sistemas->xoPagina();
  if (sessao.xlEncerrando() || abas == nullptr || pagina == nullptr) return;
  // The rebuild destroys buttons and pages, so it waits for the running task and the opening
  // checks. Returning here leaves the flag set, and the next call tries again.
  if (sessao.xoTarefa().xlEmAndamento() || sessao.xoTarefa().xlOcupada() || acoesAoAbrirOcupadas) {
    return;
  }
  remontagemPendente = false;
  // Drawing is held back while the pages are deleted and created, so the user doesn't see the
  // steps in between.
  pagina->Freeze();
  xMontarAbasDosSistemas();
  pagina->Thaw();
  const bool temSistemas = sistemas->xlAjustarAba();
  pagina->Layout();
  pagina->FitInside();
  janela.xAtualizarStatus();
  // Covers a window that opened without systems: the checks that could not start then start now.
  // If they have already started, the call does nothing.
  if (temSistemas) xIniciarAcoesAoAbrir();
}

// Starts the checks at most once per object. With no systems it returns before setting the flag,
// so a later list of systems can still start them.
void ComplementoSistemas::xIniciarAcoesAoAbrir() {
  if (acoesAoAbrirIniciadas ||
      sessao.xoConfig().xoCatalogo().xoSistemasDoCliente(sessao.xoSistemasCliente()).empty()) {
    return;
  }
  acoesAoAbrirIniciadas = true;
  std::vector<AcaoContratante> lista;
  for (const AcaoContratante& acao : xoAcoesContratante(sessao.xoConfig().xoCatalogo())) {
    // An action that needs a folder would have to ask the user, so it is left out of the
    // unattended run.
    if (acao.rodarAoAbrir && !acao.pedePasta) lista.push_back(acao);
  }
  TextoAjustavel* linha = sistemas->xoTextoConferencias();
  if (lista.empty() || linha == nullptr) return;
  linha->SetForegroundColour(kCinza);
  linha->texto = xoTexto("Conferindo...");
  linha->Show();
  linha->xQuebrar();
  linha->GetParent()->Layout();
  // Set before the thread exists. Set afterwards, it could overwrite the false a quick thread had
  // already stored, and the tabs would then never be rebuilt.
  acoesAoAbrirOcupadas = true;
  ConfiguracaoLocal* config = &sessao.xoConfig();
  threadAcoesAoAbrir = std::thread([this, lista, config] {
    for (const AcaoContratante& acao : lista) {
      if (cancelarAcoesAoAbrir) break;
      ResultadoAcaoContratante resultado;
      // An exception leaving a thread's function would end the program, so it becomes a failed
      // result and the remaining actions still run.
      try {
        resultado =
            servicos.executarAcao(acao.id, acao.sistema, "", *config, &cancelarAcoesAoAbrir);
      } catch (const std::exception& e) {
        resultado = xoResultadoAcao(false, std::string("erro inesperado: ") + e.what(), "");
      }
      xLogInfo("ao abrir, " + acao.id + ": " + (resultado.ok ? "ok" : "problema") + " - " +
               resultado.resumo);
      // Once cancelled, the result is only logged and not posted to the window; the test at the
      // top of the loop then ends the run.
      if (cancelarAcoesAoAbrir) continue;
      sessao.xPostar([this, acao, resultado] { xAoResultadoAoAbrir(acao, resultado); });
    }
    acoesAoAbrirOcupadas = false;
  });
}

// Runs on the UI thread, once for each result posted. The action's id serves as the title for a
// result that brings none.
void ComplementoSistemas::xAoResultadoAoAbrir(const AcaoContratante& acao,
                                              const ResultadoAcaoContratante& resultado) {
  if (sessao.xlEncerrando() || sistemas->xoTextoConferencias() == nullptr) return;
  xGuardarParaAtendente(resultado, acao.id);
  sistemas->xAtualizarSituacao();
  // The result is already kept at this point; only the question about a next step is dropped when
  // a task is running.
  if (resultado.acaoSeguinte.empty() || sessao.xoTarefa().xlEmAndamento()) return;
  const std::string detalhe =
      resultado.detalhe.empty() ? resultado.resumo : resultado.resumo + "\n\n" + resultado.detalhe;
  if (xlPerguntar(janela.xoJanela(), resultado.pergunta, detalhe, "Sim", "Não", false,
                  wxICON_QUESTION)) {
    // The next step runs as an ordinary task, with no system and with the parameter the check
    // supplied, so no folder is asked for.
    xAoAcaoContratante(resultado.acaoSeguinte, "", false, resultado.parametro, false);
  }
}

void ComplementoSistemas::xGuardarParaAtendente(const ResultadoAcaoContratante& resultado,
                                                const std::string& tituloPadrao) {
  // When xlGuardar returns false, neither the line on the page nor the attendant is updated.
  if (!conferencias.xlGuardar(resultado, tituloPadrao)) return;
  xAtualizarLinhaConferencias();
  xEnviarParaAtendente();
}

void ComplementoSistemas::xAtualizarLinhaConferencias() {
  TextoAjustavel* linha = sistemas->xoTextoConferencias();
  if (sessao.xlEncerrando() || linha == nullptr || conferencias.xlVazia()) return;
  // One failed check is enough to give the whole line the failure colour.
  linha->SetForegroundColour(conferencias.xlTodasOk() ? kCorSucesso : kCorFalha);
  linha->texto = xoTexto(conferencias.xaLinha());
  linha->Show();
  linha->xQuebrar();
  linha->GetParent()->Layout();
}

// Sends what is still pending for the current call. Outside an authenticated connection with a
// call in service it returns without marking anything, so the results stay kept for a later run.
void ComplementoSistemas::xEnviarParaAtendente() {
  if (sessao.xlEncerrando() || sessao.xoEstadoWs() != EstadoWs::autenticado ||
      sessao.xoChamado().estado != EstadoChamado::EmAtendimento) {
    return;
  }
  const std::int64_t chamadoId = sessao.xoChamado().chamadoId;
  for (const auto& [titulo, r] : conferencias.xoPendentes(chamadoId)) {
    // The action results carry no separate full report: "reservado" is empty.
    const std::string texto =
        xaMsgResultadoConferencia(chamadoId, r.tituloRelatorio, r.ok, r.resumo, r.detalhe, "");
    // A result is marked only after xlEnviar succeeds. A failed one is skipped without holding up
    // the others, and stays unmarked for this call.
    if (texto.empty() || !sessao.xlEnviar(texto)) continue;
    conferencias.xMarcarEnviada(titulo, chamadoId);
    xLogInfo("resultado da conferência \"" + titulo + "\" enviado à atendente do chamado " +
             std::to_string(chamadoId));
  }
}

}  // namespace vantor
