/*
 * Runs blocking requests over libcurl's easy interface and reports each outcome in a result
 * struct. The JSON, multipart and download functions each prepare a local Transferencia, which
 * applies the transport rules, builds the header list and points the header callback at the
 * response's map. They then add their own body callback and limits, perform the transfer and turn
 * the libcurl code into a status or an error text. The callbacks receive pointers to locals of the
 * calling function, so those locals must live until the transfer returns. The certificate test
 * drives a handle of its own, without Transferencia.
 */
#include "servidor/Http.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <string.h>  // explicit_bzero
#include <unistd.h>
#include <wslay/wslay.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string_view>
#include <system_error>

#include "base/Arquivos.h"
#include "base/Fabrica.h"
#include "base/Log.h"
#include "base/Texto.h"

namespace vantor {

namespace {

constexpr std::size_t kLimiteCorpo = 1048576;   // JSON and multipart answers
constexpr std::size_t kLimiteCorpoErro = 4096;  // error page kept from a file download
// Counts the distinct names stored in the map, not the lines received.
constexpr std::size_t kMaximoCabecalhos = 100;
constexpr std::size_t kMaximoLinhaCabecalho = 8191;
constexpr long kSegundosTesteHttps = 30;

// What the progress callback needs from the caller. Both pointers are borrowed: a null `cancelar`
// means the transfer can't be cancelled, and a null or empty `progresso` means nobody is told.
struct ContextoProgresso {
  const ProgressoHttp* progresso = nullptr;
  const std::atomic<bool>* cancelar = nullptr;
  // Chooses which pair of libcurl counters is reported: sent bytes when true, received bytes when
  // false.
  bool envio = false;
};

// Target of an in-memory download with a limit chosen by the caller. `excedido` survives the
// transfer because libcurl reports the refusal as a plain write error, which doesn't say why.
struct ContextoCorpoLimitado {
  std::string* corpo = nullptr;
  std::uint64_t limite = 0;
  bool excedido = false;
};

// State of a download to disk. The two flags record which of the callback's two refusals stopped
// the transfer, since libcurl gives the same write error for both.
struct ContextoArquivo {
  std::FILE* arquivo = nullptr;
  // Grows only after a whole block was written, so it is the size accepted so far and the base of
  // the limit check.
  std::uint64_t escritos = 0;
  std::uint64_t limite = 0;
  bool excedido = false;
  bool falhaGravacao = false;
};

std::size_t xnCurlCorpo(char* dados, std::size_t tamanho, std::size_t quantidade, void* destino) {
  const std::size_t total = tamanho * quantidade;
  auto* corpo = static_cast<std::string*>(destino);
  // The limit itself still fits: with 1048000 bytes held, a block of 576 reaches 1048576 and is
  // kept, while one of 577 is refused whole, leaving the earlier bytes in the string.
  if (corpo->size() + total > kLimiteCorpo) return 0;  // libcurl aborts with its write error
  corpo->append(dados, total);
  return total;
}

std::size_t xnCurlCorpoLimitado(char* dados, std::size_t tamanho, std::size_t quantidade,
                                void* destino) {
  const std::size_t total = tamanho * quantidade;
  auto* contexto = static_cast<ContextoCorpoLimitado*>(destino);
  // Checked before appending, so the string never grows past the limit, even when the server
  // announced no size or a wrong one.
  if (contexto->corpo->size() + total > contexto->limite) {
    contexto->excedido = true;
    return 0;
  }
  contexto->corpo->append(dados, total);
  return total;
}

std::size_t xnCurlParaArquivo(char* dados, std::size_t tamanho, std::size_t quantidade,
                              void* destino) {
  const std::size_t total = tamanho * quantidade;
  auto* contexto = static_cast<ContextoArquivo*>(destino);
  // Refused before anything of the block is written, so the file holds at most `limite` bytes.
  if (contexto->escritos + total > contexto->limite) {
    contexto->excedido = true;
    return 0;
  }
  // A short write, as on a full disk, ends the transfer at once instead of downloading the rest
  // for nothing.
  if (std::fwrite(dados, 1, total, contexto->arquivo) != total) {
    contexto->falhaGravacao = true;
    return 0;
  }
  contexto->escritos += total;
  return total;
}

int xnCurlProgresso(void* dados, curl_off_t totalBaixar, curl_off_t baixados,
                    curl_off_t totalEnviar, curl_off_t enviados) {
  auto* contexto = static_cast<ContextoProgresso*>(dados);
  // Cancelling comes first, so it works even without a progress function. A nonzero return makes
  // libcurl end with CURLE_ABORTED_BY_CALLBACK, which the callers turn into "cancelado".
  if (contexto->cancelar != nullptr && contexto->cancelar->load()) return 1;
  if (contexto->progresso == nullptr || !*contexto->progresso) return 0;
  curl_off_t feito = contexto->envio ? enviados : baixados;
  // libcurl gives 0 while the total is unknown, so the receiver must expect `total` to be 0 or
  // less than what it will become.
  curl_off_t total = contexto->envio ? totalEnviar : totalBaixar;
  (*contexto->progresso)(static_cast<unsigned long long>(std::max<curl_off_t>(feito, 0)),
                         static_cast<unsigned long long>(std::max<curl_off_t>(total, 0)));
  return 0;
}

// Uses explicit_bzero because the compiler may drop an ordinary memset on memory that is about to
// be freed.
void xZerar(char* dados, std::size_t tamanho) {
  if (dados != nullptr && tamanho > 0) explicit_bzero(dados, tamanho);
}

curl_off_t xnLimiteCurl(std::uint64_t limite) {
  // curl_off_t is signed, so a larger limit would turn negative in the cast. The highest 64-bit
  // value, for example, becomes 9223372036854775807.
  return static_cast<curl_off_t>(std::min<std::uint64_t>(
      limite, static_cast<std::uint64_t>(std::numeric_limits<curl_off_t>::max())));
}

// One request's handle and header list. The "Authorization" line is wiped,
// both our copy and libcurl's, before they are freed.
class Transferencia {
 public:
  Transferencia() : easy_(curl_easy_init()) {}
  // The handle goes first because it still refers to the header list and the MIME tree. The wiping
  // loop must run before curl_slist_free_all, after which the lines can't be reached.
  ~Transferencia() {
    if (easy_ != nullptr) curl_easy_cleanup(easy_);
    if (mime_ != nullptr) curl_mime_free(mime_);
    for (curl_slist* item = lista_; item != nullptr; item = item->next) {
      if (xlComecaCom(item->data, "Authorization:")) xZerar(item->data, strlen(item->data));
    }
    // Both this call and the loop above accept a null list, so a transfer that failed before its
    // first header is destroyed the same way.
    curl_slist_free_all(lista_);
    xZerar(autorizacao_.data(), autorizacao_.size());
  }
  // Not copyable: two objects would free the same handle, list and MIME tree.
  Transferencia(const Transferencia&) = delete;
  Transferencia& operator=(const Transferencia&) = delete;

