/*
 * Gives the install a place of its own to run, in one of two ways. xlSystemdPresente tells whether
 * a transient service is possible and xoComandoUnidade builds its command line; otherwise
 * xlEntrarGrupoProprio makes a cgroup v2 folder and moves the process into it. That move checks
 * the hierarchy, makes the folder, checks its owner through an open descriptor, and only then
 * writes the process id.
 */
#include "pacote/ForaDoChamador.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/Arquivos.h"

namespace vantor {

namespace fs = std::filesystem;

bool xlSystemdPresente(const fs::path& raiz) {
  struct stat dados {};
  // relative_path drops the leading slash; joined as it is, the absolute path would replace raiz.
  return ::lstat((raiz / "run/systemd/system").c_str(), &dados) == 0 && S_ISDIR(dados.st_mode) &&
         ::access((raiz / fs::path(kSystemdRun).relative_path()).c_str(), X_OK) == 0;
}

std::vector<std::string> xoComandoUnidade(const std::string& unidade, const std::string& uid,
                                          const std::string& ajudante,
                                          const std::vector<std::string>& argumentos) {
  // The -- ends systemd-run's own options, so an argument that starts with a dash goes to the
  // installer.
  std::vector<std::string> comando = {
      "--wait", "--pipe", "--collect", "--quiet", "--service-type=exec", "--unit=" + unidade,
      "--description=Instalação da versão nova do Suporte",
      "--setenv=" + std::string(kVariavelUsuarioUnidade) + "=" + uid,
      "--setenv=" + std::string(kVariavelNomeUnidade) + "=" + unidade, "--", ajudante};
  comando.insert(comando.end(), argumentos.begin(), argumentos.end());
  return comando;
}

bool xlEntrarGrupoProprio(const fs::path& montagem, std::string& grupo, std::string& erro,
                          const std::string& nome) {
  // Reads errno, so it serves only right after the call that failed.
  const auto falhou = [&](const std::string& texto) {
    erro = texto + ": " + std::strerror(errno);
    return false;
  };
  struct statfs sistema {};
  if (::statfs(montagem.c_str(), &sistema) != 0 ||
      sistema.f_type != static_cast<decltype(sistema.f_type)>(CGROUP2_SUPER_MAGIC)) {
    erro = "não há cgroup v2 em " + montagem.string();
    return false;
  }
  std::string proprio = nome;
  fs::path pasta = montagem / proprio;
  if (::mkdir(pasta.c_str(), 0755) != 0) {
    if (errno != EEXIST) return falhou("não deu para criar " + pasta.string());
    // An earlier group of that name: its limits and freeze state go with it
    // when it is empty; a new one is made. Another root process may make it
    // again meanwhile: a group just made is as fresh.
    if (::rmdir(pasta.c_str()) == 0 || errno == ENOENT) {
      if (::mkdir(pasta.c_str(), 0755) != 0 && errno != EEXIST) {
        return falhou("não deu para criar " + pasta.string());
      }
    } else if (errno == EBUSY || errno == ENOTEMPTY) {
      // Still in use: never joined, whatever it is set to.
      proprio = nome + "-" + std::to_string(::getpid());
      pasta = montagem / proprio;
      if (::mkdir(pasta.c_str(), 0755) != 0) return falhou("não deu para criar " + pasta.string());
    } else {
      return falhou("não deu para refazer " + pasta.string());
    }
  }
  // The owner check and the later openat use this one descriptor, so both speak of the same folder
  // even if the name is changed meanwhile.
  Descritor fd(::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.xnValor() < 0) return falhou("não deu para abrir " + pasta.string());
  struct stat dados {};
  if (::fstat(fd.xnValor(), &dados) != 0) return falhou(pasta.string());
  if (dados.st_uid != 0) {
    erro = pasta.string() + " não é do administrador";
    return false;
  }
  Descritor processos(::openat(fd.xnValor(), "cgroup.procs", O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  if (processos.xnValor() < 0) return falhou("não deu para abrir " + pasta.string() + "/cgroup.procs");
  const std::string pid = std::to_string(::getpid()) + "\n";
  // This write is the move itself: children started later are born in the group, while earlier
  // ones stay where they were.
  if (::write(processos.xnValor(), pid.data(), pid.size()) != static_cast<ssize_t>(pid.size())) {
    return falhou("não deu para entrar em " + pasta.string());
  }
  // For example /suporte-vantor-atualizacao, or /suporte-vantor-atualizacao-4321 when the first
  // was in use and the pid is 4321.
  grupo = "/" + proprio;
  return true;
}

}  // namespace vantor
