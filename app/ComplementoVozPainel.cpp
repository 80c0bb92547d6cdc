// The voice panel of the main window's "Suporte" page: its controls, what
// it shows at each refresh, and that shown on the controls when there are any.

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/AnfitriaoComplementos.h"
#include "app/ComplementoVoz.h"
#include "app/Cor.h"
#include "app/LinhaBotoesDireita.h"
#include "app/SessaoComplementos.h"
#include "dialogos/TextoUi.h"
#include "voz/ToqueDuracao.h"

namespace vantor {

namespace {

// Show is called only on a real change, so a refresh that alters nothing leaves the control alone;
// a null control is ignored.
void xMostrar(wxWindow* controle, bool visivel) {
  if (controle != nullptr && controle->IsShown() != visivel) controle->Show(visivel);
}

void xRotular(wxWindow* controle, const char* rotulo) {
  const wxString texto = xoTexto(rotulo);
  if (controle != nullptr && controle->GetLabel() != texto) controle->SetLabel(texto);
}

}  // namespace

// Without a status area or its sizer this returns before setting painel.titulo, the pointer
// xMostrarPainel tests. Otherwise it creates the controls with starting labels and leaves what
// they really show to the next refresh.
void ComplementoVoz::xMontarPainel() {
  const AreasJanela areas = janela.xoAreas();
  wxWindow* dentro = areas.situacao;
  if (dentro == nullptr || areas.sizerSituacao == nullptr) return;
  painel.pagina = areas.pagina;
  wxFont negritoSimples = dentro->GetFont();
  negritoSimples.SetWeight(wxFONTWEIGHT_BOLD);
  painel.titulo = new wxStaticText(dentro, wxID_ANY, wxString());
  painel.titulo->SetFont(negritoSimples);
  // Kept before a refresh recolours the title: xMostrarPainel puts this colour back once the
  // ringing ends.
  corTitulo = painel.titulo->GetForegroundColour();
  areas.sizerSituacao->Add(painel.titulo, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 6);
  painel.texto = new wxStaticText(dentro, wxID_ANY, wxString());
  areas.sizerSituacao->Add(painel.texto, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
  painel.gravando = new wxStaticText(dentro, wxID_ANY,
                                     xoTexto("● Gravando esta chamada para a ata do atendimento"));
  painel.gravando->SetForegroundColour(wxColour(170, 30, 30));
  painel.gravando->SetFont(negritoSimples);
  painel.gravando->Hide();
  areas.sizerSituacao->Add(painel.gravando, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 6);

  // One row against the right edge while the window's width holds it; the
  // buttons that do not fit go on a row below, in their order.
  auto* linha = new LinhaBotoesDireita();
  const auto botao = [&](const char* rotulo, bool visivel) {
    auto* b = new wxButton(dentro, wxID_ANY, xoTexto(rotulo));
    if (!visivel) b->Hide();
    return b;
  };
  painel.pararGravacao = botao("Parar a gravação", false);
  painel.ligar = botao("Ligar para a atendente", true);
  painel.atender = botao("Atender", true);
  painel.recusar = botao("Recusar", true);
  painel.minhaCamera = botao("Ligar minha câmera", false);
  painel.verCamera = botao("Ver câmera da atendente", false);
  painel.mudo = botao("Mudo", true);
  painel.desligar = botao("Desligar", true);
  for (wxButton* b : {painel.pararGravacao, painel.ligar, painel.atender, painel.recusar,
                      painel.minhaCamera, painel.verCamera, painel.mudo, painel.desligar}) {
    linha->Add(b, 0, wxLEFT | wxTOP, 6);
  }
  areas.sizerSituacao->Add(linha, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
}

// The view is rebuilt from the state, kept in vista, then applied to the controls. Its first step
// also clears old state, so it matters even with no panel to draw on.
void ComplementoVoz::xAtualizarVoz() {
  vista = xoMontarVista();
  xMostrarPainel(vista);
}

// Besides describing the panel, this clears the status text, the camera flags and the recording
// marks once the call they belong to is gone. The voice state picks the branch; the call in
// service counts only when no voice state applies.
VistaPainelVoz ComplementoVoz::xoMontarVista() {
  VistaPainelVoz v;
  const bool encerrando = sessao.xlEncerrando();
  const MaquinaChamado& chamado = sessao.xoChamado();
  const bool emAtendimento = chamado.estado == EstadoChamado::EmAtendimento;
  if (!emAtendimento || encerrando) textoStatusVoz.clear();

  // During the shut-down the voice state is read as free whatever the machine holds, so the tests
  // below take the no-call path, camera closing included.
  const EstadoVoz estado = encerrando ? EstadoVoz::VozLivre : maquina.estado;
  const bool emChamada = !encerrando && estado == EstadoVoz::VozEmChamada;
  if (encerrando) {
  } else if (estado == EstadoVoz::VozTocando) {
    v.titulo = maquina.nomeAtendente + " quer falar com você por voz";
    v.texto = "Clique em Atender para conversar (o microfone só é ligado depois disso).";
    v.atender = v.recusar = true;
  } else if (estado == EstadoVoz::VozLigando) {
    v.titulo = "Chamando " + maquina.nomeAtendente + "…";
    v.texto = "O microfone liga quando a atendente atender.";
    v.desligar = true;
  } else if (estado == EstadoVoz::VozEmChamada) {
    v.titulo = "Em chamada de voz com " + maquina.nomeAtendente + " — " +
               xaDuracaoVoz(maquina.xnSegundosChamada(sessao.xnAgora()));
    // The lines add up: a first connection with the user muted gives "Conectando o áudio...", a
    // line break, then "Seu microfone está no mudo."
    std::vector<std::string> linhas;
    if (!maquina.conectado) {
      linhas.push_back(maquina.jaConectou ? "Reconectando o áudio..." : "Conectando o áudio...");
    }
    // A missing microphone outranks the mute: with both set only the first is told, and further
    // down the button reads "Mudo" and is disabled.
    if (maquina.semMicrofone) {
      linhas.push_back("Sem microfone neste computador: você só ouve a atendente.");
    } else if (maquina.mudo) {
      linhas.push_back("Seu microfone está no mudo.");
    }
    if (maquina.atendenteNoMudo) linhas.push_back("A atendente está no mudo.");
    if (cameraPropriaLigada) {
      linhas.push_back("Sua câmera está ligada: a atendente está vendo você.");
    } else if (!erroCameraPropria.empty()) {
      linhas.push_back("Câmera: " + erroCameraPropria);
    }
    for (const std::string& linha : linhas) v.texto += (v.texto.empty() ? "" : "\n") + linha;
    v.mudo = v.desligar = v.minhaCamera = true;
    v.verCamera = cameraAtendenteLigada;
  } else if (emAtendimento) {
    v.titulo = textoStatusVoz;
    v.ligar = temAudio && sessao.xoEstadoWs() == EstadoWs::autenticado;
  }
  v.tituloChamando = estado == EstadoVoz::VozTocando;
  v.rotuloDesligar = estado == EstadoVoz::VozLigando ? "Cancelar" : "Desligar";
  v.rotuloMudo = maquina.mudo && !maquina.semMicrofone ? "Tirar do mudo" : "Mudo";
  v.mudoAtivo = emChamada && !maquina.semMicrofone;

  if (emChamada) {
    v.rotuloMinhaCamera = cameraPropriaLigada ? "Desligar minha câmera" : "Ligar minha câmera";
    v.minhaCameraAtiva = !cameraPropriaPendente;
  } else {
    // No camera state may outlast the voice call, or the next one would begin with an old "on"
    // mark, pending mark or error.
    if (cameraAtendenteLigada) xFecharCamera();
    cameraPropriaLigada = false;
    cameraPropriaPendente = false;
    erroCameraPropria.clear();
  }

  // Zero is the cleared value, so a chamadoGravando of 0 must not match a machine whose chamadoId
  // is also 0. With 7 in both, during a voice call in service, the notice shows; with 7 against 8
  // it does not.
  v.gravando =
      emChamada && emAtendimento && chamadoGravando != 0 && chamadoGravando == maquina.chamadoId;
  // Dropping pararGravacaoPedido here gives a later recording a stop button that is enabled and
  // reads "Parar a gravação".
  if (!emChamada || !emAtendimento) {
    chamadoGravando = 0;
    pararGravacaoPedido = false;
    janelas->xFecharPedidoGravacao();
  }
  v.pararGravacaoAtivo = !pararGravacaoPedido;
  v.rotuloPararGravacao = pararGravacaoPedido ? "Parando..." : "Parar a gravação";
  return v;
}

void ComplementoVoz::xMostrarPainel(const VistaPainelVoz& v) {
  const PainelVoz& p = painel;
  // One test covers the controls below, since xMontarPainel creates them after the title without
  // returning in between.
  if (p.titulo == nullptr) return;
  p.titulo->SetForegroundColour(
      v.tituloChamando ? xoCor(sessao.xoFabrica().corPrimaria, wxColour(0, 70, 140)) : corTitulo);
  p.titulo->SetLabel(xoTexto(v.titulo));
  // Wrap writes line breaks into the label itself, so the whole text is set again before each
  // wrap; a comparison like the one in xRotular would meet the broken text.
  p.titulo->Wrap(400);
  xMostrar(p.titulo, !v.titulo.empty());
  p.texto->SetLabel(xoTexto(v.texto));
  p.texto->Wrap(400);
  xMostrar(p.texto, !v.texto.empty());
  xMostrar(p.ligar, v.ligar);
  xMostrar(p.atender, v.atender);
  xMostrar(p.recusar, v.recusar);
  xMostrar(p.desligar, v.desligar);
  xMostrar(p.mudo, v.mudo);
  xMostrar(p.minhaCamera, v.minhaCamera);
  xMostrar(p.verCamera, v.verCamera);
  xRotular(p.desligar, v.rotuloDesligar.c_str());
  xRotular(p.mudo, v.rotuloMudo.c_str());
  p.mudo->Enable(v.mudoAtivo);
  if (!v.rotuloMinhaCamera.empty()) xRotular(p.minhaCamera, v.rotuloMinhaCamera.c_str());
  p.minhaCamera->Enable(v.minhaCameraAtiva);
  xMostrar(p.gravando, v.gravando);
  xMostrar(p.pararGravacao, v.gravando);
  p.pararGravacao->Enable(v.pararGravacaoAtivo);
  xRotular(p.pararGravacao, v.rotuloPararGravacao.c_str());
  if (p.pagina != nullptr) p.pagina->Layout();
}

}  // namespace vantor
