/*
 * Answers the platform interface with Linux system calls and reports most failures as an empty
 * result, false or null. One class implements the interface on top of file-local helpers: a
 * bounded reader feeds both the mount-table parser and the desktop lookup, and a walk over /proc
 * finds files that other processes hold open. The in-use check has two stages, a probe on each
 * file and then a single walk for the files still unmarked. The UDP channel is a separate object
 * that takes over its socket once bound, so it outlives the call that opened it.
 */
#include "contratante/PlataformaLinux.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

#include "backup/Compactacao.h"
#include "base/Arquivos.h"
#include "base/ProcessoSolto.h"
#include "base/Sistema.h"
#include "base/Texto.h"
#include "contratante/Montagens.h"

namespace vantor::contratante {

namespace fs = std::filesystem;

namespace {

// The size is tested before each 64 KiB block, so a text can pass this limit of 4194304 bytes by
// less than one block.
constexpr std::size_t kLimiteMontagens = 4 * 1048576;

class CanalUdpLinux final : public CanalAnuncios {
 public:
  explicit CanalUdpLinux(int fd) : socket_(fd) {}
  Recebido xoReceber(int ms, std::string& texto, std::string& ipRemetente) override {
    pollfd espera{socket_.xnValor(), POLLIN, 0};
    // poll takes a negative time as a wait without end, so it becomes 0, a look that returns at
    // once.
    const int r = ::poll(&espera, 1, ms < 0 ? 0 : ms);
    if (r <= 0) return Recebido::nada;
    char buffer[1024];
    sockaddr_in remetente{};
    socklen_t tamanho = sizeof remetente;
    // MSG_TRUNC: the datagram's real length comes back, so an oversized one
    // is seen and skipped instead of being read as a cut text.
    const ssize_t n = ::recvfrom(socket_.xnValor(), buffer, sizeof buffer, MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&remetente), &tamanho);
    // With MSG_TRUNC, n can exceed the buffer: a datagram of 1023 bytes is accepted whole, while
    // one of 1024 or 3000 is refused, as are an empty one and a failed receive.
    if (n <= 0 || n > 1023 || remetente.sin_family != AF_INET) return Recebido::ignorado;
    char ip[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &remetente.sin_addr, ip, sizeof ip) == nullptr) {
      return Recebido::ignorado;
    }
    // The length is given explicitly, since the buffer has no terminator and the datagram may
    // contain zero bytes.
    texto.assign(buffer, static_cast<std::size_t>(n));
    ipRemetente = ip;
    return Recebido::datagrama;
  }

 private:
  Descritor socket_;
};

// Reads until the stream fails instead of asking for the size first, because files under /proc
// report a size of 0. The last, short read sets the fail state but its bytes are still appended. A
// file that cannot be opened gives an empty text.
std::string xaLerTudo(const fs::path& arquivo) {
  std::ifstream entrada(arquivo, std::ios::binary);
  std::string texto;
  char bloco[65536];
  while (entrada && texto.size() < kLimiteMontagens) {
    entrada.read(bloco, sizeof bloco);
    texto.append(bloco, static_cast<std::size_t>(entrada.gcount()));
  }
  return texto;
}

// XDG_DESKTOP_DIR of user-dirs.dirs ("$HOME/..." or an absolute path), else ~/Desktop.
fs::path xoAreaTrabalho() {
  std::string erro;
  const char* home = std::getenv("HOME");
  const std::string casa = home != nullptr ? home : "";
  const fs::path configuracao = xoPastaXdg(PastaXdg::Configuracao, erro);
  if (!configuracao.empty()) {
    std::istringstream linhas(xaLerTudo(configuracao / "user-dirs.dirs"));
    for (std::string linha; std::getline(linhas, linha);) {
      const std::string chave = "XDG_DESKTOP_DIR=\"";
      // The key with its opening quote has 17 characters. A line of exactly 17 would end in that
      // same quote, so at least one more character is required before the last one counts as the
      // closing quote.
      if (!xlComecaCom(linha, chave) || linha.size() < chave.size() + 1 || linha.back() != '"') {
        continue;
      }
      // For XDG_DESKTOP_DIR="$HOME/Mesa" and a home of /home/u, the value is $HOME/Mesa; dropping
      // the 5 characters of $HOME and putting the home in front gives /home/u/Mesa.
      std::string valor = linha.substr(chave.size(), linha.size() - chave.size() - 1);
      if (xlComecaCom(valor, "$HOME")) {
        if (casa.empty()) return {};
        valor = casa + valor.substr(5);
      }
      // The first absolute value wins. An empty or relative one is passed over and the following
      // lines are still read, down to the Desktop fallback.
      if (!valor.empty() && valor[0] == '/') return xoCaminho(valor);
    }
  }
  if (casa.empty()) return {};
  return xoCaminho(casa) / "Desktop";
}

