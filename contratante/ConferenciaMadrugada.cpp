/*
 * Judges whether the nightly backups of pirel and ferlo are recent and complete, and reports it as
 * a one-line summary plus a detailed text. xoConferirMadrugada gathers the zips of three month
 * folders once, then indexes them for each system by date and prefix and examines the newest date
 * that counts. Free disk space is added as a last condition. The result is in order only when each
 * system found passes and the disk is not short of space.
 */
#include <zip.h>

#include <ctime>
#include <map>
#include <system_error>

#include "base/Arquivos.h"
#include "base/Catalogo.h"
#include "base/Tempo.h"
#include "base/Texto.h"
#include "contratante/BackupVantor.h"
#include "contratante/ManutencaoVantor.h"
#include "contratante/PastaSistema.h"

namespace vantor::contratante {

namespace fs = std::filesystem;

namespace {

// 2^31 - 1 bytes, just under 2 GiB. The comparison includes the limit itself, so 2147483648 free
// bytes are enough.
constexpr std::uint64_t kPoucoEspaco = 2147483647ULL;  // at most this is short

struct ZipAchado {
  fs::path caminho;
  std::string nome;
};

// The ".zip" files of the month folder, in listing order.
void xListarMes(const fs::path& melvo, int ano, int mes, std::vector<ZipAchado>& zips) {
  char nome[16];
  // The zero padding matches the folder layout: year 2024 and month 5 give 2024/05, not 2024/5.
  std::snprintf(nome, sizeof nome, "%04d", ano);
  char nomeMes[8];
  std::snprintf(nomeMes, sizeof nomeMes, "%02d", mes);
  const fs::path pasta = melvo / nome / nomeMes;
  std::error_code ec;
  // A month folder that doesn't exist adds nothing and is not an error, which is normal for a new
  // installation.
  for (fs::directory_iterator it(pasta, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code e;
    if (!it->is_regular_file(e)) continue;
    const std::string arquivo = xaTextoCaminho(it->path().filename());
    // Only the comparison is in lower case, so "A.ZIP" is accepted and its name is kept as written
    // for the report.
    if (!xlTerminaCom(xaMinusculas(arquivo), ".zip")) continue;
    zips.push_back({it->path(), arquivo});
  }
}

}  // namespace

// The archive must open and hold at least one entry. Opening reads the zip's directory, which sits
// at the end of the file, so a copy cut short fails here; the contents of the entries are not
// unpacked.
bool xlZipIntegro(const fs::path& zip, std::string& erro) {
  int codigo = 0;
  zip_t* arquivo = zip_open(zip.c_str(), ZIP_RDONLY, &codigo);
  if (arquivo == nullptr) {
    erro = "não abre (danificado ou incompleto)";
    return false;
  }
  const zip_int64_t entradas = zip_get_num_entries(arquivo, 0);
  // The handle is released here for both outcomes, after the count was taken from it. Discarding
  // closes it without writing anything to the file.
  zip_discard(arquivo);
  if (entradas < 1) {
    erro = "zip vazio";
    return false;
  }
  return true;
}

ResultadoMadrugada xoConferirMadrugada(PlataformaContratante& plataforma, const Catalogo& catalogo,
                                       const fs::path& pasta, std::int64_t referencia) {
  ResultadoMadrugada r;
  const fs::path melvo = xoCaminhoNoSistema(pasta, "melvo");
  std::error_code ec;
  if (!fs::is_directory(melvo, ec)) {
    r.resumo = "Backup da madrugada: não existe a pasta " + xaTextoCaminho(melvo);
    r.detalhe =
        "O backup automático da madrugada não está ligado (ele é feito pelo servidor de "
        "aplicações, quorvane).";
    return r;
  }
  const std::int64_t hoje = xnMeioDia(referencia);
  const std::time_t t = static_cast<std::time_t>(hoje);
  std::tm partes{};
  localtime_r(&t, &partes);
  // tm_year counts from 1900 and tm_mon from 0.
  int ano = partes.tm_year + 1900, mes = partes.tm_mon + 1;
  std::vector<ZipAchado> zips;
  // Goes back from the current month and rolls over the year: in January 2024 it reads 2024/01,
  // 2023/12 and 2023/11.
  for (int i = 0; i < 3; ++i) {
    xListarMes(melvo, ano, mes, zips);
    if (--mes == 0) {
      mes = 12;
      --ano;
    }
  }

  std::string relatorio;
  std::vector<std::string> resumos;
  bool algum = false, todosEmOrdem = true;
  for (const char* sistema : {"pirel", "ferlo"}) {
    // A system that is not installed is passed over and does not count as a problem.
    if (!fs::is_directory(xoCaminhoNoSistema(pasta, sistema), ec)) continue;
    algum = true;
    const std::string nome = catalogo.xaNomeSistema(sistema);
    const std::vector<std::string> prefixos = xoPrefixosMadrugada(sistema);
    // date -> prefix -> zip; a later (older month) file of the same key wins.
    std::map<std::string, std::map<std::string, ZipAchado>> indice;
    for (const ZipAchado& z : zips) {
      std::string prefixo, data;
      if (xlNomeMadrugada(z.nome, sistema, prefixo, data)) indice[data][prefixo] = z;
    }
    std::string ultima;
    // The map is ordered by the date text, so walking it backwards meets the greatest date first.
    // Only a date with the first prefix counts; one that has just the other files is passed over.
    // The list of prefixes must not be empty, as front() is used.
    for (auto d = indice.rbegin(); d != indice.rend(); ++d) {
      if (d->second.count(prefixos.front()) > 0) {
        ultima = d->first;
        break;
      }
    }
    if (ultima.empty()) {
      relatorio += nome + ": NENHUM backup da madrugada nos últimos 3 meses.\n";
      resumos.push_back(nome + " sem backup nos últimos 3 meses");
      todosEmOrdem = false;
      continue;
    }
    // Adding 0.5 rounds to whole days, so a day of 23 hours at a clock change still counts as one:
    // 82800 / 86400 + 0.5 = 1.46, cut to 1.
    const long idade =
        static_cast<long>(static_cast<double>(hoje - xnData(ultima)) / 86400.0 + 0.5);
    const std::string dataBr = xaDataBr(ultima);
    relatorio += nome + ": último backup da madrugada em " + dataBr +
                 (idade == 0   ? " (hoje)"
                  : idade == 1 ? " (ontem)"
                               : " (há " + std::to_string(idade) + " dias)") +
                 "\n";
    bool completo = true;
    // A missing or damaged file doesn't end the loop, so the report names each expected file of
    // that date.
    for (const std::string& prefixo : prefixos) {
      auto z = indice[ultima].find(prefixo);
      if (z == indice[ultima].end()) {
        relatorio += "   " + prefixo + ": FALTANDO\n";
        completo = false;
        continue;
      }
      std::error_code e;
      const std::uintmax_t tamanho = fs::file_size(z->second.caminho, e);
      std::string erro;
      const bool integro = xlZipIntegro(z->second.caminho, erro);
      relatorio += "   " + z->second.nome + " (" + xaTamanhoTexto(e ? 0 : tamanho) + ") " +
                   (integro ? "ok" : "COM DEFEITO: " + erro) + "\n";
      completo = completo && integro;
    }
    // Yesterday's backup is still in order. At age 1 with a file missing the summary says "com
    // problema em"; at age 3 it says "sem backup desde", even if that backup was complete.
    const bool emOrdem = idade <= 1 && completo;
    todosEmOrdem = todosEmOrdem && emOrdem;
    resumos.push_back(emOrdem      ? nome + " em dia (" + dataBr + ")"
                      : idade <= 1 ? nome + " com problema em " + dataBr
                                   : nome + " sem backup desde " + dataBr);
  }
  if (!algum) {
    r.resumo = "Backup da madrugada: não há pirel nem ferlo em " + xaTextoCaminho(pasta);
    return r;
  }
  // Stays false when the disk can't be queried, so an unknown free space does not spoil the
  // result.
  bool poucoEspaco = false;
  std::uint64_t capacidade = 0, livre = 0;
  if (plataforma.xlEspacoDisco(pasta, capacidade, livre)) {
    relatorio += "\nEspaço livre no disco do sistema: " + xaTamanhoTexto(livre) + " de " +
                 xaTamanhoTexto(capacidade) + "\n";
    if (livre <= kPoucoEspaco) {
      poucoEspaco = true;
      resumos.push_back("pouco espaço no disco (" + xaTamanhoTexto(livre) + " livres)");
      relatorio +=
          "Pouco espaço: use \"Backups antigos (Melvo)\" para excluir backups que não precisa "
          "mais.\n";
    }
  }
  // Little free space alone makes the result a problem, even with all backups in order.
  r.ok = todosEmOrdem && !poucoEspaco;
  if (!r.ok) {
    relatorio +=
        "\nO que fazer: o backup da madrugada é feito pelo servidor de aplicações (quorvane), que "
        "precisa ficar ligado à noite (o computador do servidor não pode desligar nem hibernar). "
        "Use \"Conferir o servidor de aplicações\" e, se continuar, chame o suporte.\n";
  }
  std::string juntos;
  for (const std::string& s : resumos) juntos += (juntos.empty() ? "" : "; ") + s;
  r.resumo = (r.ok ? "Backup da madrugada: " : "Backup da madrugada com PROBLEMA: ") + juntos;
  r.detalhe = relatorio;
  return r;
}

}  // namespace vantor::contratante
