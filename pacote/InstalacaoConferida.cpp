/*
 * Installs a downloaded Debian package as root by copying it out of the user's folder, checking
 * the copy and installing only that copy. A child process opens and copies the user's file; the
 * parent then checks size, hash, package fields and version in turn, and the first check that
 * fails returns its own outcome with a sentence in mensagem. The install steps are callbacks in
 * AmbienteAtualizacao, and afterwards what dpkg holds is compared with the same copy. The
 * temporary folder has to outlive all these steps, since the copy and the comparison folder are
 * inside it.
 */
#include "pacote/InstalacaoConferida.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "base/Arquivos.h"
#include "base/ConferenciaPacoteInstalado.h"
#include "base/Cripto.h"
#include "base/EstadoPacoteDpkg.h"
#include "base/ExecucaoProcesso.h"
#include "base/Texto.h"
#include "pacote/FilhoComPrazo.h"

namespace vantor {

namespace {

namespace fs = std::filesystem;

constexpr char kNomePacote[] = "suporte-vantor";
constexpr int kSegundosDpkg = 60;

std::string xaErroSistema(int codigo) { return std::strerror(codigo); }

// Root's folder for the copy, removed with everything in it at the end.
class PastaDoRoot {
 public:
  // mkdtemp writes the chosen name over the X's of modelo and makes the folder with mode 0700. On
  // failure caminho stays empty, which the caller tests and which keeps the destructor from
  // removing anything.
  explicit PastaDoRoot(const fs::path& base) {
    std::string modelo = (base / "suporte-vantor-atualizacao.XXXXXX").string();
    if (::mkdtemp(modelo.data()) != nullptr) caminho = modelo;
  }
  ~PastaDoRoot() {
    std::error_code ignorado;
    if (!caminho.empty()) fs::remove_all(caminho, ignorado);
  }
  // A second object with the same path would remove the folder while the first still uses it.
  PastaDoRoot(const PastaDoRoot&) = delete;
  PastaDoRoot& operator=(const PastaDoRoot&) = delete;
  fs::path caminho;
};

// Opens the package `nome` in the user's package folder: every folder from
// the home down and the file itself opened without following a link, the
// file a regular one of the user's. -1 with erro otherwise.
int xnAbrirDoUsuario(const std::string& nome, const AmbienteAtualizacao& ambiente,
                     std::string& erro) {
  const fs::path pastaPacotes = ambiente.casa / kPastaPacotesNaCasa;
  const std::string texto = xaTextoVisivel((pastaPacotes / nome).string(), 4096);
  auto pasta =
      std::make_unique<Descritor>(::open(ambiente.casa.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (pasta->xnValor() < 0) {
    erro = "não deu para abrir a pasta pessoal do usuário (" +
           xaTextoVisivel(ambiente.casa.string(), 4096) + "): " + xaErroSistema(errno);
    return -1;
  }
  // Each part is opened relative to the folder already held, so a folder renamed or swapped after
  // it was opened cannot change where the walk goes. For a path a/b, a is opened from the home's
  // descriptor and b from a's.
  for (const fs::path& parte : fs::path(kPastaPacotesNaCasa)) {
    const int proxima = ::openat(pasta->xnValor(), parte.c_str(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // With O_DIRECTORY and O_NOFOLLOW together a link can fail as ENOTDIR as well as ELOOP, so
    // both get the same words.
    if (proxima < 0) {
      erro = errno == ENOENT ? "não há o pacote " + texto
                             : texto + " foi recusado: " + parte.string() +
                                   (errno == ELOOP || errno == ENOTDIR
                                        ? " é um link ou não é uma pasta"
                                        : ": " + xaErroSistema(errno));
      return -1;
    }
    pasta = std::make_unique<Descritor>(proxima);
  }
  // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO, and O_NOCTTY
  // keeps a terminal device from becoming the controlling one. The fstat below then refuses both
  // kinds.
  const int fd = ::openat(pasta->xnValor(), nome.c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    erro = errno == ENOENT ? "não há o pacote " + texto
                           : texto + " foi recusado: " +
                                 (errno == ELOOP ? std::string("é um link") : xaErroSistema(errno));
    return -1;
  }
  Descritor arquivoAberto(fd);
  // Type and owner are read from the open descriptor, not from the name, so they describe the very
  // file that will be copied.
  struct stat dados {};
  if (::fstat(fd, &dados) != 0 || !S_ISREG(dados.st_mode)) {
    erro = texto + " foi recusado: não é um arquivo comum";
    return -1;
  }
  // A hard link in the user's folder can name a file of another owner, which root could read;
  // comparing the owner refuses it.
  if (dados.st_uid != ambiente.usuario) {
    erro = texto + " foi recusado: não é do usuário que pediu a atualização";
    return -1;
  }
  return arquivoAberto.xnSoltar();
}

// Copies at most `limite` + 1 bytes of `origem` into the new file `destino`,
// on disk when true.
bool xlCopiar(int origem, const fs::path& destino, std::int64_t limite, std::string& erro) {
  Descritor saida(::open(destino.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         0644));
  if (saida.xnValor() < 0) {
    erro = "não deu para criar a cópia do pacote: " + xaErroSistema(errno);
    return false;
  }
  std::vector<char> bloco(1 << 16);
  std::int64_t total = 0;
  // Reading stops once total passes limite, so an endless file cannot fill the disk. A larger file
  // is no error here: with limite 100000 and full blocks, total goes to 65536, then 131072, and
  // the loop ends; the caller's size check refuses that copy.
  while (total <= limite) {
    const ssize_t lidos = ::read(origem, bloco.data(), bloco.size());
    if (lidos < 0 && errno == EINTR) continue;
    if (lidos < 0) {
      erro = "não deu para ler o pacote baixado: " + xaErroSistema(errno);
      return false;
    }
    if (lidos == 0) break;
    // write may take fewer bytes than asked. If 65536 were read and the first write takes 40000,
    // the next starts at offset 40000 with the remaining 25536.
    for (ssize_t escritos = 0; escritos < lidos;) {
      const ssize_t n = ::write(saida.xnValor(), bloco.data() + escritos,
                                static_cast<std::size_t>(lidos - escritos));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        erro = "não deu para gravar a cópia do pacote: " + xaErroSistema(errno);
        return false;
      }
      escritos += n;
    }
    total += lidos;
  }
  // Errors of delayed writes can show up only here, so the copy counts as made only after fsync
  // succeeds.
  if (::fsync(saida.xnValor()) != 0) {
    erro = "não deu para gravar a cópia do pacote: " + xaErroSistema(errno);
    return false;
  }
  return true;
}

// The package's Package, Architecture and Version; false with erro.
bool xlCampos(const fs::path& pacote, std::string& nome, std::string& arquitetura,
              std::string& versao, std::string& erro) {
  // The indexes below follow the order of the names in this list, so a change to one needs a
  // change to the other.
  const std::vector<std::string> campos =
      xoCamposPacote(pacote, {"Package", "Architecture", "Version"}, erro);
  if (campos.empty()) {
    erro = "o arquivo baixado não é um pacote Debian que se possa ler";
    return false;
  }
  // The package's own words, shown escaped: it is the caller's file.
  nome = xaTextoVisivel(campos[0], 64);
  arquitetura = xaTextoVisivel(campos[1], 64);
  versao = xaTextoVisivel(campos[2], 64);
  return true;
}

}  // namespace

// Up to the callbacks near the end, every return leaves the installed package untouched; from
// there on a failure may have changed it, which is why dpkg's state is read again.
SaidaAjudante xoInstalarConferido(const PedidoAtualizacao& pedido,
                                  const AmbienteAtualizacao& ambiente, std::string& mensagem) {
  const PastaDoRoot pasta(ambiente.pastaTrabalho);
  if (pasta.caminho.empty()) {
    mensagem = "não deu para criar a pasta da cópia em " + ambiente.pastaTrabalho.string() + ": " +
               xaErroSistema(errno);
    return SaidaAjudante::falhou;
  }
  // The user's file is opened and copied by a child given a time bound: a
  // folder or file that stops answering (FUSE, a network share) is given
  // up, and the lock with it. From here on only the copy is read: no one but
  // root can change it.
  const fs::path copia = pasta.caminho / "pacote.deb";
  // The name is built from the version asked for and this computer's architecture; the folder is
  // not searched for a candidate.
  const std::string arquivo = xaNomeArquivoPacote(pedido.versao, ambiente.arquitetura);
  bool esgotado = false;
  // In the child's result, instalado means only that the copy was made. arquivoRecusado stands for
  // a source that could not be opened or was refused, falhou for a copy that broke off.
  const int copiado = xnRodarEmFilhoComPrazo(
      [&](std::string& erro) {
        Descritor origem(xnAbrirDoUsuario(arquivo, ambiente, erro));
        if (origem.xnValor() < 0) return static_cast<int>(SaidaAjudante::arquivoRecusado);
        return static_cast<int>(xlCopiar(origem.xnValor(), copia, pedido.tamanho, erro)
                                    ? SaidaAjudante::instalado
                                    : SaidaAjudante::falhou);
      },
      ambiente.msLeituraPacote, mensagem, esgotado);
  if (esgotado) {
    mensagem = xaTextoVisivel((ambiente.casa / kPastaPacotesNaCasa / arquivo).string(), 4096) +
               " foi recusado: não pôde ser lido em " +
               std::to_string(ambiente.msLeituraPacote / 1000) +
               " s (a pasta ou o arquivo não responde)";
    return SaidaAjudante::arquivoRecusado;
  }
  // A negative result is none of the codes the lambda returns, so the reason in mensagem is
  // wrapped in a sentence. The codes handled next pass on with mensagem as it is.
  if (copiado < 0) {
    mensagem = "não deu para copiar o pacote baixado (" + mensagem + ")";
    return SaidaAjudante::falhou;
  }
  if (copiado != static_cast<int>(SaidaAjudante::instalado)) {
    return static_cast<SaidaAjudante>(copiado);
  }
  mensagem.clear();
  std::error_code falha;
  // The size must match exactly, which catches both a short download and a copy cut off after
  // passing the limit.
  const auto tamanho = fs::file_size(copia, falha);
  if (falha || static_cast<std::int64_t>(tamanho) != pedido.tamanho) {
    mensagem = "o pacote baixado não é o conferido (tem " + std::to_string(tamanho) +
               " bytes, e o conferido tem " + std::to_string(pedido.tamanho) + ")";
    return SaidaAjudante::naoConfere;
  }
  // The hash is taken over root's copy, so later writes to the user's file do not matter. It comes
  // before the fields are read, so the package is parsed only when its bytes are those asked for.
  if (xaSha256Arquivo(copia) != pedido.sha256) {
    mensagem = "o pacote baixado não é o conferido (o SHA-256 dele não é " + pedido.sha256 + ")";
    return SaidaAjudante::naoConfere;
  }
  std::string nome;
  std::string arquitetura;
  std::string versao;
  if (!xlCampos(copia, nome, arquitetura, versao, mensagem)) return SaidaAjudante::outroPacote;
  if (nome != kNomePacote) {
    mensagem = "o pacote baixado é " + nome + ", não o do Suporte (" + kNomePacote + ")";
    return SaidaAjudante::outroPacote;
  }
  if (arquitetura != ambiente.arquitetura) {
    mensagem = "o pacote baixado é para a arquitetura " + arquitetura + ", e este computador é " +
               ambiente.arquitetura;
    return SaidaAjudante::outroPacote;
  }
  // "<versao>-<revisão>~deb<N>", with an optional binNMU "+b<k>": the
  // very version asked for, which the question showed.
  std::string publicada;
  std::string debian;
  if (!xlVersaoPacoteDebian(versao, publicada, debian) || versao != pedido.versao) {
    mensagem = "a versão do pacote baixado (" + versao + ") não é a " + pedido.versao + " pedida";
    return SaidaAjudante::outroPacote;
  }
  // The release comes out of the version's own suffix: a version ending in ~deb12 gives 12, which
  // must equal the computer's release.
  if (debian != ambiente.debian) {
    mensagem = "o pacote baixado (" + versao + ") é do Debian " + debian +
               ", e este computador tem o Debian " +
               (ambiente.debian.empty() ? std::string("sem número") : ambiente.debian);
    return SaidaAjudante::outroPacote;
  }
  // Only an existing package is updated, whole or left halfway; a computer without it is refused,
  // not given a first install.
  const EstadoPacoteDpkg antes = xoEstadoPacoteDpkg(kNomePacote, ambiente.pastaDpkg);
  if (!antes.xlInstalado() && !antes.xlPelaMetade()) {
    mensagem = "o Suporte não está instalado por pacote neste computador";
    return SaidaAjudante::versaoNaoNova;
  }
  // A package left halfway may be the very version this update brings.
  const bool pelaMetade = antes.xlPelaMetade();
  // dpkg exits with 0 when the relation holds. If both versions are 2.0-1~deb12, gt fails and the
  // update is refused, while ge holds and lets a halfway package be finished with the same
  // version. Any other exit code counts as not newer.
  const ResultadoProcesso comparacao = xoExecutarProcesso(
      "/usr/bin/dpkg", {"--compare-versions", versao, pelaMetade ? "ge" : "gt", antes.versao},
      kSegundosDpkg, nullptr, nullptr);
  if (comparacao.codigo != 0) {
    mensagem = "a versão " + versao + " não é mais nova que a instalada (" + antes.versao + ")";
    return SaidaAjudante::versaoNaoNova;
  }
  // The package system's own user (apt's _apt) may read the copy; only root
  // may change it.
  fs::permissions(pasta.caminho, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec,
                  falha);
  std::string erroInstalacao;
  bool ocupado = false;
  // A whole package skips the unpacking. For a halfway one, the install runs only if the unpacking
  // succeeded, and erroInstalacao and ocupado then come from whichever step failed.
  const bool instalou = (!pelaMetade || ambiente.desempacotar(copia, erroInstalacao, ocupado)) &&
                        ambiente.instalar(copia, erroInstalacao, ocupado);
  if (!instalou && ocupado) {
    mensagem = kTextoOcupado;
    return SaidaAjudante::ocupado;
  }
  if (!instalou) {
    mensagem = "o sistema de pacotes não instalou a versão " + versao + " (" + erroInstalacao + ")";
    // The state is read afresh because the attempt may have changed it since antes; an empty
    // command means there is no repair to suggest.
    const std::string conserto =
        xoEstadoPacoteDpkg(kNomePacote, ambiente.pastaDpkg).xaComandoConserto(kNomePacote);
    if (!conserto.empty()) {
      mensagem += "; o pacote " + std::string(kNomePacote) +
                  " ficou pela metade e o sistema de pacotes não funciona até ser consertado: o "
                  "administrador pode rodar " + conserto;
    }
    return SaidaAjudante::falhou;
  }
  const fs::path conferencia = pasta.caminho / "conferencia";
  std::string diferenca;
  // The order matters: the file comparison is given the folder created first, and each step runs
  // only if the one before succeeded. When the folder cannot be made, diferenca is still empty and
  // gets its text below.
  if (!fs::create_directory(conferencia, falha) ||
      !xlPacoteInstaladoConfere(copia, ambiente.pastaDpkg, diferenca) ||
      !xlArquivosInstaladosConferem(copia, ambiente.pastaDpkg, ambiente.raiz, conferencia,
                                    diferenca)) {
    if (diferenca.empty()) diferenca = "não deu para criar a pasta da conferência";
    mensagem = "o pacote que o sistema instalou não é o que foi conferido (" + diferenca + ")";
    return SaidaAjudante::diferente;
  }
  mensagem = "versão " + versao + " instalada e conferida" +
             (pelaMetade ? std::string(" (a atualização interrompida antes foi refeita)") : "");
  return SaidaAjudante::instalado;
}

}  // namespace vantor