// The first <folder>/<sub> that exists among the folders of the variable.
fs::path xoPastaDoSistema(const char* nomeVariavel, const char* padrao, const char* sub) {
  const char* variavel = std::getenv(nomeVariavel);
  // A variable set to an empty text counts as unset and takes the default list.
  std::string lista = variavel != nullptr && *variavel != '\0' ? variavel : padrao;
  std::istringstream partes(lista);
  for (std::string parte; std::getline(partes, parte, ':');) {
    if (parte.empty() || parte[0] != '/') continue;
    const fs::path pasta = xoCaminho(parte) / sub;
    // The error code keeps is_directory from throwing; a folder that cannot be examined is passed
    // over like a missing one.
    std::error_code ec;
    if (fs::is_directory(pasta, ec)) return pasta;
  }
  return {};
}

// A file by its device and inode: what a descriptor or link leads to, whatever
// name it was opened by.
using Identidade = std::pair<dev_t, ino_t>;

// Moves from `procurados` to `emUso` the files that another process holds
// open or runs, among the processes whose /proc entries this user may read
// (their own user's; every one for root). Sockets, pipes and other objects
// without a path are passed over before anything is compared.
void xMarcarAbertosPorOutros(std::map<Identidade, std::vector<fs::path>>& procurados,
                             std::set<fs::path>& emUso) {
  if (procurados.empty()) return;
  // One byte of the link's target is enough: an open file shows a path starting with "/", while a
  // socket shows a text such as "socket:[123]". This spares a stat on each of the others.
  auto xConferir = [&](const std::string& ligacao) {
    char inicio[1];
    if (::readlink(ligacao.c_str(), inicio, sizeof inicio) <= 0 || inicio[0] != '/') return;
    struct stat st {};
    // stat follows the link to the open file itself, so the comparison by device and inode holds
    // even when the process opened it under another name.
    if (::stat(ligacao.c_str(), &st) != 0) return;
    const auto achado = procurados.find({st.st_dev, st.st_ino});
    if (achado == procurados.end()) return;
    // Paths that are hard links to the same file share one entry and are marked together. Erasing
    // the entry avoids marking it again and lets the walk stop as soon as nothing is left to find.
    emUso.insert(achado->second.begin(), achado->second.end());
    procurados.erase(achado);
  };
  // This process is left out, so files that the program itself has open do not count as used by
  // another.
  const std::string proprio = std::to_string(::getpid());
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return;
  while (dirent* processo = ::readdir(proc)) {
    if (procurados.empty()) break;
    const std::string nome = processo->d_name;
    if (nome.empty() || nome.find_first_not_of("0123456789") != std::string::npos ||
        nome == proprio) {
      continue;
    }
    const std::string base = "/proc/" + nome;
    xConferir(base + "/exe");
    DIR* descritores = ::opendir((base + "/fd").c_str());
    // The list of descriptors cannot be opened for another user's process, or for one that has
    // just ended; only its executable was compared then.
    if (descritores == nullptr) continue;
    while (dirent* d = ::readdir(descritores)) {
      // Leaves only the inner loop, so the directory is still closed below before the outer loop
      // makes the same test and ends.
      if (procurados.empty()) break;
      if (d->d_name[0] == '.') continue;
      xConferir(base + "/fd/" + d->d_name);
    }
    ::closedir(descritores);
  }
  ::closedir(proc);
}

class PlataformaLinux final : public PlataformaContratante {
 public:
  explicit PlataformaLinux(ConfigPlataformaLinux config) : config_(std::move(config)) {}

  std::vector<Montagem> xoMontagens() override {
    return xoLerMontagens(xaLerTudo(config_.arquivoMontagens));
  }

