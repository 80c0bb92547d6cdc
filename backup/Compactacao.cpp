/*
 * Turns a list of files into a zip through libzip, marks its names as UTF-8 and can read it back
 * to verify it. xlCompactar registers one Fonte per item, and the data only flows when zip_close
 * calls back into those sources, which share one Escrita for the block, the progress and the first
 * error text. Each item is opened through xoAbrirOrigem twice, first for its times and mode, then
 * for its data, and the identity from the listing is compared both times. Once libzip has finished
 * the file, xlMarcarNomesUtf8 patches flag bits in place. xlTestarZip is a separate step that
 * reopens the archive read-only.
 */
#include "backup/Compactacao.h"

#include "base/Arquivos.h"
#include "base/Log.h"
#include "base/Texto.h"

#include <zip.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <vector>

namespace vantor {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlocoLeitura = 1048576;  // source files are read in 1 MiB blocks
constexpr std::size_t kBlocoTeste = 65536;      // entries are tested in 64 KiB blocks
// zlib's own default level (libzip would otherwise pick the slowest, 9).
constexpr zip_uint32_t kNivelDeflate = 6;
constexpr zip_uint16_t kCampoNtfs = 0x000a;

// No full stop at the end: the callers append " — " and the name of the entry concerned.
const std::string kEmUso =
    "o sistema está em uso (talvez em outra máquina da rede); feche-o em todos os computadores e "
    "tente novamente";

std::string xaCodigo(int codigo) { return " (código " + std::to_string(codigo) + ")"; }

// ---- Source files ----

// Windows FILETIME: 100 ns since 1601-01-01 UTC.
std::uint64_t xnTempoNtfs(const struct timespec& t) {
  // Seconds between 1601 and 1970, so Unix time 0 becomes 116444736000000000.
  constexpr std::int64_t kSegundos1601 = 11644473600;
  // An earlier time would go negative and wrap to a huge value in the unsigned cast, so it becomes
  // 0.
  if (t.tv_sec < -kSegundos1601) return 0;
  return static_cast<std::uint64_t>(t.tv_sec + kSegundos1601) * 10000000u +
         static_cast<std::uint64_t>(t.tv_nsec) / 100u;
}

// Writes the least significant byte first whatever the host's byte order: 0x0102 is stored as 02
// 01 followed by six zeros.
void xGravarLe64(unsigned char* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// `trocado` is kept apart from `falhou` so that xnAbrir can say the file changed during the copy
// instead of reporting a plain open failure.
enum class Abertura { ok, falhou, trocado };

// The item's source, opened for reading from its folder's descriptor without
// following a link at its name, when it is a regular file and the one the
// listing saw. A special file put in its place cannot block the open.
Abertura xoAbrirOrigem(const ItemZip& item, int& fd) {
  // A bare file name has no parent path, and an empty path cannot be opened, so the current folder
  // stands in.
  const fs::path pasta = item.origem.has_parent_path() ? item.origem.parent_path() : fs::path(".");
  Descritor fdPasta(::open(pasta.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (fdPasta.xnValor() < 0) return Abertura::falhou;
  Descritor aberto(::openat(fdPasta.xnValor(), item.origem.filename().c_str(),
                            O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  // O_NOFOLLOW makes the open fail with ELOOP when the name is now a link, which counts as a
  // replaced file.
  if (aberto.xnValor() < 0) return errno == ELOOP ? Abertura::trocado : Abertura::falhou;
  struct stat st {};
  // The checks use the open descriptor, not the path, so the file examined here is the same one
  // whose bytes are read later, even if the name is replaced in between.
  if (::fstat(aberto.xnValor(), &st) != 0 || !S_ISREG(st.st_mode)) return Abertura::falhou;
  if ((item.dispositivo != 0 || item.inode != 0) &&
      (st.st_dev != item.dispositivo || st.st_ino != item.inode)) {
    return Abertura::trocado;
  }
  // From here the caller owns the descriptor and must close it; `fd` is left untouched on every
  // other result.
  fd = aberto.xnSoltar();
  return Abertura::ok;
}

// A name for the log: bytes that are not UTF-8 as \xNN.
std::string xaNomeParaLog(const std::string& nome) {
  std::string saida;
  for (std::size_t i = 0; i < nome.size();) {
    char32_t ponto = 0;
    bool valido = false;
    const std::size_t n = xnDecodificarUtf8(nome, i, ponto, valido);
    if (valido) {
      saida.append(nome, i, n);
    } else {
      // An invalid sequence is written byte by byte, so a lone 0xE7 appears in the log as \xE7
      // while the valid characters around it stay readable.
      for (std::size_t k = i; k < i + n; ++k) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(nome[k]));
        saida += hex;
      }
    }
    i += n;
  }
  return saida;
}

// ---- Writing ----

struct Escrita {
  const std::vector<ItemZip>* itens = nullptr;
  // Points to the caller's function, which may be empty; xRelatar tests it before calling.
  const ProgressoZip* progresso = nullptr;
  // May be null, meaning that the run cannot be cancelled.
  const std::atomic<bool>* cancelar = nullptr;
  // Sum of the listed sizes, complete before zip_close starts, because xRelatar divides by it.
  std::uint64_t total = 0;
  std::uint64_t feito = 0;  // listed sizes of the items already written
  // Starts below the valid range so that 0% is also reported once.
  int ultimoPercentual = -1;
  // Lets xlCompactar name the item being copied when libzip fails to write.
  const ItemZip* emCurso = nullptr;  // opened and not yet read to its end
  // One buffer serves all the sources; each Fonte keeps its own unread window into it and empties
  // that window on opening.
  std::unique_ptr<char[]> bloco{new char[kBlocoLeitura]};
  std::string erro;  // the first failure, in our words
};

// One entry's data, read from its source file by libzip while it writes the
// archive; every failure is recorded in the shared Escrita.
struct Fonte {
  // Borrowed, like `item`: both must stay alive until libzip has freed the source. The Fonte
  // itself is on the heap and deletes itself on ZIP_SOURCE_FREE.
  Escrita* escrita = nullptr;
  const ItemZip* item = nullptr;
  int fd = -1;
  // Bytes read from disk since the last open, which can be ahead of what libzip has already taken
  // from the block.
  std::uint64_t lidos = 0;
  std::size_t inicio = 0, fim = 0;  // unread part of the block
  zip_error_t erro{};

  ~Fonte() { xFechar(); }

  // Resetting to -1 lets the close command and the destructor both call this without closing the
  // same number twice, which by then could belong to another file.
  void xFechar() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  bool xlCancelado() const { return escrita->cancelar && escrita->cancelar->load(); }

  // libzip only learns of a generic read error; the readable reason travels through Escrita, where
  // the first text is kept. The -1 returned is what the callback must answer on failure.
  zip_int64_t xnFalha(std::string texto) {
    if (escrita->erro.empty()) escrita->erro = std::move(texto);
    zip_error_set(&erro, ZIP_ER_READ, 0);
    return -1;
  }

  zip_int64_t xnAbrir() {
    if (xlCancelado()) return xnFalha("compactação cancelada");
    // Counters restart with the open, so a source that is opened again is read and measured from
    // its beginning.
    lidos = 0;
    inicio = fim = 0;
    int aberto = -1;
    const Abertura abertura = xoAbrirOrigem(*item, aberto);
    if (abertura == Abertura::trocado) {
      return xnFalha(kEmUso + " — " + item->nomeNoZip + " mudou durante a cópia");
    }
    if (abertura != Abertura::ok) {
      return xnFalha("não foi possível abrir " + item->nomeNoZip + " para leitura");
    }
    fd = aberto;
    // Tested on the descriptor that will be read, before any byte is copied. A size that differs
    // from the listing is caught later, at the end of the file in xnLer.
    if (xlEmUsoPorOutro(fd)) {
      xFechar();
      return xnFalha(kEmUso + " — arquivo " + item->nomeNoZip);
    }
    // Only a read-ahead hint, so its result does not matter.
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    escrita->emCurso = item;
    return 0;
  }

  // Hands out the current block in pieces and refills it when empty. A file of 1572864 bytes takes
  // reads of 1048576 and 524288, then one of 0, where the total is compared with the listed size.
  zip_int64_t xnLer(void* destino, zip_uint64_t tamanho) {
    if (inicio == fim) {
      if (xlCancelado()) return xnFalha("compactação cancelada");
      ssize_t n;
      do {
        n = ::read(fd, escrita->bloco.get(), kBlocoLeitura);
      } while (n < 0 && errno == EINTR);
      if (n < 0) return xnFalha("erro ao ler " + item->nomeNoZip);
      if (n == 0) {
        // The listed size was already announced to libzip and counted in the total, so a file that
        // grew or shrank fails the whole archive.
        if (lidos != item->tamanho)
          return xnFalha(kEmUso + " — " + item->nomeNoZip + " mudou durante a cópia");
        escrita->emCurso = nullptr;
        return 0;
      }
      inicio = 0;
      fim = static_cast<std::size_t>(n);
      lidos += static_cast<std::uint64_t>(n);
      xRelatar();
    }
    // libzip may ask for less than the block holds: a request for 8192 bytes takes that much and
    // leaves the rest for the next call.
    const std::size_t parte = std::min<std::size_t>(fim - inicio, tamanho);
    std::memcpy(destino, escrita->bloco.get() + inicio, parte);
    inicio += parte;
    return static_cast<zip_int64_t>(parte);
  }

  void xRelatar() {
    Escrita& e = *escrita;
    // A total of 0 means that every item is empty, and dividing by it must be avoided.
    if (!*e.progresso || e.total == 0) return;
    // With 300 bytes done, 200 read of the current item and 1000 in total, this gives 50. The same
    // value is not reported twice, and one above 100, possible when a file has grown, is dropped.
    const std::uint64_t percentual = (e.feito + lidos) * 100 / e.total;
    if (percentual > 100 || static_cast<int>(percentual) == e.ultimoPercentual) return;
    e.ultimoPercentual = static_cast<int>(percentual);
    (*e.progresso)(e.ultimoPercentual);
  }

  zip_int64_t xnComando(void* dados, zip_uint64_t tamanho, zip_source_cmd_t comando) {
    switch (comando) {
      case ZIP_SOURCE_OPEN:
        return xnAbrir();
      case ZIP_SOURCE_READ:
        return xnLer(dados, tamanho);
      case ZIP_SOURCE_CLOSE:
        // Counts the item as done only when it was read whole. The descriptor test must come
        // before xFechar, and keeps a close without an open from counting.
        if (fd >= 0 && lidos == item->tamanho) escrita->feito += item->tamanho;
        xFechar();
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(dados);
        zip_stat_init(st);
        // The size from the listing, not a fresh one: xnLer holds the file to this same number.
        st->size = item->tamanho;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(*st);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&erro, dados, tamanho);
      case ZIP_SOURCE_FREE:
        // libzip's last command for this source; nothing may touch the object after it.
        delete this;
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        // Seeking is not offered, so libzip reads the source from front to back. The -1 ends the
        // argument list.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
      default:
        zip_error_set(&erro, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  // libzip takes a plain C function, so the object travels as the `estado` pointer given to
  // zip_source_function.
  static zip_int64_t xnCallback(void* estado, void* dados, zip_uint64_t tamanho,
                                zip_source_cmd_t comando) {
    return static_cast<Fonte*>(estado)->xnComando(dados, tamanho, comando);
  }
};

// Times and Unix mode of the open source, as the entry's date, NTFS time
// field (last write, last access, creation) and external attributes. A file
// that cannot be opened here fails later, when its data is read.
bool xlDescreverEntrada(zip_t* zip, zip_uint64_t indice, const ItemZip& item) {
  int aberto = -1;
  if (xoAbrirOrigem(item, aberto) != Abertura::ok) return true;
  Descritor fd(aberto);
  struct statx sx {};
  // The empty path with AT_EMPTY_PATH makes statx describe the open descriptor itself, so the name
  // is not looked up again.
  if (statx(fd.xnValor(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
    return true;
  struct timespec escrita {
    sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec
  };
  // A last write of exactly 1970-01-01 00:00:00 is treated as unset and replaced by the current
  // time.
  if (escrita.tv_sec == 0 && escrita.tv_nsec == 0) clock_gettime(CLOCK_REALTIME, &escrita);
  const struct timespec acesso { sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec };
  // Not every file system records a creation time; the last write stands in for it when statx does
  // not set the bit.
  struct timespec criacao = escrita;
  if (sx.stx_mask & STATX_BTIME) criacao = {sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec};

  // Four reserved bytes, a two-byte tag, a two-byte size and three times of 8 bytes: 4 + 2 + 2 +
  // 24 = 32.
  unsigned char ntfs[32] = {};
  ntfs[4] = 1;   // attribute tag 1: the three times
  ntfs[6] = 24;  // its size
  xGravarLe64(ntfs + 8, xnTempoNtfs(escrita));
  xGravarLe64(ntfs + 16, xnTempoNtfs(acesso));
  xGravarLe64(ntfs + 24, xnTempoNtfs(criacao));

  // The NTFS field goes into both the local and the central header. The Unix mode occupies the
  // upper 16 bits of the attributes: a regular file with mode 0644 is 0x81A4 and becomes
  // 0x81A40000. False here means that libzip refused a setting, and xlCompactar then gives up the
  // archive.
  return zip_file_set_mtime(zip, indice, static_cast<time_t>(escrita.tv_sec), 0) == 0 &&
         zip_file_extra_field_set(zip, indice, kCampoNtfs, ZIP_EXTRA_FIELD_NEW, ntfs, sizeof(ntfs),
                                  ZIP_FL_LOCAL | ZIP_FL_CENTRAL) == 0 &&
         zip_file_set_external_attributes(zip, indice, 0, ZIP_OPSYS_UNIX,
                                          static_cast<zip_uint32_t>(sx.stx_mode) << 16) == 0;
}

// ---- UTF-8 name flag ----

constexpr std::uint16_t kBitNomeUtf8 = 0x0800;  // general purpose flag bit 11

// Reads a little-endian number of up to 8 bytes: 50 4B 05 06 gives 0x06054b50. The caller must
// have checked that the bytes exist.
std::uint64_t xnLe(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Repeats until all bytes have arrived, since pread may return fewer than asked. Reaching the end
// of the file first is a failure, and so is any error but an interrupted call.
bool xlLerEm(int fd, unsigned char* destino, std::size_t tamanho, std::uint64_t posicao) {
  while (tamanho > 0) {
    const ssize_t n = ::pread(fd, destino, tamanho, static_cast<off_t>(posicao));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    destino += n;
    tamanho -= static_cast<std::size_t>(n);
    posicao += static_cast<std::uint64_t>(n);
  }
  return true;
}

// Counterpart of xlLerEm; on false, part of the data may already be in the file.
bool xlGravarEm(int fd, const unsigned char* origem, std::size_t tamanho, std::uint64_t posicao) {
  while (tamanho > 0) {
    const ssize_t n = ::pwrite(fd, origem, tamanho, static_cast<off_t>(posicao));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    origem += n;
    tamanho -= static_cast<std::size_t>(n);
    posicao += static_cast<std::uint64_t>(n);
  }
  return true;
}

// Where the central directory lies and how many entries it has, from the end
// of central directory record (and its zip64 form when a field overflowed).
bool xlLocalizarDiretorio(int fd, std::uint64_t tamanhoArquivo, std::uint64_t& entradas,
                          std::uint64_t& inicio, std::uint64_t& tamanho) {
  // The record has 22 fixed bytes and a comment of at most 65535, so it must begin within the last
  // 65557 bytes of the file.
  constexpr std::uint64_t kFim = 22, kMaiorComentario = 65535;
  if (tamanhoArquivo < kFim) return false;
  const std::uint64_t lidos = std::min(tamanhoArquivo, kFim + kMaiorComentario);
  std::vector<unsigned char> cauda(static_cast<std::size_t>(lidos));
  if (!xlLerEm(fd, cauda.data(), cauda.size(), tamanhoArquivo - lidos)) return false;
  // One past the last place where the record fits, because the loop decrements first. With 1000
  // bytes and no comment, the first place tried is 978.
  std::size_t fim = cauda.size() - kFim + 1;
  do {
    --fim;
    // The signature alone could also occur inside a comment, so the comment length must lead
    // exactly to the end of the file too.
    if (xnLe(&cauda[fim], 4) == 0x06054b50 && fim + kFim + xnLe(&cauda[fim + 20], 2) == lidos)
      break;
  } while (fim > 0);
  if (xnLe(&cauda[fim], 4) != 0x06054b50) return false;
  const std::uint64_t posicaoFim = tamanhoArquivo - lidos + fim;
  entradas = xnLe(&cauda[fim + 10], 2);
  tamanho = xnLe(&cauda[fim + 12], 4);
  inicio = xnLe(&cauda[fim + 16], 4);
  std::uint64_t limite = posicaoFim;
  // A field filled with ones means that the real value is in the zip64 record. A 20-byte locator
  // right before the end record gives that record's position.
  if (entradas == 0xFFFF || tamanho == 0xFFFFFFFF || inicio == 0xFFFFFFFF) {
    unsigned char localizador[20], fim64[56];
    if (posicaoFim < sizeof(localizador) ||
        !xlLerEm(fd, localizador, sizeof(localizador), posicaoFim - sizeof(localizador)) ||
        xnLe(localizador, 4) != 0x07064b50) {
      return false;
    }
    // The directory must now end before the zip64 record, which itself lies before the ordinary
    // end record.
    limite = xnLe(localizador + 8, 8);
    if (limite > posicaoFim || !xlLerEm(fd, fim64, sizeof(fim64), limite) ||
        xnLe(fim64, 4) != 0x06064b50) {
      return false;
    }
    entradas = xnLe(fim64 + 32, 8);
    tamanho = xnLe(fim64 + 40, 8);
    inicio = xnLe(fim64 + 48, 8);
  }
  // Compared by subtraction, after `inicio <= limite` is known, because adding two 64-bit values
  // from the file could overflow. This also bounds the buffer xlMarcarNomesUtf8 allocates.
  return inicio <= limite && tamanho <= limite - inicio;
}

// libzip writes no archive without entries: an empty archive is the bare end
// of central directory record.
bool xlGravarZipVazio(const fs::path& arquivoZip, std::string& erro) {
  // The 18 bytes not listed are zero: no entries, a directory of size 0 and no comment.
  static const unsigned char kFimDiretorio[22] = {'P', 'K', 5, 6};
  const int fd =
      ::open(arquivoZip.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    erro = "não foi possível criar o .zip" + xaCodigo(ZIP_ER_OPEN);
    return false;
  }
  // A short write counts as failure, and fsync reports errors that appear only when the data
  // reaches the disk. xlCompactar removes the file on false.
  const bool ok =
      ::write(fd, kFimDiretorio, sizeof(kFimDiretorio)) == sizeof(kFimDiretorio) && fsync(fd) == 0;
  ::close(fd);
  if (!ok) erro = "falha ao finalizar o .zip" + xaCodigo(ZIP_ER_WRITE);
  return ok;
}

}  // namespace

// Another process holds the file open for writing (a read lease is refused) or
// holds a write lock on part of it. Without the right to take a lease (a file
// of another user) only the lock test applies.
bool xlEmUsoPorOutro(int fd) {
  // A lease break is signalled to the holder: use a signal that is ignored by
  // default, since the lease is dropped again at once.
  fcntl(fd, F_SETSIG, SIGURG);
  // EAGAIN is the refusal that means the file is open for writing; any other error says nothing
  // about use and falls through to the lock test.
  if (fcntl(fd, F_SETLEASE, F_RDLCK) == -1) {
    if (errno == EAGAIN) return true;
  } else {
    fcntl(fd, F_SETLEASE, F_UNLCK);
  }
  // Zeroed start and length cover the whole file. F_OFD_GETLK takes no lock: it asks whether a
  // read lock would be possible and sets l_type to F_UNLCK when nothing conflicts.
  struct flock trava {};
  trava.l_type = F_RDLCK;
  trava.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_GETLK, &trava) == 0 && trava.l_type != F_UNLCK;
}

// Only the last extension counts: "Foto.JPG" matches as .jpg and "dados.tar.gz" as .gz, while a
// name without an extension does not match.
bool xlFormatoJaComprimido(const fs::path& arquivo) {
  static const std::set<std::string> kExtensoes = {
      ".jpg",  ".jpeg", ".png",  ".gif", ".webp", ".pdf", ".mp4", ".mp3", ".avi", ".mov",
      ".docx", ".xlsx", ".pptx", ".odt", ".ods",  ".zip", ".rar", ".7z",  ".gz"};
  return kExtensoes.count(xaMinusculas(xaTextoCaminho(arquivo.filename().extension()))) > 0;
}

bool xlIdentificarItem(ItemZip& item) {
  struct stat st {};
  // The item is changed only after both tests pass, so on false it keeps its previous values.
  if (::lstat(item.origem.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  item.tamanho = static_cast<std::uint64_t>(st.st_size);
  item.dispositivo = static_cast<std::uint64_t>(st.st_dev);
  item.inode = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

// `jaComprimido` is not decided here and keeps its default of false. On failure `itens` may hold
// the files found so far, so only a true result makes the list usable.
bool xlListarArquivosPasta(const fs::path& pasta, std::vector<ItemZip>& itens, std::string& erro) {
  itens.clear();
  std::error_code ec;
  fs::recursive_directory_iterator it(pasta, ec);
  if (ec) {
    erro = "não foi possível ler a pasta: " + ec.message();
    return false;
  }
  // The iterator is advanced by hand with an error code, so that a folder that cannot be read ends
  // in an error message and not in an exception or a silently shorter list.
  for (const fs::recursive_directory_iterator fimDaPasta; it != fimDaPasta;) {
    const fs::directory_entry& entrada = *it;
    std::error_code ecTipo;
    // Must be tested before is_regular_file, which follows links and would accept a link to a
    // file.
    if (entrada.is_symlink(ecTipo)) {
      xLogAviso("backup: link/junção ignorado: " + xaTextoCaminho(entrada.path()));
      it.disable_recursion_pending();
    } else if (entrada.is_regular_file(ecTipo)) {
      ItemZip item;
      item.origem = entrada.path();
      if (!xlIdentificarItem(item)) {
        erro = "não foi possível ler o tamanho de " + xaTextoCaminho(entrada.path());
        return false;
      }
      item.nomeNoZip = xaTextoCaminho(entrada.path().lexically_relative(pasta));
      // Entry names must stay inside the folder being saved; an empty name or one climbing out of
      // it stops the listing.
      if (item.nomeNoZip.empty() || item.nomeNoZip == ".." || xlComecaCom(item.nomeNoZip, "../")) {
        erro = "caminho relativo inválido no backup";
        return false;
      }
      itens.push_back(std::move(item));
    }
    // Folders are descended into; devices, sockets and pipes are skipped.
    it.increment(ec);
    if (ec) {
      erro = "erro ao percorrer a pasta: " + ec.message();
      return false;
    }
  }
  if (itens.empty()) {
    erro = "a pasta configurada está vazia";
    return false;
  }
  return true;
}

bool xlCompactar(const std::vector<ItemZip>& itens, const fs::path& arquivoZip,
                 const ProgressoZip& progresso, const std::atomic<bool>* cancelar,
                 std::string& erro) {
  std::error_code ec;
  if (itens.empty()) {
    if (xlGravarZipVazio(arquivoZip, erro)) return true;
    fs::remove(arquivoZip, ec);
    return false;
  }

  Escrita escrita;
  escrita.itens = &itens;
  escrita.progresso = &progresso;
  escrita.cancelar = cancelar;
  // xRelatar measures progress against this sum, so it is complete before any data is read.
  for (const auto& item : itens) escrita.total += item.tamanho;

  // libzip writes a temporary file beside the target when it closes the
  // archive and removes it on failure; the target is created first so that a
  // folder that cannot be written fails here, like the library's own open.
  const auto xlFalhar = [&](zip_t* zip, std::string texto) {
    // Discarding the archive also frees the sources it owns, and with them each Fonte and any
    // descriptor still open. A null `zip` means there is nothing to discard.
    erro = std::move(texto);
    if (zip) zip_discard(zip);
    fs::remove(arquivoZip, ec);
    return false;
  };
  const int fd =
      ::open(arquivoZip.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return xlFalhar(nullptr, "não foi possível criar o .zip" + xaCodigo(ZIP_ER_OPEN));
  ::close(fd);

  int codigo = 0;
  // The target already exists, empty, from the open above; ZIP_TRUNCATE makes libzip start afresh
  // instead of trying to read it as an archive.
  zip_t* zip = zip_open(arquivoZip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &codigo);
  if (!zip) return xlFalhar(nullptr, "não foi possível criar o .zip" + xaCodigo(codigo));

  for (const auto& item : itens) {
    auto* fonte = new Fonte;
    fonte->escrita = &escrita;
    // Points into the caller's vector, which must not change until zip_close returns.
    fonte->item = &item;
    zip_error_init(&fonte->erro);
    zip_source_t* origem = zip_source_function(zip, Fonte::xnCallback, fonte);
    if (!origem) {
      // libzip did not take the object, so it still belongs to this function.
      delete fonte;
      return xlFalhar(zip, "falha ao abrir a entrada " + item.nomeNoZip + " no .zip" +
                               xaCodigo(zip_error_code_zip(zip_get_error(zip))));
    }
    // A name that is not UTF-8 keeps its bytes, without the UTF-8 flag: one
    // odd name must not cost the whole backup.
    const bool utf8 = xlUtf8Valido(item.nomeNoZip);
    if (!utf8) {
      xLogAviso("backup: nome de arquivo fora de UTF-8 guardado com os bytes originais: " +
                xaNomeParaLog(item.nomeNoZip));
    }
    const zip_int64_t indice = zip_file_add(zip, item.nomeNoZip.c_str(), origem,
                                            utf8 ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_CP437);
    if (indice < 0) {
      // The archive owns the source only after a successful zip_file_add. Until then it is freed
      // here, which deletes the Fonte through ZIP_SOURCE_FREE.
      zip_source_free(origem);
      return xlFalhar(zip, "falha ao abrir a entrada " + item.nomeNoZip + " no .zip" +
                               xaCodigo(zip_error_code_zip(zip_get_error(zip))));
    }
    const auto i = static_cast<zip_uint64_t>(indice);
    const bool ok =
        zip_set_file_compression(zip, i, item.jaComprimido ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 item.jaComprimido ? 0 : kNivelDeflate) == 0 &&
        xlDescreverEntrada(zip, i, item);
    if (!ok) {
      return xlFalhar(zip, "falha ao abrir a entrada " + item.nomeNoZip + " no .zip" +
                               xaCodigo(zip_error_code_zip(zip_get_error(zip))));
    }
  }

  // The entries' data is read and written here, through the sources above.
  if (zip_close(zip) != 0) {
    // Read before xlFalhar discards the archive, since a failed zip_close leaves `zip` alive. The
    // message prefers the text recorded by a source, then a write error naming the item in
    // progress, then the bare code.
    const int codigoZip = zip_error_code_zip(zip_get_error(zip));
    std::string texto = escrita.erro;
    if (texto.empty() && codigoZip == ZIP_ER_WRITE && escrita.emCurso) {
      texto = "falha ao gravar " + escrita.emCurso->nomeNoZip + " no .zip (disco cheio?)";
    }
    if (texto.empty()) texto = "falha ao finalizar o .zip" + xaCodigo(codigoZip);
    return xlFalhar(zip, std::move(texto));
  }
  // zip_close has already released `zip`, so the failure path gets a null pointer and only removes
  // the file.
  if (!xlMarcarNomesUtf8(arquivoZip)) {
    return xlFalhar(nullptr, "falha ao finalizar o .zip" + xaCodigo(ZIP_ER_WRITE));
  }
  return true;
}

// Loads the central directory, walks its entries and patches each local header as it goes; the
// directory is changed in memory and written back once at the end. Entries that already have the
// flag are skipped, so a second run changes nothing.
bool xlMarcarNomesUtf8(const fs::path& arquivoZip) {
  // The flag is outside every checksum: only the two flag bytes change.
  Descritor fd(::open(arquivoZip.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
  struct stat st {};
  if (fd.xnValor() < 0 || ::fstat(fd.xnValor(), &st) != 0) return false;
  std::uint64_t entradas = 0, inicio = 0, tamanho = 0;
  if (!xlLocalizarDiretorio(fd.xnValor(), static_cast<std::uint64_t>(st.st_size), entradas,
                            inicio, tamanho)) {
    return false;
  }
  std::vector<unsigned char> diretorio(static_cast<std::size_t>(tamanho));
  if (!xlLerEm(fd.xnValor(), diretorio.data(), diretorio.size(), inicio)) return false;

  bool alterado = false;
  std::size_t p = 0;
  for (std::uint64_t k = 0; k < entradas; ++k) {
    // Each entry has 46 fixed bytes. The subtraction cannot wrap, because `p` only moves to a
    // `proxima` already checked against the size.
    if (diretorio.size() - p < 46 || xnLe(&diretorio[p], 4) != 0x02014b50) return false;
    const std::size_t nome = xnLe(&diretorio[p + 28], 2);
    const std::size_t extra = xnLe(&diretorio[p + 30], 2);
    const std::size_t comentario = xnLe(&diretorio[p + 32], 2);
    // A name of 9 bytes, 36 of extra fields and no comment put the next entry 46 + 9 + 36 = 91
    // bytes further on.
    const std::size_t proxima = p + 46 + nome + extra + comentario;
    if (proxima > diretorio.size()) return false;
    const std::uint64_t bits = xnLe(&diretorio[p + 8], 2);
    const std::string textoNome(reinterpret_cast<const char*>(&diretorio[p + 46]), nome);
    if ((bits & kBitNomeUtf8) == 0 && xlUtf8Valido(textoNome)) {
      // The local header's offset; in the zip64 extra field when it overflowed.
      std::uint64_t local = xnLe(&diretorio[p + 42], 4);
      if (local == 0xFFFFFFFF) {
        std::size_t campo = p + 46 + nome;
        const std::size_t fimExtra = campo + extra;
        bool achado = false;
        // Each extra field is a two-byte id, a two-byte length and its data. The length check
        // inside keeps `campo` from passing `fimExtra`.
        while (!achado && fimExtra - campo >= 4) {
          const std::uint64_t id = xnLe(&diretorio[campo], 2);
          const std::size_t comprimento = xnLe(&diretorio[campo + 2], 2);
          if (comprimento > fimExtra - campo - 4) return false;
          if (id == 0x0001) {
            std::size_t posicao = campo + 4;
            // The zip64 field stores only the values that overflowed, uncompressed size first,
            // then compressed size, then offset. With both sizes overflowed the offset begins 16
            // bytes into the data; with neither, at its start.
            if (xnLe(&diretorio[p + 24], 4) == 0xFFFFFFFF) posicao += 8;
            if (xnLe(&diretorio[p + 20], 4) == 0xFFFFFFFF) posicao += 8;
            if (posicao + 8 > campo + 4 + comprimento) return false;
            local = xnLe(&diretorio[posicao], 8);
            achado = true;
          }
          campo += 4 + comprimento;
        }
        if (!achado) return false;
      }
      unsigned char cabecalho[30];
      // The signature and the name length must agree with the directory before anything is
      // written, so a wrong offset cannot lead to two bytes being overwritten elsewhere.
      if (!xlLerEm(fd.xnValor(), cabecalho, sizeof(cabecalho), local) ||
          xnLe(cabecalho, 4) != 0x04034b50 || xnLe(cabecalho + 26, 2) != nome) {
        return false;
      }
      // The local header's other flag bits are kept. With no other bit set, the two bytes written
      // are 00 08.
      const std::uint64_t bitsLocal = xnLe(cabecalho + 6, 2) | kBitNomeUtf8;
      const unsigned char novos[2] = {static_cast<unsigned char>(bitsLocal),
                                      static_cast<unsigned char>(bitsLocal >> 8)};
      if (!xlGravarEm(fd.xnValor(), novos, sizeof(novos), local + 6)) return false;
      // Bit 11 lies in the high byte of the little-endian field, at offset 9, as 0x08.
      diretorio[p + 9] = static_cast<unsigned char>(diretorio[p + 9] | (kBitNomeUtf8 >> 8));
      alterado = true;
    }
    p = proxima;
  }
  if (alterado && !xlGravarEm(fd.xnValor(), diretorio.data(), diretorio.size(), inicio)) {
    return false;
  }
  // Closed by hand to see an error reported on close; xnSoltar gives up the descriptor first so
  // that its owner does not close it again.
  return ::close(fd.xnSoltar()) == 0;
}

bool xlTestarZip(const fs::path& arquivoZip, std::uint32_t entradasEsperadas,
                 std::uint64_t bytesEsperados, const std::atomic<bool>* cancelar,
                 std::string& erro) {
  int codigo = 0;
  // ZIP_CHECKCONS adds libzip's stricter consistency checks, so a damaged structure is refused
  // here before any entry is read.
  zip_t* zip = zip_open(arquivoZip.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &codigo);
  if (!zip) {
    erro = "não foi possível reabrir o .zip" + xaCodigo(codigo);
    return false;
  }
  const auto xlFalhar = [&](std::string texto) {
    erro = std::move(texto);
    // Nothing was changed, so the archive is released without any attempt to write it.
    zip_discard(zip);
    return false;
  };

  std::unique_ptr<char[]> bloco(new char[kBlocoTeste]);
  const zip_int64_t quantidade = zip_get_num_entries(zip, 0);
  std::uint64_t entradas = 0, bytes = 0;
  for (zip_int64_t i = 0; i < quantidade; ++i) {
    const auto indice = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip, indice, 0, &st) != 0)
      return xlFalhar("entrada sem informações no .zip");
    // Used only in messages; an entry without a name is still tested.
    const std::string nome = (st.valid & ZIP_STAT_NAME) && st.name ? st.name : "";
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
      return xlFalhar("entrada cifrada num .zip que deveria sair sem senha: " + nome);
    }
    zip_file_t* entrada = zip_fopen_index(zip, indice, 0);
    if (!entrada)
      return xlFalhar("não foi possível abrir a entrada " + nome + " (senha incorreta?)");
    zip_int64_t n;
    // libzip checks the CRC-32 when the last byte has been read.
    while ((n = zip_fread(entrada, bloco.get(), kBlocoTeste)) > 0) {
      bytes += static_cast<std::uint64_t>(n);
      // Polled after each block, so a large entry can be interrupted; the entry must be closed
      // before the archive is discarded.
      if (cancelar && cancelar->load()) {
        zip_fclose(entrada);
        return xlFalhar("teste do .zip cancelado");
      }
    }
    // zip_fclose stands first so that the entry is closed even when the last read failed.
    if (zip_fclose(entrada) != 0 || n < 0) return xlFalhar("entrada corrompida no .zip: " + nome);
    ++entradas;
  }
  zip_discard(zip);

  // An archive that lacks a file can still read back without errors, so both totals must match: 2
  // entries where 3 were expected fails even if every CRC is right.
  if (entradas == entradasEsperadas && bytes == bytesEsperados) return true;
  erro = "o .zip tem " + std::to_string(entradas) + " entradas/" + std::to_string(bytes) +
         " bytes; esperado " + std::to_string(entradasEsperadas) + "/" +
         std::to_string(bytesEsperados);
  return false;
}

}  // namespace vantor
