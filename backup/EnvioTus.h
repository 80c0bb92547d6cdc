#pragma once

// Resumable upload of one finished backup file to the support server with
// tus 1.0.0 (core protocol and the creation extension) over HTTPS.
//
// Thread rules: everything runs on the calling thread (requests, waits and
// progress calls); the cancel flag belongs to the caller and is only read.
// An EnvioTus keeps nothing between calls but its two URLs and times; every xlEnviar
// creates a new upload on the server.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "base/Catalogo.h"
#include "base/Relogio.h"

namespace vantor {

// The five Upload-Metadata values; each must pass its rule before anything
// is sent (see xaMontarUploadMetadata).
struct MetadadosTus {
  std::string token;          // 64 hexadecimal digits, either case
  std::string sistema;        // a catalogue id
  std::int64_t pedidoId = 0;  // 1..4294967295
  std::string sha256;         // 64 lower-case hexadecimal digits
  std::string nomeArquivo;    // sistema[-modalidade]-AAAAMMDD-HHMMSS.zip
};

// Whole percent 0..100 of the file acknowledged or on its way.
using ProgressoEnvio = std::function<void(int percentual)>;

// The upload's waits and time limits. The defaults are the production values;
// tests pass shorter ones to the constructor.
struct TemposTus {
  int esperaInicialMs = 2000;         // first wait after a failure, then doubled...
  int esperaMaximaMs = 60000;         // ...up to this
  long segundosCriacao = 60;          // total time of the creation POST
  long segundosConsulta = 30;         // total time of the HEAD
  long bytesPorSegundoMinimo = 1024;  // a PATCH slower than this...
  long segundosLentoMaximo = 60;      // ...for this long is abandoned
};

inline constexpr std::int64_t kTamanhoParteTus = 5242880;  // 5 MiB per PATCH
inline constexpr int kTentativasTus = 8;  // creation attempts; consecutive failed chunks

// "token <b64>,sistema <b64>,pedidoId <b64>,sha256 <b64>,nomeArquivo <b64>",
// always in this order; "" when a value breaks its rule (the system and the
// file name must be the catalogue's).
std::string xaMontarUploadMetadata(const MetadadosTus& metadados, const Catalogo& catalogo);

// The absolute upload URL for a Location answered by the server: a path
// ("/arquivos/...") or an absolute URL that begins with the server's base URL
// and "/" (bytes compared exactly); the path must be a valid tus path. ""
// when the Location is not acceptable.
std::string xaResolverLocalizacaoTus(const std::string& urlServidor,
                                     const std::string& localizacao);

class EnvioTus {
 public:
  // urlCriacao: the server's tus endpoint (base URL + "/arquivos/");
  // urlServidor: the base URL every upload URL must belong to; catalogo: the
  // systems an upload may name; the waits between attempts are measured on
  // `relogio`, which must outlive the object.
  EnvioTus(std::string urlCriacao, std::string urlServidor, Catalogo catalogo, TemposTus tempos,
           Relogio& relogio);

  // Creates the upload and sends the file in chunks of at most 5 MiB,
  // resuming from the server's offset after a failed chunk. True once the
  // server has acknowledged every byte; false with a Portuguese text.
  bool xlEnviar(const std::filesystem::path& arquivo, const MetadadosTus& metadados,
                const ProgressoEnvio& progresso, const std::atomic<bool>* cancelar,
                std::string& erro);

  // One creation attempt. `recusado` is true when the server answered 4xx
  // (not worth another attempt).
  bool xlCriar(std::int64_t tamanho, const std::string& metadados, std::string& urlUpload,
               bool& recusado, std::string& erro);
  // One PATCH of [offset, offset + comprimento); on true `novoOffset` is the
  // server's acknowledged offset (offset < novoOffset <= tamanho).
  bool xlEnviarParte(const std::string& urlUpload, const std::filesystem::path& arquivo,
                     std::int64_t offset, std::int64_t comprimento, std::int64_t tamanho,
                     std::int64_t& novoOffset, const ProgressoEnvio& progresso,
                     const std::atomic<bool>* cancelar, std::string& erro);
  // HEAD of the upload: the server's offset (<= tamanho). `status` is the HTTP
  // status, 0 when no answer came.
  bool xlConsultarOffset(const std::string& urlUpload, std::int64_t tamanho,
                         std::int64_t& offsetServidor, long& status, std::string& erro);

  const std::string urlCriacao;
  const std::string urlServidor;
  const Catalogo catalogo;
  const TemposTus tempos;
  Relogio& relogio;

 private:
  // The libcurl handle of the upload in progress (xlEnviar); the single
  // requests called alone make their own.
  void* conexao_ = nullptr;
};

}  // namespace vantor
