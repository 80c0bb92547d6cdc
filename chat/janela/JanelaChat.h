#pragma once

// The window in which the customer talks with the attendant during a support
// call: the styled history with its clickable links, code blocks and
// attachments, the input with its counter, the notice line and the text
// size. The session itself (the call, the history, the wait for the
// server's echo of each sent item, the attachment transfers and their
// generations) is chat/ConversaChat's logic, which this window shows. One
// per main window, built hidden; the user's close only hides it. UI thread
// only; the transfers' worker posts back through `postagem`.

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/frame.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Agenda.h"
#include "base/RegistrosChat.h"
#include "chat/ConversaChat.h"
#include "chat/HistoricoChat.h"
#include "chat/TransferenciaAnexo.h"
#include "dialogos/ThreadUi.h"

class wxButton;
class wxChoice;
class wxMouseEvent;
class wxKeyEvent;
class wxCommandEvent;
class wxClipboardTextEvent;
class wxCloseEvent;
class wxPanel;
class wxStaticText;
class wxTextCtrl;

namespace vantor {

// The colours of the chat.
const wxColour& xoCorPropria();
const wxColour& xoCorSistema();
const wxColour& xoCorAnexo();
const wxColour& xoCorErro();

class JanelaChat : public wxFrame {
 public:
  // (chamadoId, text, anexoId) → the item was queued for the server.
  using FuncaoEnviar = std::function<bool(std::int64_t, const std::string&, std::int64_t)>;
  // Opens an address or a file in the desktop's program for it; false when
  // none could be started.
  using FuncaoAbrir = std::function<bool(const std::string&)>;

  struct RegiaoClicavel {
    std::int32_t inicio = 0;
    std::int32_t fim = 0;
    bool codigo = false;
    std::string texto;
    std::int64_t anexoId = 0;
    bool imagem = false;
  };

  static constexpr int kMaximoCaracteres = 2000;

  // `agenda`: where the echo deadline runs, which must outlive the window.
  JanelaChat(const wxColour& corAtendente, FuncaoEnviar enviar, ConfigAnexosChat configAnexos,
             Agenda& agenda);
  ~JanelaChat() override;

  // Showing and placing.
  void xMostrar();
  void xMostrarSemAtivar();
  void xRolarParaFim();
  void xAtualizarControles();
  void xAviso(const std::string& texto, bool erro);

  // Text size of the history.
  void xDefinirFonte(int percentual, std::function<void(int)> gravar);
  void xMudarFonte(int direcao);

  // The session.
  void xIniciarSessao(std::int64_t chamadoId, const std::string& nome);
  void xEncerrarSessao();
  void xDefinirConexao(bool autenticado);
  void xAoHistorico(const std::vector<MensagemChat>& lista);
  void xAoMensagem(const MensagemChat& item);
  void xTrocarAtendente(const std::string& nome);
  void xAoErroServidor(const std::string& texto);
  void xEnviar();

  // Rendering and its clickable stretches.
  void xRenderizarTudo();
  void xAcrescentar(const MensagemChat& item);
  void xCopiarCodigo(const std::string& texto);
  void xConfirmarAbrirLink(const std::string& endereco);

  // Attachments.
  void xAtualizarListaAnexos();
  std::optional<AnexoChat> xoAnexoSelecionado() const;
  bool xlPodeEnviarAnexo(bool avisar);
  void xEscolherArquivo();
  bool xlColarImagem();
  void xEnviarAnexo(const std::string& nome, const std::string& tipo,
                    std::shared_ptr<const std::string> bytes, const std::filesystem::path& caminho);
  void xBaixarAnexo(bool abrir);
  void xBaixarAnexoId(std::int64_t id, bool abrir);

  // The main window allows the real close at shut-down.
  void xPermitirFechar() { podeFechar = true; }

  // Seams: the echo deadline (10 s), how addresses and files are opened
  // (xdg-open), and the file dialogs (tests answer them).
  void xDefinirPrazoEco(int ms) { conversa->xDefinirPrazoEco(ms); }
  void xDefinirAbrir(FuncaoAbrir funcao) { abrir = std::move(funcao); }
  std::function<std::filesystem::path(bool salvar, const std::string& nomeSugerido)>
      escolherArquivo;

