/*
 * Formats byte counts, deletes files, lists old temporary reports and creates desktop shortcuts.
 * Deletion is split in two: xoListarTemporarios collects candidates without touching them, and
 * xnApagarArquivos removes a list of paths while skipping those the platform reports in use.
 * Folders under the system folder are resolved with xoCaminhoNoSistema, so their spelling on disk
 * may differ in case. Problems are reported through return values, counters or an error text, and
 * the file system calls take error codes instead of throwing.
 */
#include "contratante/ManutencaoVantor.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <system_error>

#include "base/Arquivos.h"
#include "base/Log.h"
#include "base/Relogio.h"
#include "base/Tempo.h"
#include "base/Texto.h"
#include "contratante/AtalhoDesktop.h"
#include "contratante/PastaSistema.h"

namespace vantor::contratante {

namespace fs = std::filesystem;

namespace {
constexpr std::size_t kEntradasTemporarios = 200000;

std::int64_t xnModificacao(const fs::path& arquivo, bool& lido) {
  struct stat st {};
  lido = ::stat(arquivo.c_str(), &st) == 0;
  return lido ? static_cast<std::int64_t>(st.st_mtim.tv_sec) : 0;
}
}  // namespace

// The value is divided until it drops below 1024 or four steps are done, so 1536 gives 1.5 after
// one step and prints as "1,5 KB". In that branch at least one step has run, which keeps the index
// passos - 1 valid.
std::string xaTamanhoTexto(unsigned long long bytes) {
  double valor = static_cast<double>(bytes);
  char texto[64];
  if (valor < 1024) {
    std::snprintf(texto, sizeof texto, "%.0f %s", valor, "bytes");
  } else {
    const char* const unidades[] = {"KB", "MB", "GB", "TB"};
    int passos = 0;
    while (valor >= 1024 && passos < 4) {
      valor /= 1024;
      ++passos;
    }
    std::snprintf(texto, sizeof texto, "%.1f %s", valor, unidades[passos - 1]);
  }
  std::string saida = texto;
  // snprintf may write a point as the decimal mark; replacing it gives the comma. The units and
  // "bytes" contain no point, so only the number changes.
  std::replace(saida.begin(), saida.end(), '.', ',');
  return saida;
}

// lstat looks at the link itself, and the mode change is limited to regular files, because chmod
// follows links and would alter the permissions of the target. fs::remove likewise takes away the
// link and not what it points to.
bool xlApagarArquivo(const fs::path& arquivo) {
  struct stat st {};
  if (::lstat(arquivo.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    ::chmod(arquivo.c_str(), (st.st_mode & 07777) | S_IWUSR);
  }
  std::error_code ec;
  // A missing file gives false without setting ec, so both results are needed to tell a real
  // removal.
  return fs::remove(arquivo, ec) && !ec;
}

unsigned int xnApagarArquivos(PlataformaContratante& plataforma,
                              const std::vector<fs::path>& arquivos, unsigned int& falhas) {
  falhas = 0;
  unsigned int apagados = 0;
  // The platform is asked once for the whole list, before the first removal. A file opened after
  // this point is not noticed.
  const std::set<fs::path> emUso = plataforma.xoArquivosEmUso(arquivos);
  for (const fs::path& arquivo : arquivos) {
    if (emUso.count(arquivo) == 0 && xlApagarArquivo(arquivo)) {
      ++apagados;
    } else {
      // Each path lands in exactly one counter, so the return value plus falhas equals the length
      // of the list. A path listed twice is removed once and counted as a failure the second time.
      ++falhas;
    }
  }
  return apagados;
}

fs::path xoPastaTemporarios(const fs::path& pasta, const std::string& sistema) {
  if (sistema == "pirel") return pasta / "pirel" / "lst" / "adm";
  if (sistema == "ferlo") return pasta / "ferlo" / "lst";
  return {};
}

ListaTemporarios xoListarTemporarios(const fs::path& pasta, const std::string& sistema, int dias,
                                     std::int64_t agora) {
  ListaTemporarios lista;
  if (pasta.empty() || xoPastaTemporarios(pasta, sistema).empty()) return lista;
  // The relative part is built from an empty folder, for example "pirel/lst/adm", and then
  // resolved part by part so that "PIREL/Lst" on disk is also found.
  lista.pasta = xoCaminhoNoSistema(pasta, xaTextoCaminho(xoPastaTemporarios({}, sistema)));
  std::error_code ec;
  if (!fs::is_directory(lista.pasta, ec)) return lista;
  lista.existe = true;
  // Zero means "now": the wall clock is read only when the caller gives no time.
  if (agora == 0) agora = xoRelogioSistema().xnAgoraParedeSegundos();
  // With agora 1000000 and dias 7 the limit is 1000000 - 604800 = 395200. A file written at
  // exactly 395200 is listed, one written at 395201 stays.
  const std::int64_t limite = agora - static_cast<std::int64_t>(dias) * 86400;
  std::size_t vistas = 0;
  fs::recursive_directory_iterator it(lista.pasta, fs::directory_options::skip_permission_denied,
                                      ec);
  // An error while advancing ends the walk, and what was gathered so far is still returned. The
  // entry cap counts folders and links too, not just files.
  for (; !ec && it != fs::recursive_directory_iterator() && vistas < kEntradasTemporarios;
       it.increment(ec)) {
    ++vistas;
    std::error_code e;
    // This test must come before is_regular_file, which follows links and would accept a link to a
    // file elsewhere.
    if (it->is_symlink(e)) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(e)) continue;
    bool lido = false;
    const std::int64_t escrito = xnModificacao(it->path(), lido);
    // A file whose time cannot be read stays: nothing is deleted on a guess.
    if (!lido || escrito > limite) {
      ++lista.recentes;
      continue;
    }
    lista.arquivos.push_back(it->path());
    const std::uintmax_t tamanho = it->file_size(e);
    // A size that cannot be read leaves the file in the list, so the total may be lower than the
    // real sum.
    if (!e) lista.tamanhoTotal += tamanho;
  }
  return lista;
}

// The names are filled in even when the preferred program is absent and the result is empty, so a
// caller can still offer them for a choice.
fs::path xoExecutavelSistema(const fs::path& pasta, const std::string& sistema, bool sistema64,
                             std::vector<std::string>& nomes) {
  nomes.clear();
  const fs::path pastaSistema = xoCaminhoNoSistema(pasta, sistema);
  std::error_code ec;
  for (fs::directory_iterator it(pastaSistema, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    struct stat st {};
    // stat follows links, so a link to an executable file counts as a program. One execute bit of
    // owner, group or others is enough.
    if (::stat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) {
      continue;
    }
    const std::string nome = xaTextoCaminho(it->path().filename());
    if (xaMinusculas(nome).find("_old") != std::string::npos) continue;
    nomes.push_back(nome);
  }
  // Directory order is unspecified, so sorting gives a repeatable list. Names equal except for
  // case keep the order in which they were read.
  std::stable_sort(nomes.begin(), nomes.end(), [](const std::string& a, const std::string& b) {
    return xaMinusculas(a) < xaMinusculas(b);
  });
  // For "pirel" the name sought is "pirelqbdz64" or "pirelqbdz2", compared in lower case; the path
  // returned uses the spelling found on disk.
  const std::string preferido = xaMinusculas(sistema + (sistema64 ? "Qbdz64" : "Qbdz2"));
  for (const std::string& nome : nomes) {
    if (xaMinusculas(nome) == preferido) return pastaSistema / xoCaminho(nome);
  }
  return {};
}

fs::path xoCaminhoAtalho(PlataformaContratante& plataforma, const std::string& nome) {
  const fs::path desktop = plataforma.xoPastaEspecial(PastaEspecial::AreaTrabalho);
  if (desktop.empty()) return {};
  // The suffix is joined to the text instead of using replace_extension, which would cut a name
  // such as "Vantor 2.0" at its point.
  return desktop / xoCaminho(nome + ".desktop");
}

// Each step runs only if the one before succeeded, and erroGravar carries the reason of the step
// that failed. On success erro is left as it was.
bool xlCriarAtalho(PlataformaContratante& plataforma, const fs::path& executavel,
                   const std::string& nome, std::string& erro) {
  const fs::path caminho = xoCaminhoAtalho(plataforma, nome);
  if (caminho.empty()) {
    erro = "não encontrei a área de trabalho deste usuário";
    return false;
  }
  AtalhoDesktop atalho;
  atalho.nome = nome;
  atalho.comentario = "Sistemas Vantor - " + nome;
  atalho.comando = {xaTextoCaminho(executavel)};
  atalho.pastaTrabalho = xaTextoCaminho(executavel.parent_path());
  atalho.icone = xaTextoCaminho(executavel);
  std::string texto, erroGravar;
  bool ok = xlEscreverAtalho(atalho, texto, erroGravar);
  if (ok) {
    std::error_code ec;
    fs::create_directories(caminho.parent_path(), ec);
    ok = xlGravarArquivoAtomico(caminho, texto, false, erroGravar);
  }
  // Desktops start only shortcuts that are executable files.
  if (ok && ::chmod(caminho.c_str(), 0755) != 0) {
    erroGravar = xaComErro("não foi possível marcar o atalho como executável", errno);
    ok = false;
  }
  if (!ok) erro = "não consegui gravar o atalho (" + erroGravar + ")";
  xLogInfo("atalho: " + xaTextoCaminho(caminho) + " -> " + xaTextoCaminho(executavel) +
           (ok ? " ok" : " falhou"));
  return ok;
}

}  // namespace vantor::contratante
