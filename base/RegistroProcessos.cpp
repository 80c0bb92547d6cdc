#include "base/RegistroProcessos.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "base/Arquivos.h"
#include "base/ArvoreProcessos.h"

namespace vantor {

namespace fs = std::filesystem;

bool xlGravarRegistroProcessos(const fs::path& arquivo,
                               const std::vector<ProcessoRegistrado>& processos) {
  std::string conteudo;
  for (const ProcessoRegistrado& p : processos) {
    conteudo += std::to_string(p.pid) + " " + std::to_string(p.criacao) + "\n";
  }
  std::string erro;
  return xlGravarArquivoAtomico(arquivo, conteudo, true, erro);
}

namespace {

// "pid criacao": 1 to 10 digits, one blank, 1 to 20 more characters that are
// digits and blanks (leading blanks skipped, the number ends at the next
// blank). Numbers that do not fit make the line invalid.
bool xlLerLinhaRegistro(const std::string& linha, pid_t& pid, std::uint64_t& criacao) {
  const std::size_t branco = linha.find(' ');
  if (branco == std::string::npos || branco < 1 || branco > 10) return false;
  if (linha.size() - branco - 1 < 1 || linha.size() - branco - 1 > 20) return false;
  if (linha.find_first_not_of("0123456789 ") != std::string::npos) return false;
  std::uint64_t valor = 0;
  for (std::size_t i = 0; i < branco; ++i)
    valor = valor * 10 + static_cast<unsigned>(linha[i] - '0');
  if (valor == 0 || valor > static_cast<std::uint64_t>(INT_MAX)) return false;
  pid = static_cast<pid_t>(valor);
  std::size_t i = linha.find_first_not_of(' ', branco + 1);
  if (i == std::string::npos) return false;
  criacao = 0;
  for (; i < linha.size() && linha[i] != ' '; ++i) {
    const unsigned digito = static_cast<unsigned>(linha[i] - '0');
    if (criacao > (UINT64_MAX - digito) / 10) return false;
    criacao = criacao * 10 + digito;
  }
  return true;
}

// The file was last written before this boot: its pids and start times
// (counted from boot) name processes of an earlier boot.
bool xlAnteriorAoBoot(const fs::path& arquivo) {
  struct stat st {};
  struct timespec agora {
  }, desdeBoot{};
  if (::stat(arquivo.c_str(), &st) != 0 || ::clock_gettime(CLOCK_REALTIME, &agora) != 0 ||
      ::clock_gettime(CLOCK_BOOTTIME, &desdeBoot) != 0) {
    return false;
  }
  const long long boot = static_cast<long long>(agora.tv_sec) - desdeBoot.tv_sec;
  return static_cast<long long>(st.st_mtim.tv_sec) < boot;
}

}  // namespace

int xnEncerrarProcessosRegistrados(const fs::path& arquivo) {
  std::string conteudo;
  if (!xlLerArquivo(arquivo, conteudo, 65536)) return 0;
  int encerrados = 0;
  if (!xlAnteriorAoBoot(arquivo)) {
    std::size_t inicio = 0;
    while (inicio < conteudo.size()) {
      std::size_t fim = conteudo.find('\n', inicio);
      if (fim == std::string::npos) fim = conteudo.size();
      const std::string linha = conteudo.substr(inicio, fim - inicio);
      inicio = fim + 1;
      pid_t pid = 0;
      std::uint64_t criacao = 0;
      if (!xlLerLinhaRegistro(linha, pid, criacao) || pid == ::getpid()) continue;
      const int fd = xnAbrirConferido(pid, criacao);
      if (fd < 0) continue;
      xEncerrarArvore(fd, pid, 0);
      ::close(fd);
      ++encerrados;
    }
  }
  std::error_code ec;
  fs::remove(arquivo, ec);
  return encerrados;
}

}  // namespace vantor
