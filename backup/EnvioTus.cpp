/*
 * Uploads one file with resumable HTTP requests: a POST creates the upload and yields its URL,
 * PATCHes carry the chunks, and a HEAD finds where to resume after a failed chunk. xlEnviar drives
 * the other three methods and owns the retries and waits; each of them makes a single attempt and
 * reports a text. They share the curl handle in conexao_, which exists only while xlEnviar runs,
 * and wrap it in a Requisicao for each request. The curl callbacks work on locals of the calling
 * method through raw pointers, so those locals must live until the request has run. After its
 * start at 0, the offset moves only to values the server reported and that passed validation.
 */
#include "backup/EnvioTus.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "base/Arquivos.h"
#include "base/Catalogo.h"
#include "base/Cripto.h"
#include "base/Log.h"
#include "base/Texto.h"
#include "base/Validacao.h"
#include "servidor/Http.h"

namespace vantor {
namespace fs = std::filesystem;

namespace {

// A creation reply is cut at this many bytes while it arrives, and again at kDetalheMaximo once it
// has been trimmed for display.
constexpr std::size_t kCorpoCriacaoGuardado = 1024;
constexpr std::size_t kDetalheMaximo = 200;

// One request: the upload's easy handle, reset for it (so the connection,
// its TLS session and the loaded certificates carry over from the previous
// request), or a handle of its own; the header list and an own handle are
// freed on every way out.
class Requisicao {
 public:
  // The reset matters only for a shared handle: without it, options of the previous request, such
  // as NOBODY or the PATCH verb, would leak into this one. curl_easy_init may return null, which
  // xlPreparar turns into a failure.
  explicit Requisicao(CURL* compartilhado)
      : easy_(compartilhado != nullptr ? compartilhado : curl_easy_init()),
        proprio_(compartilhado == nullptr) {
    if (!proprio_) curl_easy_reset(easy_);
  }
  ~Requisicao() {
    if (easy_ != nullptr) {
      if (proprio_) {
        curl_easy_cleanup(easy_);
      } else {
        // A shared handle outlives this object and libcurl does not copy the header list, so the
        // pointer is detached before the list is freed below.
        curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, nullptr);
      }
    }
    if (lista_ != nullptr) curl_slist_free_all(lista_);
  }
  // A copy would free the same header list, and perhaps the same handle, twice.
  Requisicao(const Requisicao&) = delete;
  Requisicao& operator=(const Requisicao&) = delete;

  // Handle, transport rules and headers; false when libcurl fails.
  bool xlPreparar(const std::string& url, std::initializer_list<std::string> cabecalhos) {
    if (easy_ == nullptr) return false;
    // This has to follow the reset in the constructor, which would otherwise wipe the options set
    // here.
    if (!xlConfigurarSegurancaCurl(easy_, "https")) return false;
    for (const std::string& linha : cabecalhos) {
      // On failure curl_slist_append returns null and leaves the old list intact. Keeping the
      // result apart leaves lista_ pointing at that list, so the destructor can still free it.
      curl_slist* nova = curl_slist_append(lista_, linha.c_str());
      if (nova == nullptr) return false;
      lista_ = nova;
    }
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    // libcurl copies the URL but keeps only the pointer to the list, so this object must stay
    // alive until xnExecutar has returned.
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, lista_);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, xnCurlCabecalho);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, &cabecalhos_);
    return true;
  }

  CURL* easy() const { return easy_; }
  // A missing header and an empty one both give "", which the validators of the callers reject.
  // The string is static because a reference to it is returned. The lookups use lower-case names.
  const std::string& xaCabecalho(const std::string& nome) const {
    static const std::string vazio;
    const auto it = cabecalhos_.find(nome);
    return it == cabecalhos_.end() ? vazio : it->second;
  }
  // Tells an absent header from an empty one, which xaCabecalho cannot; xlConsultarOffset needs
  // this for the optional Upload-Length.
  bool xlTemCabecalho(const std::string& nome) const { return cabecalhos_.count(nome) != 0; }

  // `status` stays 0 when no response arrived. It can be set even though the result is an error,
  // for example when the transfer broke after the status line, so callers test the returned code
  // first.
  CURLcode xnExecutar(long& status) {
    const CURLcode codigo = curl_easy_perform(easy_);
    status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    return codigo;
  }

 private:
  CURL* easy_;
  // True when this object created the handle and must clean it up; a shared handle belongs to the
  // caller.
  bool proprio_;
  curl_slist* lista_ = nullptr;
  std::map<std::string, std::string> cabecalhos_;
};