  CURL* easy() const { return easy_; }

  // Creates the handle's common settings, the header list and the callbacks
  // every request shares. False (with `erro` set) when libcurl can't start.
  bool xlPreparar(const std::string& url, std::initializer_list<const char*> fixos,
                  const std::string& token, RespostaHttp& resposta,
                  long segundosConexao = TemposHttp{}.segundosConexao) {
    // The constructor can't report a failed curl_easy_init, so it shows up here, before the handle
    // is first used.
    if (easy_ == nullptr) {
      resposta.erro = "falha ao iniciar libcurl";
      return false;
    }
    // Comes before everything else, so a handle that refused a rule never receives the URL or the
    // token.
    if (!xlConfigurarSegurancaCurl(easy_, "https", segundosConexao)) {
      resposta.erro = kErroSegurancaCurl;
      return false;
    }
    for (const char* linha : fixos) {
      if (!xlAcrescentar(linha)) {
        resposta.erro = "falha ao iniciar libcurl";
        return false;
      }
    }
    // An empty token sends no Authorization header at all, rather than an empty one.
    if (!token.empty()) {
      // Kept in a member so that the destructor can wipe it. curl_slist_append makes the second
      // copy, which is wiped in the list.
      autorizacao_ = "Authorization: Bearer " + token;
      if (!xlAcrescentar(autorizacao_.c_str())) {
        resposta.erro = "falha ao iniciar libcurl";
        return false;
      }
    }
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    // libcurl stores this pointer without copying the list, so it is set once all lines are in and
    // the list must last until the handle is gone.
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, lista_);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, xnCurlCabecalho);
    // The map lives in the caller's response, which must therefore be declared before the transfer
    // and stay in place while it runs.
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, &resposta.cabecalhos);
    return true;
  }

  // Created on first use and returned again afterwards; null when libcurl can't allocate it. The
  // object keeps ownership, so callers must not free it.
  curl_mime* xoMime() {
    if (mime_ == nullptr) mime_ = curl_mime_init(easy_);
    return mime_;
  }

  CURLcode xnExecutar() { return curl_easy_perform(easy_); }

  // To be called only after a transfer that ended with CURLE_OK, since it marks the response as
  // completed. It doesn't judge the status: a 404 is completed too.
  void xLerStatus(RespostaHttp& resposta) const {
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    resposta.concluida = true;
    resposta.status = status;
  }

  // The status on success; otherwise the error text, "cancelado" when the
  // progress hook stopped the transfer.
  void xConcluir(CURLcode codigo, RespostaHttp& resposta) const {
    if (codigo == CURLE_OK) {
      xLerStatus(resposta);
    } else if (codigo == CURLE_ABORTED_BY_CALLBACK) {
      resposta.erro = "cancelado";
    } else {
      resposta.erro = curl_easy_strerror(codigo);
    }
  }

  void xProgresso(ContextoProgresso& contexto) {
    // libcurl has progress reporting off by default and wouldn't call the function, so without
    // this line cancelling would stop working as well.
    curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, xnCurlProgresso);
    curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, &contexto);
  }

 private:
  bool xlAcrescentar(const char* linha) {
    // On failure curl_slist_append returns null and leaves the old list intact. Assigning that
    // null straight to `lista_` would lose the lines already there, unwiped and unfreed.
    curl_slist* nova = curl_slist_append(lista_, linha);
    if (nova == nullptr) return false;
    lista_ = nova;
    return true;
  }

  CURL* easy_ = nullptr;
  curl_slist* lista_ = nullptr;
  curl_mime* mime_ = nullptr;
  std::string autorizacao_;
};

