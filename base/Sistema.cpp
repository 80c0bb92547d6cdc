/*
 * Reads facts about the running Linux system and builds folder paths and argument vectors. The
 * system record joins the os-release text with uname, and its parsing sits in a function that
 * takes plain strings. A folder is found in steps: an XDG variable, else the home from $HOME or
 * the user database, then the application identifier, with owner and permissions checked last. A
 * folder that cannot be used comes back as an empty path with erro filled.
 */
#include "base/Sistema.h"

#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/Arquivos.h"
#include "base/Fabrica.h"
#include "base/Texto.h"

namespace vantor {

namespace {

// Takes null because getenv gives it for an unset variable; an empty text fails too, as its first
// character is the NUL.
bool xlAbsoluto(const char* texto) { return texto != nullptr && texto[0] == '/'; }

std::filesystem::path xoCasaDaConta(uid_t uid) {
  // sysconf gives -1 when it names no size, and 16384 bytes are used then. pw_dir points into
  // buffer, so the returned path is made while buffer still lives.
  long tamanho = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(tamanho > 0 ? static_cast<std::size_t>(tamanho) : 16384);
  struct passwd registro {};
  struct passwd* achado = nullptr;
  // getpwuid_r also returns 0 for an unknown uid and leaves achado null, so both are tested.
  if (::getpwuid_r(uid, &registro, buffer.data(), buffer.size(), &achado) == 0 &&
      achado != nullptr && xlAbsoluto(achado->pw_dir)) {
    return achado->pw_dir;
  }
  return {};
}

std::filesystem::path xoPastaPessoal() {
  const char* home = std::getenv("HOME");
  if (xlAbsoluto(home)) return home;
  return xoCasaDaConta(::geteuid());
}

// The value of one key of an os-release text: unquoted, with the backslash
// escapes of double quotes undone; "" when the key is missing.
std::string xaValorOsRelease(const std::string& texto, const std::string& chave) {
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    std::size_t fim = texto.find('\n', inicio);
    if (fim == std::string::npos) fim = texto.size();
    const std::string linha = xaAparar(texto.substr(inicio, fim - inicio));
    inicio = fim + 1;
    if (!xlComecaCom(linha, chave + "=")) continue;
    const std::string bruto = linha.substr(chave.size() + 1);
    if (bruto.size() >= 2 && bruto.front() == '\'' && bruto.back() == '\'') {
      return bruto.substr(1, bruto.size() - 2);
    }
    if (bruto.size() >= 2 && bruto.front() == '"' && bruto.back() == '"') {
      std::string valor;
      for (std::size_t i = 1; i + 1 < bruto.size(); ++i) {
        // The bound keeps the closing quote out of an escape: "a\"b" gives a"b, while a lone
        // backslash right before the closing quote is kept as it stands.
        if (bruto[i] == '\\' && i + 2 < bruto.size()) ++i;
        valor.push_back(bruto[i]);
      }
      return valor;
    }
    return bruto;
  }
  return {};
}

// Leading decimal number of texto from i on, moving i past it; 0 when none.
std::uint32_t xnNumero(const std::string& texto, std::size_t& i) {
  std::uint64_t valor = 0;
  while (i < texto.size() && texto[i] >= '0' && texto[i] <= '9') {
    valor = valor * 10 + static_cast<std::uint64_t>(texto[i] - '0');
    // Capping in each round keeps the next multiplication within 64 bits, so a long run of digits
    // gives 4294967295 instead of wrapping.
    if (valor > UINT32_MAX) valor = UINT32_MAX;
    ++i;
  }
  return static_cast<std::uint32_t>(valor);
}

}  // namespace

std::string xaNomeComputador() {
  // The array starts zeroed and its last byte is not offered to gethostname, so a cut name still
  // ends in NUL.
  char nome[HOST_NAME_MAX + 1] = {};
  if (::gethostname(nome, sizeof nome - 1) != 0) return {};
  return nome;
}