// Keeps the start of the body and drops the rest, but reports everything as consumed, because a
// smaller return value makes libcurl abort the transfer. With 1000 bytes stored and 300 arriving,
// 24 are appended and 300 returned.
std::size_t xnGuardarCorpo(char* dados, std::size_t tamanho, std::size_t quantidade,
                           void* destino) {
  const std::size_t total = tamanho * quantidade;
  auto& corpo = *static_cast<std::string*>(destino);
  if (corpo.size() < kCorpoCriacaoGuardado) {
    corpo.append(dados, std::min(total, kCorpoCriacaoGuardado - corpo.size()));
  }
  return total;
}

// Without a write callback libcurl would print the response body on standard output.
std::size_t xnDescartar(char*, std::size_t tamanho, std::size_t quantidade, void*) {
  return tamanho * quantidade;
}

// The body of one PATCH: `restante` bytes from the descriptor's position.
struct LeituraParte {
  int fd = -1;
  std::int64_t restante = 0;
};

// Feeds libcurl at most `restante` bytes, so the body ends at the chunk's border even though the
// file goes on: with 100 bytes left and a 512 KiB buffer it reads 100, and the next call returns
// 0, which means end of body.
std::size_t xnLerParte(char* buffer, std::size_t tamanho, std::size_t quantidade, void* estado) {
  auto& leitura = *static_cast<LeituraParte*>(estado);
  const std::int64_t pedido =
      std::min<std::int64_t>(static_cast<std::int64_t>(tamanho * quantidade), leitura.restante);
  if (pedido <= 0) return 0;
  ssize_t lidos;
  // A signal can interrupt the read before any byte arrives; that is no file error, so it is
  // repeated.
  do {
    lidos = ::read(leitura.fd, buffer, static_cast<std::size_t>(pedido));
  } while (lidos < 0 && errno == EINTR);
  if (lidos <= 0) return CURL_READFUNC_ABORT;  // the file shrank or failed: never send less
  leitura.restante -= lidos;
  return static_cast<std::size_t>(lidos);
}

// `base` is the chunk's offset and `total` the size of the whole file, so percentages cover the
// file and not the chunk. `ultimo` starts at -1 so that 0 percent also counts as a change.
struct ProgressoParte {
  std::int64_t base = 0;
  std::int64_t total = 0;
  const ProgressoEnvio* progresso = nullptr;
  const std::atomic<bool>* cancelar = nullptr;
  int ultimo = -1;
};

// libcurl calls this during the transfer, also while no data moves, and a nonzero return aborts
// the request; this is how a cancel stops a PATCH halfway. With base 5242880, total 20971520 and
// 5242880 bytes sent, the result is 10485760 * 100 / 20971520 = 50.
int xnProgressoCurl(void* estado, curl_off_t, curl_off_t, curl_off_t, curl_off_t enviados) {
  auto& p = *static_cast<ProgressoParte*>(estado);
  if (p.cancelar != nullptr && p.cancelar->load()) return 1;
  if (p.progresso == nullptr || !*p.progresso || p.total <= 0) return 0;
  const std::int64_t percentual = (p.base + static_cast<std::int64_t>(enviados)) * 100 / p.total;
  // libcurl calls far more often than the whole percentage changes, so repeats are swallowed here.
  if (percentual != p.ultimo) {
    p.ultimo = static_cast<int>(percentual);
    (*p.progresso)(static_cast<int>(std::min<std::int64_t>(percentual, 100)));
  }
  return 0;
}

// 1..18 ASCII digits ("0" included): no sign, no blank.
bool xlOffsetValido(const std::string& texto, std::int64_t& valor) {
  // Eighteen digits stay below 10^18, which fits in 64 signed bits, so the sum below cannot
  // overflow. On failure `valor` is left untouched.
  if (texto.empty() || texto.size() > 18) return false;
  std::int64_t numero = 0;
  for (const char c : texto) {
    if (c < '0' || c > '9') return false;
    numero = numero * 10 + (c - '0');
  }
  valor = numero;
  return true;
}