std::string xaErroCurl(CURLcode codigo) { return curl_easy_strerror(codigo); }

// Reads at most the first 4096 bytes of a file into `corpo`. False only when the file can't be
// opened; an empty file gives true and an empty text.
bool xlLerInicio(const std::filesystem::path& caminho, std::string& corpo) {
  std::ifstream entrada(caminho, std::ios::binary);
  if (!entrada) return false;
  corpo.resize(kLimiteCorpoErro);
  entrada.read(corpo.data(), static_cast<std::streamsize>(corpo.size()));
  // A file shorter than the buffer ends the read early, and gcount tells how much came: a 300-byte
  // error page leaves a 300-byte string.
  corpo.resize(static_cast<std::size_t>(entrada.gcount()));
  return true;
}

}  // namespace

void xIniciarCurlGlobal() { curl_global_init(CURL_GLOBAL_ALL); }

void xEncerrarCurlGlobal() { curl_global_cleanup(); }

bool xlConfigurarSegurancaCurl(void* easy, const char* protocolos, long segundosConexao) {
  CURL* curl = static_cast<CURL*>(easy);
  // The WebSocket runs over a connect-only "https" connection here, and this
  // libcurl refuses the name "wss", which would leave every protocol allowed.
  const bool webSocket = std::string_view(protocolos) == "wss";
  // Every rule that keeps the connection safe must hold: one that libcurl
  // refuses fails the transfer before it starts.
  const bool seguro =
      curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)) ==
          CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, webSocket ? "https" : protocolos) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
  // The chain above stops at the first refusal, so the handle may be half configured here and must
  // be discarded.
  if (!seguro) return false;
  // Keeps libcurl from using signals for its time-outs, which matters because several threads may
  // transfer at once.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, segundosConexao);
  const std::string agente = xaIdentificadorApp() + "/" + kVersaoApp;
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agente.c_str());  // libcurl keeps its own copy
  // The trust store is the system's: Debian's CA bundle, libcurl's built-in
  // default with OpenSSL. No revocation check: libcurl with OpenSSL fetches
  // no revocation list and asks no OCSP responder itself (README.md).
  return true;
}

