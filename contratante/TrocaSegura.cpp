/*
 * Holds the steps shared by version changes of a component, each working on paths relative to the
 * system folder that xoCaminhoRel turns into real ones. A roll-back first asks xlPodeMexer whether
 * files or the server are in use, then has xlSepararPorEstado sort the paths into existing and new
 * for the safety copy. After that xlTrocar replaces one file at a time, and if one fails
 * xaDesfazer uses the safety copy to put back what was touched. The functions share no state: the
 * lists and the manifest passed between them carry everything.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <system_error>

#include "base/Arquivos.h"
#include "base/Log.h"
#include "base/Texto.h"
#include "contratante/AtualizacaoVantor.h"

namespace vantor::contratante {

namespace fs = std::filesystem;

namespace {

// With seven open files the message names five and ends with "e mais 2".
constexpr std::size_t kMaximoAbertosListados = 5;

// Adds only the owner's write bit, so 0444 becomes 0644. lstat keeps a symbolic link from passing
// as a regular file, which would change the mode of its target.
void xPermitirEscrita(const fs::path& arquivo) {
  struct stat st {};
  if (::lstat(arquivo.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    ::chmod(arquivo.c_str(), (st.st_mode & 07777) | S_IWUSR);
  }
}

// One execute bit of the three is enough. A missing file gives false, so xlTrocar can ask about a
// destination that does not exist yet.
bool xlExecutavel(const fs::path& arquivo) {
  struct stat st {};
  return ::stat(arquivo.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

// The system's sentence for an error number, without blanks or full stops at the end.
std::string xaTextoErro(int codigo) {
  // The final full stop goes because callers put the text inside a sentence that they close
  // themselves.
  std::string texto = xaAparar(std::strerror(codigo));
  while (!texto.empty() && texto.back() == '.') texto.pop_back();
  return texto.empty() ? "erro " + std::to_string(codigo) : texto;
}

bool xlSincronizar(const fs::path& caminho, int modo) {
  Descritor fd(::open(caminho.c_str(), modo | O_CLOEXEC));
  return fd.xnValor() >= 0 && ::fsync(fd.xnValor()) == 0;
}

}  // namespace

// Fills erro only when it returns false, with the reason followed by advice to the customer.
// Progress goes out at pct and pct + 1, so the caller must leave room for both.
bool xlPodeMexer(PlataformaContratante& plataforma, const fs::path& pastaSistema,
                 const std::string& componente, const std::vector<std::string>& arquivos,
                 const std::function<std::string()>& estadoServidor,
                 const ProgressoVersao& progresso, int pct, std::string& erro) {
  const std::string nome = xaNomeComponente(componente);
  std::string conselho =
      " Feche o " + nome + " em todas as estações; depois peça de novo ao suporte.";
  if (xlPrecisaQuorvaneParado(componente)) {
    conselho =
        " Feche o Pirel e o Ferlo em todas as estações e pare o servidor de aplicações (quorvane); "
        "depois peça de novo ao suporte.";
    if (progresso) progresso(pct, "Verificando se o servidor de aplicações (quorvane) está parado");
    // An empty answer means the server is not running; without a callback the text is empty too
    // and the check passes.
    const std::string onde = estadoServidor ? estadoServidor() : "";
    if (!onde.empty()) {
      erro = "O servidor de aplicações (quorvane) está em execução (" + onde + ")." + conselho;
      return false;
    }
  }
  if (progresso) progresso(pct + 1, "Verificando se o " + nome + " está fechado");
  // Each file once: the same text twice is one file. Paths are compared
  // exactly here, as the file system does.
  std::set<std::string> vistos;
  std::vector<std::pair<std::string, fs::path>> examinados;
  std::vector<fs::path> caminhos;
  for (const std::string& relativo : arquivos) {
    if (!vistos.insert(relativo).second) continue;
    const fs::path caminho = xoCaminhoRel(pastaSistema, relativo);
    struct stat st {};
    // A path with no regular file behind it, such as a file the version will add, cannot be held
    // open and is left out.
    if (::stat(caminho.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    examinados.emplace_back(relativo, caminho);
    caminhos.push_back(caminho);
  }
  // One query covers all the files. The answer is matched by full path, while the message shows
  // the relative text kept beside it.
  const std::set<fs::path> emUso = plataforma.xoArquivosEmUso(caminhos);
  std::vector<std::string> abertos;
  for (const auto& [relativo, caminho] : examinados) {
    if (emUso.count(caminho) > 0) abertos.push_back(relativo);
  }
  if (abertos.empty()) return true;
  erro = "Há arquivos do sistema abertos:";
  for (std::size_t i = 0; i < abertos.size() && i < kMaximoAbertosListados; ++i) {
    erro += (i == 0 ? " " : ", ") + abertos[i];
  }
  if (abertos.size() > kMaximoAbertosListados) {
    erro += " e mais " + std::to_string(abertos.size() - kMaximoAbertosListados);
  }
  erro += "." + conselho;
  return false;
}

// The live name goes from the old content straight to the complete new one: everything that can
// fail on the content happens on the temporary file, before the rename. The destination folder
// must already exist.
bool xlTrocar(const fs::path& origem, const fs::path& destino, const std::string& sha256Esperado,
              std::string& erro) {
  fs::path temporario = destino;
  // The suffix is appended to the whole name, so the temporary file lies in the destination's own
  // folder; a rename replaces a file in one step only within one file system.
  temporario += ".zorbe";
  std::error_code ec;
  fs::remove(temporario, ec);
  fs::copy_file(origem, temporario, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    erro = "não consegui gravar " + xaTextoCaminho(temporario) + ": " + ec.message();
    return false;
  }
  // A program stays one (the file it replaces or the new one is executable):
  // 0755, else 0644. Never writable by others, whatever mode came with it.
  ::chmod(temporario.c_str(), xlExecutavel(destino) || xlExecutavel(origem) ? 0755 : 0644);
  xPermitirEscrita(destino);
  std::string hash;
  std::uint64_t tamanho = 0;
  // The hash is taken from the written file, not from origem, so damage in the source or in the
  // copying is caught. Syncing before the rename keeps the live name from pointing to data that
  // never reached the disk.
  if (!xlHash(temporario, hash, tamanho) || hash != sha256Esperado ||
      !xlSincronizar(temporario, O_RDONLY)) {
    fs::remove(temporario, ec);
    erro = "o arquivo gravado em " + xaTextoCaminho(destino) + " não confere";
    return false;
  }
  if (::rename(temporario.c_str(), destino.c_str()) != 0) {
    // Saved first, since the removal below may overwrite errno.
    const int codigo = errno;
    fs::remove(temporario, ec);
    erro = "não consegui substituir " + xaTextoCaminho(destino) + ": " + xaTextoErro(codigo);
    return false;
  }
  // The rename reaches the disk with its folder.
  xlSincronizar(destino.parent_path(), O_RDONLY | O_DIRECTORY);
  return true;
}

// Only ENOENT counts as new. Any other error stops the sorting, because an unreadable file taken
// for a new one would miss the safety copy and xaDesfazer would delete it as an addition. On false
// the two lists may be partly filled.
bool xlSepararPorEstado(PlataformaContratante& plataforma, const fs::path& pastaSistema,
                        const std::vector<std::string>& caminhos,
                        std::vector<std::string>& existentes, std::vector<std::string>& novos,
                        fs::path& ilegivel) {
  for (const std::string& caminho : caminhos) {
    const fs::path vivo = xoCaminhoRel(pastaSistema, caminho);
    const int erroEstado = plataforma.xnErroEstado(vivo);
    if (erroEstado == 0) {
      existentes.push_back(caminho);
    } else if (erroEstado == ENOENT) {
      novos.push_back(caminho);
    } else {
      ilegivel = vivo;
      return false;
    }
  }
  return true;
}

// Returns a sentence that starts with a blank, ready to be appended to the caller's message. A
// path in the manifest gets its saved content back; one not in it did not exist before and is
// removed.
std::string xaDesfazer(const fs::path& pastaSistema, const fs::path& pastaCopia,
                       const Manifesto& manifesto, const std::vector<std::string>& trocados) {
  // The pointers refer to entries inside manifesto, which must stay unchanged while the map is in
  // use.
  std::map<std::string, const EntradaCopia*> porCaminho;
  for (const EntradaCopia& entrada : manifesto.arquivos) porCaminho[entrada.caminho] = &entrada;
  int falhas = 0;
  for (const std::string& relativo : trocados) {
    const fs::path vivo = xoCaminhoRel(pastaSistema, relativo);
    fs::path temporario = vivo;
    temporario += ".zorbe";
    std::error_code ec;
    fs::remove(temporario, ec);
    std::string motivo;
    bool falhou = false;
    auto it = porCaminho.find(relativo);
    if (it == porCaminho.end()) {
      struct stat st {};
      if (::lstat(vivo.c_str(), &st) == 0 && (!fs::remove(vivo, ec) || ec)) falhou = true;
    } else {
      std::string hash;
      std::uint64_t tamanho = 0;
      // A file that already has the saved content is not written again, so the one whose swap
      // failed before its rename does not count as a failure.
      if (!(xlHash(vivo, hash, tamanho) && hash == it->second->sha256)) {
        falhou = !xlTrocar(xoCaminhoRel(pastaCopia, relativo), vivo, it->second->sha256, motivo);
      }
    }
    // One failure does not end the loop: the remaining files still get their chance to come back.
    if (falhou) {
      ++falhas;
      xLogErro("versão: não consegui desfazer " + relativo + ": " + motivo);
    }
  }
  if (falhas == 0) {
    return " Nada foi alterado: os arquivos que já tinham sido trocados voltaram como estavam.";
  }
  return " ATENÇÃO: " + std::to_string(falhas) + " arquivo(s) não voltaram; a cópia está em " +
         xaTextoCaminho(pastaCopia) + ".";
}

}  // namespace vantor::contratante
