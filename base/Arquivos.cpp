#include "base/Arquivos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/Texto.h"

namespace vantor {

namespace {

constexpr std::size_t kPedacoGravacao = 1048576;

// The magic link of an open descriptor: chmod through it reaches exactly the
// object that was opened, with no second lookup of the name.
std::string xaCaminhoDescritor(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool xlAusente(int codigo) { return codigo == ENOENT || codigo == ENOTDIR; }

// Sets the mode of the object opened (O_PATH) as `caminho`, named `nome` in
// `pastaMae`, whose fstat is `st`: 0 or the error. Through the descriptor's
// link in /proc; where /proc is not mounted, through a descriptor opened for
// reading (or, a file its owner may not read, writing) by that name without
// following a link, used only when it is the very object first opened, so a
// name swapped meanwhile is never changed. Other kinds of object than
// folders and files need /proc.
int xnMudarModo(int caminho, const struct stat& st, int pastaMae, const char* nome, mode_t modo) {
  if (::chmod(xaCaminhoDescritor(caminho).c_str(), modo) == 0) return 0;
  if (errno != ENOENT) return errno;
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return ENOENT;
  const int tipo = S_ISDIR(st.st_mode) ? O_DIRECTORY : O_NONBLOCK | O_NOCTTY;
  int fd = ::openat(pastaMae, nome, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | tipo);
  if (fd < 0 && errno == EACCES && S_ISREG(st.st_mode)) {
    fd = ::openat(pastaMae, nome, O_WRONLY | O_NOFOLLOW | O_CLOEXEC | tipo);
  }
  if (fd < 0) return errno;
  const Descritor aberto(fd);
  struct stat agora {};
  if (::fstat(aberto.xnValor(), &agora) != 0) return errno;
  if (agora.st_dev != st.st_dev || agora.st_ino != st.st_ino) return ESTALE;
  return ::fchmod(aberto.xnValor(), modo) == 0 ? 0 : errno;
}

// Opens a folder for listing without following a link at its name. A folder of
// the current user without full owner access (read-only trees) gets it first,
// so that its entries can be removed.
int xnAbrirPastaParaApagar(int pastaMae, const char* nome) {
  Descritor caminho(::openat(pastaMae, nome, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (caminho.xnValor() < 0) return -1;
  struct stat st {};
  if (::fstat(caminho.xnValor(), &st) == 0 && st.st_uid == ::geteuid() &&
      (st.st_mode & S_IRWXU) != S_IRWXU) {
    xnMudarModo(caminho.xnValor(), st, pastaMae, nome, (st.st_mode & 07777) | S_IRWXU);
  }
  return ::openat(caminho.xnValor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Empties an open folder depth first. Every entry is listed before the first
// removal; failures are ignored and what stays is seen by the caller's check.
void xApagarConteudo(int pasta) {
  DIR* listagem = ::fdopendir(pasta);
  if (listagem == nullptr) {
    ::close(pasta);
    return;
  }
  std::vector<std::string> nomes;
  while (const dirent* entrada = ::readdir(listagem)) {
    const std::string nome = entrada->d_name;
    if (nome != "." && nome != "..") nomes.push_back(nome);
  }
  const int fd = ::dirfd(listagem);
  for (const std::string& nome : nomes) {
    struct stat st {};
    if (::fstatat(fd, nome.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      const int sub = xnAbrirPastaParaApagar(fd, nome.c_str());
      if (sub >= 0) xApagarConteudo(sub);
      ::unlinkat(fd, nome.c_str(), AT_REMOVEDIR);
    } else {
      // Files, links and everything else go as themselves.
      ::unlinkat(fd, nome.c_str(), 0);
    }
  }
  ::closedir(listagem);
}

}  // namespace

std::filesystem::path xoCaminho(const std::string& texto) {
  if (texto.empty()) return {};
  return std::filesystem::path(texto);
}

std::string xaTextoCaminho(const std::filesystem::path& caminho) { return caminho.native(); }

void Descritor::xFechar() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool xlGravarTudo(int fd, const char* dados, std::size_t tamanho) {
  std::size_t feito = 0;
  while (feito < tamanho) {
    std::size_t pedaco = tamanho - feito;
    if (pedaco > kPedacoGravacao) pedaco = kPedacoGravacao;
    const ssize_t n = ::write(fd, dados + feito, pedaco);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    feito += static_cast<std::size_t>(n);
  }
  return true;
}

bool xlGravarTudo(int fd, const std::string& conteudo) {
  return xlGravarTudo(fd, conteudo.data(), conteudo.size());
}

bool xlAplicarPermissaoRestrita(const std::filesystem::path& caminho, std::string& erro) {
  const auto falha = [&](int codigo) {
    erro =
        xaComErro("não foi possível restringir a permissão de " + xaTextoCaminho(caminho), codigo);
    return false;
  };
  Descritor fd(::open(caminho.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (fd.xnValor() < 0) return falha(errno);
  struct stat st {};
  if (::fstat(fd.xnValor(), &st) != 0) return falha(errno);
  if (S_ISLNK(st.st_mode)) return falha(ELOOP);
  if (st.st_uid != ::geteuid()) return falha(EPERM);
  const mode_t modo = S_ISDIR(st.st_mode) ? 0700 : 0600;
  const int codigo = xnMudarModo(fd.xnValor(), st, AT_FDCWD, caminho.c_str(), modo);
  return codigo == 0 || falha(codigo);
}

bool xlCriarPastasComPais(const std::filesystem::path& caminho, unsigned modo) {
  if (caminho.empty()) return false;
  std::filesystem::path atual;
  for (const auto& parte : caminho) {
    atual /= parte;
    if (atual == atual.root_path()) continue;
    ::mkdir(atual.c_str(), static_cast<mode_t>(modo));
  }
  struct stat st {};
  return ::stat(caminho.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool xlCriarPastaRestrita(const std::filesystem::path& caminho, std::string& erro) {
  if (!caminho.empty()) xlCriarPastasComPais(caminho);
  struct stat st {};
  if (caminho.empty() || ::lstat(caminho.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    erro = "não foi possível criar a pasta " + xaTextoCaminho(caminho);
    return false;
  }
  return xlAplicarPermissaoRestrita(caminho, erro);
}

bool xlLerArquivo(const std::filesystem::path& caminho, std::string& conteudo,
                  unsigned long long limite) {
  conteudo.clear();
  // Non-blocking so that a FIFO at the path cannot hang the caller.
  Descritor fd(::open(caminho.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.xnValor() < 0) return false;
  struct stat st {};
  if (::fstat(fd.xnValor(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return false;
  const auto tamanho = static_cast<unsigned long long>(st.st_size);
  if (tamanho > limite) return false;
  conteudo.resize(static_cast<std::size_t>(tamanho));
  std::size_t lido = 0;
  while (lido < conteudo.size()) {
    const ssize_t n = ::read(fd.xnValor(), conteudo.data() + lido, conteudo.size() - lido);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      conteudo.clear();
      return false;
    }
    lido += static_cast<std::size_t>(n);
  }
  return true;
}

bool xlSincronizarPasta(const std::filesystem::path& pasta, std::string& erro) {
  Descritor fdPasta(::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  int codigo = 0;
  if (fdPasta.xnValor() < 0) {
    codigo = errno;
  } else if (::fsync(fdPasta.xnValor()) != 0 && errno != EINVAL) {
    codigo = errno;  // EINVAL: this file system does not sync folders
  }
  if (codigo != 0) {
    erro = xaComErro("falha ao confirmar a gravação na pasta " + xaTextoCaminho(pasta), codigo);
    return false;
  }
  return true;
}

bool xlCopiarArquivo(const std::filesystem::path& origem, const std::filesystem::path& destino,
                     std::string& erro) {
  const auto falha = [&](const std::string& texto, int codigo) {
    erro = xaComErro(texto, codigo);
    return false;
  };
  Descritor entrada(::open(origem.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (entrada.xnValor() < 0)
    return falha("não foi possível abrir " + xaTextoCaminho(origem), errno);
  struct stat st {};
  if (::fstat(entrada.xnValor(), &st) != 0) {
    return falha("não foi possível abrir " + xaTextoCaminho(origem), errno);
  }
  if (!S_ISREG(st.st_mode)) return falha(xaTextoCaminho(origem) + " não é um arquivo", EINVAL);
  Descritor saida(
      ::open(destino.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (saida.xnValor() < 0) return falha("não foi possível criar " + xaTextoCaminho(destino), errno);
  std::vector<char> bloco(kPedacoGravacao);
  int codigo = 0;
  for (;;) {
    const ssize_t n = ::read(entrada.xnValor(), bloco.data(), bloco.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      codigo = errno;
      break;
    }
    if (n == 0) break;
    if (!xlGravarTudo(saida.xnValor(), bloco.data(), static_cast<std::size_t>(n))) {
      codigo = errno != 0 ? errno : EIO;
      break;
    }
  }
  if (codigo == 0 && ::fchmod(saida.xnValor(), st.st_mode & 07777) != 0) codigo = errno;
  if (codigo == 0 && ::fsync(saida.xnValor()) != 0) codigo = errno;
  if (codigo != 0) {
    ::unlink(destino.c_str());
    return falha("falha ao copiar " + xaTextoCaminho(origem), codigo);
  }
  return true;
}

bool xlApagarPasta(const std::filesystem::path& caminho) {
  struct stat st {};
  // Only "not found" means absent: any other failure to look is not success.
  if (::lstat(caminho.c_str(), &st) != 0) return xlAusente(errno);
  if (!S_ISDIR(st.st_mode)) {
    // A link (to a folder or anything else) or a file goes as itself.
    return ::unlink(caminho.c_str()) == 0 || xlAusente(errno);
  }
  const int pasta = xnAbrirPastaParaApagar(AT_FDCWD, caminho.c_str());
  if (pasta >= 0) xApagarConteudo(pasta);
  ::rmdir(caminho.c_str());
  if (::lstat(caminho.c_str(), &st) == 0) return false;
  return xlAusente(errno);
}

}  // namespace vantor
