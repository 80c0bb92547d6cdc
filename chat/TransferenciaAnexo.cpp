/*
 * Uploads and downloads one chat attachment at a time and turns the outcome into a result struct
 * instead of throwing for a refused transfer. Both directions take the token at the start, send
 * progress through a throttle made for that one transfer, and share xaErroAnexo for the reason of
 * a failure. A download is checked for status and exact size before anything is written, and for
 * opening also for being a known image. The calls block until the transfer ends.
 */
#include "chat/TransferenciaAnexo.h"

#include <algorithm>

#include "base/Arquivos.h"
#include "chat/TextosChat.h"
#include "servidor/RespostasApi.h"

namespace vantor {

namespace {

// Used with "<=" below, so a gap of exactly 250,000,000 ns passes. The clock gives whole
// milliseconds: 249 ms is held back and 250 ms goes through.
constexpr std::int64_t kIntervaloProgressoNs = 249'999'999;
constexpr std::uint64_t kFolgaDownload = 65536;
constexpr std::uint64_t kMaximoDownload = 536870912;

// The HTTP client's progress, throttled on `relogio`, as the texts of `prefixo`.
ProgressoHttp xoProgresso(const std::string& prefixo, const ProgressoAnexo& progresso,
                          Relogio& relogio) {
  // Held by shared_ptr because std::function copies its callable: every copy must share one
  // throttle state. The clock is captured by reference and must outlive the returned function.
  auto limitador = std::make_shared<LimitadorProgresso>();
  return [prefixo, progresso, limitador, &relogio](unsigned long long feito,
                                                   unsigned long long total) {
    // An empty progress function is tested first, so nothing is formatted or timed for a caller
    // that wants no reports.
    if (progresso && limitador->xlReportar(relogio.xnAgoraMs() * 1'000'000)) {
      progresso(prefixo + xaPercentual(feito, total));
    }
  };
}

std::string xaToken(const ConfigAnexosChat& config) {
  return config.token ? config.token() : std::string();
}

}  // namespace

bool LimitadorProgresso::xlReportar(std::int64_t agoraNs) {
  // A report held back leaves `ultimo` alone, so the interval runs from the last report let
  // through and a steady stream of calls cannot postpone the next one forever.
  if (!primeiro && agoraNs - ultimo <= kIntervaloProgressoNs) return false;
  primeiro = false;
  ultimo = agoraNs;
  return true;
}

std::string xaPercentual(unsigned long long feito, unsigned long long total) {
  if (total == 0) return xaTamanhoLegivel(static_cast<std::int64_t>(feito));
  // The fraction is cut, not rounded: 2 of 3 gives 66 and 999 of 1000 gives 99, so "100%" appears
  // only once everything has arrived. The long double keeps feito * 100 from overflowing.
  const unsigned long long parte =
      feito >= total
          ? 100
          : static_cast<unsigned long long>(static_cast<long double>(feito) * 100 / total);
  return std::to_string(std::min<unsigned long long>(parte, 100)) + "%";
}

std::string xaErroAnexo(const RespostaHttp& resposta) {
  // With a completed exchange the server's own message wins, then the special text for 413, then
  // the bare status. Without one, the client's error tells a cancel from a lost connection.
  if (resposta.concluida) {
    const std::string api = xaMensagemErroApi(resposta.corpo);
    if (!api.empty()) return api;
    if (resposta.status == 413) return "arquivo grande demais para o servidor";
    return "o servidor recusou (HTTP " + std::to_string(resposta.status) + ")";
  }
  if (resposta.erro == "cancelado") return "cancelado";
  return "sem conexão com o servidor (" + resposta.erro + ")";
}

std::uint64_t xnLimiteDownloadAnexo(std::int64_t limite, std::int64_t tamanho) {
  const std::uint64_t maior =
      std::max(static_cast<std::uint64_t>(limite), static_cast<std::uint64_t>(tamanho));
  // Compared before adding, so the sum cannot overflow. A negative argument turns into a huge
  // unsigned value and ends at this cap. With a limit of 20971520 and a smaller attachment the
  // result is 21037056.
  if (maior >= kMaximoDownload - kFolgaDownload) return kMaximoDownload;
  return maior + kFolgaDownload;
}

ResultadoEnvioAnexo xoEnviarAnexo(const ConfigAnexosChat& config, std::int64_t chamadoId,
                                  const std::string& nome, const std::string& tipo,
                                  std::shared_ptr<const std::string> bytes,
                                  const std::filesystem::path& caminho,
                                  const ProgressoAnexo& progresso,
                                  const std::atomic<bool>* cancelar) {
  ResultadoEnvioAnexo resultado;
  if (!bytes) {
    auto lidos = std::make_shared<std::string>();
    // The sign is tested before the cast, which would turn a negative limit into an enormous one.
    if (config.limite < 0 ||
        !xlLerArquivo(caminho, *lidos, static_cast<unsigned long long>(config.limite))) {
      resultado.erro = "não foi possível ler o arquivo (em uso ou grande demais)";
      return resultado;
    }
    bytes = std::move(lidos);
  }
  ArquivoMultipart arquivo;
  arquivo.nomeCampo = "arquivo";
  arquivo.nomeArquivo = nome;
  arquivo.tipoConteudo = tipo;
  // A bare pointer: the shared_ptr `bytes` keeps the content alive until the blocking post
  // returns.
  arquivo.bytes = bytes.get();
  const RespostaHttp resposta = xoPostMultipart(
      config.url, xaToken(config), {{"chamadoId", std::to_string(chamadoId)}}, arquivo,
      config.segundosTransferencia,
      xoProgresso("Enviando anexo " + nome + "... ", progresso, config.relogio), cancelar);
  if (!resposta.concluida || (resposta.status != 200 && resposta.status != 201)) {
    resultado.erro = xaErroAnexo(resposta);
    return resultado;
  }
  std::string motivo;
  // On success `erro` stays empty, which is how the caller knows that the attachment was sent and
  // `anexo` is filled.
  if (!xlValidarRespostaAnexo(resposta.corpo, resultado.anexo, motivo)) {
    resultado.erro = "resposta inválida do servidor (" + motivo + ")";
  }
  return resultado;
}

ResultadoDownloadAnexo xoBaixarAnexo(const ConfigAnexosChat& config, const AnexoChat& anexo,
                                     bool abrir, const std::filesystem::path& alvo,
                                     std::uint64_t limite, const ProgressoAnexo& progresso,
                                     const std::atomic<bool>* cancelar) {
  ResultadoDownloadAnexo resultado;
  const RespostaHttp resposta = xoBaixarArquivo(
      config.url + "?id=" + std::to_string(anexo.id), xaToken(config), limite,
      config.segundosTransferencia,
      xoProgresso("Baixando " + anexo.nome + "... ", progresso, config.relogio), cancelar);
  if (!resposta.concluida || resposta.status != 200) {
    resultado.texto = "Não foi possível baixar o anexo: " + xaErroAnexo(resposta);
    return resultado;
  }
  // A negative announced size is refused before the cast. This test stands ahead of both the
  // saving and the opening branch, so a body of the wrong length reaches neither.
  if (anexo.tamanho < 0 || resposta.corpo.size() != static_cast<std::uint64_t>(anexo.tamanho)) {
    resultado.texto = "O anexo baixado não confere com o tamanho informado pelo servidor.";
    return resultado;
  }
  std::string erro;
  if (!abrir) {
    if (!xlGravarArquivoAtomico(alvo, resposta.corpo, false, erro)) {
      resultado.texto = "Não foi possível salvar o anexo: " + erro;
      return resultado;
    }
    resultado.sucesso = true;
    resultado.texto = "Anexo salvo em " + xaTextoCaminho(alvo);
    return resultado;
  }
  // The type comes from the received bytes, not from the attachment's name, and also supplies the
  // extension of the file to be opened.
  const std::string extensao = xaTipoImagemPorConteudo(resposta.corpo);
  if (extensao.empty()) {
    resultado.texto = "O arquivo não é uma imagem que possa ser aberta; use Salvar...";
    return resultado;
  }
  const std::filesystem::path pasta = config.pastaTemporaria / "chat";
  if (!xlCriarPastaRestrita(pasta, erro)) {
    resultado.texto = "Não foi possível preparar a pasta temporária: " + erro;
    return resultado;
  }
  // Named by id, so the name the attachment carries plays no part in the path, and opening the
  // same image again targets the same file.
  const std::filesystem::path arquivo =
      pasta / ("anexo-" + std::to_string(anexo.id) + "." + extensao);
  if (!xlGravarArquivoAtomico(arquivo, resposta.corpo, false, erro)) {
    resultado.texto = "Não foi possível gravar a imagem: " + erro;
    return resultado;
  }
  resultado.sucesso = true;
  // `texto` stays empty here: the caller gets the path to open and no notice.
  resultado.caminho = arquivo;
  return resultado;
}

}  // namespace vantor
