// New files under random names, the atomic write's temporary files and the
// clean-ups of what a write cut short left (declared in base/Arquivos.h).

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Arquivos.h"
#include "base/Texto.h"

namespace vantor {

namespace {

constexpr int kTentativasNome = 100;

// prefixo + six random letters or digits + sufixo; false (errno set) when the
// system gives no random bytes.
bool xlSortearNome(const std::string& prefixo, const std::string& sufixo, std::string& nome) {
  static constexpr char kLetras[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char sorteio[6];
  ssize_t lidos = 0;
  do {
    lidos = ::getrandom(sorteio, sizeof(sorteio), 0);
  } while (lidos < 0 && errno == EINTR);
  if (lidos != static_cast<ssize_t>(sizeof(sorteio))) {
    if (lidos >= 0) errno = EIO;
    return false;
  }
  nome = prefixo;
  for (const unsigned char b : sorteio) nome += kLetras[b % (sizeof(kLetras) - 1)];
  nome += sufixo;
  return true;
}

}  // namespace

int xnCriarArquivoNovo(const std::string& prefixo, const std::string& sufixo, unsigned modo,
                       std::filesystem::path& criado) {
  for (int tentativa = 0; tentativa < kTentativasNome; ++tentativa) {
    std::string nome;
    if (!xlSortearNome(prefixo, sufixo, nome)) return -1;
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

namespace {

// A temporary of ours is told from anyone else's file by its name form and by
// a mark on the file itself, an extended attribute that only this code sets
// and whose value is the name of the target it was written for. The name has
// one length whatever the target's (".vantor-" + 16 hex digits of the
// target's name + "-" + six random letters or digits + ".tmp", 35 bytes), so
// that it fits beside any name the file system takes; the digits only narrow
// the search, the mark is what ties the file to its target.
constexpr const char* kPrefixoTemporario = ".vantor-";
constexpr const char* kSufixoTemporario = ".tmp";
constexpr const char* kMarcaTemporario = "user.vantor.temporario";
constexpr std::size_t kDigitosResumo = 16;
constexpr std::size_t kSorteio = 6;
constexpr std::size_t kTamanhoTemporario = 8 + kDigitosResumo + 1 + kSorteio + 4;
// The mark of the earlier form below, the same for every target.
constexpr const char* kMarcaAnterior = "1";
// How old an empty temporary with no mark must be before a clean-up takes it
// (see xnCriarTemporarioTravado): far beyond the few system calls between a
// write's creation of its file and its lock, even on a stalled machine or
// with the clock of another computer that writes in a shared folder.
constexpr std::time_t kIdadeAbandonoS = 3600;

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

std::filesystem::path xoPastaDoAlvo(const std::filesystem::path& alvo) {
  return alvo.parent_path().empty() ? std::filesystem::path(".") : alvo.parent_path();
}

// The temporaries' names of a target up to the random letters.
std::string xaPrefixoTemporario(const std::filesystem::path& alvo) {
  return (alvo.parent_path() / (kPrefixoTemporario + xaResumoNome(alvo.filename().native()) + "-"))
      .native();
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

// Locks the open file description for as long as it stays open; false on a
// file system without such locks.
bool xlTravar(int fd) {
  struct flock trava {};
  trava.l_type = F_WRLCK;
  trava.l_whence = SEEK_SET;
  int resultado = 0;
  do {
    resultado = ::fcntl(fd, F_OFD_SETLKW, &trava);
  } while (resultado != 0 && errno == EINTR);
  return resultado == 0;
}

void xMarcar(int fd, const std::string& nome) {
  ::fsetxattr(fd, kMarcaTemporario, nome.data(), nome.size(), XATTR_CREATE);
}

// The link of an open descriptor in /proc, through which a file made without
// a name gets one (see xlNomearTemporario).
std::string xaLigacaoNoProc(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Whether the descriptor's link in /proc leads to its file: not where /proc is
// not mounted (a chroot, a container, a mount namespace that hides it), and
// then a file made without a name could never get one.
bool xlLigacaoNoProc(int fd) {
  struct stat pelaLigacao {};
  struct stat aberto {};
  return ::stat(xaLigacaoNoProc(fd).c_str(), &pelaLigacao) == 0 && ::fstat(fd, &aberto) == 0 &&
         pelaLigacao.st_dev == aberto.st_dev && pelaLigacao.st_ino == aberto.st_ino;
}

// The temporary file of one write, locked for as long as it is open, so that
// another write's clean-up tells it from one that a killed write left behind,
// and marked as this code's for the target's name. Where the file system can
// and /proc shows the process's descriptors, it is made without a name
// (O_TMPFILE; `criado` comes back empty) and gets one (xlNomearTemporario)
// only once it is locked, marked, written and synced: a write killed before
// leaves nothing. Elsewhere it is made with its name and locked at once, and
// a write killed between the two leaves an empty file with neither lock nor
// mark, which the clean-up takes once it is old (a younger one may be a live
// write's between those two steps). A file system
// without such locks or without extended attributes writes unlocked or
// unmarked: on the first the clean-up of a write removes nothing, on the
// second only such empty files.
int xnCriarTemporarioTravado(const std::filesystem::path& alvo, unsigned modo,
                             std::filesystem::path& criado) {
  const std::string nome = alvo.filename().native();
  criado.clear();
  Descritor semNome(
      ::open(xoPastaDoAlvo(alvo).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(modo)));
  if (semNome.xnValor() >= 0 && xlLigacaoNoProc(semNome.xnValor())) {
    xlTravar(semNome.xnValor());
    xMarcar(semNome.xnValor(), nome);
    return semNome.xnSoltar();
  }
  // EISDIR: a kernel that does not know O_TMPFILE. Without /proc the file
  // made without a name goes with its descriptor.
  if (semNome.xnValor() < 0 && errno != EOPNOTSUPP && errno != EISDIR) return -1;
  semNome.xFechar();
  for (int tentativa = 0; tentativa < 10; ++tentativa) {
    Descritor arquivo(xnCriarArquivoNovo(xaPrefixoTemporario(alvo), kSufixoTemporario, modo, criado));
    if (arquivo.xnValor() < 0) return -1;
    const bool travado = xlTravar(arquivo.xnValor());
    struct stat st {};
    if (!travado || (::fstat(arquivo.xnValor(), &st) == 0 && st.st_nlink > 0)) {
      xMarcar(arquivo.xnValor(), nome);
      return arquivo.xnSoltar();
    }
    // A clean-up took it between its creation and the lock: another name.
  }
  errno = EEXIST;
  return -1;
}

// Gives a temporary made without a name its name beside the target (through
// the descriptor's link in /proc, as an unprivileged process may on every
// kernel; linkat's AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH on older ones,
// Debian 12's among them); false with errno set when it cannot.
bool xlNomearTemporario(int fd, const std::filesystem::path& alvo, std::filesystem::path& criado) {
  const std::string origem = xaLigacaoNoProc(fd);
  for (int tentativa = 0; tentativa < kTentativasNome; ++tentativa) {
    std::string nome;
    if (!xlSortearNome(xaPrefixoTemporario(alvo), kSufixoTemporario, nome)) return false;
    if (::linkat(AT_FDCWD, origem.c_str(), AT_FDCWD, nome.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      criado = nome;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

// What the clean-up asks of one name in the folder: whether it is a candidate
// at all and, when `marca` holds a value, the mark the file must carry; with
// `vazioSemMarca`, an empty file with no mark at all older than
// kIdadeAbandonoS goes too.
struct Exigencia {
  bool candidato = false;
  std::optional<std::string> marca;
  bool vazioSemMarca = false;
};

bool xlAntigo(const struct stat& st) {
  timespec agora {};
  ::clock_gettime(CLOCK_REALTIME, &agora);
  return st.st_mtim.tv_sec <= agora.tv_sec - kIdadeAbandonoS;
}

// Whether the open candidate's mark (or its lack) is what the clean-up asks.
bool xlMarcaExigida(int fd, const struct stat& st, const Exigencia& pedido) {
  if (!pedido.marca) return true;
  char lido[256];
  const ssize_t n = ::fgetxattr(fd, kMarcaTemporario, lido, sizeof(lido));
  if (n >= 0) return pedido.marca->compare(0, std::string::npos, lido, static_cast<std::size_t>(n)) == 0;
  const bool semMarca = errno == ENODATA || errno == EOPNOTSUPP;
  return semMarca && pedido.vazioSemMarca && st.st_size == 0 && xlAntigo(st);
}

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
        !xlMarcaExigida(arquivo.xnValor(), aberto, pedido)) {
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
// temporaries of this form carrying the mark with its name, or empty, old and
// with no mark at all (a write killed before it marked its file), and those
// of the earlier hidden form carrying that form's mark. Other unmarked files
// are never taken here: the folder may be the customer's, and a name alone
// proves nothing.
void xApagarTemporariosAbandonados(const std::filesystem::path& alvo) {
  const std::string nome = alvo.filename().native();
  if (nome.empty()) return;
  const std::string resumo = xaResumoNome(nome);
  xApagarTemporarios(alvo.parent_path(), [&](const std::string& candidato) {
    if (xlFormaAtual(candidato, resumo)) return Exigencia{true, nome, true};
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
  // A temporary without a name yet goes with its descriptor.
  const auto apagar = [&] {
    if (!temporario.empty()) ::unlink(temporario.c_str());
  };
  // Owner-only whatever the umask left.
  if (restrito && ::fchmod(arquivo.xnValor(), 0600) != 0) {
    const int codigo = errno;
    apagar();
    erro = xaComErro("não foi possível criar o arquivo temporário", codigo);
    return false;
  }
  if (!xlGravarTudo(arquivo.xnValor(), conteudo) || ::fsync(arquivo.xnValor()) != 0) {
    apagar();
    erro = "falha ao gravar o arquivo temporário";
    return false;
  }
  if (temporario.empty() && !xlNomearTemporario(arquivo.xnValor(), alvo, temporario)) {
    erro = xaComErro("não foi possível criar o arquivo temporário", errno);
    return false;
  }
  // Still open, so still locked, and still marked: another write's clean-up
  // leaves it alone until it has its final name, and takes it when this
  // process dies before.
  if (::rename(temporario.c_str(), alvo.c_str()) != 0) {
    erro = xaComErro("falha ao substituir o arquivo", errno);
    apagar();
    return false;
  }
  // The target keeps no mark; should this process die just before, the mark
  // stays on a name that no clean-up looks at.
  ::fremovexattr(arquivo.xnValor(), kMarcaTemporario);
  arquivo.xFechar();
  // The new name reaches the disk only with its folder.
  return xlSincronizarPasta(xoPastaDoAlvo(alvo), erro);
}

}  // namespace vantor
