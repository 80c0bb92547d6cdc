#pragma once

// The transfers of chat attachments with the support server's attachment
// endpoint: the upload of a file or pasted image and the download of an
// attachment to save or to open. Each runs whole on the calling thread (the
// chat window's worker); the progress function is called there too.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/RegistrosChat.h"
#include "base/Relogio.h"
#include "servidor/Http.h"

namespace vantor {

// The attachment settings, fixed when the chat window is built.
struct ConfigAnexosChat {
  explicit ConfigAnexosChat(Relogio& relogio) : relogio(relogio) {}
  std::string url;                        // ".../api/chat/anexo"
  std::function<std::string()> token;     // read at the start of each transfer
  std::filesystem::path pastaTemporaria;  // images to open go to its "chat"
  std::int64_t limite = 20971520;         // largest file sent, bytes
  long segundosTransferencia = 600;       // whole-transfer time limit
  // The clock of the progress throttle; it must outlive the transfers.
  std::reference_wrapper<Relogio> relogio;
};

// Lets a progress report through when more than 249,999,999 ns passed since
// the last one; the first goes through at once.
class LimitadorProgresso {
 public:
  bool xlReportar(std::int64_t agoraNs);

 private:
  bool primeiro = true;
  std::int64_t ultimo = 0;
};

// "37%" (capped at 100), or the readable size done when the total is unknown.
std::string xaPercentual(unsigned long long feito, unsigned long long total);
// The reason of a failed transfer, as the notice line shows it.
std::string xaErroAnexo(const RespostaHttp& resposta);
// The most a download may bring: the larger of the limit and the announced
// size plus 64 KiB, never above 512 MiB.
std::uint64_t xnLimiteDownloadAnexo(std::int64_t limite, std::int64_t tamanho);

// Progress texts go here (already throttled).
using ProgressoAnexo = std::function<void(const std::string& texto)>;

struct ResultadoEnvioAnexo {
  std::string erro;  // empty: sent
  AnexoChat anexo;
};

// Sends the bytes (or, when absent, the file at `caminho`, read whole up to
// the limit) as the multipart field "arquivo" with the field "chamadoId".
ResultadoEnvioAnexo xoEnviarAnexo(const ConfigAnexosChat& config, std::int64_t chamadoId,
                                  const std::string& nome, const std::string& tipo,
                                  std::shared_ptr<const std::string> bytes,
                                  const std::filesystem::path& caminho,
                                  const ProgressoAnexo& progresso,
                                  const std::atomic<bool>* cancelar);

struct ResultadoDownloadAnexo {
  bool sucesso = false;
  std::string texto;              // the notice (error or "Anexo salvo em ...")
  std::filesystem::path caminho;  // the image written for opening
};

// Downloads the attachment. Saving writes it at `alvo`; opening writes an
// image as pastaTemporaria/chat/anexo-<id>.<ext>. A body of another size than
// announced is never written.
ResultadoDownloadAnexo xoBaixarAnexo(const ConfigAnexosChat& config, const AnexoChat& anexo,
                                     bool abrir, const std::filesystem::path& alvo,
                                     std::uint64_t limite, const ProgressoAnexo& progresso,
                                     const std::atomic<bool>* cancelar);

}  // namespace vantor
