/*
 * Gathers the files that go into a backup of one system, from one of three sources: the night zips
 * below melvo, the live data folders or the image folder. Each collector appends to the items of
 * the ColetaBackup it is given and sets its label, or returns false with a message, possibly after
 * some items were already added. The live and image collectors share one folder walker, which
 * skips links and archives; the night collector walks melvo itself and chooses by the date in the
 * file names. Dates are compared at local noon, so that ages come out as whole days.
 */
#include "contratante/BackupVantor.h"

#include <sys/stat.h>

#include <ctime>
#include <map>
#include <set>
#include <system_error>

#include "base/Arquivos.h"
#include "base/Catalogo.h"
#include "base/Log.h"
#include "base/Relogio.h"
#include "base/Texto.h"
#include "contratante/PastaSistema.h"

namespace vantor::contratante {

namespace fs = std::filesystem;

namespace {

std::tm xoHoraLocal(std::int64_t segundos) {
  const std::time_t t = static_cast<std::time_t>(segundos);
  std::tm partes{};
  localtime_r(&t, &partes);
  return partes;
}

// Only the last extension counts: "dados.tar.gz" arrives here as ".gz". A name without an
// extension gives empty text and matches nothing.
bool xlArquivoCompactado(const std::string& extensao) {
  const std::string e = xaMinusculas(extensao);
  return e == ".zip" || e == ".rar" || e == ".tar" || e == ".tgz" || e == ".gz" || e == ".7z";
}

std::string xaErroLeitura(const fs::path& pasta, const std::error_code& ec) {
  return "não foi possível ler a pasta " + xaTextoCaminho(pasta) + " (" + ec.message() + ")";
}

// The first component of `pasta` below `base` that is a symbolic link; empty
// when there is none (`pasta` is `base` joined with relative components).
fs::path xoLigacaoNoCaminho(const fs::path& base, const fs::path& pasta) {
  fs::path atual = base;
  // Each prefix of the path is tested in turn, for example base/ferlo and then base/ferlo/arq;
  // `base` itself is not. lstat is needed because stat would describe the target of a link instead
  // of the link.
  for (const fs::path& parte : pasta.lexically_relative(base)) {
    atual /= parte;
    struct stat st {};
    if (::lstat(atual.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return atual;
  }
  return {};
}

// One item per regular file of base/pastaRel (its subfolders too when
// `recursiva`); a missing folder adds nothing. Links are never followed.
bool xlColetarPasta(const fs::path& base, const std::string& pastaRel, bool recursiva,
                    bool marcarComprimidos, std::vector<ItemZip>& itens,
                    const std::atomic<bool>* cancelar, std::string& erro) {
  const fs::path pasta = xoCaminhoNoSistema(base, pastaRel);
  std::error_code ec;
  if (!fs::is_directory(pasta, ec)) return true;
  // A folder on the way that is a link would bring files from outside the
  // system folder into the backup: it is left out, as every other link.
  const fs::path ligacao = xoLigacaoNoCaminho(base, pasta);
  if (!ligacao.empty()) {
    xLogAviso("backup: " + xaTextoCaminho(ligacao) +
              " é um link simbólico e não foi seguido; nada dele entrou no backup");
    // Success, so that the remaining folders are still collected; if nothing at all was gathered,
    // the callers' own check for an empty list reports it.
    return true;
  }

  // Returns 0 both for a file added and for one skipped, and -1 with `erro` set when the whole
  // collection must stop. The link test comes first because is_regular_file follows links and
  // would accept a link to a file.
  auto xlItem = [&](const fs::directory_entry& entrada, const fs::path& relativo) -> int {
    std::error_code e;
    if (entrada.is_symlink(e) || !entrada.is_regular_file(e)) return 0;
    if (xlArquivoCompactado(xaTextoCaminho(entrada.path().extension()))) return 0;
    // Linux file names may hold a backslash: it is kept as a byte of the name.
    ItemZip item{entrada.path(), pastaRel + "/" + xaTextoCaminho(relativo), 0,
                 marcarComprimidos && xlFormatoJaComprimido(entrada.path())};
    // One unreadable file ends the collection: skipping it would give a backup that looks complete
    // and is not.
    if (!xlIdentificarItem(item)) {
      erro = "não foi possível ler " + xaTextoCaminho(entrada.path());
      return -1;
    }
    itens.push_back(std::move(item));
    // `itens` is shared by the successive folders of a system, so the limit applies to their sum;
    // the folder named in the message is just the one where it was passed.
    if (itens.size() > kMaximoItensColeta) {
      erro = "arquivos demais em " + xaTextoCaminho(pasta);
      return -1;
    }
    return 0;
  };

  if (recursiva) {
    fs::recursive_directory_iterator it(pasta, ec);
    // A failed step leaves its error in `ec` and ends the loop just as the normal end does; the
    // check after both loops tells the two apart, so a partial listing is not taken for a full
    // one.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (cancelar != nullptr && cancelar->load()) {
        erro = "backup cancelado";
        return false;
      }
      std::error_code e;
      if (it->is_symlink(e)) {
        it.disable_recursion_pending();
        continue;
      }
      // The path below `pasta` is kept in the item's name, so files with the same name in
      // different subfolders stay distinct.
      if (xlItem(*it, it->path().lexically_relative(pasta)) < 0) return false;
    }
  } else {
    // Subfolders turn up here too, but xlItem drops them because they are not regular files.
    fs::directory_iterator it(pasta, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      if (cancelar != nullptr && cancelar->load()) {
        erro = "backup cancelado";
        return false;
      }
      if (xlItem(*it, it->path().filename()) < 0) return false;
    }
  }
  if (ec) {
    erro = xaErroLeitura(pasta, ec);
    return false;
  }
  return true;
}

}  // namespace

// The prefixes must be lower case, since xlNomeMadrugada compares them with a lowered file name.
// nodra_arq belongs to both systems.
std::vector<std::string> xoPrefixosMadrugada(const std::string& sistema) {
  if (sistema == "pirel") return {"pirel_arq", "pirel_tov", "nodra_arq"};
  if (sistema == "ferlo") return {"ferlo_arq", "ferlo_fmt", "nodra_arq"};
  return {};
}

bool xlSoDigitos(const std::string& texto) {
  if (texto.empty()) return false;
  for (char c : texto) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string xaDataBr(const std::string& data) {
  // Shorter text would make substr throw or give a cut date, so it comes back as it is. "20240307"
  // becomes "07/03/2024".
  if (data.size() < 8) return data;
  return data.substr(6, 2) + "/" + data.substr(4, 2) + "/" + data.substr(0, 4);
}

std::int64_t xnData(const std::string& data) {
  // The digit check must come before std::stoi, which throws on text that is not a number.
  if (data.size() != 8 || !xlSoDigitos(data)) return -1;
  const int ano = std::stoi(data.substr(0, 4));
  const int mes = std::stoi(data.substr(4, 2));
  const int dia = std::stoi(data.substr(6, 2));
  if (mes < 1 || mes > 12 || dia < 1 || dia > 31) return -1;
  std::tm partes{};
  partes.tm_year = ano - 1900;
  partes.tm_mon = mes - 1;
  partes.tm_mday = dia;
  // Noon keeps a clock change around midnight from moving the result to a neighbouring day;
  // tm_isdst = -1 lets mktime work out whether summer time applies.
  partes.tm_hour = 12;
  partes.tm_isdst = -1;
  const std::time_t t = std::mktime(&partes);
  // mktime normalises impossible days instead of refusing them: 20230230 turns into 2 March, so
  // tm_mday is 2 instead of 30 and the date is rejected.
  if (t == static_cast<std::time_t>(-1) || partes.tm_mday != dia) return -1;
  return static_cast<std::int64_t>(t);
}

std::int64_t xnMeioDia(std::int64_t referencia) {
  if (referencia == 0) referencia = xoRelogioSistema().xnAgoraParedeSegundos();
  std::tm partes = xoHoraLocal(referencia);
  partes.tm_hour = 12;
  partes.tm_min = 0;
  partes.tm_sec = 0;
  partes.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&partes));
}

