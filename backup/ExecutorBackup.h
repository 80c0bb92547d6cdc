#pragma once

// One backup run from start to end: checks the request, gathers the files
// (the collection of the maker's systems, a MySQL export or a configured
// folder), zips and tests them, uploads the zip with tus and waits for the
// support server to confirm it.
//
// Thread rules: xoExecutar runs wholly on the calling thread (the main
// window's task worker) and blocks it; every progress call is made on that
// thread. The cancel flag belongs to the caller and is only read; it is
// handed to every long step. One run at a time per executor; the executor
// keeps nothing between runs.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "backup/ColetaBackup.h"
#include "backup/EnvioTus.h"
#include "backup/ExportacaoMysql.h"
#include "base/Configuracao.h"
#include "base/Fabrica.h"
#include "base/Relogio.h"

namespace vantor {

// One request; the names are the keys of the server's "gerarBackup".
struct PedidoBackup {
  std::int64_t pedidoId = 0;
  std::string sistema;
  std::string modalidade;  // empty for a system without modalities
};

struct ResultadoBackup {
  bool conferido = false;     // uploaded and confirmed ("recebido")
  bool enviado = false;       // uploaded, not confirmed within the wait
  bool informarFalha = true;  // the caller must send "erroBackup"
  std::string mensagem;       // success text or the reason of the failure
  std::string sha256;         // of the final zip, once it was tested
  std::uint64_t tamanho = 0;  // of the final zip, with sha256
};

// Percent and stage text; called on the run's thread.
using ProgressoBackup = std::function<void(int percentual, const std::string& etapa)>;

// The collection of the files of a backup modality of the maker's systems
// (the program passes xlColetarBackupContratante). Runs on the run's thread.
using ColetorBackup = std::function<bool(const std::string& sistema, const std::string& modalidade,
                                         ConfiguracaoLocal& local, ColetaBackup& coleta,
                                         const ProgressoBackup& progresso,
                                         const std::atomic<bool>* cancelar, std::string& erro)>;

// Free space for the calling user on the volume of a folder; false when the
// query fails (the run then skips the check).
using ConsultaEspaco =
    std::function<bool(const std::filesystem::path& pasta, std::uint64_t& livre)>;
bool xlEspacoLivre(const std::filesystem::path& pasta, std::uint64_t& livre);

inline constexpr std::uint64_t kMargemEspacoBackup = 209715200;  // 200 MiB

// The wait for the server's check.
struct TemposConferencia {
  int intervaloMs = 2000;
  int prazoMs = 120000;
  long segundosConsulta = 15;
};

// A run's waits and time limits: the upload's, the check's and the database
// export's. The defaults are the production values; tests pass shorter ones.
struct TemposBackup {
  TemposTus tus;
  TemposConferencia conferencia;
  TemposMysql mysql;
};

class ExecutorBackup {
 public:
  // Keeps what it is given (the local configuration and the clock by
  // reference: they must outlive the executor). `coletor` may be empty:
  // requests with a modality then fail. Its waits and deadlines are measured
  // on `relogio`.
  ExecutorBackup(ConfigFabrica fabrica, ConfiguracaoLocal& configuracao,
                 std::filesystem::path pastaTemporaria, ColetorBackup coletor,
                 ConsultaEspaco espaco, TemposBackup tempos, Relogio& relogio);
  // No collector, the free space of the disk, the production times and the
  // system's clock.
  ExecutorBackup(ConfigFabrica fabrica, ConfiguracaoLocal& configuracao,
                 std::filesystem::path pastaTemporaria);

  // Never throws for an expected failure. `progresso` may be empty,
  // `cancelar` null.
  ResultadoBackup xoExecutar(const PedidoBackup& pedido, const ProgressoBackup& progresso,
                             const std::atomic<bool>* cancelar);

  // Exports the database into the dump file (an owner-only option file next
  // to it carries the password and is gone when this returns). True only
  // when mysqldump ended with 0 within `segundosLimite` and the dump ends
  // with its closing comment.
  static bool xlGerarDumpMysql(const ConfigSistemaBackup& config,
                               const std::filesystem::path& arquivoDump, int segundosLimite,
                               const std::atomic<bool>* cancelar, std::string& erro);

 private:
  ConfigFabrica fabrica;
  ConfiguracaoLocal& configuracao;
  std::filesystem::path pastaTemporaria;
  ColetorBackup coletor;
  ConsultaEspaco espaco;
  TemposBackup tempos;
  Relogio& relogio;  // the upload's and the confirmation's waits
};

}  // namespace vantor
