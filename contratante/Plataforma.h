#pragma once

// What the services of the maker's systems need of the machine: the mount
// table, the running processes, the user's special folders, a detached start,
// disk space, this computer's addresses, the network (announcements of the
// application server, TCP probes, name lookups), the open-file probe, the
// clock and the registry of the stages the shut-down waits for. The logic sees only this interface;
// the Linux implementation is in PlataformaLinux.h (library vantor_contratante_linux) and tests use
// a double.
//
// Thread rules: every member may be called from any worker thread at the same
// time as any other; an implementation keeps no state that one call changes
// for another (a CanalAnuncios belongs to the thread that opened it).

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/EtapasInadiaveis.h"
#include "base/Relogio.h"

namespace vantor::contratante {

// One mounted file system, as /proc/self/mountinfo describes it.
struct Montagem {
  std::filesystem::path ponto;  // mount point
  std::string tipo;             // file-system type ("ext4", "cifs", ...)
  std::string fonte;            // mount source ("/dev/sda1", "//host/share", "host:/x")
  bool disco = false;           // a fixed disk of this computer
  bool rede = false;            // a network share mounted here
};

// One running process: its executable's file name and full path.
struct ProcessoAtivo {
  std::int64_t pid = 0;
  std::string nome;
  std::filesystem::path executavel;
};

// Folders that hold the user's shortcuts, in the order they are searched.
enum class PastaEspecial {
  AreaTrabalho,        // the user's desktop (XDG user dirs)
  AplicativosUsuario,  // $XDG_DATA_HOME/applications
  AplicativosSistema,  // applications of $XDG_DATA_DIRS (the first that exists)
  InicioUsuario,       // $XDG_CONFIG_HOME/autostart
  InicioSistema,       // autostart of $XDG_CONFIG_DIRS (the first that exists)
};

// A UDP socket bound to the announcements port. One thread.
class CanalAnuncios {
 public:
  virtual ~CanalAnuncios() = default;
  enum class Recebido { nada, datagrama, ignorado };
  // Waits up to `ms` for one datagram. `datagrama`: `texto` holds exactly the
  // bytes that came and `ipRemetente` the sender's dotted IPv4 text.
  // `ignorado`: a datagram that was too long, or a failed receive.
  virtual Recebido xoReceber(int ms, std::string& texto, std::string& ipRemetente) = 0;
};

class PlataformaContratante {
 public:
  virtual ~PlataformaContratante() = default;

  // Mounted file systems in mount order; empty when the table cannot be read.
  virtual std::vector<Montagem> xoMontagens() = 0;
  // Running processes whose executable could be read.
  virtual std::vector<ProcessoAtivo> xoProcessos() = 0;
  // The folder's current path; empty when it has none.
  virtual std::filesystem::path xoPastaEspecial(PastaEspecial pasta) = 0;

  // Starts a program (a path) in a new session, in the working folder
  // `pasta`, standard streams on /dev/null; does not wait. 0 when started,
  // else the error number (errno values).
  virtual int xnIniciarSolto(const std::filesystem::path& programa,
                             const std::vector<std::string>& argumentos,
                             const std::filesystem::path& pasta) = 0;

  // Capacity of the volume that holds the path and the space free to the user.
  virtual bool xlEspacoDisco(const std::filesystem::path& caminho, std::uint64_t& capacidade,
                             std::uint64_t& livre) = 0;

  // IPv4 addresses (dotted text) of this computer's interfaces.
  virtual std::set<std::string> xoIpsLocais() = 0;
  // IPv4 addresses of a host name (resolver lookup); empty on failure.
  virtual std::set<std::string> xoResolverNome(const std::string& nome) = 0;

  // Port numbers of the application server's convention (9037 for the
  // announcements, 9034 for the server).
  virtual int xnPortaAnuncios() const = 0;
  virtual int xnPortaServidor() const = 0;
  // Binds the announcements port (address reuse on); null when it cannot.
  virtual std::unique_ptr<CanalAnuncios> xoAbrirAnuncios() = 0;
  // A TCP connection to ip:porta completes within `ms`. The arguments are
  // already checked by the caller.
  virtual bool xlConectarTcp(const std::string& ip, int porta, int ms) = 0;

  // Best effort: another program holds the file open (for reading or
  // writing) or locked, as far as this machine can see it.
  virtual bool xlArquivoEmUso(const std::filesystem::path& arquivo) = 0;
  // The files of the list that xlArquivoEmUso reports, looked at in one go
  // (the Linux machine goes through the other processes once per list).
  virtual std::set<std::filesystem::path> xoArquivosEmUso(
      const std::vector<std::filesystem::path>& arquivos);
  // The errno of lstat on the path (a link is looked at, never followed); 0
  // when its state could be read.
  virtual int xnErroEstado(const std::filesystem::path& caminho);

  // Seconds since 1970 on the wall clock (the Linux machine reads its
  // Relogio's).
  virtual std::int64_t xnAgoraParedeSegundos() = 0;
  // The monotonic clock of the waits with a deadline.
  virtual Relogio& xoRelogio() = 0;
  // The stages not to be cut short (a version swap and its undo) register
  // here while they run; the shut-down waits for them. One registry for the
  // platform's lifetime.
  virtual EtapasInadiaveis& xoEtapasInadiaveis() = 0;
  // Whether the machine runs 64-bit programs.
  virtual bool xl64Bits() = 0;
};

// The sentence the entry points give when their caller has no platform.
inline constexpr const char* kSemPlataforma = "serviços dos sistemas não iniciados";

}  // namespace vantor::contratante
