/*
 * Tests whether a system's backup source can be reached, without making a backup, and leaves one
 * line of result in relatorio. A folder is listed and its files are counted; any other type is
 * treated as a database, whose structure alone is dumped into a temporary subfolder.
 */
#include "backup/VerificacaoBackup.h"

#include <cstdint>
#include <vector>

#include "backup/ApagarAoSair.h"
#include "backup/Compactacao.h"
#include "backup/ExportacaoMysql.h"
#include "base/Arquivos.h"
#include "base/ExecucaoProcesso.h"
#include "base/LeituraProc.h"
#include "base/Tempo.h"
#include "base/Texto.h"

namespace vantor {
namespace fs = std::filesystem;

bool xlVerificarAcessoSistema(ConfiguracaoLocal& configuracao, const std::string& sistema,
                              const fs::path& pastaTemporaria, std::string& relatorio,
                              const TemposMysql& tempos) {
  ConfigSistemaBackup config;
  // The helpers write their error straight into relatorio, so these early returns add no text.
  if (!configuracao.xlConfigSistema(sistema, config, relatorio)) return false;

  if (config.tipo == "pasta") {
    std::vector<ItemZip> itens;
    if (!xlListarArquivosPasta(config.pasta, itens, relatorio)) return false;
    std::uint64_t total = 0;
    for (const ItemZip& item : itens) total += item.tamanho;
    const std::string estado =
        xlProcessoRodando(config.processo) ? " está ABERTO (feche antes do backup)" : " fechado";
    // Whole mebibytes, rounded down: 5000000 bytes show as 4 MB. An open program is only
    // mentioned; the check still succeeds.
    relatorio = "pasta legível: " + std::to_string(itens.size()) + " arquivos, " +
                std::to_string(total / 1048576) + " MB; " + config.processo + estado;
    return true;
  }

  const fs::path pasta = pastaTemporaria / "verificacao";
  if (!xlCriarPastaRestrita(pasta, relatorio)) return false;
  const fs::path opcoes = pasta / kArquivoOpcoesMysql;
  const fs::path estrutura = pasta / "estrutura.sql";
  // Both guards are set before either file is written, so they cover every return below.
  ApagarAoSair apagarOpcoes(opcoes);
  ApagarAoSair apagarEstrutura(estrutura);
  if (!xlGravarOpcoesMysql(opcoes, config.senha, relatorio)) return false;
  // No rows are exported and no cancel flag is given, so the time limit alone bounds the wait.
  const ResultadoProcesso r = xoExecutarProcesso(
      config.caminhoMysqldump, xoArgumentosMysqldump(config, opcoes, estrutura, true),
      tempos.segundosVerificacao, nullptr, nullptr);
  std::error_code ignorado;
  fs::remove(opcoes, ignorado);
  if (!r.iniciou) {
    relatorio = "mysqldump não conseguiu acessar o banco: " + r.erro;
    return false;
  }
  // The dump's closing comment is not looked for, since only access is being tested here.
  if (r.tempoEsgotado || r.codigo != 0) {
    relatorio = "mysqldump não conseguiu acessar o banco: " + xaResumoSaida(r.saida);
    return false;
  }
  relatorio = "banco " + config.banco + " acessível em " + config.host + ":" + config.porta;
  return true;
}

}  // namespace vantor
