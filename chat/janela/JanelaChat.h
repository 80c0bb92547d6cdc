#pragma once

// The window in which the customer talks with the attendant during a support
// call: the styled history with its clickable links, code blocks and
// attachments, the input with its counter, the notice line and the text
// size. It is the view of the chat's session (VistaConversaChat): the
// session itself (the call, the history, the wait for the server's echo of
// each sent item, the attachment transfers and their generations) is the
// logic of chat/ConversaChat, which the chat part owns; the window shows
// what the conversation gives it and hands it what the user does. One per
// main window, built hidden; the user's close only hides it. UI thread only.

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

#include "base/RegistrosChat.h"
#include "chat/ConversaChat.h"
#include "chat/TransferenciaAnexo.h"
#include "chat/VistaConversaChat.h"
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

class JanelaChat : public wxFrame, public VistaConversaChat {
 public:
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

  static constexpr int kMaximoCaracteres = ConversaChat::kMaximoCaracteres;

  // Hands one item of the session to the server (the main window's
  // xlEnviarChat): (chamadoId, text, anexoId) → it was queued.
  using FuncaoEnviar = FuncaoEnviarChat;

  // `enviar`: where the conversation's items go (xlEnviar). `configAnexos`:
  // the window's own copy (the limit it tells and checks, the clock that
  // names a pasted print).
  JanelaChat(const wxColour& corAtendente, FuncaoEnviar enviar, ConfigAnexosChat configAnexos);
  ~JanelaChat() override;

  // What the conversation shows (VistaConversaChat).
  void xDefinirConversa(ConversaChat* conversa) override { this->conversa = conversa; }
  void xMostrarEstado(const EstadoConversaChat& estado) override;
  void xDefinirTitulo(const std::string& titulo) override;
  void xAviso(const std::string& texto, bool erro) override;
  void xLimparSessao() override;
  void xMostrarHistorico(const std::vector<MensagemChat>& itens) override;
  void xAcrescentarNoFim(const MensagemChat& item) override;
  void xMostrarSemAtivar() override;
  bool xlVisivel() const override { return IsShown(); }
  void xDevolverTexto(const std::string& texto) override;
  void xAbrirImagemRecebida(std::int64_t anexoId) override { xBaixarAnexoId(anexoId, true); }
  bool xlAbrirArquivo(const std::filesystem::path& caminho) override;
  bool xlEnviar(std::int64_t chamadoId, const std::string& texto, std::int64_t anexoId) override {
    return enviar && enviar(chamadoId, texto, anexoId);
  }

  // Showing and placing.
  void xMostrar();
  void xRolarParaFim();
  // The enabling rule, on the state last shown.
  void xAtualizarControles();

  // Text size of the history.
  void xDefinirFonte(int percentual, std::function<void(int)> gravar);
  void xMudarFonte(int direcao);

  // The session, as the conversation that drives the window runs it (each
  // hands over to it; nothing without one).
  void xIniciarSessao(std::int64_t chamadoId, const std::string& nome);
  void xEncerrarSessao();
  void xDefinirConexao(bool autenticado);
  void xAoHistorico(const std::vector<MensagemChat>& lista);
  void xAoMensagem(const MensagemChat& item);
  void xTrocarAtendente(const std::string& nome);
  void xAoErroServidor(const std::string& texto);
  // The user's send: the input's text to the conversation, emptied when taken.
  void xEnviar();

  // Rendering of the history last shown, and its clickable stretches.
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

  // Seams: how addresses and files are opened (xdg-open), and the file
  // dialogs (tests answer them).
  void xDefinirAbrir(FuncaoAbrir funcao) { abrir = std::move(funcao); }
  std::function<std::filesystem::path(bool salvar, const std::string& nomeSugerido)>
      escolherArquivo;

  // What the window shows of the session, read by tests: the state last
  // shown, and the notice and the help line as given (their labels hold
  // them broken into the lines that fit).
  std::int64_t xnChamadoId() const { return estado.chamadoId; }
  const std::string& xaNomeAtendente() const { return estado.nomeAtendente; }
  bool xlAguardandoEco() const { return estado.aguardandoEco; }
  bool xlOcupado() const { return estado.ocupado; }
  const wxString& xaTextoAviso() const { return textoAviso; }
  const wxString& xaTextoAjuda() const { return textoAjuda; }
  int xnTamanhoFonte() const { return tamanhoFonte; }
  // The transfer's steps and the echo deadline, as the conversation runs
  // them: the task to its queue, progress and results of a generation, the
  // deadline's end and the unsent text given back.
  void xIniciarTarefaAnexo(std::function<void()> tarefa);
  void xAoProgressoAnexo(std::uint32_t geracao, const std::string& texto);
  void xAoFimEnvioAnexo(std::uint32_t geracao, bool sucesso, const std::string& erro,
                        const AnexoChat& anexo);
  void xAoFimDownload(std::uint32_t geracao, bool sucesso, const std::string& texto,
                      const std::filesystem::path& caminho);
  void xAoPrazoEco();
  void xDevolverPendente(const std::string& aviso);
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

  wxColour corAtendente;
  FuncaoEnviar enviar;
  ConfigAnexosChat configAnexos;
  bool posicionada = false;
  bool podeFechar = false;
  // Deferred calls; ended by the destructor.
  PostagemUi postagem{this};
  // The conversation the user's actions go to (null: none), the state it
  // last showed and the history it gave.
  ConversaChat* conversa = nullptr;
  EstadoConversaChat estado;
  std::vector<MensagemChat> itens;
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