// The server's explanation of a refused creation, when it is a short display
// text: trimmed, tabs and line breaks as blanks, at most 200 bytes without a
// cut character at the end.
std::string xaDetalheRecusa(const std::string& corpo) {
  std::string detalhe = xaAparar(corpo);
  for (char& c : detalhe) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  if (detalhe.size() > kDetalheMaximo) {
    detalhe.resize(kDetalheMaximo);
    // In UTF-8 the bytes 10xxxxxx continue a character. The loop drops those at the end and the
    // next test drops their lead byte, so a multi-byte character at the cut goes away whole, even
    // one that just fitted. If "é" (C3 A9) ends at byte 200, both bytes go and 198 remain; if only
    // C3 fitted, 199 remain.
    while (!detalhe.empty() && (static_cast<unsigned char>(detalhe.back()) & 0xC0) == 0x80) {
      detalhe.pop_back();
    }
    if (!detalhe.empty() && static_cast<unsigned char>(detalhe.back()) >= 0xC0) detalhe.pop_back();
  }
  // Text that fails the display rule becomes "", and xlCriar then reports the HTTP status alone.
  return xlTextoExibivelValido(detalhe, kDetalheMaximo) ? detalhe : std::string();
}

std::string xaDecimal(std::int64_t valor) { return std::to_string(valor); }

}  // namespace

std::string xaMontarUploadMetadata(const MetadadosTus& m, const Catalogo& catalogo) {
  if (!xlHex64Valido(m.token) || !catalogo.xlSistemaValido(m.sistema) ||
      !xlIdNumericoValido(m.pedidoId) || !xlSha256Valido(m.sha256) ||
      !catalogo.xlNomeArquivoBackupValido(m.nomeArquivo)) {
    return "";
  }
  // Blank and comma separate the keys and pairs of this header, and Base64 keeps both out of the
  // values. The number is encoded as its decimal text: 42 becomes "NDI=".
  return "token " + xaBase64Codificar(m.token) + ",sistema " + xaBase64Codificar(m.sistema) +
         ",pedidoId " + xaBase64Codificar(xaDecimal(m.pedidoId)) + ",sha256 " +
         xaBase64Codificar(m.sha256) + ",nomeArquivo " + xaBase64Codificar(m.nomeArquivo);
}

// Both accepted forms are reduced to a path beginning with "/" and rebuilt on urlServidor, so the
// chunks go to the configured server whatever the Location says. The slash added to the prefix
// keeps out a host whose name merely begins with the same text. An empty Location matches neither
// form.
std::string xaResolverLocalizacaoTus(const std::string& urlServidor,
                                     const std::string& localizacao) {
  if (!xlUrlServidorValida(urlServidor)) return "";
  std::string caminho;
  if (xlComecaCom(localizacao, "/")) {
    caminho = localizacao;
  } else if (xlComecaCom(localizacao, urlServidor + "/")) {
    caminho = localizacao.substr(urlServidor.size());
  } else {
    return "";
  }
  return xlCaminhoTusValido(caminho) ? urlServidor + caminho : std::string();
}

EnvioTus::EnvioTus(std::string criacao, std::string servidor, Catalogo catalogoSistemas,
                   TemposTus tempos, Relogio& relogio)
    : urlCriacao(std::move(criacao)),
      urlServidor(std::move(servidor)),
      catalogo(std::move(catalogoSistemas)),
      tempos(tempos),
      relogio(relogio) {}

