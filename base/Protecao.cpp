/*
 * Encrypts short secrets into printable strings and opens them again, using AES-256-GCM with a
 * per-user key kept in a file named "chave" in the app's XDG data folder. Protecting obtains the
 * key, creating it if the file is absent, then seals the text under a fresh nonce and encodes
 * version, nonce, ciphertext and tag as prefixed Base64. Opening undoes these steps but never
 * creates a key. Both directions must build the same authenticated data, and the key file is read
 * anew on each call, so no state is held in memory between calls.
 */
#include "base/Protecao.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <vector>

#include "base/Arquivos.h"
#include "base/Cripto.h"
#include "base/Fabrica.h"
#include "base/Sistema.h"
#include "base/Texto.h"

namespace vantor {

namespace {

// Bound into every value as authenticated data: a value made with another
// entropy does not open here.
constexpr char kEntropiaApp[] = "Hx7pLumaQ-bravo.kelpish-k42";
// sizeof counts the terminating zero too, so 28 - 1 = 27 bytes enter the authenticated data.
static_assert(sizeof kEntropiaApp - 1 == 27);

// Stored as the first byte of every blob; opening refuses any other value.
constexpr unsigned char kVersaoFormato = 1;
constexpr std::size_t kTamanhoChave = 32;
constexpr std::size_t kTamanhoNonce = 12;
constexpr std::size_t kTamanhoTag = 16;

// Key bytes that are wiped when they go out of scope.
struct Chave {
  unsigned char bytes[kTamanhoChave] = {};
  Chave() = default;
  Chave(const Chave&) = delete;
  Chave& operator=(const Chave&) = delete;
  // A plain memset on an object about to die may be optimised away; OPENSSL_cleanse is not.
  ~Chave() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

struct LiberarCifra {
  void operator()(EVP_CIPHER_CTX* contexto) const { EVP_CIPHER_CTX_free(contexto); }
};
using ContextoCifra = std::unique_ptr<EVP_CIPHER_CTX, LiberarCifra>;

// A change in the app identifier makes existing values unopenable just as a change in the entropy
// does.
std::string xaDadosAutenticados() {
  return xaIdentificadorApp() + std::string(kEntropiaApp, sizeof kEntropiaApp - 1);
}

// Reads the key file: a regular file of the current user (never through a
// link), closed to group and others, of exactly 32 bytes.
bool xlLerChave(const std::filesystem::path& arquivo, Chave& chave, bool& ausente) {
  // Becomes true only when open reports ENOENT. Any other failure leaves it false, which keeps
  // xlObterChave from creating a key.
  ausente = false;
  // O_NONBLOCK keeps the open from hanging if the path is a FIFO; the S_ISREG check then rejects
  // it.
  const int fd = ::open(arquivo.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    ausente = errno == ENOENT;
    return false;
  }
  struct stat st {};
  // Checked on the open descriptor, so the file examined is the one read. Mode 0600 passes the
  // mask; 0640 leaves 040 and fails.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            (st.st_mode & 077) == 0 && st.st_size == static_cast<off_t>(kTamanhoChave);
  std::size_t lido = 0;
  // A read may return fewer bytes than asked, so it continues at the offset reached; end of file
  // before 32 bytes is a failure.
  while (ok && lido < kTamanhoChave) {
    const ssize_t n = ::read(fd, chave.bytes + lido, kTamanhoChave - lido);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      lido += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return ok;
}

// Makes the key file once: the new key is written under a name of its own and
// then linked to "chave", which fails if another process got there first (its
// key then wins and is read back), so an existing key is never replaced.
bool xlCriarChave(const std::filesystem::path& pasta, const std::filesystem::path& arquivo,
                  Chave& chave) {
  std::string erro;
  if (!xlCriarPastaRestrita(pasta, erro)) return false;
  Chave nova;
  unsigned char sufixo[8];
  if (!xlBytesAleatorios(nova.bytes, sizeof nova.bytes) ||
      !xlBytesAleatorios(sufixo, sizeof sufixo)) {
    return false;
  }
  std::string nome = "chave.";
  // Each byte gives two hex digits, high half first: 0x3f becomes "3f", so 8 bytes make 16 digits.
  for (unsigned char b : sufixo)
    nome += "0123456789abcdef"[b >> 4], nome += "0123456789abcdef"[b & 15];
  const std::filesystem::path temporario = pasta / (nome + ".tmp");
  const int fd =
      ::open(temporario.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // fchmod sets the exact mode whatever the umask removed at open. The fsync comes before the
  // link, so that "chave" does not name a file whose bytes have not reached the disk.
  bool ok = ::fchmod(fd, 0600) == 0 &&
            ::write(fd, nova.bytes, kTamanhoChave) == static_cast<ssize_t>(kTamanhoChave) &&
            ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  const bool ligado = ok && ::link(temporario.c_str(), arquivo.c_str()) == 0;
  // errno must be examined before unlink, which may overwrite it.
  const bool outroVenceu = ok && !ligado && errno == EEXIST;
  ::unlink(temporario.c_str());
  if (ligado) {
    // Syncing the folder makes the new directory entry durable. This is best effort: a failure
    // here does not fail the creation.
    const int fdPasta = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdPasta >= 0) {
      ::fsync(fdPasta);
      ::close(fdPasta);
    }
  }
  if (!ligado && !outroVenceu) return false;
  // Whichever process won, the key is taken from the final file and passes the same checks as on
  // any later call.
  bool ausente = false;
  return xlLerChave(arquivo, chave, ausente);
}

bool xlObterChave(bool criarSeFaltar, Chave& chave) {
  std::string erro;
  const std::filesystem::path pasta = xoPastaAppXdg(PastaXdg::Dados, erro);
  if (pasta.empty()) return false;
  const std::filesystem::path arquivo = pasta / "chave";
  bool ausente = false;
  if (xlLerChave(arquivo, chave, ausente)) return true;
  // A key that exists but cannot be used is never replaced: that would make
  // every value protected with it unreadable.
  if (!ausente || !criarSeFaltar) return false;
  return xlCriarChave(pasta, arquivo, chave);
}

}  // namespace

std::string xaPrefixoProtecao() { return "dpapi:"; }

// Returns an empty string on failure. Empty input still yields a non-empty result, so the two can
// be told apart.
std::string xaProtegerSegredo(const std::string& claro) {
  if (claro.size() > static_cast<std::size_t>(INT_MAX / 2)) return {};
  Chave chave;
  if (!xlObterChave(true, chave)) return {};
  // A GCM nonce must not repeat under one key, so each call draws a new one; equal texts therefore
  // give different results.
  unsigned char nonce[kTamanhoNonce];
  if (!xlBytesAleatorios(nonce, sizeof nonce)) return {};

  const std::string aad = xaDadosAutenticados();
  // For a 5-byte text the blob has 34 bytes: version at 0, nonce at 1 to 12, ciphertext at 13 to
  // 17, tag at 18 to 33.
  std::string blob(1 + kTamanhoNonce + claro.size() + kTamanhoTag, '\0');
  blob[0] = static_cast<char>(kVersaoFormato);
  std::copy(nonce, nonce + kTamanhoNonce, blob.begin() + 1);
  auto* cifrado = reinterpret_cast<unsigned char*>(blob.data()) + 1 + kTamanhoNonce;

  ContextoCifra contexto(EVP_CIPHER_CTX_new());
  int n = 0, fim = 0;
  // The order matters: cipher, nonce length, then key and nonce; authenticated data (null output)
  // before the text; the tag only after the final call. The second update overwrites n, so n + fim
  // counts ciphertext alone, which in GCM is as long as the text.
  const bool ok =
      contexto &&
      EVP_EncryptInit_ex(contexto.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(contexto.get(), EVP_CTRL_GCM_SET_IVLEN, kTamanhoNonce, nullptr) == 1 &&
      EVP_EncryptInit_ex(contexto.get(), nullptr, nullptr, chave.bytes, nonce) == 1 &&
      EVP_EncryptUpdate(contexto.get(), nullptr, &n,
                        reinterpret_cast<const unsigned char*>(aad.data()),
                        static_cast<int>(aad.size())) == 1 &&
      EVP_EncryptUpdate(contexto.get(), cifrado, &n,
                        reinterpret_cast<const unsigned char*>(claro.data()),
                        static_cast<int>(claro.size())) == 1 &&
      EVP_EncryptFinal_ex(contexto.get(), cifrado + n, &fim) == 1 &&
      static_cast<std::size_t>(n + fim) == claro.size() &&
      EVP_CIPHER_CTX_ctrl(contexto.get(), EVP_CTRL_GCM_GET_TAG, kTamanhoTag,
                          cifrado + claro.size()) == 1;
  if (!ok) return {};
  return xaPrefixoProtecao() + xaBase64Codificar(blob);
}

// The output is cleared first, so it must not be the same string as the input. It stays empty on
// failure, but an empty secret also opens as empty: only the return value tells them apart.
bool xlDesprotegerSegredo(const std::string& protegido, std::string& claro) {
  claro.clear();
  const std::string prefixo = xaPrefixoProtecao();
  if (!xlComecaCom(protegido, prefixo)) return false;
  std::string blob;
  if (!xlBase64Decodificar(protegido.substr(prefixo.size()), blob) || blob.empty()) return false;
  // The minimum is 1 + 12 + 16 = 29 bytes, an empty text; this also keeps the subtraction for
  // tamanho from wrapping.
  if (blob.size() < 1 + kTamanhoNonce + kTamanhoTag ||
      static_cast<unsigned char>(blob[0]) != kVersaoFormato ||
      blob.size() > static_cast<std::size_t>(INT_MAX / 2)) {
    return false;
  }
  Chave chave;
  // No key is created here, since a new one could not open an existing value.
  if (!xlObterChave(false, chave)) return false;

  const auto* bytes = reinterpret_cast<const unsigned char*>(blob.data());
  const unsigned char* nonce = bytes + 1;
  const unsigned char* cifrado = nonce + kTamanhoNonce;
  const std::size_t tamanho = blob.size() - 1 - kTamanhoNonce - kTamanhoTag;
  unsigned char tag[kTamanhoTag];
  std::copy(cifrado + tamanho, cifrado + tamanho + kTamanhoTag, tag);
  const std::string aad = xaDadosAutenticados();

  // The extra byte keeps the buffer pointer non-null for an empty text; a null output would mark
  // the input as authenticated data.
  std::vector<unsigned char> aberto(tamanho + 1);
  ContextoCifra contexto(EVP_CIPHER_CTX_new());
  int n = 0, fim = 0;
  // The expected tag has to be set before the final call, which does the comparison and fails if
  // key, nonce, authenticated data or ciphertext differ.
  const bool ok =
      contexto &&
      EVP_DecryptInit_ex(contexto.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(contexto.get(), EVP_CTRL_GCM_SET_IVLEN, kTamanhoNonce, nullptr) == 1 &&
      EVP_DecryptInit_ex(contexto.get(), nullptr, nullptr, chave.bytes, nonce) == 1 &&
      EVP_DecryptUpdate(contexto.get(), nullptr, &n,
                        reinterpret_cast<const unsigned char*>(aad.data()),
                        static_cast<int>(aad.size())) == 1 &&
      EVP_DecryptUpdate(contexto.get(), aberto.data(), &n, cifrado, static_cast<int>(tamanho)) ==
          1 &&
      EVP_CIPHER_CTX_ctrl(contexto.get(), EVP_CTRL_GCM_SET_TAG, kTamanhoTag, tag) == 1 &&
      EVP_DecryptFinal_ex(contexto.get(), aberto.data() + n, &fim) == 1 &&
      static_cast<std::size_t>(n + fim) == tamanho;
  // Decrypted bytes reach the caller only after the tag has matched; the working buffer is wiped
  // either way.
  if (ok) claro.assign(reinterpret_cast<const char*>(aberto.data()), tamanho);
  OPENSSL_cleanse(aberto.data(), aberto.size());
  return ok;
}

}  // namespace vantor
