#pragma once

// What the tests of the atomic write's temporary files share: the names in a
// folder, the mark on a file, and seccomp filters that answer chosen system
// calls of a child process (kill it there, trap, or an error).

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vantor::testes {

inline constexpr const char* kMarcaTemporario = "user.vantor.temporario";

// The names in a folder, sorted.
inline std::vector<std::string> xoNomesDaPasta(const std::filesystem::path& pasta) {
  std::vector<std::string> nomes;
  for (const auto& e : std::filesystem::directory_iterator(pasta)) {
    nomes.push_back(e.path().filename());
  }
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

// The value of the temporaries' mark on a file ("-" when it has none).
inline std::string xaMarca(const std::filesystem::path& caminho) {
  char valor[512];
  const ssize_t n = ::lgetxattr(caminho.c_str(), kMarcaTemporario, valor, sizeof(valor));
  return n < 0 ? "-" : std::string(valor, static_cast<std::size_t>(n));
}

#if defined(__x86_64__)
inline constexpr std::uint32_t kArquitetura = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
inline constexpr std::uint32_t kArquitetura = AUDIT_ARCH_AARCH64;
#endif

// One rule of a filter: a system call, with one of its arguments (the low
// 32 bits, masked) equal to a value when `argumento` is set, and the
// filter's answer to it.
struct Regra {
  long chamada;
  int argumento = -1;
  std::uint32_t mascara = 0;
  std::uint32_t valor = 0;
  std::uint32_t resposta = SECCOMP_RET_KILL_PROCESS;
};

// The rules that answer every system call that renames a file.
inline void xAcrescentarRenomeacao(std::vector<Regra>& regras,
                                   std::uint32_t resposta = SECCOMP_RET_KILL_PROCESS) {
#ifdef SYS_rename
  regras.push_back({SYS_rename, -1, 0, 0, resposta});
#endif
#ifdef SYS_renameat
  regras.push_back({SYS_renameat, -1, 0, 0, resposta});
#endif
  regras.push_back({SYS_renameat2, -1, 0, 0, resposta});
}

// The filter of the rules, in their order; every other call is allowed.
inline std::vector<sock_filter> xoFiltroChamadas(const std::vector<Regra>& regras) {
  std::vector<sock_filter> filtro = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArquitetura, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  for (const Regra& regra : regras) {
    filtro.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    const unsigned char adiante = regra.argumento < 0 ? 1 : 4;
    filtro.push_back(
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(regra.chamada), 0, adiante));
    if (regra.argumento >= 0) {
      const auto posicao =
          offsetof(seccomp_data, args) + 8 * static_cast<std::size_t>(regra.argumento);
      filtro.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(posicao)));
      filtro.push_back(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, regra.mascara));
      filtro.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, regra.valor, 0, 1));
    }
    filtro.push_back(BPF_STMT(BPF_RET | BPF_K, regra.resposta));
  }
  filtro.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return filtro;
}

// Puts the filter on the calling process (a child: it lasts until it ends);
// false when the system refuses it.
inline bool xlAplicarFiltro(std::vector<sock_filter>& filtro) {
  const sock_fprog programa{static_cast<unsigned short>(filtro.size()), filtro.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &programa) == 0;
}

}  // namespace vantor::testes