// `recusado` separates a final answer from one worth repeating: it is true only for 4xx, while
// transport errors, other statuses and an unusable Location leave it false and xlEnviar tries
// again.
bool EnvioTus::xlCriar(std::int64_t tamanho, const std::string& metadados, std::string& urlUpload,
                       bool& recusado, std::string& erro) {
  recusado = false;
  Requisicao r(static_cast<CURL*>(conexao_));
  if (!r.xlPreparar(urlCriacao, {"Tus-Resumable: 1.0.0", "Upload-Length: " + xaDecimal(tamanho),
                                 "Upload-Metadata: " + metadados})) {
    erro = "falha ao iniciar libcurl";
    return false;
  }
  std::string corpo;
  curl_easy_setopt(r.easy(), CURLOPT_POST, 1L);
  // An explicit empty body is needed: with POST set and no fields, libcurl would ask the read
  // callback for data.
  curl_easy_setopt(r.easy(), CURLOPT_POSTFIELDS, "");
  curl_easy_setopt(r.easy(), CURLOPT_POSTFIELDSIZE, 0L);
  curl_easy_setopt(r.easy(), CURLOPT_TIMEOUT, tempos.segundosCriacao);
  curl_easy_setopt(r.easy(), CURLOPT_WRITEFUNCTION, xnGuardarCorpo);
  curl_easy_setopt(r.easy(), CURLOPT_WRITEDATA, &corpo);
  long status = 0;
  const CURLcode codigo = r.xnExecutar(status);
  if (codigo != CURLE_OK) {
    erro = std::string("criação do upload: ") + curl_easy_strerror(codigo);
    return false;
  }
  if (status >= 400 && status <= 499) {
    recusado = true;
    erro = "upload recusado pelo servidor (HTTP " + std::to_string(status) + ")";
    const std::string detalhe = xaDetalheRecusa(corpo);
    if (!detalhe.empty()) erro += ": " + detalhe;
    return false;
  }
  // Only 201 counts as created; any other status outside 4xx ends in the last error below.
  if (status == 201) {
    urlUpload = xaResolverLocalizacaoTus(urlServidor, r.xaCabecalho("location"));
    if (urlUpload.empty()) {
      erro = "servidor devolveu Location inválido para o upload";
      return false;
    }
    return true;
  }
  erro = "criação do upload recusada pelo servidor (HTTP " + std::to_string(status) + ")";
  return false;
}

