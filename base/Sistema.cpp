#include "base/Sistema.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/Comum.h"
#include "base/Fabrica.h"

namespace vantor {

namespace {

bool xlAbsoluto(const char* texto) { return texto != nullptr && texto[0] == '/'; }

std::filesystem::path xoPastaPessoal() {
  const char* home = std::getenv("HOME");
  if (xlAbsoluto(home)) return home;
  long tamanho = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(tamanho > 0 ? static_cast<std::size_t>(tamanho) : 16384);
  struct passwd registro {};
  struct passwd* achado = nullptr;
  if (::getpwuid_r(::geteuid(), &registro, buffer.data(), buffer.size(), &achado) == 0 &&
      achado != nullptr && xlAbsoluto(achado->pw_dir)) {
    return achado->pw_dir;
  }
  return {};
}

}  // namespace

std::filesystem::path xoPastaXdg(PastaXdg tipo, std::string& erro) {
  const char* variavel = "XDG_CONFIG_HOME";
  const char* padrao = ".config";
  if (tipo == PastaXdg::Dados) {
    variavel = "XDG_DATA_HOME";
    padrao = ".local/share";
  } else if (tipo == PastaXdg::Cache) {
    variavel = "XDG_CACHE_HOME";
    padrao = ".cache";
  }
  // A relative value is invalid by the convention and is ignored.
  const char* valor = std::getenv(variavel);
  if (xlAbsoluto(valor)) return valor;
  const std::filesystem::path pessoal = xoPastaPessoal();
  if (pessoal.empty()) {
    erro = "não foi possível determinar a pasta pessoal do usuário";
    return {};
  }
  return pessoal / padrao;
}

std::filesystem::path xoPastaAppXdg(PastaXdg tipo, std::string& erro) {
  const std::filesystem::path base = xoPastaXdg(tipo, erro);
  if (base.empty()) return {};
  const std::filesystem::path pasta = base / xaIdentificadorApp();
  struct stat st {};
  if (::lstat(pasta.c_str(), &st) != 0) {
    const int codigo = errno;
    if (codigo == ENOENT) return pasta;
    erro = "não foi possível verificar a pasta " + xaTextoCaminho(pasta) + " (erro " +
           std::to_string(codigo) + ")";
    return {};
  }
  // Another user's folder or a link planted at this place is never used.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    erro = "a pasta " + xaTextoCaminho(pasta) + " não é uma pasta do usuário atual";
    return {};
  }
  return pasta;
}

std::filesystem::path xoPastaDadosApp(std::string& erro) {
  return xoPastaAppXdg(PastaXdg::Configuracao, erro);
}

std::filesystem::path xoPastaTemporariaApp(std::string& erro) {
  return xoPastaAppXdg(PastaXdg::Cache, erro);
}

}  // namespace vantor