VersaoSistema xoVersaoSistemaDe(const std::string& osRelease, const std::string& versaoKernel,
                                const std::string& maquina) {
  VersaoSistema versao;
  std::size_t i = 0;
  // The three reads share i: in "6.1.0-18-amd64" the first gives 6 and stops at the dot, ++i steps
  // over it, and the next two give 1 and 0. Without a further dot the remaining numbers stay 0.
  versao.versaoMaior = xnNumero(versaoKernel, i);
  if (i < versaoKernel.size() && versaoKernel[i] == '.')
    versao.versaoMenor = xnNumero(versaoKernel, ++i);
  if (i < versaoKernel.size() && versaoKernel[i] == '.') versao.build = xnNumero(versaoKernel, ++i);
  // x86_64 and aarch64 carry "64" in their names; s390x is 64-bit without it.
  versao.windows64 = maquina.find("64") != std::string::npos || maquina == "s390x";

  std::string nome = xaValorOsRelease(osRelease, "PRETTY_NAME");
  if (nome.empty()) nome = xaValorOsRelease(osRelease, "NAME");
  if (nome.empty()) nome = "Linux";
  versao.texto = nome + " (";
  if (!versaoKernel.empty()) versao.texto += "kernel " + versaoKernel + ", ";
  versao.texto += versao.windows64 ? "64 bits)" : "32 bits)";
  return versao;
}

VersaoSistema xoVersaoSistema() {
  std::string osRelease;
  if (!xlLerArquivo("/etc/os-release", osRelease, 65536)) {
    xlLerArquivo("/usr/lib/os-release", osRelease, 65536);
  }
  struct utsname sistema {};
  if (::uname(&sistema) != 0) return xoVersaoSistemaDe(osRelease, "", "");
  return xoVersaoSistemaDe(osRelease, sistema.release, sistema.machine);
}

bool xlExecutandoComoAdministrador() { return ::geteuid() == 0; }

std::filesystem::path xoExecutavelAtual() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    // readlink adds no NUL and cuts silently, so a completely filled buffer may hold a cut path.
    // It is doubled from 4096 and read again; a full 1048576 bytes ends in an empty path.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(n)));
    }
    if (buffer.size() >= 1048576) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::int64_t xnPidAtual() { return static_cast<std::int64_t>(::getpid()); }

std::vector<char*> LinhaComando::xoArgv() {
  std::vector<char*> ponteiros;
  ponteiros.reserve(argumentos.size() + 1);
  // By reference, so that the pointers lead into argumentos and not into copies that end with each
  // round.
  for (std::string& argumento : argumentos) ponteiros.push_back(argumento.data());
  ponteiros.push_back(nullptr);
  return ponteiros;
}

bool xlMontarLinhaComando(const std::string& programa, const std::vector<std::string>& argumentos,
                          LinhaComando& linha, std::string& erro) {
  if (programa.empty() || programa.find('\0') != std::string::npos) {
    erro = "caminho do programa inválido";
    return false;
  }
  for (const std::string& argumento : argumentos) {
    if (argumento.find('\0') != std::string::npos) {
      erro = "argumento com byte nulo";
      return false;
    }
  }
  // Reached after all checks have passed, so a refused call leaves linha as it was.
  linha.argumentos.clear();
  linha.argumentos.push_back(programa);
  linha.argumentos.insert(linha.argumentos.end(), argumentos.begin(), argumentos.end());
  return true;
}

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
  // lstat describes a link itself, where stat would follow it and let its target pass the checks
  // below.
  if (::lstat(pasta.c_str(), &st) != 0) {
    const int codigo = errno;
    // A folder not yet made is no error: the caller gets the path and may create it.
    if (codigo == ENOENT) return pasta;
    erro = xaComErro("não foi possível verificar a pasta " + xaTextoCaminho(pasta), codigo);
    return {};
  }
  // Another user's folder or a link planted at this place is never used.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    erro = "a pasta " + xaTextoCaminho(pasta) + " não é uma pasta do usuário atual";
    return {};
  }
  // Another user could have put files of his own there (suporte.ini among
  // them): such a folder is refused, not repaired.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    // The mask drops the file-type bits: mode 0775 has the group-write bit 0020, so it is refused
    // and shown as 0775, while 0755 passes.
    char modo[8];
    std::snprintf(modo, sizeof modo, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    erro = "a pasta " + xaTextoCaminho(pasta) +
           " pode ser alterada por outros usuários (permissão " + modo +
           "); restrinja-a com chmod 700";
    return {};
  }
  return pasta;
}

std::filesystem::path xoPastaPessoalDaConta() { return xoCasaDaConta(::getuid()); }

std::filesystem::path xoPastaDadosApp(std::string& erro) {
  return xoPastaAppXdg(PastaXdg::Configuracao, erro);
}

std::filesystem::path xoPastaTemporariaApp(std::string& erro) {
  return xoPastaAppXdg(PastaXdg::Cache, erro);
}

}  // namespace vantor