// Opens and positions the file anew for each attempt, so a failed one leaves no stale read
// position behind. `novoOffset` is written only on success.
bool EnvioTus::xlEnviarParte(const std::string& urlUpload, const fs::path& arquivo,
                             std::int64_t offset, std::int64_t comprimento, std::int64_t tamanho,
                             std::int64_t& novoOffset, const ProgressoEnvio& progresso,
                             const std::atomic<bool>* cancelar, std::string& erro) {
  Descritor fd(::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.xnValor() < 0) {
    erro = "não foi possível abrir o arquivo do backup";
    return false;
  }
  if (::lseek(fd.xnValor(), static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(offset)) {
    erro = "falha ao posicionar no arquivo do backup";
    return false;
  }
  Requisicao r(static_cast<CURL*>(conexao_));
  // The empty "Expect:" removes the header libcurl may add to uploads, which would make it wait
  // for a 100 response before sending the body.
  if (!r.xlPreparar(urlUpload,
                    {"Tus-Resumable: 1.0.0", "Content-Type: application/offset+octet-stream",
                     "Upload-Offset: " + xaDecimal(offset), "Expect:"})) {
    erro = "falha ao iniciar libcurl";
    return false;
  }
  // The callbacks hold pointers to these two locals, which must therefore outlive xnExecutar. Both
  // start at this chunk's offset: one through the descriptor's position, the other as the base of
  // the percentage.
  LeituraParte leitura{fd.xnValor(), comprimento};
  ProgressoParte andamento{offset, tamanho, &progresso, cancelar, -1};
  curl_easy_setopt(r.easy(), CURLOPT_UPLOAD, 1L);
  // UPLOAD alone would send a PUT; this replaces only the verb and keeps the body handling.
  curl_easy_setopt(r.easy(), CURLOPT_CUSTOMREQUEST, "PATCH");
  curl_easy_setopt(r.easy(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(comprimento));
  curl_easy_setopt(r.easy(), CURLOPT_READFUNCTION, xnLerParte);
  curl_easy_setopt(r.easy(), CURLOPT_READDATA, &leitura);
  // Larger blocks than libcurl's default keep a fast line busy with fewer
  // read calls and TLS records.
  curl_easy_setopt(r.easy(), CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);
  curl_easy_setopt(r.easy(), CURLOPT_XFERINFOFUNCTION, xnProgressoCurl);
  curl_easy_setopt(r.easy(), CURLOPT_XFERINFODATA, &andamento);
  // libcurl has progress switched off by default; without this line xnProgressoCurl would not be
  // called and neither progress nor cancelling would work during a chunk.
  curl_easy_setopt(r.easy(), CURLOPT_NOPROGRESS, 0L);
  // A chunk has no total time limit, only a minimum speed, so a slow line that keeps moving is not
  // cut off. At the default 1024 bytes per second, 5 MiB take 5120 seconds.
  curl_easy_setopt(r.easy(), CURLOPT_LOW_SPEED_LIMIT, tempos.bytesPorSegundoMinimo);
  curl_easy_setopt(r.easy(), CURLOPT_LOW_SPEED_TIME, tempos.segundosLentoMaximo);
  curl_easy_setopt(r.easy(), CURLOPT_WRITEFUNCTION, xnDescartar);
  long status = 0;
  const CURLcode codigo = r.xnExecutar(status);
  if (codigo != CURLE_OK) {
    // When the server closes the kept connection without answering, libcurl
    // wants to send the request again on a new one and fails because the
    // body cannot be read again; what happened is the missing answer. The
    // chunk is resumed from the server's offset like any other failure.
    const CURLcode causa = codigo == CURLE_SEND_FAIL_REWIND ? CURLE_GOT_NOTHING : codigo;
    erro = std::string("envio de parte: ") + curl_easy_strerror(causa);
    return false;
  }
  if (status != 204) {
    erro = "envio de parte: HTTP " + std::to_string(status);
    return false;
  }
  std::int64_t valor = 0;
  // The server may acknowledge less than was sent: for a chunk of 5242880 bytes from 0, an answer
  // of 3000000 is accepted and the next chunk starts there. An offset that does not advance is an
  // error, so the loop in xlEnviar cannot run forever on apparent successes.
  if (!xlOffsetValido(r.xaCabecalho("upload-offset"), valor) || valor <= offset ||
      valor > tamanho) {
    erro = "envio de parte: Upload-Offset inválido na resposta";
    return false;
  }
  novoOffset = valor;
  return true;
}

bool EnvioTus::xlConsultarOffset(const std::string& urlUpload, std::int64_t tamanho,
                                 std::int64_t& offsetServidor, long& status, std::string& erro) {
  status = 0;
  Requisicao r(static_cast<CURL*>(conexao_));
  if (!r.xlPreparar(urlUpload, {"Tus-Resumable: 1.0.0"})) {
    erro = "falha ao iniciar libcurl";
    return false;
  }
  // Makes the request a HEAD, so libcurl does not wait for a body.
  curl_easy_setopt(r.easy(), CURLOPT_NOBODY, 1L);
  curl_easy_setopt(r.easy(), CURLOPT_TIMEOUT, tempos.segundosConsulta);
  const CURLcode codigo = r.xnExecutar(status);
  if (codigo != CURLE_OK) {
    erro = std::string("consulta do upload: ") + curl_easy_strerror(codigo);
    return false;
  }
  if (status != 200 && status != 204) {
    erro = "consulta do upload: HTTP " + std::to_string(status);
    return false;
  }
  std::int64_t valor = 0;
  // Unlike after a PATCH, an offset equal to or below the local one is valid here: the server may
  // have kept none of the failed chunk.
  if (!xlOffsetValido(r.xaCabecalho("upload-offset"), valor) || valor > tamanho) {
    erro = "consulta do upload: Upload-Offset inválido";
    return false;
  }
  // The length is checked only when the server sends it; a different one means the upload does not
  // match this file, and resuming would mix contents.
  if (r.xlTemCabecalho("upload-length")) {
    std::int64_t comprimento = 0;
    if (!xlOffsetValido(r.xaCabecalho("upload-length"), comprimento) || comprimento != tamanho) {
      erro = "consulta do upload: Upload-Length diferente do arquivo";
      return false;
    }
  }
  offsetServidor = valor;
  return true;
}

bool EnvioTus::xlEnviar(const fs::path& arquivo, const MetadadosTus& metadados,
                        const ProgressoEnvio& progresso, const std::atomic<bool>* cancelar,
                        std::string& erro) {
  const auto cancelado = [cancelar] { return cancelar != nullptr && cancelar->load(); };
  struct stat st {};
  // An empty file is refused here, which also keeps `tamanho` above zero for the percentage
  // division further down. The size read now is the one announced for the whole upload.
  if (::stat(arquivo.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    erro = "arquivo do backup vazio ou inacessível";
    return false;
  }
  const std::int64_t tamanho = st.st_size;
  const std::string valorMetadados = xaMontarUploadMetadata(metadados, catalogo);
  if (valorMetadados.empty()) {
    erro = "metadados do upload inválidos";
    return false;
  }
  const int esperaInicial = tempos.esperaInicialMs;
  const int esperaMaxima = tempos.esperaMaximaMs;
  const auto segundos = [](int ms) { return std::to_string(ms / 1000); };

  // One handle for every request of this upload: after the creation the
  // PATCHes go over the same connection instead of a new TLS handshake (and a
  // new load of the certificate store) per chunk.
  struct Conexao {
    void*& alvo;
    explicit Conexao(void*& c) : alvo(c) { alvo = curl_easy_init(); }
    ~Conexao() {
      curl_easy_cleanup(static_cast<CURL*>(alvo));
      // Back to null, so that a single request called later makes its own handle instead of using
      // a freed one.
      alvo = nullptr;
    }
  } conexao(conexao_);
  if (conexao_ == nullptr) {
    erro = "falha ao iniciar libcurl";
    return false;
  }

  // A failed attempt's text reaches `erro` only when no attempt succeeds.
  std::string urlUpload;
  int espera = esperaInicial;
  // Up to eight attempts with a doubling wait between them: with the default times 2, 4, 8, 16,
  // 32, 60 and 60 seconds, 182 in all. A 4xx answer or a cancel ends the loop after the current
  // attempt.
  for (int tentativa = 1;; ++tentativa) {
    bool recusado = false;
    std::string erroCriacao;
    if (xlCriar(tamanho, valorMetadados, urlUpload, recusado, erroCriacao)) break;
    if (recusado || tentativa == kTentativasTus || cancelado()) {
      erro = erroCriacao;
      return false;
    }
    xLogAviso("tus: " + erroCriacao + "; nova tentativa em " + segundos(espera) + " s");
    relogio.xPausar(espera, cancelar);
    espera = std::min(espera * 2, esperaMaxima);
  }
  xLogInfo("tus: upload criado (" + xaDecimal(tamanho) + " bytes)");

  std::int64_t offset = 0;
  espera = esperaInicial;
  int falhas = 0;
  while (offset < tamanho) {
    if (cancelado()) {
      erro = "envio cancelado";
      return false;
    }
    // A 12 MiB file goes out as 5242880, 5242880 and 2097152 bytes when every chunk is
    // acknowledged in full.
    const std::int64_t comprimento = std::min(tamanho - offset, kTamanhoParteTus);
    std::int64_t novo = 0;
    std::string erroParte;
    if (xlEnviarParte(urlUpload, arquivo, offset, comprimento, tamanho, novo, progresso, cancelar,
                      erroParte)) {
      offset = novo;
      if (progresso) progresso(static_cast<int>(offset * 100 / tamanho));
      // Any progress clears both the wait and the count, so only failures in a row can end the
      // upload.
      espera = esperaInicial;
      falhas = 0;
      continue;
    }
    // Tested before the failure is counted, because a cancel aborts the PATCH and would otherwise
    // show up as a transfer error.
    if (cancelado()) {
      erro = "envio cancelado";
      return false;
    }
    if (++falhas == kTentativasTus) {
      erro = erroParte + " (após " + std::to_string(falhas) + " tentativas)";
      return false;
    }
    xLogAviso("tus: " + erroParte + "; retomando em " + segundos(espera) + " s");
    relogio.xPausar(espera, cancelar);
    espera = std::min(espera * 2, esperaMaxima);
    std::int64_t doServidor = 0;
    long status = 0;
    std::string erroConsulta;
    // The server may have stored part of the failed chunk, so its offset decides where to go on.
    // If it already holds the whole file and only the answer was lost, the loop ends without
    // another PATCH. When the query itself fails, the old offset is tried again, and only the
    // PATCH counts towards the limit.
    if (xlConsultarOffset(urlUpload, tamanho, doServidor, status, erroConsulta)) {
      offset = doServidor;
    } else if (status == 404 || status == 410) {
      erro = "o servidor descartou o upload parcial (HTTP " + std::to_string(status) + ")";
      return false;
    } else {
      xLogAviso("tus: " + erroConsulta);
    }
  }
  return true;
}

}  // namespace vantor