bool xlNomeMadrugada(const std::string& nomeArquivo, const std::string& sistema,
                     std::string& prefixo, std::string& data) {
  std::string nome = xaMinusculas(nomeArquivo);
  if (!xlTerminaCom(nome, ".zip")) return false;
  nome.resize(nome.size() - 4);
  // The last underscore is the separator because the prefixes contain one themselves:
  // "PIREL_ARQ_20240307.ZIP" splits into "pirel_arq" and "20240307". The output arguments are
  // written only on a match.
  const std::size_t sublinhado = nome.rfind('_');
  if (sublinhado == std::string::npos) return false;
  const std::string p = nome.substr(0, sublinhado);
  const std::string d = nome.substr(sublinhado + 1);
  if (d.size() != 8 || !xlSoDigitos(d) || xnData(d) == -1) return false;
  for (const std::string& candidato : xoPrefixosMadrugada(sistema)) {
    if (candidato == p) {
      prefixo = p;
      data = d;
      return true;
    }
  }
  return false;
}

bool xlColetarMadrugada(const Catalogo& catalogo, const fs::path& pasta, const std::string& sistema,
                        ColetaBackup& coleta, std::int64_t referencia, std::string& erro) {
  const fs::path melvo = xoCaminhoNoSistema(pasta, "melvo");
  std::error_code ec;
  if (!fs::is_directory(melvo, ec)) {
    erro = "Não encontrei a pasta dos backups da madrugada: " + xaTextoCaminho(melvo);
    return false;
  }
  // Files of each date, in walk order.
  std::map<std::string, std::vector<fs::path>> porData;
  std::size_t contadas = 0;
  fs::recursive_directory_iterator it(melvo, ec);
  // Reaching the entry limit is not an error: the choice is then made among the zips seen so far.
  // Folders and unrelated files count towards it too.
  for (; !ec && it != fs::recursive_directory_iterator() && contadas < kMaximoEntradasMelvo;
       it.increment(ec)) {
    ++contadas;
    std::error_code e;
    if (it->is_symlink(e)) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(e)) continue;
    std::string prefixo, data;
    if (xlNomeMadrugada(xaTextoCaminho(it->path().filename()), sistema, prefixo, data)) {
      porData[data].push_back(it->path());
    }
  }
  if (ec) {
    erro = xaErroLeitura(melvo, ec);
    return false;
  }
  // Only a date that has the system's main zip can be chosen. If 20240308 holds just a nodra_arq
  // zip and 20240307 holds a pirel_arq one, pirel gets 20240307.
  const std::string principal = sistema + "_arq_";
  const std::string nomeSistema = catalogo.xaNomeSistema(sistema);
  std::string escolhida;
  // YYYYMMDD text sorts in date order, so walking the map backwards goes from the newest date to
  // the oldest.
  for (auto d = porData.rbegin(); d != porData.rend() && escolhida.empty(); ++d) {
    for (const fs::path& arquivo : d->second) {
      if (xlComecaCom(xaMinusculas(xaTextoCaminho(arquivo.filename())), principal)) {
        escolhida = d->first;
        break;
      }
    }
  }
  if (escolhida.empty()) {
    erro =
        "Nenhum backup da madrugada do " + nomeSistema + " encontrado em " + xaTextoCaminho(melvo);
    return false;
  }
  std::set<std::string> nomes;
  for (const fs::path& arquivo : porData[escolhida]) {
    const std::string nome = xaTextoCaminho(arquivo.filename());
    // Items are stored under the bare file name, so the same name found in two folders, even in
    // different case, would clash; the first one in walk order is kept.
    if (!nomes.insert(xaMinusculas(nome)).second) continue;
    ItemZip item{arquivo, nome, 0, true};
    if (!xlIdentificarItem(item)) {
      erro = "não foi possível ler " + xaTextoCaminho(arquivo);
      return false;
    }
    coleta.itens.push_back(std::move(item));
  }
  coleta.rotulo = "madrugada de " + xaDataBr(escolhida);
  // Both times are at noon, so the difference is a whole number of days, give or take an hour of
  // clock change. Two days (about 2.0) pass silently, three (about 3.0) set the warning; 2.5
  // leaves room on both sides. The collection succeeds either way.
  const double dias = static_cast<double>(xnMeioDia(referencia) - xnData(escolhida)) / 86400.0;
  if (dias > 2.5) coleta.aviso = "o backup da madrugada não roda desde " + xaDataBr(escolhida);
  return true;
}

