#pragma once

// HTTPS transfers with the support server over the libcurl easy interface.
// Every call is synchronous, owns its own handle and keeps nothing between
// calls; any thread may call, several at once.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vantor {

// Result of the request operations. A transfer that received an HTTP status
// is `concluida` whatever the status is (404, 500, a redirect): judging it is
// the caller's business; `erro` is set only when `concluida` is false.
struct RespostaHttp {
  bool concluida = false;
  long status = 0;
  std::string corpo;
  std::string erro;
  std::map<std::string, std::string> cabecalhos;  // last response, names in lower case
};

// The file part of a multipart upload. `bytes` belongs to the caller and must
// live until the call returns.
struct ArquivoMultipart {
  std::string nomeCampo;     // required
  std::string nomeArquivo;   // empty: "arquivo"
  std::string tipoConteudo;  // empty: "application/octet-stream"
  const std::string* bytes = nullptr;
};

struct ResultadoTesteHttps {
  bool concluida = false;
  long status = 0;
  std::string erro;
  std::string validade;  // expiry of the server's certificate, as libcurl words it
  std::string assunto;   // subject of the server's certificate
};

using ProgressoHttp = std::function<void(unsigned long long feito, unsigned long long total)>;

// Time limits of a transfer, given by the caller. The defaults are the
// production values; tests pass shorter ones.
struct TemposHttp {
  long segundosConexao = 20;         // connection and TLS handshake
  long bytesPorSegundoMinimo = 512;  // a file download slower than this...
  long segundosLentoMaximo = 60;     // ...for this long is abandoned
  long segundosPostJson = 60;        // total time of a JSON POST
};

// Once at program start, before any thread that transfers exists; once at the end.
void xIniciarCurlGlobal();
void xEncerrarCurlGlobal();

// The transport rules every transfer shares: TLS 1.2 or newer, peer and host
// name verified against the system's certificate store, only the given
// protocols ("https" or "wss"), no redirects, connect time-out, User-Agent.
// False when libcurl refused one of the security rules: the handle must not
// be used then (the callers fail with kErroSegurancaCurl).
bool xlConfigurarSegurancaCurl(void* easy, const char* protocolos,
                               long segundosConexao = TemposHttp{}.segundosConexao);
inline constexpr const char* kErroSegurancaCurl =
    "libcurl recusou as regras de segurança da conexão";

// "libcurl <version> (<TLS library>)" followed by the WebSocket framing library.
std::string xaVersaoCurl();
// Whether the WebSocket transport can run: libcurl with HTTPS (its connect-only
// TLS carries the connection) and the framing library linked in.
bool xlCurlSuportaWebSocket();

// libcurl header callback: stores "name: value" lines in the
// std::map<std::string, std::string> given as user pointer (name trimmed and
// in lower case, value trimmed); a status line empties the map. Never aborts.
std::size_t xnCurlCabecalho(char* dados, std::size_t tamanho, std::size_t quantidade, void* mapa);

// JSON POST with a total time-out of TemposHttp::segundosPostJson (60 s).
RespostaHttp xoPostJson(const std::string& url, const std::string& json, const std::string& token,
                        const TemposHttp& tempos = {});
RespostaHttp xoGetJson(const std::string& url, const std::string& token, long segundos,
                       const TemposHttp& tempos = {});
RespostaHttp xoPostMultipart(const std::string& url, const std::string& token,
                             const std::vector<std::pair<std::string, std::string>>& campos,
                             const ArquivoMultipart& arquivo, long segundos,
                             const ProgressoHttp& progresso, const std::atomic<bool>* cancelar);
// Download into memory of at most `limite` bytes.
RespostaHttp xoBaixarArquivo(const std::string& url, const std::string& token, std::uint64_t limite,
                             long segundos, const ProgressoHttp& progresso,
                             const std::atomic<bool>* cancelar);
// Download into a file of at most `limite` bytes, with no total time-out but
// abandoned when it stalls. The file is created new with mode 0600 (an
// existing file or link at `destino` is refused and left alone) and is on
// disk (fsync) before success is reported. It stays only for a completed
// 200 or 206.
// `tempos`: the connection time and the stall rule (the production ones in
// the first form).
RespostaHttp xoBaixarParaArquivo(const std::string& url, const std::string& token,
                                 const std::filesystem::path& destino, std::uint64_t limite,
                                 const ProgressoHttp& progresso, const std::atomic<bool>* cancelar);
RespostaHttp xoBaixarParaArquivo(const std::string& url, const std::string& token,
                                 const std::filesystem::path& destino, std::uint64_t limite,
                                 const TemposHttp& tempos, const ProgressoHttp& progresso,
                                 const std::atomic<bool>* cancelar);

// HTTPS GET of 30 s at most that also reads the server's certificate.
ResultadoTesteHttps xoTestarHttps(const std::string& url);

}  // namespace vantor
