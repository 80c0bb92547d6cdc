#pragma once

// Self-update in the main window: the published build is queried now and then
// (the window's tick keeps the schedule), a newer version is offered at a
// quiet moment, and once accepted it is downloaded on the task worker with
// progress in the "Andamento" box, swapped in, started with
// "--aguardar-pid=", and the window closes as a restart. A packaged install
// (xlInstaladoPorPacote) is never swapped: the status line tells once per
// version that the system's updater installs it. The question and the
// progress go through VistaAtualizacao. UI thread, but the two workers
// (query, download), which only post back through the session.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/AgendaConsultaVersao.h"
#include "app/AtualizacaoApp.h"
#include "app/ComplementosJanela.h"
#include "app/VistaAtualizacao.h"

namespace vantor {

class AnfitriaoComplementos;
class SessaoComplementos;
class PaginaSistemas;

// The status line's notice of a packaged install when `versao` is published:
// the system's updater installs it.
std::string xaAvisoVersaoPeloSistema(const std::string& versao);

class ComplementoAtualizacao : public ComplementosJanela {
 public:
  // `pagina`: where the download shows its progress (the view is
  // VistaAtualizacaoJanela); `pedidoAberto`: true while a request window
  // waits for the user (the offer waits for it; empty: never).
  ComplementoAtualizacao(SessaoComplementos& sessao, AnfitriaoComplementos& anfitriao,
                         std::shared_ptr<PaginaSistemas> pagina,
                         std::function<bool()> pedidoAberto = {});
  ComplementoAtualizacao(SessaoComplementos& sessao, AnfitriaoComplementos& anfitriao,
                         std::unique_ptr<VistaAtualizacao> vista,
                         std::function<bool()> pedidoAberto = {});
  ~ComplementoAtualizacao() override;

  // The published-version query on its schedule, then the offer to install
  // a newer version (never from a nested tick).
  void xTique(std::int64_t agora, bool aninhado) override;
  // Asks the server now (on a worker).
  void xConsultarVersaoApp();
  bool xlConsultandoVersao() const { return consultando; }
  std::int64_t xnProximaConsulta() const { return agenda.xnProxima(); }
  // A query still runs: the shut-down waits for it.
  bool xlOcupado() override { return consultando; }
  void xTalvezPerguntarAtualizacao();
  void xFinalizar(EtapaFinal etapa) override;

  // "Atualizar agora": the download on the task worker.
  void xAtualizarApp();

  bool xlVersaoNovaConhecida() const { return versaoNovaConhecida; }
  const InfoAppPublicado& xoAppPublicado() const { return appPublicado; }

  static constexpr std::int64_t kAdiarDepoisMs = 86400000;
  static constexpr std::int64_t kAdiarFalhaMs = 3600000;

 private:
  void xAoConsulta(bool ok, const InfoAppPublicado& info, const std::string& erro);
  void xAoFimDownload(bool ok, const std::string& erro, const InfoAppPublicado& info,
                      const std::filesystem::path& destino);
  void xFalhou(const InfoAppPublicado& info, const std::string& erro);

  SessaoComplementos& sessao;
  AnfitriaoComplementos& janela;
  std::unique_ptr<VistaAtualizacao> vista;
  std::function<bool()> pedidoAberto;
  std::atomic<bool> consultando{false};
  AgendaConsultaVersao agenda;
  // Its own thread, not the task worker: the query keeps its schedule while
  // a task (a backup) holds the worker for minutes.
  std::thread threadVersao;
  bool versaoNovaConhecida = false;
  InfoAppPublicado appPublicado;
  std::string versaoAdiada;
  std::int64_t adiadaAte = 0;
  bool perguntaAtualizacaoAberta = false;
  bool semOfertaAvisado = false;
  // A packaged install: the version the customer was told of.
  std::string versaoAvisadaPacote;
};

}  // namespace vantor
