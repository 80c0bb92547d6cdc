#pragma once

// The chat's session as logic, with no window: the call it belongs to, the
// attendant, the connection, the history, the wait for the server's echo of
// each item sent, and the attachment transfers with the generation that
// tells a stale result from the current one. Owned by the chat part
// (ComplementoChat); what the user sees is asked of a VistaConversaChat (the
// chat window, or a test's double), which reports the user's actions back.
//
// Thread rules: every call, and every call on the view, on the UI thread
// (the agenda's); the transfers run one at a time, in the order started, on
// a task queue of the conversation's own (FilaTarefas: a transfer is paced
// by the server and may last minutes), and touch only their cancel flag and
// `postar`, through which their progress and result come back to the UI
// thread. The transfers and every call posted back hold the conversation's
// life (base/Vida.h): its end drops what is still queued or posted and
// waits for the transfer under way.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Agenda.h"
#include "base/FilaTarefas.h"
#include "base/RegistrosChat.h"
#include "base/Vida.h"
#include "chat/HistoricoChat.h"
#include "chat/TransferenciaAnexo.h"
#include "chat/VistaConversaChat.h"

namespace vantor {

class ConversaChat {
 public:
  // Runs a call later on the UI thread (from any thread).
  using FuncaoPostar = std::function<void(std::function<void()>)>;

  static constexpr int kMaximoCaracteres = 2000;

  // Names itself to `vista` as the conversation its user's actions go to.
  // `agenda` must outlive the conversation; `vista` must outlive every call
  // on it (the owner ends the session, xEncerrarSessao, before the view
  // goes, and calls nothing else afterwards); what goes through `postar`
  // runs only while the conversation lives.
  // Items go to the server through `vista` (VistaConversaChat::xlEnviar).
  ConversaChat(VistaConversaChat& vista, Agenda& agenda, ConfigAnexosChat configAnexos,
               FuncaoPostar postar);
  // Cancels the transfer under way and waits for it; nothing queued or
  // posted runs afterwards.
  ~ConversaChat();
  ConversaChat(const ConversaChat&) = delete;
  ConversaChat& operator=(const ConversaChat&) = delete;

  void xIniciarSessao(std::int64_t chamadoId, const std::string& nome);
  void xEncerrarSessao();
  void xDefinirConexao(bool autenticado);
  void xAoHistorico(const std::vector<MensagemChat>& lista);
  void xAoMensagem(const MensagemChat& item);
  void xTrocarAtendente(const std::string& nome);
  void xAoErroServidor(const std::string& texto);
  // Sends what the user typed; true when it was taken (the input empties
  // and the text waits for its echo).
  bool xlEnviar(const std::string& digitado);

  // Why an attachment cannot go now (empty: it can).
  std::string xaMotivoSemAnexo() const;
  // Starts the upload, then cites it in the chat. False, and nothing done,
  // while xaMotivoSemAnexo gives a reason (a transfer runs, among them).
  bool xlEnviarAnexo(const std::string& nome, const std::string& tipo,
                     std::shared_ptr<const std::string> bytes,
                     const std::filesystem::path& caminho);
  // Starts the download (to `alvo`, or to open an image when `abrir`).
  // False, and nothing done, while a transfer runs or with no session.
  bool xlBaixarAnexo(const AnexoChat& anexo, bool abrir, const std::filesystem::path& alvo);

  // The echo deadline (10 s).
  void xDefinirPrazoEco(int ms) { prazoEcoMs = ms; }

  std::int64_t xnChamadoId() const { return chamadoId; }
  const std::string& xaNomeAtendente() const { return nomeAtendente; }
  bool xlConectado() const { return conectado; }
  bool xlAguardandoEco() const { return aguardandoEco; }
  bool xlOcupado() const { return ocupado; }
  std::uint32_t xnGeracao() const { return geracao; }
  const HistoricoChat& xoHistorico() const { return historico; }
  const ConfigAnexosChat& xoConfigAnexos() const { return configAnexos; }

  // The transfer's steps: the task handed to the queue, and its progress
  // and results back on the UI thread, tagged with the generation it began in.
  void xIniciarTarefaAnexo(std::function<void()> tarefa);
  void xAoProgressoAnexo(std::uint32_t geracaoTarefa, const std::string& texto);
  void xAoFimEnvioAnexo(std::uint32_t geracaoTarefa, bool sucesso, const std::string& erro,
                        const AnexoChat& anexo);
  void xAoFimDownload(std::uint32_t geracaoTarefa, bool sucesso, const std::string& texto,
                      const std::filesystem::path& caminho);

  // The echo deadline's end: the unsent text goes back to the input with
  // `aviso` (xDevolverPendente), as when the connection fails.
  void xAoPrazoEco();
  void xDevolverPendente(const std::string& aviso);

 private:
  void xAguardarEco(const std::string& texto);
  void xPararPrazoEco();
  // The state the view's controls follow, shown again after a change.
  void xMostrarEstado();
  ProgressoAnexo xoProgresso(std::uint32_t geracaoTarefa);

  VistaConversaChat& vista;
  Agenda& agenda;
  ConfigAnexosChat configAnexos;
  FuncaoPostar postar;
  HistoricoChat historico;
  std::int64_t chamadoId = 0;
  std::string nomeAtendente;
  bool conectado = false;
  bool aguardandoEco = false;
  std::string textoPendente;
  int prazoEcoMs = 10000;
  Agenda::Id prazoEco = 0;
  // The cancel flag of the transfer started last (each has its own: a
  // session's end stops its transfer, and the next one's runs on). One
  // transfer at a time: a new one is refused while `ocupado`.
  std::shared_ptr<std::atomic<bool>> cancelarTarefa = std::make_shared<std::atomic<bool>>(false);
  bool ocupado = false;
  std::uint32_t geracao = 1;
  FilaTarefas fila;
  // Last: ended first (by the destructor), before the queue goes.
  Vida vida;
};

}  // namespace vantor