  std::vector<ProcessoAtivo> xoProcessos() override {
    std::vector<ProcessoAtivo> processos;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return processos;
    while (dirent* entrada = ::readdir(proc)) {
      char* fim = nullptr;
      const long long pid = std::strtoll(entrada->d_name, &fim, 10);
      // The whole name must be a positive number: "self" converts to 0 and is refused, and a name
      // with letters after its digits leaves `fim` short of the end.
      if (pid <= 0 || fim == nullptr || *fim != '\0') continue;
      char destino[4096];
      const std::string link = std::string("/proc/") + entrada->d_name + "/exe";
      const ssize_t n = ::readlink(link.c_str(), destino, sizeof destino - 1);
      // Kernel threads have no executable and other users' links may be refused; such processes
      // are left out of the list.
      if (n <= 0) continue;
      std::string caminho(destino, static_cast<std::size_t>(n));
      // Linux appends this 10-character mark when the executable was removed or replaced while
      // running. Cutting it turns "/opt/x/app (deleted)" into "/opt/x/app", so the name and folder
      // can still be compared.
      if (xlTerminaCom(caminho, " (deleted)")) caminho.resize(caminho.size() - 10);
      ProcessoAtivo p;
      p.pid = pid;
      p.executavel = xoCaminho(caminho);
      p.nome = xaTextoCaminho(p.executavel.filename());
      processos.push_back(std::move(p));
    }
    ::closedir(proc);
    return processos;
  }

  fs::path xoPastaEspecial(PastaEspecial pasta) override {
    std::string erro;
    switch (pasta) {
      case PastaEspecial::AreaTrabalho:
        return xoAreaTrabalho();
      case PastaEspecial::AplicativosUsuario: {
        const fs::path dados = xoPastaXdg(PastaXdg::Dados, erro);
        return dados.empty() ? fs::path() : dados / "applications";
      }
      case PastaEspecial::AplicativosSistema:
        return xoPastaDoSistema("XDG_DATA_DIRS", "/usr/local/share:/usr/share", "applications");
      case PastaEspecial::InicioUsuario: {
        const fs::path configuracao = xoPastaXdg(PastaXdg::Configuracao, erro);
        return configuracao.empty() ? fs::path() : configuracao / "autostart";
      }
      case PastaEspecial::InicioSistema:
        return xoPastaDoSistema("XDG_CONFIG_DIRS", "/etc/xdg", "autostart");
    }
    return {};
  }

  int xnIniciarSolto(const fs::path& programa, const std::vector<std::string>& argumentos,
                     const fs::path& pasta) override {
    return xnAbrirProcessoSolto(programa, argumentos, pasta);
  }

  bool xlEspacoDisco(const fs::path& caminho, std::uint64_t& capacidade,
                     std::uint64_t& livre) override {
    struct statvfs dados {};
    if (::statvfs(caminho.c_str(), &dados) != 0) return false;
    // Block counts are in units of f_frsize, and they are widened to 64 bits before multiplying so
    // large volumes do not overflow. 1000 blocks of 4096 bytes give 4096000. f_bavail leaves out
    // the blocks reserved for root, which f_bfree would include.
    capacidade = static_cast<std::uint64_t>(dados.f_blocks) * dados.f_frsize;
    livre = static_cast<std::uint64_t>(dados.f_bavail) * dados.f_frsize;
    return true;
  }

  std::set<std::string> xoIpsLocais() override {
    std::set<std::string> ips;
    ifaddrs* lista = nullptr;
    if (::getifaddrs(&lista) != 0) return ips;
    for (ifaddrs* i = lista; i != nullptr; i = i->ifa_next) {
      // An interface without an address has a null ifa_addr, so that test must come before the
      // family is read.
      if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
      char texto[INET_ADDRSTRLEN] = {};
      const auto* endereco = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
      if (::inet_ntop(AF_INET, &endereco->sin_addr, texto, sizeof texto) != nullptr) {
        ips.insert(texto);
      }
    }
    ::freeifaddrs(lista);
    return ips;
  }

  std::set<std::string> xoResolverNome(const std::string& nome) override {
    std::set<std::string> ips;
    addrinfo dicas{};
    // Only the family is restricted, so the resolver may return the same address once per socket
    // type; the set keeps one of each.
    dicas.ai_family = AF_INET;
    addrinfo* resultado = nullptr;
    if (::getaddrinfo(nome.c_str(), nullptr, &dicas, &resultado) != 0) return ips;
    for (addrinfo* r = resultado; r != nullptr; r = r->ai_next) {
      if (r->ai_family != AF_INET || r->ai_addr == nullptr) continue;
      char texto[INET_ADDRSTRLEN] = {};
      const auto* endereco = reinterpret_cast<const sockaddr_in*>(r->ai_addr);
      if (::inet_ntop(AF_INET, &endereco->sin_addr, texto, sizeof texto) != nullptr) {
        ips.insert(texto);
      }
    }
    ::freeaddrinfo(resultado);
    return ips;
  }