std::string xaVersaoCurl() {
  const curl_version_info_data* dados = curl_version_info(CURLVERSION_NOW);
  std::string texto = std::string("libcurl ") + dados->version;
  // A libcurl built without TLS names no library; the parentheses are then left out.
  if (dados->ssl_version != nullptr && dados->ssl_version[0] != '\0') {
    texto += std::string(" (") + dados->ssl_version + ")";
  }
  texto += std::string(", wslay ") + WSLAY_VERSION;
  return texto;
}

bool xlCurlSuportaWebSocket() {
  // The WebSocket runs over libcurl's connect-only TLS connection, framed by
  // wslay, which is linked into this program; what can be missing at run time
  // is a libcurl without TLS or too old for the protocol allow-list option.
  const curl_version_info_data* dados = curl_version_info(CURLVERSION_NOW);
  // The number holds major, minor and patch in one byte each: 0x07, 0x55 and 0x00 mean 7.85.0, the
  // first release with CURLOPT_PROTOCOLS_STR.
  if (dados->version_num < 0x075500 || (dados->features & CURL_VERSION_SSL) == 0) return false;
  // The list ends with a null pointer. TLS support alone isn't enough, because a build can have
  // the https protocol disabled.
  for (const char* const* protocolo = dados->protocols; *protocolo != nullptr; ++protocolo) {
    if (std::string_view(*protocolo) == "https") return true;
  }
  return false;
}

std::size_t xnCurlCabecalho(char* dados, std::size_t tamanho, std::size_t quantidade, void* mapa) {
  const std::size_t total = tamanho * quantidade;
  auto* cabecalhos = static_cast<std::map<std::string, std::string>*>(mapa);
  const std::string_view linha(dados, total);
  // A status line starts a new response (after an interim 100, say). It is
  // recognised before looking for ":", which a reason phrase may contain.
  if (linha.substr(0, 5) == "HTTP/") {
    // Without this, headers of an interim response would be mixed with those of the final one.
    cabecalhos->clear();
    return total;
  }
  const std::size_t doisPontos = linha.find(':');
  // Skipped lines are the blank one that ends the headers, overlong ones and whatever comes once
  // 100 names are stored; by then even a repeated name no longer updates its value. Skipping still
  // returns the full count, since any other value would make libcurl abort.
  if (doisPontos == std::string_view::npos || cabecalhos->size() >= kMaximoCabecalhos ||
      total > kMaximoLinhaCabecalho) {
    return total;
  }
  // "Content-Type: text/html" is stored as "content-type" with "text/html". The split is at the
  // first colon, so a value may contain more of them, and a repeated name keeps the last value.
  const std::string nome = xaMinusculas(xaAparar(std::string(linha.substr(0, doisPontos))));
  (*cabecalhos)[nome] = xaAparar(std::string(linha.substr(doisPontos + 1)));
  return total;
}

// When the transfer fails midway, `corpo` may hold the part that had arrived, so `concluida` must
// be looked at first.
RespostaHttp xoPostJson(const std::string& url, const std::string& json, const std::string& token,
                        const TemposHttp& tempos) {
  RespostaHttp resposta;
  Transferencia t;
  if (!t.xlPreparar(url, {"Content-Type: application/json", "Accept: application/json"}, token,
                    resposta, tempos.segundosConexao)) {
    return resposta;
  }
  // libcurl doesn't copy this buffer; `json` has to stay unchanged until the transfer returns,
  // which the blocking call ensures. Setting it also makes the request a POST.
  curl_easy_setopt(t.easy(), CURLOPT_POSTFIELDS, json.data());
  // With the size given, libcurl doesn't measure the body with strlen, so a zero byte can't cut it
  // short.
  curl_easy_setopt(t.easy(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json.size()));
  curl_easy_setopt(t.easy(), CURLOPT_WRITEFUNCTION, xnCurlCorpo);
  curl_easy_setopt(t.easy(), CURLOPT_WRITEDATA, &resposta.corpo);
  curl_easy_setopt(t.easy(), CURLOPT_TIMEOUT, tempos.segundosPostJson);
  t.xConcluir(t.xnExecutar(), resposta);
  return resposta;
}