  // Read by tests and by the main window.
  std::int64_t xnChamadoId() const { return conversa->xnChamadoId(); }
  const std::string& xaNomeAtendente() const { return conversa->xaNomeAtendente(); }
  bool xlAguardandoEco() const { return conversa->xlAguardandoEco(); }
  // The notice and the help line as given (their labels hold them broken
  // into the lines that fit).
  const wxString& xaTextoAviso() const { return textoAviso; }
  const wxString& xaTextoAjuda() const { return textoAjuda; }
  bool xlOcupado() const { return conversa->xlOcupado(); }
  int xnTamanhoFonte() const { return tamanhoFonte; }
  const HistoricoChat& xoHistorico() const { return conversa->xoHistorico(); }
  // The session's logic.
  ConversaChat& xoConversa() { return *conversa; }
  // The transfer's steps and the echo deadline, as the conversation runs
  // them (ConversaChat): the task to the chat's worker, progress and results
  // of a generation, the deadline's end and the unsent text given back.
  void xIniciarTarefaAnexo(std::function<void()> tarefa) {
    conversa->xIniciarTarefaAnexo(std::move(tarefa));
  }
  void xAoProgressoAnexo(std::uint32_t geracao, const std::string& texto) {
    conversa->xAoProgressoAnexo(geracao, texto);
  }
  void xAoFimEnvioAnexo(std::uint32_t geracao, bool sucesso, const std::string& erro,
                        const AnexoChat& anexo) {
    conversa->xAoFimEnvioAnexo(geracao, sucesso, erro, anexo);
  }
  void xAoFimDownload(std::uint32_t geracao, bool sucesso, const std::string& texto,
                      const std::filesystem::path& caminho) {
    conversa->xAoFimDownload(geracao, sucesso, texto, caminho);
  }
  void xAoPrazoEco() { conversa->xAoPrazoEco(); }
  void xDevolverPendente(const std::string& aviso) { conversa->xDevolverPendente(aviso); }
  const std::vector<RegiaoClicavel>& xoRegioes() const { return regioes; }
  const std::vector<AnexoChat>& xoAnexos() const { return anexos; }
  wxTextCtrl* xoHistoricoTexto() const { return historicoTexto; }
  wxTextCtrl* xoEntrada() const { return entrada; }
  wxStaticText* xoRotuloAviso() const { return rotuloAviso; }
  wxStaticText* xoRotuloAjuda() const { return rotuloAjuda; }
  wxButton* xoBotaoEnviar() const { return botaoEnviar; }
  wxButton* xoBotaoAnexar() const { return botaoAnexar; }
  wxButton* xoBotaoMenor() const { return botaoMenor; }
  wxButton* xoBotaoMaior() const { return botaoMaior; }
  wxButton* xoBotaoSalvar() const { return botaoSalvar; }
  wxButton* xoBotaoAbrir() const { return botaoAbrir; }
  wxChoice* xoEscolhaAnexo() const { return escolhaAnexo; }
  wxPanel* xoPainelAnexos() const { return painelAnexos; }
  // The action a click at that text position runs (false: no stretch there).
  bool xlClicarPosicao(long posicao);

 private:
  void xPosicionar();
  void xAplicarFonte();
  void xAoFechar(wxCloseEvent& evento);
  void xAoTextoDigitado(wxCommandEvent& evento);
  void xAtualizarContador();
  void xQuebrarRotulos();
  void xAoTecla(wxKeyEvent& evento);
  void xAoColar(wxClipboardTextEvent& evento);
  void xAoMoverHistorico(wxMouseEvent& evento);
  void xAoCliqueHistorico(wxMouseEvent& evento);
  const RegiaoClicavel* xoRegiaoEm(long posicao) const;
  void xAcrescentarTextoMensagem(const std::string& texto, const wxFont& base, int recuo);
  void xEstilo(const wxColour& cor, const wxColour& fundo, const wxFont& fonte, int alinhamento,
               int recuo);
  void xEscrever(const std::string& texto);
  // What the conversation asks of the window.
  class Vista;

  wxColour corAtendente;
  bool posicionada = false;
  bool podeFechar = false;
  // Deferred calls and the worker's results; ended by the destructor.
  PostagemUi postagem{this};
  std::unique_ptr<Vista> vista;
  std::unique_ptr<ConversaChat> conversa;
  std::vector<AnexoChat> anexos;
  std::vector<RegiaoClicavel> regioes;
  int tamanhoFonte = 100;
  std::function<void(int)> gravarFonte;
  wxFont fonteBase;
  FuncaoAbrir abrir;
  bool noInicioDeLinha = true;
  wxString textoAviso;
  wxString textoAjuda;
  int larguraQuebra = -1;  // the panel width the labels were last broken for

  wxTextCtrl* historicoTexto = nullptr;
  wxTextCtrl* entrada = nullptr;
  wxButton* botaoEnviar = nullptr;
  wxButton* botaoMenor = nullptr;
  wxButton* botaoMaior = nullptr;
  wxButton* botaoAnexar = nullptr;
  wxStaticText* rotuloAjuda = nullptr;
  wxStaticText* rotuloAviso = nullptr;
  wxPanel* painel = nullptr;
  wxPanel* painelAnexos = nullptr;
  wxChoice* escolhaAnexo = nullptr;
  wxButton* botaoSalvar = nullptr;
  wxButton* botaoAbrir = nullptr;
};

// Opens an address or a file with xdg-open (an argument vector, no shell).
bool xlAbrirComXdgOpen(const std::string& alvo);

}  // namespace vantor
