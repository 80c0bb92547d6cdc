#pragma once

// Self-update in the main window: the published build is queried now and then
// (the window's tick keeps the schedule), a newer version is offered at a
// quiet moment, and once accepted it is downloaded on the task worker with
// progress in the "Andamento" box, swapped in, started with
// "--aguardar-pid=", and the window closes as a restart. A packaged install
// (ViaPacote::instalado, asked on the query's worker) is never swapped: the
// published build is then the program's Debian package, which is downloaded
// into the user's data folder (ViaPacote::pasta) and handed to the
// package's own installer (InstaladorPacotes), which checks and installs as
// root a copy of its own; what was installed is compared with the checked
// bytes sealed in memory (CopiaLacrada) too. Once installed and found the
// same, the new program is started as after a swap. When the installer is
// missing, refuses or fails, the "Andamento" box says so and where the
// package was kept; when what was installed is not the checked package,
// nothing starts and the administrator is asked to put the official
// package back. The question and
// the progress go through VistaAtualizacao. UI thread, but the two workers
// (query, download and install), which only post back through the session.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/partes/AgendaConsultaVersao.h"
#include "app/partes/AtualizacaoApp.h"
#include "app/partes/InstaladorPacotes.h"
#include "app/partes/VistaAtualizacao.h"
#include "app/sessao/ComplementosJanela.h"
#include "base/Vida.h"

namespace vantor {

class AnfitriaoComplementos;
class SessaoComplementos;

// What a packaged install needs. Defaults: xlInstaladoPorPacote, no
// installer, the account's home from the user database and
// xoExecutavelParaIniciar.
struct ViaPacote {
  // Whether this program is a packaged install; may read the package
  // manager's lists, so it runs on the query's worker.
  std::function<bool()> instalado;
  std::shared_ptr<InstaladorPacotes> instalador;
  // The account's home: the downloaded package is kept in its
  // kPastaPacotesNaCasa (created when needed), where the package's installer
  // reads it, whatever $HOME or $XDG_DATA_HOME say. Empty: the factory's
  // (ConfigFabrica::casaConta), else the user database's.
  std::filesystem::path casa;
  // The path that starts the program once the package is installed
  // (xoExecutavelParaIniciar); empty with erro when there is none.
  std::function<std::filesystem::path(std::string& erro)> executavel;
  // The Debian release of this computer (xaVersaoDebianDoSistema): the
  // package asked for is the one built for it.
  std::function<std::string()> debian;
  // Whether what was installed is the checked package (given as
  // its sealed copy); false with the difference. Default:
  // xlPacoteInstaladoConfere over /var/lib/dpkg.
  std::function<bool(const std::filesystem::path& pacote, std::string& erro)> conferirInstalado;
};

// Where a packaged install keeps the downloaded package: `casa` (empty: the
// account's home from the user database, xoPastaPessoalDaConta) joined with
// kPastaPacotesNaCasa; empty when there is no home.
std::filesystem::path xoPastaPacotesDaConta(const std::filesystem::path& casa);

// The "Andamento" box's text when a downloaded package was not installed:
// why, where the package is, and the SHA-256 it must have when installed
// from there.
std::string xaTextoPacoteNaoInstalado(ResultadoInstalacao resultado, const std::string& erro,
                                      const std::filesystem::path& pacote,
                                      const std::string& sha256);

class ComplementoAtualizacao : public ComplementosJanela {
 public:
  // `vista`: the question and the download's progress (the program's is
  // VistaAtualizacaoJanela), given by the composition root; `pedidoAberto`:
  // true while a request window waits for the user (the offer waits for it;
  // empty: never).
  ComplementoAtualizacao(SessaoComplementos& sessao, AnfitriaoComplementos& anfitriao,
                         std::unique_ptr<VistaAtualizacao> vista,
                         std::function<bool()> pedidoAberto = {}, ViaPacote viaPacote = {});
  ~ComplementoAtualizacao() override;

  // The published-version query on its schedule, then the offer to install
  // a newer version, asked from a posted call (never from a nested tick).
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
  void xAoConsulta(bool ok, const InfoAppPublicado& info, const std::string& erro,
                   const std::string& versaoOutroDebian,
                   bool porPacote);
  void xAoFimDownload(bool ok, const std::string& erro, const InfoAppPublicado& info,
                      const std::filesystem::path& destino);
  void xAoFimPacote(ResultadoInstalacao resultado, const std::string& erro,
                    const InfoAppPublicado& info, const std::filesystem::path& pacote);
  void xReiniciar(const InfoAppPublicado& info, const std::filesystem::path& exe);
  std::filesystem::path xoPastaPacotes(std::string& erro) const;
  void xFalhou(const InfoAppPublicado& info, const std::string& erro);

  SessaoComplementos& sessao;
  AnfitriaoComplementos& janela;
  std::unique_ptr<VistaAtualizacao> vista;
  std::function<bool()> pedidoAberto;
  // A query was asked and its answer not handled yet (UI thread).
  bool consultando = false;
  AgendaConsultaVersao agenda;
  bool versaoNovaConhecida = false;
  InfoAppPublicado appPublicado;
  std::string versaoAdiada;
  std::int64_t adiadaAte = 0;
  bool perguntaAtualizacaoAberta = false;
  bool perguntaPostada = false;  // the tick's check of the offer waits its turn
  bool semOfertaAvisado = false;
  // The newer version published only for another Debian release that the
  // customer was told of (once for each version).
  std::string outroDebianAvisado;
  ViaPacote viaPacote;
  // The last query's answer to ViaPacote::instalado.
  bool porPacote = false;
  // Last, so that it ends first: the version query (on the `consultas`
  // sequence, not the task worker: it keeps its schedule while a task holds
  // the worker for minutes) and every call the part posts hold a token of it.
  Vida vida;
};

}  // namespace vantor
