/*
 * Builds the tree of backups below melvo for a delete dialog, and later removes the paths that
 * were picked from it. Listing goes from xoListarParaExcluir through xoArvoreMelvo into the
 * recursive xoItemDe, which carries sizes and the protected mark upwards from children to folders.
 * Deletion goes from xoExcluirSelecionados into xoExcluirDoMelvo, which works out the protected
 * months again and tests each path itself, so it does not depend on what the dialog showed.
 * Nothing is kept between the two calls: both look up the system folder anew.
 */
#include "contratante/BackupsAntigos.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <set>
#include <system_error>

#include "base/Arquivos.h"
#include "base/Log.h"
#include "base/Tempo.h"
#include "base/Texto.h"
#include "contratante/ManutencaoVantor.h"
#include "contratante/PastaSistema.h"

namespace vantor::contratante {

namespace fs = std::filesystem;

namespace {

// Entries directly in melvo have depth 0. A folder at depth 5 is still opened; one at depth 6 is
// listed without children and with size 0.
constexpr int kProfundidadeMaxima = 5;

// Exactly `tamanho` ASCII digits, with no sign or blank. xnMesDoCaminho relies on this before
// std::stoi, which would throw on text that is not a number.
bool xlDigitos(const std::string& texto, std::size_t tamanho) {
  if (texto.size() != tamanho) return false;
  for (char c : texto) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Follows a link to its target, and an error counts as "not a folder". A linked year or month
// folder therefore takes part in finding the protected months, though the tree leaves it out.
bool xlPastaSeguindo(const fs::path& caminho) {
  std::error_code ec;
  return fs::is_directory(caminho, ec);
}

// Time of last change in local time, or "" when the file can't be read or the time can't be
// converted. The text takes 16 characters, well within the buffer.
std::string xaDataHora(const fs::path& arquivo) {
  struct stat st {};
  if (::stat(arquivo.c_str(), &st) != 0) return "";
  const std::time_t t = st.st_mtim.tv_sec;
  std::tm partes{};
  if (localtime_r(&t, &partes) == nullptr) return "";
  char texto[32];
  std::strftime(texto, sizeof texto, "%d/%m/%Y %H:%M", &partes);
  return texto;
}

// The entries of a folder without links, sorted by their ASCII-lowered names.
std::vector<fs::directory_entry> xoEntradas(const fs::path& pasta) {
  std::vector<fs::directory_entry> entradas;
  std::error_code ec;
  // A folder that can't be opened gives an empty list, and an error half way ends the loop with
  // the entries read so far. Nothing is thrown.
  for (fs::directory_iterator it(pasta, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    // A separate code, so that trouble with one entry does not end the outer loop, which stops on
    // `ec`.
    std::error_code e;
    if (it->is_symlink(e)) continue;
    entradas.push_back(*it);
  }
  std::sort(entradas.begin(), entradas.end(), [](const auto& a, const auto& b) {
    return xaMinusculas(xaTextoCaminho(a.path().filename())) <
           xaMinusculas(xaTextoCaminho(b.path().filename()));
  });
  return entradas;
}

// Builds the entry and, for a folder, its children first, so that size and protection can be taken
// from them. With 202405 protected, melvo/2024/05 is marked "mês recente" and melvo/2024, which
// has no month code of its own, is marked "tem mês recente".
ItemArquivo xoItemDe(const fs::directory_entry& entrada, const fs::path& raiz,
                     const std::vector<int>& meses, int profundidade) {
  ItemArquivo item;
  item.caminho = xaTextoCaminho(entrada.path());
  item.nome = xaTextoCaminho(entrada.path().filename());
  item.pasta = xlPastaSeguindo(entrada.path());
  const int mes = xnMesDoCaminho(raiz, entrada.path());
  if (mes != 0 && std::find(meses.begin(), meses.end(), mes) != meses.end()) {
    item.protegido = true;
    item.motivo = "mês recente";
  }
  if (!item.pasta) {
    std::error_code ec;
    const std::uintmax_t tamanho = fs::file_size(entrada.path(), ec);
    // On an error file_size returns the largest value of its type, which would ruin the sums of
    // the folders above; 0 is used instead.
    item.tamanho = ec ? 0 : tamanho;
    item.dataHora = xaDataHora(entrada.path());
    return item;
  }
  if (profundidade > kProfundidadeMaxima) return item;
  for (const fs::directory_entry& filho : xoEntradas(entrada.path())) {
    item.filhos.push_back(xoItemDe(filho, raiz, meses, profundidade + 1));
    item.tamanho += item.filhos.back().tamanho;
    // A folder already protected by its own month keeps the reason "mês recente"; only an unmarked
    // one takes the mark from a child.
    if (item.filhos.back().protegido && !item.protegido) {
      item.protegido = true;
      item.motivo = "tem mês recente";
    }
  }
  return item;
}

// No component between the folder and the path (the path itself included) is
// a link: a deletion below melvo never leaves it through one.
bool xlSemLigacoes(const fs::path& pasta, const fs::path& caminho) {
  const fs::path relativo = caminho.lexically_relative(pasta);
  fs::path atual = pasta;
  for (const fs::path& parte : relativo) {
    atual /= parte;
    // lstat describes the component itself, where stat would describe the target and hide the
    // link. The walk starts at the first component below `pasta`.
    struct stat st {};
    if (::lstat(atual.c_str(), &st) != 0) return true;  // gone: nothing to follow
    if (S_ISLNK(st.st_mode)) return false;
  }
  return true;
}

}  // namespace

// For root /s/melvo, the path /s/melvo/2024/05/a.zip gives 202405, and so does anything deeper in
// that month. The root itself, a year folder and a path outside the root give 0.
int xnMesDoCaminho(const fs::path& raiz, const fs::path& caminho) {
  const fs::path relativo = caminho.lexically_normal().lexically_relative(raiz.lexically_normal());
  auto it = relativo.begin();
  if (it == relativo.end()) return 0;
  const std::string ano = xaTextoCaminho(*it);
  if (++it == relativo.end()) return 0;
  const std::string mes = xaTextoCaminho(*it);
  // The layout is strict: a month folder named "5" or "13" has no code and so is never protected.
  if (!xlDigitos(ano, 4) || !xlDigitos(mes, 2)) return 0;
  const int numeroMes = std::stoi(mes);
  if (numeroMes < 1 || numeroMes > 12) return 0;
  // Codes sort in time order across years: 202312 comes before 202401.
  return std::stoi(ano) * 100 + numeroMes;
}

// Protection follows the month folders that exist, not the calendar: if the newest are 202301 and
// 202305, those two are kept however old they are. An empty month folder counts too.
std::vector<int> xoMesesProtegidos(const fs::path& pastaSistema) {
  const fs::path raiz = xoCaminhoNoSistema(pastaSistema, "melvo");
  std::vector<int> meses;
  std::error_code ec;
  for (fs::directory_iterator ano(raiz, ec); !ec && ano != fs::directory_iterator();
       ano.increment(ec)) {
    if (!xlDigitos(xaTextoCaminho(ano->path().filename()), 4) || !xlPastaSeguindo(ano->path())) {
      continue;
    }
    // An unreadable year folder sets only this code, so the remaining years are still visited.
    std::error_code e;
    for (fs::directory_iterator mes(ano->path(), e); !e && mes != fs::directory_iterator();
         mes.increment(e)) {
      const int codigo = xnMesDoCaminho(raiz, mes->path());
      if (codigo != 0 && xlPastaSeguindo(mes->path())) meses.push_back(codigo);
    }
  }
  std::sort(meses.begin(), meses.end());
  // Keeps the last two after the ascending sort: 202311, 202312, 202401 becomes 202312, 202401.
  // With two or fewer, all stay.
  if (meses.size() > 2) meses.erase(meses.begin(), meses.end() - 2);
  return meses;
}

std::vector<ItemArquivo> xoArvoreMelvo(const fs::path& pastaSistema, std::uint64_t& total) {
  total = 0;
  const fs::path raiz = xoCaminhoNoSistema(pastaSistema, "melvo");
  const std::vector<int> meses = xoMesesProtegidos(pastaSistema);
  std::vector<ItemArquivo> itens;
  for (const fs::directory_entry& entrada : xoEntradas(raiz)) {
    itens.push_back(xoItemDe(entrada, raiz, meses, 0));
    // Only the top entries are added, since a folder's size already includes what lies below it.
    total += itens.back().tamanho;
  }
  return itens;
}

bool xlDentroDe(const fs::path& pasta, const fs::path& caminho) {
  std::string prefixo = xaTextoCaminho(pasta.lexically_normal());
  const std::string texto = xaTextoCaminho(caminho.lexically_normal());
  // The closing slash keeps a sibling out: without it /s/melvo2/a would count as inside /s/melvo.
  if (!prefixo.empty() && prefixo.back() != '/') prefixo += '/';
  // The longer-than test excludes the folder itself, which is what stops the climbs to parent
  // folders in xoExcluirDoMelvo. The raw path is searched for ".." as well, because normalising
  // would have removed it.
  return texto.size() > prefixo.size() && xlComecaCom(texto, prefixo) &&
         texto.find("..") == std::string::npos &&
         xaTextoCaminho(caminho).find("..") == std::string::npos;
}

// Works in three steps: sort the choices into files and folders, delete the files, then remove
// folders that are empty. Files must go first, or their folders would still be full when tried.
ResultadoExclusao xoExcluirDoMelvo(PlataformaContratante& plataforma, const fs::path& pasta,
                                   const std::vector<std::string>& escolhidos) {
  ResultadoExclusao r;
  const fs::path melvo = xoCaminhoNoSistema(pasta, "melvo").lexically_normal();
  // Read once before anything is deleted, so that removing folders can't shift the protection to
  // other months during the run.
  const std::vector<int> meses = xoMesesProtegidos(pasta);
  std::vector<fs::path> pastas;
  std::vector<std::pair<fs::path, std::uint64_t>> arquivos;
  std::set<std::string> pais;
  for (const std::string& texto : escolhidos) {
    const fs::path caminho = xoCaminho(texto).lexically_normal();
    const int mes = xnMesDoCaminho(melvo, caminho);
    struct stat st {};
    const bool existe = ::lstat(caminho.c_str(), &st) == 0;
    // The unnormalised path goes to xlDentroDe so that its ".." test can work. A year folder has
    // code 0 and passes here, but it is removed only when empty, so a protected month inside keeps
    // it.
    if (!xlDentroDe(melvo, xoCaminho(texto)) || (existe && S_ISLNK(st.st_mode)) ||
        !xlSemLigacoes(melvo, caminho) ||
        (mes != 0 && std::find(meses.begin(), meses.end(), mes) != meses.end())) {
      ++r.recusados;
      continue;
    }
    // A path that is already gone is neither a failure nor a refusal.
    if (!existe) continue;
    if (S_ISDIR(st.st_mode)) {
      pastas.push_back(caminho);
      continue;
    }
    if (!S_ISREG(st.st_mode)) continue;
    // The size is noted now because it can't be read after the deletion.
    arquivos.emplace_back(caminho, static_cast<std::uint64_t>(st.st_size));
  }
  std::vector<fs::path> caminhos;
  for (const auto& [caminho, tamanho] : arquivos) caminhos.push_back(caminho);
  const std::set<fs::path> emUso = plataforma.xoArquivosEmUso(caminhos);
  for (const auto& [caminho, tamanho] : arquivos) {
    // A file in use is not even tried; it counts as a failure, like one that could not be deleted.
    if (emUso.count(caminho) == 0 && xlApagarArquivo(caminho)) {
      ++r.arquivosExcluidos;
      r.bytesExcluidos += tamanho;
      pais.insert(xaTextoCaminho(caminho.parent_path()));
    } else {
      ++r.falhas;
    }
  }
  // Adds each folder between a deleted file and melvo: for melvo/2023/02/a.zip these are
  // melvo/2023/02 and melvo/2023.
  for (const std::string& pai : pais) {
    for (fs::path p = xoCaminho(pai); xlDentroDe(melvo, p); p = p.parent_path())
      pastas.push_back(p);
  }
  // A child's path is longer than its parent's, so longest first empties the inner folders before
  // the outer ones are tried.
  std::sort(pastas.begin(), pastas.end(), [](const fs::path& a, const fs::path& b) {
    return xaTextoCaminho(a).size() > xaTextoCaminho(b).size();
  });
  pastas.erase(std::unique(pastas.begin(), pastas.end()), pastas.end());
  for (const fs::path& inicio : pastas) {
    // After a removal the parent is tried next, until one is not empty or melvo is reached. A
    // folder met twice does no harm: the second visit finds it gone or still filled and stops,
    // without counting it.
    for (fs::path p = inicio; xlDentroDe(melvo, p); p = p.parent_path()) {
      struct stat st {};
      std::error_code ec;
      if (::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !fs::is_empty(p, ec) || ec ||
          !fs::remove(p, ec) || ec) {
        break;
      }
      ++r.pastasExcluidas;
    }
  }
  xLogInfo("melvo: excluídos " + std::to_string(r.arquivosExcluidos) + " arquivo(s) (" +
           xaTamanhoTexto(r.bytesExcluidos) + ") e " + std::to_string(r.pastasExcluidas) +
           " pasta(s); " + std::to_string(r.falhas) + " falha(s), " + std::to_string(r.recusados) +
           " recusado(s)");
  return r;
}

}  // namespace vantor::contratante

namespace vantor {

ListaParaExcluir xoListarParaExcluir(contratante::PlataformaContratante* plataforma,
                                     const std::string& id, const std::string&,
                                     ConfiguracaoLocal& local, const std::atomic<bool>* cancelar) {
  ListaParaExcluir lista;
  if (id != "backupsAntigos") {
    lista.erro = "ação desconhecida";
    return lista;
  }
  if (plataforma == nullptr) {
    lista.erro = contratante::kSemPlataforma;
    return lista;
  }
  std::filesystem::path pasta;
  if (!contratante::xlPastaSistema(*plataforma, local, pasta, {}, cancelar, lista.erro))
    return lista;
  std::uint64_t total = 0;
  lista.itens = contratante::xoArvoreMelvo(pasta, total);
  const std::string melvo = xaTextoCaminho(contratante::xoCaminhoNoSistema(pasta, "melvo"));
  // A missing melvo and an empty one look the same here, as both give no entries.
  if (lista.itens.empty()) {
    lista.erro = "Não há backups em " + melvo + ".";
    return lista;
  }
  // The free space is extra information: if it can't be read, the text just leaves it out.
  std::uint64_t capacidade = 0, livre = 0;
  const std::string textoLivre = plataforma->xlEspacoDisco(pasta, capacidade, livre)
                                     ? " · livre no disco: " + contratante::xaTamanhoTexto(livre)
                                     : "";
  lista.ok = true;
  lista.titulo = "Backups antigos (Melvo)";
  lista.texto = "Marque os arquivos e as pastas que quer EXCLUIR de " + melvo +
                ".\nTotal: " + contratante::xaTamanhoTexto(total) + textoLivre +
                "\nOs 2 meses mais recentes não podem ser excluídos. Pastas marcadas só saem se "
                "ficarem vazias.";
  return lista;
}

ResultadoAcaoContratante xoExcluirSelecionados(contratante::PlataformaContratante* plataforma,
                                               const std::string& id, const std::string&,
                                               const std::vector<std::string>& escolhidos,
                                               ConfiguracaoLocal& local,
                                               const std::atomic<bool>* cancelar) {
  if (id != "backupsAntigos") return xoResultadoAcao(false, "ação desconhecida", "");
  if (plataforma == nullptr) return xoResultadoAcao(false, contratante::kSemPlataforma, "");
  std::filesystem::path pasta;
  std::string erro;
  if (!contratante::xlPastaSistema(*plataforma, local, pasta, {}, cancelar, erro)) {
    return xoResultadoAcao(false, erro, "");
  }
  // `cancelar` reaches only the folder search above; once the deletion begins it runs to its end.
  const contratante::ResultadoExclusao r =
      contratante::xoExcluirDoMelvo(*plataforma, pasta, escolhidos);
  std::string resumo = std::to_string(r.arquivosExcluidos) + " arquivo(s) excluído(s) (" +
                       contratante::xaTamanhoTexto(r.bytesExcluidos) + ")";
  if (r.pastasExcluidas > 0)
    resumo += " e " + std::to_string(r.pastasExcluidas) + " pasta(s) vazia(s)";
  resumo += ".";
  if (r.falhas > 0) {
    resumo +=
        " " + std::to_string(r.falhas) + " não puderam ser excluídos (abertos ou sem permissão).";
  }
  if (r.recusados > 0) {
    resumo += " " + std::to_string(r.recusados) + " ficaram (mês recente ou fora do melvo).";
  }
  // Refused paths are mentioned in the summary but don't make the action fail; only failures do.
  return xoResultadoAcao(r.falhas == 0, resumo, "");
}

}  // namespace vantor
