#include "base/Log.h"

#include "base/Arquivos.h"
#include "base/Protecao.h"
#include "base/Tempo.h"
#include "base/Validacao.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

namespace vantor {

namespace {

constexpr std::size_t kLimiteTexto = 2000;
constexpr std::uintmax_t kLimiteArquivo = 1048576;  // larger files rotate
constexpr std::size_t kMinimoHex = 32;
constexpr const char* kNomeAnterior = "log.anterior.txt";
const std::string kPrefixoProtegido = xaPrefixoProtecao();

// Built before, and gone after, everything that may log: never destroyed.
ArquivoLog& xoLogProcesso() {
  static ArquivoLog* const log = new ArquivoLog;
  return *log;
}

// The process's file for signal handlers (xaCaminhoLogSinal).
std::atomic<const char*> caminhoLogSinal{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

bool xlProtegidoEm(const std::string& texto, std::size_t i) {
  return texto.compare(i, kPrefixoProtegido.size(), kPrefixoProtegido) == 0;
}

// Renames a file over the size limit to log.anterior.txt in its folder,
// replacing an older one. Failures leave the file as it is.
void xRodarSeGrande(const std::filesystem::path& arquivo) {
  struct stat info {};
  if (::stat(arquivo.c_str(), &info) != 0) return;
  if (static_cast<std::uintmax_t>(info.st_size) <= kLimiteArquivo) return;
  const std::filesystem::path anterior = arquivo.parent_path() / kNomeAnterior;
  std::error_code erro;
  std::filesystem::remove(anterior, erro);
  std::filesystem::rename(arquivo, anterior, erro);
}

}  // namespace

void ArquivoLog::xEscolher(const std::filesystem::path& novo) {
  std::lock_guard<std::mutex> travado(trava);
  arquivo = novo;
}

std::filesystem::path ArquivoLog::xoCaminho() const {
  std::lock_guard<std::mutex> travado(trava);
  return arquivo;
}

void ArquivoLog::xGravar(const char* nivel, const std::string& texto) noexcept {
  try {
    const int errnoAntes = errno;  // logging must not disturb the caller's errno
    std::string linha;
    {
      const std::string limpo = xaSanitizarLog(texto);
      linha.reserve(limpo.size() + 32);
      linha += xaDataHoraAgora();
      linha += " [";
      linha += nivel;
      linha += "] ";
      linha += limpo;
      linha += '\n';
    }
    std::lock_guard<std::mutex> travado(trava);
    if (!arquivo.empty()) {
      xRodarSeGrande(arquivo);
      // Owner-only file, never through a link put in its place.
      const Descritor fd(
          ::open(arquivo.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
      if (fd.xnValor() >= 0) xlGravarTudo(fd.xnValor(), linha);
    }
    errno = errnoAntes;
  } catch (...) {
    // Out of memory: the line is lost, the caller goes on.
  }
}

void xIniciarLog(const std::filesystem::path& arquivo) {
  // One switch at a time, so that the copy for signal handlers names the file
  // the log writes to. One copy per path ever chosen, never freed: a handler
  // may still be reading an earlier one (a set's strings stay in place).
  static std::mutex travaTroca;
  static auto* copias = new std::set<std::string>;
  const std::lock_guard<std::mutex> travado(travaTroca);
  const char* copia = nullptr;
  if (!arquivo.empty()) {
    try {
      copia = copias->insert(arquivo.string()).first->c_str();
    } catch (...) {
      // Out of memory: signal handlers go without the name (null).
    }
  }
  xoLogProcesso().xEscolher(arquivo);
  caminhoLogSinal.store(copia, std::memory_order_release);
}

const char* xaCaminhoLogSinal() noexcept {
  return caminhoLogSinal.load(std::memory_order_acquire);
}

std::filesystem::path xoCaminhoLog() { return xoLogProcesso().xoCaminho(); }

void xLogInfo(const std::string& texto) { xoLogProcesso().xGravar("info", texto); }
void xLogAviso(const std::string& texto) { xoLogProcesso().xGravar("aviso", texto); }
void xLogErro(const std::string& texto) { xoLogProcesso().xGravar("erro", texto); }

std::string xaSanitizarLog(const std::string& texto) {
  std::string saida;
  saida.reserve(texto.size() < kLimiteTexto ? texto.size() : kLimiteTexto + 3);
  const std::size_t n = texto.size();
  std::size_t i = 0;
  // The output only grows, so the pass can stop once it is past the cut.
  while (i < n && saida.size() <= kLimiteTexto) {
    if (xlProtegidoEm(texto, i)) {
      saida += kPrefixoProtegido + "[oculto]";
      i += kPrefixoProtegido.size();
      while (i < n && texto[i] != ' ' && texto[i] != '\n') ++i;
      continue;
    }
    std::size_t fim = i;
    while (fim < n && xlHex(static_cast<unsigned char>(texto[fim]))) ++fim;
    // A run never swallows the "d" of a "dpapi:" right behind it: the
    // protected value that follows must still be hidden.
    if (fim > i && xlProtegidoEm(texto, fim - 1)) --fim;
    if (fim - i >= kMinimoHex) {
      saida += "[oculto]";
      i = fim;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(texto[i]);
    saida.push_back(c < 0x20 && c != '\t' ? ' ' : static_cast<char>(c));
    ++i;
  }
  if (saida.size() > kLimiteTexto) {
    saida.resize(kLimiteTexto);
    saida += "...";
  }
  return saida;
}

}  // namespace vantor
