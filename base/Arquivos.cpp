#include "base/Arquivos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Texto.h"

namespace vantor {

namespace {

constexpr std::size_t kPedacoGravacao = 1048576;

// The magic link of an open descriptor: chmod through it reaches exactly the
// object that was opened, with no second lookup of the name.
std::string xaCaminhoDescritor(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool xlAusente(int codigo) { return codigo == ENOENT || codigo == ENOTDIR; }

// Opens a folder for listing without following a link at its name. A folder of
// the current user without full owner access (read-only trees) gets it first,
// so that its entries can be removed.
int xnAbrirPastaParaApagar(int pastaMae, const char* nome) {
  Descritor caminho(::openat(pastaMae, nome, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (caminho.xnValor() < 0) return -1;
  struct stat st {};
  if (::fstat(caminho.xnValor(), &st) == 0 && st.st_uid == ::geteuid() &&
      (st.st_mode & S_IRWXU) != S_IRWXU) {
    ::chmod(xaCaminhoDescritor(caminho.xnValor()).c_str(), (st.st_mode & 07777) | S_IRWXU);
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

int xnCriarArquivoNovo(const std::string& prefixo, const std::string& sufixo, unsigned modo,
                       std::filesystem::path& criado) {
  static constexpr char kLetras[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr int kTentativas = 100;
  for (int tentativa = 0; tentativa < kTentativas; ++tentativa) {
    unsigned char sorteio[6];
    if (::getrandom(sorteio, sizeof(sorteio), 0) != static_cast<ssize_t>(sizeof(sorteio))) {
      if (errno == EINTR) continue;
      return -1;
    }
    std::string nome = prefixo;
    for (const unsigned char b : sorteio) nome += kLetras[b % (sizeof(kLetras) - 1)];
    nome += sufixo;
    const int fd = ::open(nome.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(modo));
    if (fd >= 0) {
      criado = nome;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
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
  if (::chmod(xaCaminhoDescritor(fd.xnValor()).c_str(), modo) != 0) return falha(errno);
  return true;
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

namespace {

// A temporary of ours is told from anyone else's file by its name form and by
// a mark on the file itself, an extended attribute that only this code sets
// and whose value is the name of the target it was written for. The name has
// one length whatever the target's (".vantor-" + 16 hex digits of the
// target's name + "-" + xnCriarArquivoNovo's six letters or digits + ".tmp",
// 35 bytes), so that it fits beside any name the file system takes; the
// digits only narrow the search, the mark is what ties the file to its target.
constexpr const char* kPrefixoTemporario = ".vantor-";
constexpr const char* kSufixoTemporario = ".tmp";
constexpr const char* kMarcaTemporario = "user.vantor.temporario";
constexpr std::size_t kDigitosResumo = 16;
constexpr std::size_t kSorteio = 6;
constexpr std::size_t kTamanhoTemporario = 8 + kDigitosResumo + 1 + kSorteio + 4;
// The mark of the earlier form below, the same for every target.
constexpr const char* kMarcaAnterior = "1";

// 64-bit FNV-1a of the target's name, in lowercase hex.
std::string xaResumoNome(const std::string& nome) {
  std::uint64_t valor = 14695981039346656037ULL;
  for (const unsigned char c : nome) {
    valor ^= c;
    valor *= 1099511628211ULL;
  }
  char texto[kDigitosResumo + 1];
  std::snprintf(texto, sizeof(texto), "%016llx", static_cast<unsigned long long>(valor));
  return texto;
}

bool xlLetrasSorteio(const std::string& nome, std::size_t inicio) {
  for (std::size_t i = inicio; i < inicio + kSorteio; ++i) {
    const char c = nome[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return true;
}

bool xlTerminaEmTmp(const std::string& nome) {
  const std::size_t n = std::char_traits<char>::length(kSufixoTemporario);
  return nome.size() >= n && nome.compare(nome.size() - n, n, kSufixoTemporario) == 0;
}

// The name form of this version's temporaries: of the target whose digits are
// `resumo`, or of any target when it is empty.
bool xlFormaAtual(const std::string& candidato, const std::string& resumo) {
  const std::size_t prefixo = std::char_traits<char>::length(kPrefixoTemporario);
  if (candidato.size() != kTamanhoTemporario || candidato.compare(0, prefixo, kPrefixoTemporario) != 0 ||
      candidato[prefixo + kDigitosResumo] != '-' || !xlTerminaEmTmp(candidato) ||
      !xlLetrasSorteio(candidato, prefixo + kDigitosResumo + 1)) {
    return false;
  }
  if (!resumo.empty()) return candidato.compare(prefixo, kDigitosResumo, resumo) == 0;
  for (std::size_t i = prefixo; i < prefixo + kDigitosResumo; ++i) {
    const char c = candidato[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The forms of earlier versions, which grew with the target's name: the
// marked ".<nome>.vantor-XXXXXX.tmp" (its mark gone before the fsync, so most
// leftovers carry none) and the unmarked "<nome>.XXXXXX.tmp" before it; of
// the target `nome`, or of any target when it is empty.
bool xlFormaOculta(const std::string& candidato, const std::string& nome) {
  const std::string meio = ".vantor-";
  const std::size_t cauda = meio.size() + kSorteio + 4;
  if (candidato.size() < 2 + cauda || candidato[0] != '.' || !xlTerminaEmTmp(candidato) ||
      candidato.compare(candidato.size() - cauda, meio.size(), meio) != 0 ||
      !xlLetrasSorteio(candidato, candidato.size() - kSorteio - 4)) {
    return false;
  }
  return nome.empty() ||
         (candidato.size() == 1 + nome.size() + cauda && candidato.compare(1, nome.size(), nome) == 0);
}

bool xlFormaAntiga(const std::string& candidato) {
  return candidato.size() >= 2 + kSorteio + 4 && xlTerminaEmTmp(candidato) &&
         candidato[candidato.size() - kSorteio - 5] == '.' &&
         xlLetrasSorteio(candidato, candidato.size() - kSorteio - 4);
}

// The open file carries this code's mark with exactly this value.
bool xlMarcadoTemporario(int fd, const std::string& valor) {
  char lido[256];
  const ssize_t n = ::fgetxattr(fd, kMarcaTemporario, lido, sizeof(lido));
  return n >= 0 && valor.compare(0, std::string::npos, lido, static_cast<std::size_t>(n)) == 0;
}

// The temporary file of one write, locked for as long as it is open (a lock
// of the open file description), so that another write's clean-up tells it
// from one that a killed write left behind, and marked as this code's for the
// target's name. A file system without such locks or without extended
// attributes writes unlocked or unmarked, and there the clean-up of a write
// removes nothing.
int xnCriarTemporarioTravado(const std::filesystem::path& alvo, unsigned modo,
                             std::filesystem::path& criado) {
  const std::string nome = alvo.filename().native();
  const std::filesystem::path prefixo =
      alvo.parent_path() / (kPrefixoTemporario + xaResumoNome(nome) + "-");
  for (int tentativa = 0; tentativa < 10; ++tentativa) {
    Descritor arquivo(xnCriarArquivoNovo(prefixo.native(), kSufixoTemporario, modo, criado));
    if (arquivo.xnValor() < 0) return -1;
    struct flock trava {};
    trava.l_type = F_WRLCK;
    trava.l_whence = SEEK_SET;
    int resultado = 0;
    do {
      resultado = ::fcntl(arquivo.xnValor(), F_OFD_SETLKW, &trava);
    } while (resultado != 0 && errno == EINTR);
    struct stat st {};
    if (resultado != 0 || (::fstat(arquivo.xnValor(), &st) == 0 && st.st_nlink > 0)) {
      ::fsetxattr(arquivo.xnValor(), kMarcaTemporario, nome.data(), nome.size(), XATTR_CREATE);
      return arquivo.xnSoltar();
    }
    // A clean-up took it between its creation and the lock: another name.
  }
  errno = EEXIST;
  return -1;
}

// What the clean-up asks of one name in the folder: whether it is a candidate
// at all and, when `marca` holds a value, the mark the file must carry.
struct Exigencia {
  bool candidato = false;
  std::optional<std::string> marca;
};

// Removes from the folder the candidates that a write cut short (SIGKILL, a
// power cut) left: regular files of this user with no other name (never
// links), with the mark asked for, and only while no write holds them.
void xApagarTemporarios(const std::filesystem::path& pasta,
                        const std::function<Exigencia(const std::string&)>& exigencia) {
  const int fdPasta =
      ::open(pasta.empty() ? "." : pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fdPasta < 0) return;
  DIR* lista = ::fdopendir(fdPasta);
  if (lista == nullptr) {
    ::close(fdPasta);
    return;
  }
  std::vector<std::pair<std::string, Exigencia>> achados;
  while (const dirent* entrada = ::readdir(lista)) {
    Exigencia pedido = exigencia(entrada->d_name);
    if (pedido.candidato) achados.emplace_back(entrada->d_name, std::move(pedido));
  }
  for (const auto& [achado, pedido] : achados) {
    struct stat antes {};
    if (::fstatat(fdPasta, achado.c_str(), &antes, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(antes.st_mode) || antes.st_uid != ::geteuid() || antes.st_nlink != 1) {
      continue;
    }
    Descritor arquivo(
        ::openat(fdPasta, achado.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat aberto {};
    if (arquivo.xnValor() < 0 || ::fstat(arquivo.xnValor(), &aberto) != 0 ||
        aberto.st_dev != antes.st_dev || aberto.st_ino != antes.st_ino || aberto.st_nlink != 1 ||
        (pedido.marca && !xlMarcadoTemporario(arquivo.xnValor(), *pedido.marca))) {
      continue;
    }
    struct flock trava {};
    trava.l_type = F_RDLCK;
    trava.l_whence = SEEK_SET;
    if (::fcntl(arquivo.xnValor(), F_OFD_SETLK, &trava) != 0) continue;  // a write holds it
    ::unlinkat(fdPasta, achado.c_str(), 0);
  }
  ::closedir(lista);  // closes fdPasta
}

// The clean-up of a write of `alvo`, in whatever folder it lies: its own
// temporaries of this form carrying the mark with its name, and those of the
// earlier hidden form carrying that form's mark. Unmarked files are never
// taken here: the folder may be the customer's, and a name alone proves nothing.
void xApagarTemporariosAbandonados(const std::filesystem::path& alvo) {
  const std::string nome = alvo.filename().native();
  if (nome.empty()) return;
  const std::string resumo = xaResumoNome(nome);
  xApagarTemporarios(alvo.parent_path(), [&](const std::string& candidato) {
    if (xlFormaAtual(candidato, resumo)) return Exigencia{true, nome};
    if (xlFormaOculta(candidato, nome)) return Exigencia{true, std::string(kMarcaAnterior)};
    return Exigencia{};
  });
}

}  // namespace

void xApagarTemporariosDaPastaPropria(const std::filesystem::path& pasta) {
  if (pasta.empty()) return;
  xApagarTemporarios(pasta, [](const std::string& candidato) {
    const bool nosso =
        xlFormaAtual(candidato, "") || xlFormaOculta(candidato, "") || xlFormaAntiga(candidato);
    return Exigencia{nosso, std::nullopt};
  });
}

bool xlGravarArquivoAtomico(const std::filesystem::path& alvo, const std::string& conteudo,
                            bool restrito, std::string& erro) {
  xApagarTemporariosAbandonados(alvo);
  // A name of its own for every write: a file that happens to be called like
  // the target plus ".tmp" (someone else's, or a hard link to another file)
  // is never opened, emptied or written through.
  std::filesystem::path temporario;
  Descritor arquivo(xnCriarTemporarioTravado(alvo, restrito ? 0600 : 0666, temporario));
  if (arquivo.xnValor() < 0) {
    erro = xaComErro("não foi possível criar o arquivo temporário", errno);
    return false;
  }
  // Owner-only whatever the umask left.
  if (restrito && ::fchmod(arquivo.xnValor(), 0600) != 0) {
    const int codigo = errno;
    ::unlink(temporario.c_str());
    erro = xaComErro("não foi possível criar o arquivo temporário", codigo);
    return false;
  }
  if (!xlGravarTudo(arquivo.xnValor(), conteudo) || ::fsync(arquivo.xnValor()) != 0) {
    ::unlink(temporario.c_str());
    erro = "falha ao gravar o arquivo temporário";
    return false;
  }
  // Still open, so still locked, and still marked: another write's clean-up
  // leaves it alone until it has its final name, and takes it when this
  // process dies before.
  if (::rename(temporario.c_str(), alvo.c_str()) != 0) {
    erro = xaComErro("falha ao substituir o arquivo", errno);
    ::unlink(temporario.c_str());
    return false;
  }
  // The target keeps no mark; should this process die just before, the mark
  // stays on a name that no clean-up looks at.
  ::fremovexattr(arquivo.xnValor(), kMarcaTemporario);
  arquivo.xFechar();
  // The new name reaches the disk only with its folder.
  std::filesystem::path pasta = alvo.parent_path();
  if (pasta.empty()) pasta = ".";
  return xlSincronizarPasta(pasta, erro);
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
