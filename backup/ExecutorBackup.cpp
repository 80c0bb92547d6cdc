/*
 * Takes one backup request from local data to a file the server has checked. xoExecutar runs the
 * stages in a fixed order: validate, gather the items, compress to a partial zip, test and rename
 * it, hash it, upload it with EnvioTus and wait with xoAguardarConferencia. Each stage uses what
 * the previous one left, and a failure ends the run with a text in the result. The clock, the
 * times, the space query and the collector come in through the constructor, so a run can work with
 * substitutes.
 */
#include "backup/ExecutorBackup.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "backup/ApagarAoSair.h"
#include "backup/Compactacao.h"
#include "backup/ConferenciaBackup.h"
#include "backup/EnvioTus.h"
#include "base/Arquivos.h"
#include "base/Catalogo.h"
#include "base/Cripto.h"
#include "base/ExecucaoProcesso.h"
#include "base/LeituraProc.h"
#include "base/Log.h"
#include "base/Tempo.h"
#include "base/Texto.h"
#include "base/Validacao.h"
#include "servidor/Http.h"

namespace vantor {
namespace fs = std::filesystem;

// Counts the blocks available to ordinary users, not those reserved for root. Both factors are
// widened before the product, so it is computed in 64 bits: 1000 blocks of 4096 bytes give
// 4096000. `livre` is untouched on failure.
bool xlEspacoLivre(const fs::path& pasta, std::uint64_t& livre) {
  struct statvfs st {};
  if (::statvfs(pasta.c_str(), &st) != 0) return false;
  livre = static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
  return true;
}

// Passes an empty collector, so an executor built this way refuses requests that name a modality;
// those need the longer constructor.
ExecutorBackup::ExecutorBackup(ConfigFabrica f, ConfiguracaoLocal& c, fs::path pasta)
    : ExecutorBackup(std::move(f), c, std::move(pasta), {}, xlEspacoLivre, {}, xoRelogioSistema()) {
}

ExecutorBackup::ExecutorBackup(ConfigFabrica f, ConfiguracaoLocal& c, fs::path pasta,
                               ColetorBackup coletorArquivos, ConsultaEspaco consultaEspaco,
                               TemposBackup temposRun, Relogio& relogioRun)
    : fabrica(std::move(f)),
      configuracao(c),
      pastaTemporaria(std::move(pasta)),
      coletor(std::move(coletorArquivos)),
      espaco(std::move(consultaEspaco)),
      tempos(temposRun),
      relogio(relogioRun) {}

// Blocks the caller until the last stage ends. `conferido` is set only when the server confirmed
// the file, and `enviado` only when the upload finished but no confirmation came in time.
ResultadoBackup ExecutorBackup::xoExecutar(const PedidoBackup& pedido,
                                           const ProgressoBackup& progresso,
                                           const std::atomic<bool>* cancelar) {
  ResultadoBackup resultado;
  // Only the text is set; whatever `resultado` already holds, such as the hash, is returned with
  // it.
  const auto falhar = [&resultado](std::string mensagem) {
    resultado.mensagem = std::move(mensagem);
    return resultado;
  };
  const auto informar = [&progresso](int percentual, const std::string& etapa) {
    if (progresso) progresso(percentual, etapa);
  };
  const std::string& sistema = pedido.sistema;
  const std::string id = std::to_string(pedido.pedidoId);

  const Catalogo& catalogo = configuracao.xoCatalogo();
  if (!xlIdNumericoValido(pedido.pedidoId) || !catalogo.xlSistemaValido(sistema) ||
      !catalogo.xlModalidadeValida(sistema, pedido.modalidade)) {
    return falhar("pedido de backup inválido");
  }
  // One consistent copy of the enrolment for the whole run: the UI thread may
  // enrol the computer again meanwhile.
  const DadosAtivacao ativacao = configuracao.xoDadosAtivacao();
  if (!ativacao.ativado) return falhar("app não ativado");

  const bool comModalidade = !pedido.modalidade.empty();
  ConfigSistemaBackup config;
  // A request with a modality takes no system configuration. The type set here is neither "mysql"
  // nor "pasta", so the later steps tied to those types are skipped.
  if (comModalidade) {
    config.id = sistema;
    config.tipo = "contratante";
  } else {
    std::string erro;
    if (!configuracao.xlConfigSistema(sistema, config, erro)) return falhar(erro);
  }

  const std::string carimbo = xaCarimboArquivo();
  // The modality becomes part of both the folder and the file name: system "a" with modality "b"
  // gives "a-b-" plus the stamp and ".zip".
  const std::string nomeBase = comModalidade ? sistema + "-" + pedido.modalidade : sistema;
  const std::string nomeZip = nomeBase + "-" + carimbo + ".zip";
  const fs::path raizBackup = pastaTemporaria / "backup";
  const fs::path pasta = raizBackup / (nomeBase + "-" + carimbo);
  const fs::path zipParcial = pasta / (nomeZip + ".parcial");
  const fs::path zipFinal = pasta / nomeZip;
  const fs::path dump = pasta / (sistema + ".sql");
  {
    std::string erro;
    // The root comes first because the folder of this run lies inside it; the || stops at the
    // first failure, so `erro` describes that one.
    if (!xlCriarPastaRestrita(raizBackup, erro) || !xlCriarPastaRestrita(pasta, erro)) {
      return falhar("não foi possível preparar a pasta temporária do backup: " + erro);
    }
  }

  xLogInfo("backup " + sistema + " pedido " + id + ": iniciado (" + config.tipo +
           (comModalidade ? " " + pedido.modalidade : std::string()) + ")");
  informar(1, "Gerando backup");
  // Declared before the dump exists, so every return from here on passes through its destructor.
  ApagarAoSair apagarDump(dump);

  std::vector<ItemZip> itens;
  ColetaBackup coleta;
  if (comModalidade) {
    const ProgressoBackup repasse = [&progresso](int percentual, const std::string& texto) {
      // Held between 1 and 9 so that the collector cannot push the bar past the 10 at which
      // compression starts.
      if (progresso) progresso(std::clamp(percentual, 1, 9), texto);
    };
    std::string erro;
    // Without a collector the comma expression fills in the error text and yields false, so both
    // cases share the failure path below.
    const bool coletou =
        coletor ? coletor(sistema, pedido.modalidade, configuracao, coleta, repasse, cancelar, erro)
                : (erro = "coleta de backup indisponível", false);
    if (!coletou) {
      xLogAviso("backup " + sistema + " " + pedido.modalidade + ": " + erro);
      return falhar(erro);
    }
    if (coleta.itens.empty()) return falhar("nenhum arquivo para o backup");
    itens = coleta.itens;
    xLogInfo("backup " + sistema + " " + pedido.modalidade + ": " + coleta.rotulo + ", " +
             std::to_string(itens.size()) + " arquivos" +
             (coleta.aviso.empty() ? std::string() : "; " + coleta.aviso));
  } else if (config.tipo == "mysql") {
    informar(5, "Exportando o banco de dados");
    std::string erro;
    if (!xlGerarDumpMysql(config, dump, tempos.mysql.segundosExportacao, cancelar, erro))
      return falhar(erro);
    std::error_code ec;
    const std::uintmax_t tamanho = fs::file_size(dump, ec);
    // Inside the zip the dump is named after the database, while on disk it carries the system's
    // id.
    itens.push_back(
        ItemZip{dump, config.banco + ".sql", ec ? 0 : static_cast<std::uint64_t>(tamanho), false});
  } else {
    if (xlProcessoRodando(config.processo)) {
      return falhar("O " + catalogo.xaNomeSistema(sistema) + " está aberto (" + config.processo +
                    "). Feche o sistema em todos os computadores e tente novamente.");
    }
    std::string erro;
    if (!xlListarArquivosPasta(config.pasta, itens, erro)) return falhar(erro);
  }

  std::uint64_t total = 0;
  for (const ItemZip& item : itens) total += item.tamanho;
  std::uint64_t livre = 0;
  // The sum is of uncompressed sizes, so the check assumes compression gains nothing. It is
  // skipped when no query was given or the query fails; lack of space then shows up as a
  // compression error.
  if (espaco && espaco(pasta, livre) && livre < total + kMargemEspacoBackup) {
    return falhar("espaço em disco insuficiente na pasta temporária para compactar o backup");
  }

  informar(10, "Compactando");
  {
    const ProgressoZip repasse = [&progresso](int p) {
      // Maps the zip's 0..100 onto 10..40: 50 becomes 25, and 100 becomes the 40 at which the test
      // starts.
      if (progresso) progresso(10 + p * 30 / 100, "Compactando");
    };
    std::string erro;
    if (!xlCompactar(itens, zipParcial, repasse, cancelar, erro)) return falhar(erro);
  }
  std::error_code ignorado;
  // Repeats the check made before the listing: a program opened in between may have changed files
  // while they were being read, so the zip is thrown away.
  if (config.tipo == "pasta" && xlProcessoRodando(config.processo)) {
    fs::remove(zipParcial, ignorado);
    return falhar("O sistema foi aberto durante o backup; feche-o e tente novamente.");
  }
  // The collector may leave a final check of its own; it runs after the items have been read and
  // can still reject the zip.
  if (coleta.conferirNoFim) {
    std::string erro;
    if (!coleta.conferirNoFim(erro)) {
      fs::remove(zipParcial, ignorado);
      return falhar(erro);
    }
  }

  informar(40, "Testando o arquivo compactado");
  {
    std::string erro;
    if (!xlTestarZip(zipParcial, static_cast<std::uint32_t>(itens.size()), total, cancelar, erro)) {
      fs::remove(zipParcial, ignorado);
      // The test gets the same cancel flag, so its failure may only mean that the caller gave up;
      // that must not be reported as a bad zip.
      if (cancelar != nullptr && cancelar->load()) return falhar("backup cancelado");
      return falhar("o .zip gerado não passou no teste: " + erro);
    }
  }
  // Once the zip has passed its test the dump has served its purpose. Failing to delete it is only
  // logged, because the backup itself is complete.
  if (config.tipo == "mysql") {
    std::error_code ec;
    if (!fs::remove(dump, ec) && ec) {
      xLogAviso("não foi possível apagar o dump temporário: " + ec.message());
    }
  }
  {
    std::error_code ec;
    // The final name appears only after the test, so a file without ".parcial" is one that passed
    // it.
    fs::rename(zipParcial, zipFinal, ec);
    if (ec) return falhar("não foi possível finalizar o .zip");
  }

  informar(45, "Calculando SHA-256");
  // Must be taken before the upload, since the hash travels in the creation metadata.
  resultado.sha256 = xaSha256Arquivo(zipFinal);
  {
    std::error_code ec;
    const std::uintmax_t tamanho = fs::file_size(zipFinal, ec);
    resultado.tamanho = ec ? 0 : static_cast<std::uint64_t>(tamanho);
  }
  if (!xlSha256Valido(resultado.sha256)) return falhar("falha ao calcular o SHA-256 do backup");

  informar(50, "Enviando");
  {
    const MetadadosTus metadados{ativacao.token, sistema, pedido.pedidoId, resultado.sha256,
                                 nomeZip};
    EnvioTus envio(xaUrlTus(fabrica), fabrica.urlServidor, catalogo, tempos.tus, relogio);
    const ProgressoEnvio repasse = [&progresso](int p) {
      // The upload fills the upper half of the bar: 50 percent sent shows as 75.
      if (progresso) progresso(50 + p / 2, "Enviando");
    };
    std::string erro;
    if (!envio.xlEnviar(zipFinal, metadados, repasse, cancelar, erro)) {
      resultado.mensagem = "falha no envio: " + erro;
      xLogErro("backup " + sistema + ": " + resultado.mensagem);
      return resultado;
    }
  }
  xLogInfo("backup " + sistema + " pedido " + id + ": enviado, " +
           std::to_string(resultado.tamanho) + " bytes, sha256 " + resultado.sha256.substr(0, 12) +
           "...; aguardando a conferência do servidor");
  informar(99, "Aguardando a conferência do servidor");

  const TemposConferencia& conferir = tempos.conferencia;
  const std::string url = xaUrlApi(fabrica, "backup/situacao?pedidoId=" + id);
  const std::string token = ativacao.token;
  // The query captures `url`, `token` and `conferir` by reference; that holds because the wait
  // runs on this thread and returns before they go out of scope.
  const ResultadoConferenciaBackup conferencia = xoAguardarConferencia(
      pedido.pedidoId, [&] { return xoGetJson(url, token, conferir.segundosConsulta); },
      conferir.intervaloMs, conferir.prazoMs, cancelar, relogio);

  // The upload is complete at this point, so the local copy goes whatever the server's verdict is.
  fs::remove(zipFinal, ignorado);
  xlApagarPasta(pasta);

  switch (conferencia.desfecho) {
    case ResultadoConferenciaBackup::Conferido:
      xLogInfo("backup " + sistema + " pedido " + id + ": conferido pelo servidor");
      informar(100, "Backup enviado e conferido");
      resultado.conferido = true;
      resultado.mensagem = coleta.rotulo.empty()
                               ? "Backup enviado e conferido pelo servidor"
                               : "Backup do " + catalogo.xaNomeSistema(sistema) + " (" +
                                     coleta.rotulo + ") enviado e conferido pelo servidor";
      if (!coleta.aviso.empty()) resultado.mensagem += ". Atenção: " + coleta.aviso;
      break;
    case ResultadoConferenciaBackup::Recusado:
      // The outcomes after the upload other than a confirmation clear this flag; the earlier
      // failures leave it at its default.
      resultado.informarFalha = false;
      resultado.mensagem = "o servidor recusou o backup depois do envio: " + conferencia.mensagem;
      xLogErro("backup " + sistema + ": " + resultado.mensagem);
      break;
    case ResultadoConferenciaBackup::SemConfirmacao:
      resultado.enviado = true;
      resultado.informarFalha = false;
      resultado.mensagem = "Backup enviado, mas o servidor ainda não confirmou a conferência";
      xLogAviso("backup " + sistema + " pedido " + id +
                ": servidor não confirmou a conferência em " +
                std::to_string(conferir.prazoMs / 1000) + " s");
      break;
    // Cancelado ends here: the file had already been sent, and only the wait for the verdict was
    // given up.
    default:
      resultado.informarFalha = false;
      resultado.mensagem = "backup cancelado depois do envio (a conferência não foi acompanhada)";
      break;
  }
  return resultado;
}

}  // namespace vantor