  int xnPortaAnuncios() const override { return config_.portaAnuncios; }
  int xnPortaServidor() const override { return config_.portaServidor; }

  std::unique_ptr<CanalAnuncios> xoAbrirAnuncios() override {
    Descritor fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    if (fd.xnValor() < 0) return nullptr;
    // The option must be set before bind to have effect. On Linux it lets several UDP sockets that
    // all set it share the port, so another listener of that kind does not make the bind fail.
    const int sim = 1;
    ::setsockopt(fd.xnValor(), SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_port = htons(static_cast<std::uint16_t>(config_.portaAnuncios));
    // bind runs only after the text was converted; an invalid listening address gives null just as
    // a refused bind does.
    if (::inet_pton(AF_INET, config_.enderecoEscuta.c_str(), &endereco.sin_addr) != 1 ||
        ::bind(fd.xnValor(), reinterpret_cast<const sockaddr*>(&endereco), sizeof endereco) != 0) {
      return nullptr;
    }
    return std::make_unique<CanalUdpLinux>(fd.xnSoltar());
  }

  bool xlConectarTcp(const std::string& ip, int porta, int ms) override {
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_port = htons(static_cast<std::uint16_t>(porta));
    if (::inet_pton(AF_INET, ip.c_str(), &endereco.sin_addr) != 1) return false;
    // The socket is non-blocking so that connect returns at once and poll limits the wait; a
    // blocking connect could last as long as the system's own timeout.
    Descritor fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (fd.xnValor() < 0) return false;
    if (::connect(fd.xnValor(), reinterpret_cast<const sockaddr*>(&endereco), sizeof endereco) ==
        0) {
      return true;
    }
    if (errno != EINPROGRESS) return false;
    pollfd espera{fd.xnValor(), POLLOUT, 0};
    // A refused connection also makes the socket writable, so POLLOUT only says that the attempt
    // has ended. The pending error read next tells success (0) from a refusal such as
    // ECONNREFUSED.
    if (::poll(&espera, 1, ms) != 1 || (espera.revents & POLLOUT) == 0) return false;
    int pendente = 0;
    socklen_t tamanho = sizeof pendente;
    return ::getsockopt(fd.xnValor(), SOL_SOCKET, SO_ERROR, &pendente, &tamanho) == 0 &&
           pendente == 0;
  }

  bool xlArquivoEmUso(const fs::path& arquivo) override {
    // The base class's batch method calls this one for each file, so this call depends on the
    // override below; without it the two would call each other endlessly.
    return !xoArquivosEmUso({arquivo}).empty();
  }

  // Writers and locks through a lease and a lock probe on the file itself;
  // readers through the descriptors and programs of the other processes.
  std::set<fs::path> xoArquivosEmUso(const std::vector<fs::path>& arquivos) override {
    std::set<fs::path> emUso;
    std::map<Identidade, std::vector<fs::path>> procurados;
    for (const fs::path& arquivo : arquivos) {
      struct stat st {};
      // Missing files, folders and links are skipped and therefore never reported as in use.
      if (::lstat(arquivo.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      // O_NOFOLLOW refuses a link put in the file's place after the lstat, and O_NONBLOCK keeps
      // the open from waiting on another program's lease. A file that cannot be opened still goes
      // on to the walk over /proc.
      Descritor fd(::open(arquivo.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
      if (fd.xnValor() >= 0 && xlEmUsoPorOutro(fd.xnValor())) {
        emUso.insert(arquivo);
        continue;
      }
      // Grouped by identity, so two paths to one file cost a single search.
      procurados[{st.st_dev, st.st_ino}].push_back(arquivo);
    }
    xMarcarAbertosPorOutros(procurados, emUso);
    return emUso;
  }

  std::int64_t xnAgoraParedeSegundos() override {
    return config_.relogio.get().xnAgoraParedeSegundos();
  }
  Relogio& xoRelogio() override { return config_.relogio; }
  EtapasInadiaveis& xoEtapasInadiaveis() override { return etapas_; }
  bool xl64Bits() override { return xoVersaoSistema().windows64; }

 private:
  // No method writes this after construction, so calls from several threads can read it together.
  ConfigPlataformaLinux config_;
  EtapasInadiaveis etapas_;
};

}  // namespace

std::unique_ptr<PlataformaContratante> xoPlataformaContratanteLinux(
    const ConfigPlataformaLinux& config) {
  return std::make_unique<PlataformaLinux>(config);
}

}  // namespace vantor::contratante