// `segundos` limits the whole request, connection included, while `tempos` only contributes the
// connection limit here.
RespostaHttp xoGetJson(const std::string& url, const std::string& token, long segundos,
                       const TemposHttp& tempos) {
  RespostaHttp resposta;
  Transferencia t;
  if (!t.xlPreparar(url, {"Accept: application/json"}, token, resposta, tempos.segundosConexao)) {
    return resposta;
  }
  curl_easy_setopt(t.easy(), CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(t.easy(), CURLOPT_WRITEFUNCTION, xnCurlCorpo);
  curl_easy_setopt(t.easy(), CURLOPT_WRITEDATA, &resposta.corpo);
  curl_easy_setopt(t.easy(), CURLOPT_TIMEOUT, segundos);
  t.xConcluir(t.xnExecutar(), resposta);
  return resposta;
}

RespostaHttp xoPostMultipart(const std::string& url, const std::string& token,
                             const std::vector<std::pair<std::string, std::string>>& campos,
                             const ArquivoMultipart& arquivo, long segundos,
                             const ProgressoHttp& progresso, const std::atomic<bool>* cancelar) {
  RespostaHttp resposta;
  // Checked before a handle exists. An empty file is allowed: only a null `bytes` pointer or a
  // missing field name is refused.
  if (arquivo.nomeCampo.empty() || arquivo.bytes == nullptr) {
    resposta.erro = "arquivo não informado";
    return resposta;
  }
  Transferencia t;
  // "Expect:" empty: no 100-continue round trip before the upload.
  if (!t.xlPreparar(url, {"Accept: application/json", "Expect:"}, token, resposta)) return resposta;
  curl_mime* mime = t.xoMime();
  if (mime == nullptr) {
    resposta.erro = "falha ao iniciar libcurl";
    return resposta;
  }
  // The text fields go ahead of the file, in the caller's order, and a repeated name gives a
  // repeated part. Passing the size lets a value hold zero bytes.
  for (const auto& [nome, valor] : campos) {
    curl_mimepart* parte = curl_mime_addpart(mime);
    curl_mime_name(parte, nome.c_str());
    curl_mime_data(parte, valor.data(), valor.size());
  }
  curl_mimepart* parte = curl_mime_addpart(mime);
  curl_mime_name(parte, arquivo.nomeCampo.c_str());
  curl_mime_filename(parte, arquivo.nomeArquivo.empty() ? "arquivo" : arquivo.nomeArquivo.c_str());
  curl_mime_type(parte, arquivo.tipoConteudo.empty() ? "application/octet-stream"
                                                     : arquivo.tipoConteudo.c_str());
  // libcurl copies the bytes into the part, so a large file takes up about twice its size in
  // memory during the upload.
  curl_mime_data(parte, arquivo.bytes->data(), arquivo.bytes->size());
  curl_easy_setopt(t.easy(), CURLOPT_MIMEPOST, mime);
  curl_easy_setopt(t.easy(), CURLOPT_WRITEFUNCTION, xnCurlCorpo);
  curl_easy_setopt(t.easy(), CURLOPT_WRITEDATA, &resposta.corpo);
  curl_easy_setopt(t.easy(), CURLOPT_TIMEOUT, segundos);
  // True selects the upload counters. They cover the whole request body, so the total is a little
  // above the file's own size.
  ContextoProgresso contexto{&progresso, cancelar, true};
  t.xProgresso(contexto);
  t.xConcluir(t.xnExecutar(), resposta);
  return resposta;
}

RespostaHttp xoBaixarArquivo(const std::string& url, const std::string& token, std::uint64_t limite,
                             long segundos, const ProgressoHttp& progresso,
                             const std::atomic<bool>* cancelar) {
  RespostaHttp resposta;
  Transferencia t;
  if (!t.xlPreparar(url, {"Accept: */*"}, token, resposta)) return resposta;
  ContextoCorpoLimitado corpo{&resposta.corpo, limite, false};
  curl_easy_setopt(t.easy(), CURLOPT_HTTPGET, 1L);
  // Stops early when the server announces a larger size. The write callback still counts, since
  // the size may be missing, and because libcurl reads 0 as no limit.
  curl_easy_setopt(t.easy(), CURLOPT_MAXFILESIZE_LARGE, xnLimiteCurl(limite));
  curl_easy_setopt(t.easy(), CURLOPT_WRITEFUNCTION, xnCurlCorpoLimitado);
  curl_easy_setopt(t.easy(), CURLOPT_WRITEDATA, &corpo);
  curl_easy_setopt(t.easy(), CURLOPT_TIMEOUT, segundos);
  ContextoProgresso contexto{&progresso, cancelar, false};
  t.xProgresso(contexto);
  const CURLcode codigo = t.xnExecutar();
  if (codigo == CURLE_OK) {
    t.xLerStatus(resposta);
    return resposta;
  }
  if (codigo == CURLE_ABORTED_BY_CALLBACK) {
    // Tested ahead of the size limit, so a cancelled download is reported as cancelled.
    resposta.erro = "cancelado";
  } else if (corpo.excedido || codigo == CURLE_FILESIZE_EXCEEDED) {
    resposta.erro = "arquivo maior que o permitido";
  } else {
    resposta.erro = xaErroCurl(codigo);
  }
  // A partial file is never handed over: after a failure the body is empty. A completed 404
  // returned earlier and keeps its error page.
  resposta.corpo.clear();
  return resposta;
}

RespostaHttp xoBaixarParaArquivo(const std::string& url, const std::string& token,
                                 const std::filesystem::path& destino, std::uint64_t limite,
                                 const ProgressoHttp& progresso,
                                 const std::atomic<bool>* cancelar) {
  return xoBaixarParaArquivo(url, token, destino, limite, TemposHttp{}, progresso, cancelar);
}

RespostaHttp xoBaixarParaArquivo(const std::string& url, const std::string& token,
                                 const std::filesystem::path& destino, std::uint64_t limite,
                                 const TemposHttp& tempos, const ProgressoHttp& progresso,
                                 const std::atomic<bool>* cancelar) {
  RespostaHttp resposta;
  std::error_code ignorado;
  // A new file only: an existing file or link there is left alone, and no one
  // else may read what arrives.
  const int fd =
      ::open(destino.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // The customer sees the path; the system's reason goes to the log.
  const auto xNaoGravou = [&](int codigo) {
    resposta.erro = "não foi possível gravar " + xaTextoCaminho(destino);
    xLogAviso("download: " + xaComErro(resposta.erro, codigo) + ": " +
              std::generic_category().message(codigo));
  };
  if (fd < 0) {
    // errno is passed by value as the first thing, because the calls that follow may change it.
    xNaoGravou(errno);
    return resposta;
  }
  // From here on the stream owns the descriptor, and fclose closes both. Only when fdopen fails
  // does the descriptor have to be closed on its own.
  std::FILE* arquivo = ::fdopen(fd, "wb");
  if (arquivo == nullptr) {
    xNaoGravou(errno);
    ::close(fd);
    // This call created the file, so it may remove it. When the open itself failed nothing is
    // removed, because what lies at `destino` belongs to someone else.
    std::filesystem::remove(destino, ignorado);
    return resposta;
  }
  Transferencia t;
  if (!t.xlPreparar(url, {"Accept: */*"}, token, resposta, tempos.segundosConexao)) {
    std::fclose(arquivo);
    std::filesystem::remove(destino, ignorado);
    return resposta;
  }
  ContextoArquivo saida;
  saida.arquivo = arquivo;
  saida.limite = limite;
  curl_easy_setopt(t.easy(), CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(t.easy(), CURLOPT_MAXFILESIZE_LARGE, xnLimiteCurl(limite));
  curl_easy_setopt(t.easy(), CURLOPT_WRITEFUNCTION, xnCurlParaArquivo);
  curl_easy_setopt(t.easy(), CURLOPT_WRITEDATA, &saida);
  // Takes the place of a total time-out, which a large file on a slow line would hit. By default,
  // an average under 512 bytes per second for 60 seconds ends the transfer.
  curl_easy_setopt(t.easy(), CURLOPT_LOW_SPEED_LIMIT, tempos.bytesPorSegundoMinimo);
  curl_easy_setopt(t.easy(), CURLOPT_LOW_SPEED_TIME, tempos.segundosLentoMaximo);
  ContextoProgresso contexto{&progresso, cancelar, false};
  t.xProgresso(contexto);
  const CURLcode codigo = t.xnExecutar();
  // On disk before success is reported: the self-update runs what it got.
  const bool gravado = std::fflush(arquivo) == 0 && ::fsync(fd) == 0;
  // fclose stands on the left so that it runs even when flushing failed; otherwise the stream
  // would leak. It also has to come before the file is read or removed below.
  const bool fechou = std::fclose(arquivo) == 0 && gravado;
  // A transfer that went well but couldn't be stored falls through to the write error below, since
  // `fechou` is false.
  if (codigo == CURLE_OK && fechou) {
    t.xLerStatus(resposta);
  } else if (codigo == CURLE_ABORTED_BY_CALLBACK) {
    resposta.erro = "cancelado";
  } else if (saida.excedido || codigo == CURLE_FILESIZE_EXCEEDED) {
    resposta.erro = "arquivo maior que o permitido";
  } else if (saida.falhaGravacao || !fechou) {
    resposta.erro = "falha ao gravar " + xaTextoCaminho(destino) + " (disco cheio?)";
  } else {
    resposta.erro = xaErroCurl(codigo);
  }
  // Any other completed status wrote an error page into the file. Its first 4096 bytes move to
  // `corpo` and the file goes, so a 404 never looks like a download.
  if (resposta.concluida && (resposta.status == 200 || resposta.status == 206)) return resposta;
  if (resposta.concluida && !xlLerInicio(destino, resposta.corpo)) resposta.corpo.clear();
  std::filesystem::remove(destino, ignorado);
  return resposta;
}

ResultadoTesteHttps xoTestarHttps(const std::string& url) {
  ResultadoTesteHttps resultado;
  CURL* easy = curl_easy_init();
  if (easy == nullptr) {
    resultado.erro = "falha ao iniciar libcurl";
    return resultado;
  }
  // Receives the page only to keep libcurl from printing it to standard output. The 1 MiB limit
  // applies here too, so a larger page makes the test fail.
  std::string descartado;
  if (!xlConfigurarSegurancaCurl(easy, "https")) {
    resultado.erro = kErroSegurancaCurl;
    curl_easy_cleanup(easy);
    return resultado;
  }
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, kSegundosTesteHttps);
  // Must be set before the transfer, or libcurl doesn't collect the certificate fields read below.
  curl_easy_setopt(easy, CURLOPT_CERTINFO, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, xnCurlCorpo);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &descartado);
  const CURLcode codigo = curl_easy_perform(easy);
  if (codigo != CURLE_OK) {
    resultado.erro = xaErroCurl(codigo);
    curl_easy_cleanup(easy);
    return resultado;
  }
  resultado.concluida = true;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &resultado.status);
  curl_certinfo* certificados = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_CERTINFO, &certificados) == CURLE_OK &&
      certificados != nullptr && certificados->num_of_certs > 0) {
    // Entry 0 is the server's own certificate and later ones are its issuers. The list belongs to
    // the handle, so the texts are copied before the cleanup.
    for (curl_slist* linha = certificados->certinfo[0]; linha != nullptr; linha = linha->next) {
      const std::string texto = linha->data;
      if (xlComecaCom(texto, "Expire date:")) {
        // 12 is the length of "Expire date:", as 8 is that of "Subject:" below. A field that
        // doesn't appear leaves its text empty without failing the test.
        resultado.validade = xaAparar(texto.substr(12));
      } else if (xlComecaCom(texto, "Subject:")) {
        resultado.assunto = xaAparar(texto.substr(8));
      }
    }
  }
  curl_easy_cleanup(easy);
  return resultado;
}

}  // namespace vantor
