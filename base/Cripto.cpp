/*
 * Hashes with OpenSSL's EVP interface, draws random bytes from the kernel and converts to and from
 * Base64. The hash functions share one start and one finish helper, and the file version checks
 * what it opened before handing the descriptor to the descriptor version. Failures come back as an
 * empty text or false, except in the password generator, which throws because it has no other way
 * to report one. The functions share only constants, so they need no order of calls.
 */
#include "base/Cripto.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <vector>

#include "base/Arquivos.h"

namespace vantor {

namespace {

constexpr std::size_t kBlocoHash = 1048576;
constexpr char kAlfabetoBase64[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct LiberarContexto {
  void operator()(EVP_MD_CTX* contexto) const { EVP_MD_CTX_free(contexto); }
};
using ContextoHash = std::unique_ptr<EVP_MD_CTX, LiberarContexto>;

// A null result covers both a failed allocation and a failed start, so callers have one test to
// make.
ContextoHash xoIniciarSha256() {
  ContextoHash contexto(EVP_MD_CTX_new());
  if (contexto && EVP_DigestInit_ex(contexto.get(), EVP_sha256(), nullptr) != 1) contexto.reset();
  return contexto;
}

// Ends the hash, so the context takes no more data afterwards. The result is either 64 digits or
// empty, since a digest that is not 32 bytes long is refused.
std::string xaFinalizarHex(EVP_MD_CTX* contexto) {
  unsigned char resumo[EVP_MAX_MD_SIZE];
  unsigned int tamanho = 0;
  if (EVP_DigestFinal_ex(contexto, resumo, &tamanho) != 1 || tamanho != 32) return {};
  constexpr char kHex[] = "0123456789abcdef";
  std::string texto;
  texto.reserve(64);
  for (unsigned int i = 0; i < tamanho; ++i) {
    // High half first: the byte 0x3C gives "3", then "c".
    texto.push_back(kHex[resumo[i] >> 4]);
    texto.push_back(kHex[resumo[i] & 0x0F]);
  }
  return texto;
}

// "=" also gives -1; the decoder has to recognise padding itself.
int xnValorBase64(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string xaSha256Texto(const std::string& bytes) {
  ContextoHash contexto = xoIniciarSha256();
  if (!contexto || EVP_DigestUpdate(contexto.get(), bytes.data(), bytes.size()) != 1) return {};
  return xaFinalizarHex(contexto.get());
}

// Starts at the current offset, so a caller that wants the whole file rewinds first. The
// descriptor stays open.
std::string xaSha256Descritor(int fd) {
  std::string resultado;
  ContextoHash contexto = xoIniciarSha256();
  if (!contexto) return resultado;
  std::vector<unsigned char> bloco(kBlocoHash);
  for (;;) {
    const ssize_t n = ::read(fd, bloco.data(), bloco.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return resultado;  // a read error, not the end of the file
    if (n == 0) break;
    if (EVP_DigestUpdate(contexto.get(), bloco.data(), static_cast<std::size_t>(n)) != 1) {
      return resultado;
    }
  }
  return xaFinalizarHex(contexto.get());
}

std::string xaSha256Arquivo(const std::filesystem::path& caminho) {
  // Non-blocking, so that a FIFO at the path cannot hold the caller; only a
  // regular file is read.
  Descritor fd(::open(caminho.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.xnValor() < 0) return {};
  struct stat st {};
  // The type is asked of the open descriptor, not of the path, so the answer is about the very
  // file that is read.
  if (::fstat(fd.xnValor(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return xaSha256Descritor(fd.xnValor());
}

// getrandom may deliver less than asked, so the loop fills the rest from where it stopped. On
// false the buffer may be partly filled and must not be used.
bool xlBytesAleatorios(unsigned char* buffer, unsigned int quantidade) {
  std::size_t feito = 0;
  while (feito < quantidade) {
    const ssize_t n = ::getrandom(buffer + feito, quantidade - feito, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    feito += static_cast<std::size_t>(n);
  }
  return true;
}

std::string xaGerarSenhaUnica(unsigned int tamanho) {
  constexpr char kAlfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string senha;
  senha.reserve(tamanho);
  while (senha.size() < tamanho) {
    unsigned char bloco[64];
    if (!xlBytesAleatorios(bloco, sizeof bloco)) {
      throw std::runtime_error("gerador aleatório do sistema indisponível");
    }
    for (unsigned char b : bloco) {
      // The last block usually holds more bytes than needed; the surplus is dropped. Refused bytes
      // are made up for by another block when necessary. A kept byte of 200 gives 200 % 62 = 14,
      // the letter "O".
      if (senha.size() == tamanho) break;
      // 248 = 4 x 62: dropping 248..255 keeps every character equally likely.
      if (b < 248) senha.push_back(kAlfabeto[b % 62]);
    }
  }
  return senha;
}

std::string xaBase64Codificar(const std::string& bytes) {
  std::string texto;
  texto.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // The step through unsigned char matters where char is signed: 0xFF would otherwise widen to
  // 0xFFFFFFFF and overwrite the neighbouring bits of the group.
  const auto byte = [&](std::size_t k) {
    return static_cast<unsigned int>(static_cast<unsigned char>(bytes[k]));
  };
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes become four 6-bit indexes: "Man" is 0x4D616E, which splits into 19, 22, 5 and
    // 46, or "TWFu".
    const unsigned int grupo = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    texto.push_back(kAlfabetoBase64[(grupo >> 18) & 63]);
    texto.push_back(kAlfabetoBase64[(grupo >> 12) & 63]);
    texto.push_back(kAlfabetoBase64[(grupo >> 6) & 63]);
    texto.push_back(kAlfabetoBase64[grupo & 63]);
  }
  const std::size_t resto = bytes.size() - i;
  // One byte left fills two characters ("M" gives "TQ=="), two bytes fill three ("Ma" gives
  // "TWE="). With nothing left no padding is added.
  if (resto == 1) {
    const unsigned int grupo = byte(i) << 16;
    texto.push_back(kAlfabetoBase64[(grupo >> 18) & 63]);
    texto.push_back(kAlfabetoBase64[(grupo >> 12) & 63]);
    texto += "==";
  } else if (resto == 2) {
    const unsigned int grupo = (byte(i) << 16) | (byte(i + 1) << 8);
    texto.push_back(kAlfabetoBase64[(grupo >> 18) & 63]);
    texto.push_back(kAlfabetoBase64[(grupo >> 12) & 63]);
    texto.push_back(kAlfabetoBase64[(grupo >> 6) & 63]);
    texto.push_back('=');
  }
  return texto;
}

// `texto` and `bytes` must be different strings, because `bytes` is cleared before `texto` is
// read. An empty text is valid and gives no bytes; after false, `bytes` may hold the groups
// decoded so far.
bool xlBase64Decodificar(const std::string& texto, std::string& bytes) {
  bytes.clear();
  if (texto.size() % 4 != 0) return false;
  bytes.reserve(texto.size() / 4 * 3);
  for (std::size_t i = 0; i < texto.size(); i += 4) {
    const bool ultimo = i + 4 == texto.size();
    const int a = xnValorBase64(texto[i]);
    const int b = xnValorBase64(texto[i + 1]);
    if (a < 0 || b < 0) return false;
    int c = xnValorBase64(texto[i + 2]);
    int d = xnValorBase64(texto[i + 3]);
    int saida = 3;
    // Padding counts only in the last group; anywhere else "=" keeps its -1 and the text is
    // refused. `saida` is the number of real bytes: 1 for "TQ==", 2 for "TWE=".
    if (ultimo && texto[i + 2] == '=' && texto[i + 3] == '=') {
      c = d = 0;
      saida = 1;
    } else if (ultimo && texto[i + 3] == '=' && c >= 0) {
      d = 0;
      saida = 2;
    } else if (c < 0 || d < 0) {
      return false;
    }
    // All four values are within 0 to 63 here, so the shifted parts cannot overlap.
    const unsigned int grupo = (static_cast<unsigned int>(a) << 18) |
                               (static_cast<unsigned int>(b) << 12) |
                               (static_cast<unsigned int>(c) << 6) | static_cast<unsigned int>(d);
    bytes.push_back(static_cast<char>((grupo >> 16) & 0xFF));
    if (saida > 1) bytes.push_back(static_cast<char>((grupo >> 8) & 0xFF));
    if (saida > 2) bytes.push_back(static_cast<char>(grupo & 0xFF));
  }
  return true;
}

}  // namespace vantor