// These paths are also the start of the item names in the backup, so changing one changes where
// its files appear there.
std::vector<PastaDados> xoPastasDados(const std::string& sistema) {
  if (sistema == "pirel") return {{"pirel/arq", false}, {"pirel/tov", true}, {"nodra/arq", false}};
  if (sistema == "ferlo") return {{"ferlo/arq", false}, {"ferlo/fmt", false}, {"nodra/arq", false}};
  return {};
}

bool xlColetarAgora(const Catalogo& catalogo, const fs::path& pasta, const std::string& sistema,
                    const std::function<std::string()>& ondeServidor, ColetaBackup& coleta,
                    const std::atomic<bool>* cancelar, std::string& erro) {
  const std::string conselho =
      ". Feche o " + catalogo.xaNomeSistema(sistema) +
      " em todos os computadores e o servidor de aplicações (quorvane) para fazer o backup agora.";
  // Calling an empty std::function throws, so without a callback the server check is skipped, here
  // and in the closing check below.
  if (ondeServidor) {
    const std::string onde = ondeServidor();
    if (!onde.empty()) {
      erro = "O servidor de aplicações está em execução (" + onde + ")" + conselho;
      return false;
    }
  }
  for (const PastaDados& dados : xoPastasDados(sistema)) {
    if (!xlColetarPasta(pasta, dados.pasta, dados.recursiva, false, coleta.itens, cancelar, erro)) {
      return false;
    }
  }
  // A missing folder adds nothing and raises no error in xlColetarPasta, so a wrong system folder
  // or an unknown system is noticed only here.
  if (coleta.itens.empty()) {
    erro = "Nenhum arquivo encontrado nas pastas do " + catalogo.xaNomeSistema(sistema) + " em " +
           xaTextoCaminho(pasta);
    return false;
  }
  coleta.rotulo = "agora";
  // The lambda is kept in `coleta` and runs after this function has returned, so it captures
  // copies; references would dangle. It repeats the server check to catch one started while the
  // files were being read.
  coleta.conferirNoFim = [ondeServidor, conselho](std::string& erroFim) {
    if (!ondeServidor) return true;
    const std::string onde = ondeServidor();
    if (onde.empty()) return true;
    erroFim = "O servidor de aplicações foi aberto durante o backup (" + onde + ")" + conselho;
    return false;
  };
  return true;
}

bool xlColetarImagens(const Catalogo& catalogo, const fs::path& pasta, const std::string& sistema,
                      ColetaBackup& coleta, const std::atomic<bool>* cancelar, std::string& erro) {
  const std::string relativo = sistema + "/img";
  const fs::path imagens = xoCaminhoNoSistema(pasta, relativo);
  std::error_code ec;
  // Checked here because xlColetarPasta would treat the missing folder as nothing to add, and the
  // message would then speak of an empty folder.
  if (!fs::is_directory(imagens, ec)) {
    erro = "Não encontrei a pasta de imagens do " + catalogo.xaNomeSistema(sistema) + ": " +
           xaTextoCaminho(imagens);
    return false;
  }
  if (!xlColetarPasta(pasta, relativo, true, true, coleta.itens, cancelar, erro)) return false;
  // Also reached when the folder holds only links or archives, which the walker leaves out.
  if (coleta.itens.empty()) {
    erro = "A pasta de imagens do " + catalogo.xaNomeSistema(sistema) + " está vazia (" +
           xaTextoCaminho(imagens) + ").";
    return false;
  }
  coleta.rotulo = "imagens";
  return true;
}

}  // namespace vantor::contratante
