/*
 * Asks the support server which build it publishes, downloads that build and puts it in the place
 * of the running executable. A query fetches the JSON answer, works out the file name the answer
 * must carry and hands both to one validator; the record it fills then drives the download, which
 * is accepted when size and SHA-256 match. The swap copies the file into the executable's folder
 * first, so that its last step is a rename inside one folder. The functions keep no state between
 * calls, and the order query, download, swap is left to the caller.
 */
#include "app/partes/AtualizacaoApp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <system_error>
#include <vector>

#include "base/Arquivos.h"
#include "base/Cripto.h"
#include "base/LeitorJson.h"
#include "base/Log.h"
#include "base/Texto.h"
#include "base/Validacao.h"
#include "servidor/Http.h"

namespace vantor {

namespace {

// Three parts of four digits and two dots: 3 * 4 + 2 = 14. A longer text is turned away before it
// is parsed.
constexpr std::size_t kMaiorVersao = 14;

std::string xaErroSistema(int codigo) { return std::generic_category().message(codigo); }

// Runs one step past the end, where the end counts as a closing dot, so the last part goes through
// the same checks. "1.10.3" gives {1, 10, 3}; "1..3" and "1.2." fail on an empty part, "1.2" on
// the final count. On false, `partes` may hold what was read so far.
bool xlPartesVersao(const std::string& versao, std::vector<long>& partes) {
  partes.clear();
  std::string atual;
  for (std::size_t i = 0; i <= versao.size(); ++i) {
    if (i == versao.size() || versao[i] == '.') {
      // The limit of four digits also keeps std::stol within range: a part is at most 9999.
      if (atual.empty() || atual.size() > 4) return false;
      partes.push_back(std::stol(atual));
      atual.clear();
    } else if (versao[i] >= '0' && versao[i] <= '9') {
      atual.push_back(versao[i]);
    } else {
      return false;
    }
  }
  return partes.size() == 3;
}

// The error_code overload does not throw, and the outcome is dropped. A caller that must know
// whether the name is free has to look again, as the swap does with lstat.
void xRemoverSemErro(const std::filesystem::path& caminho) {
  std::error_code ignorado;
  std::filesystem::remove(caminho, ignorado);
}

// fsync on a file saves its content, while a rename is a change in the folder that holds the name;
// the folder needs a sync of its own to keep it through a crash.
bool xlSincronizarPasta(const std::filesystem::path& pasta) {
  const int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Copies `origem` into a new file of the folder (a temporary name, mode
// 0755, on disk before it is closed). The new path, or empty with erro.
std::filesystem::path xoCopiarParaTemporario(const std::filesystem::path& origem,
                                             const std::filesystem::path& pasta,
                                             const std::string& nome, std::string& erro) {
  // O_NOFOLLOW refuses a source whose last component is a symbolic link.
  const int entrada = ::open(origem.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (entrada < 0) {
    erro = xaErroSistema(errno);
    return {};
  }
  std::filesystem::path temporario;
  // The hidden name is created in the destination folder, so the later rename stays within one
  // file system.
  const int saida = xnCriarArquivoNovo((pasta / ("." + nome + ".novo-")).native(), "", 0600,
                                       temporario);
  if (saida < 0) {
    erro = xaErroSistema(errno);
    ::close(entrada);
    return {};
  }
  // fchmod sets the exact mode; a mode given at creation would be cut by the umask.
  bool ok = ::fchmod(saida, 0755) == 0;
  // `codigo` holds the errno of the step that failed, because the close and remove calls further
  // down may overwrite errno.
  int codigo = ok ? 0 : errno;
  std::vector<char> bloco(1 << 20);
  while (ok) {
    const ssize_t lidos = ::read(entrada, bloco.data(), bloco.size());
    if (lidos < 0 && errno == EINTR) continue;
    if (lidos < 0) {
      ok = false;
      codigo = errno;
      break;
    }
    if (lidos == 0) break;
    // write may take fewer bytes than asked, so this loop goes on from `feito` until the block is
    // out. Its break leaves the inner loop alone; the outer one then stops on `ok`. A return of 0
    // sets no errno, hence EIO.
    for (ssize_t feito = 0; feito < lidos;) {
      const ssize_t n =
          ::write(saida, bloco.data() + feito, static_cast<std::size_t>(lidos - feito));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = false;
        codigo = n < 0 ? errno : EIO;
        break;
      }
      feito += n;
    }
  }
  // The content must be on disk before the caller renames this file over the program; otherwise a
  // crash could leave the program's name on an incomplete file.
  if (ok && ::fsync(saida) != 0) {
    ok = false;
    codigo = errno;
  }
  // close can still report a delayed write error. It counts when nothing failed before; an earlier
  // code is kept.
  if (::close(saida) != 0 && ok) {
    ok = false;
    codigo = errno;
  }
  ::close(entrada);
  if (!ok) {
    erro = xaErroSistema(codigo);
    xRemoverSemErro(temporario);
    return {};
  }
  return temporario;
}

}  // namespace

bool xlVersaoAppValida(const std::string& versao) {
  std::vector<long> partes;
  return versao.size() <= kMaiorVersao && xlPartesVersao(versao, partes);
}

// Compares numbers, not text: "1.10.0" against "1.9.0" gives 1, because 10 > 9 in the second part.
// An invalid text gives the same 0 as equal versions, so a caller that tests for > 0 treats an
// empty or malformed version as nothing new.
int xnCompararVersoes(const std::string& a, const std::string& b) {
  std::vector<long> pa;
  std::vector<long> pb;
  if (a.size() > kMaiorVersao || b.size() > kMaiorVersao || !xlPartesVersao(a, pa) ||
      !xlPartesVersao(b, pb)) {
    return 0;
  }
  for (std::size_t i = 0; i < 3; ++i) {
    if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
  }
  return 0;
}

std::string xaArquivoAppEsperado() { return xaIdentificadorApp(); }

bool xlValidarInfoApp(const std::string& corpo, const std::string& esperado, InfoAppPublicado& info,
                      std::string& erro) {
  info = InfoAppPublicado{};
  if (corpo.size() > kMaiorInfoApp) {
    erro = "resposta grande demais";
    return false;
  }
  nlohmann::json valor;
  if (!xlLerJson(corpo, valor)) {
    erro = "resposta não é JSON";
    return false;
  }
  // The keys are tested first because operator[] on a non-const json object inserts a null for a
  // missing key. "versao" may be null, but it has to be present.
  if (!valor.is_object() || !valor.contains("arquivo") || !valor.contains("tamanho") ||
      !valor.contains("sha256") || !valor.contains("versao")) {
    erro = "resposta sem os campos esperados";
    return false;
  }
  const nlohmann::json& arquivo = valor["arquivo"];
  if (!arquivo.is_string() || arquivo.get<std::string>() != esperado) {
    erro = "arquivo publicado não é deste app";
    return false;
  }
  const nlohmann::json& tamanho = valor["tamanho"];
  // The unsigned branch comes first because is_number_integer also holds for unsigned values. A
  // number above the int64 maximum, a fraction or a text leaves -1, which the range check refuses;
  // 1023 is refused too, and 1024 passes.
  std::int64_t bytes = -1;
  if (tamanho.is_number_unsigned()) {
    const auto sem = tamanho.get<std::uint64_t>();
    if (sem <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      bytes = static_cast<std::int64_t>(sem);
    }
  } else if (tamanho.is_number_integer()) {
    bytes = tamanho.get<std::int64_t>();
  }
  if (bytes < kMenorApp || bytes > kMaiorApp) {
    erro = "tamanho inválido";
    return false;
  }
  const nlohmann::json& sha256 = valor["sha256"];
  if (!sha256.is_string() || !xlSha256Valido(sha256.get<std::string>())) {
    erro = "sha256 inválido";
    return false;
  }
  const nlohmann::json& versao = valor["versao"];
  // A null version is accepted and stored as "", which xnCompararVersoes later treats as not
  // newer.
  if (!versao.is_null() && (!versao.is_string() || !xlVersaoAppValida(versao.get<std::string>()))) {
    erro = "versao inválida";
    return false;
  }
  info.arquivo = arquivo.get<std::string>();
  info.tamanho = bytes;
  info.sha256 = sha256.get<std::string>();
  info.versao = versao.is_null() ? std::string() : versao.get<std::string>();
  return true;
}

// Peels the name from both ends. With `versao` "1.3.0" on amd64,
// "suporte-vantor_1.3.0-1~deb13+b1_amd64.deb" leaves "1~deb13+b1"; without the binNMU suffix that
// is "1~deb13", so the revision is "1" and the result "13".
std::string xaDebianDoPacote(const std::string& arquivo, const std::string& versao) {
  const std::string inicio = "suporte-vantor_" + versao + "-";
  // Built by appending: GCC 12 sees a false overlap in "_" + a temporary at -O3.
  std::string fim = "_";
  fim += xaArquiteturaDebian();
  fim += ".deb";
  // The size test keeps prefix and suffix from overlapping in a short name, where the length given
  // to substr below would wrap around.
  if (!xlVersaoAppValida(versao) || xaArquiteturaDebian().empty() ||
      arquivo.size() < inicio.size() + fim.size() || arquivo.rfind(inicio, 0) != 0 ||
      !xlTerminaCom(arquivo, fim)) {
    return {};
  }
  // What follows the version: the revision, the release, a binNMU suffix.
  std::string resto = arquivo.substr(inicio.size(), arquivo.size() - inicio.size() - fim.size());
  // True for a non-empty range made of digits alone; npos, when nothing else follows, is larger
  // than `ate`.
  const auto digitos = [](const std::string& texto, std::size_t de, std::size_t ate) {
    return ate > de && texto.find_first_not_of("0123456789", de) >= ate;
  };
  // Taken off first, because the release digits must reach the end of the text. A "+b" not
  // followed by digits up to the end stays: in "1+b2~deb13" it belongs to the revision "1+b2".
  const std::size_t binnmu = resto.rfind("+b");
  if (binnmu != std::string::npos && digitos(resto, binnmu + 2, resto.size())) resto.erase(binnmu);
  // The last "~deb" separates revision and release, and one to three digits must follow it. An
  // earlier "~deb" would fall into the revision, where "~" is not accepted.
  const std::size_t marca = resto.rfind("~deb");
  if (marca == std::string::npos || !digitos(resto, marca + 4, resto.size()) ||
      resto.size() - marca - 4 > 3) {
    return {};
  }
  const std::string revisao = resto.substr(0, marca);
  if (revisao.empty() || revisao.size() > 16 || revisao[0] < '0' || revisao[0] > '9' ||
      revisao.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.+") !=
          std::string::npos) {
    return {};
  }
  return resto.substr(marca + 4);
}

bool xlArquivoPacoteDoApp(const std::string& arquivo, const std::string& versao,
                          const std::string& debian) {
  // Without the empty test, a name that is no package would match an empty `debian`, since both
  // sides would be "".
  return !debian.empty() && xaDebianDoPacote(arquivo, versao) == debian;
}

namespace {

// GET "/baixar/info" + `consulta` and its checks; `esperado` gives the file
// name the answer must carry, from the answer's own "arquivo" and "versao".
bool xlConsultarPublicado(
    const ConfigFabrica& fabrica, const std::string& consulta, InfoAppPublicado& info,
    std::string& erro, const std::function<std::string(const nlohmann::json& resposta)>& esperado) {
  info = InfoAppPublicado{};
  const RespostaHttp resposta =
      xoGetJson(fabrica.urlServidor + "/baixar/info" + consulta, std::string(), kSegundosInfoApp);
  if (!resposta.concluida) {
    erro = "sem resposta do servidor: " + resposta.erro;
    return false;
  }
  if (resposta.status == 404) {
    erro = "nenhum app publicado no servidor";
    return false;
  }
  if (resposta.status != 200) {
    erro = "servidor respondeu " + std::to_string(resposta.status);
    return false;
  }
  nlohmann::json valor;
  if (!xlLerJson(resposta.corpo, valor)) valor = nullptr;  // xlValidarInfoApp says why
  // The body is parsed here to work out the expected name and again by the validator, which judges
  // the raw text. `esperado` gets null when the body is not JSON and must cope with that.
  return xlValidarInfoApp(resposta.corpo, esperado(valor), info, erro);
}

// The query a packaged install adds to "/baixar/info" and "/baixar".
std::string xaConsultaPacote(const std::string& debian) {
  return "?debian=" + debian + "&arquitetura=" + xaArquiteturaDebian();
}

}  // namespace

bool xlConsultarAppPublicado(const ConfigFabrica& fabrica, InfoAppPublicado& info,
                             std::string& erro) {
  return xlConsultarPublicado(fabrica, std::string(), info, erro,
                              [](const nlohmann::json&) { return xaArquivoAppEsperado(); });
}

// The callback has two jobs: it returns the name to demand, and it notes a package of this program
// made for another release. With `debian` "12" and the package of 1.3.0 for release 13,
// `paraOutro` becomes "13 1.3.0", the validator refuses the name against "/", and its general text
// is replaced below by one naming both releases.
bool xlConsultarPacotePublicado(const ConfigFabrica& fabrica, const std::string& debian,
                                InfoAppPublicado& info, std::string& versaoOutroDebian,
                                std::string& erro) {
  versaoOutroDebian.clear();
  info = InfoAppPublicado{};
  if (debian.empty()) {
    erro = "não deu para saber a versão do Debian deste computador (/etc/os-release)";
    return false;
  }
  std::string paraOutro;
  const bool ok = xlConsultarPublicado(
      fabrica, xaConsultaPacote(debian), info, erro, [&](const nlohmann::json& valor) {
        std::string versao;
        if (valor.is_object() && valor.contains("versao") && valor["versao"].is_string()) {
          versao = valor["versao"].get<std::string>();
        }
        if (valor.is_object() && valor.contains("arquivo") && valor["arquivo"].is_string()) {
          const std::string arquivo = valor["arquivo"].get<std::string>();
          const std::string doPacote = xaDebianDoPacote(arquivo, versao);
          if (doPacote == debian) return arquivo;
          if (!doPacote.empty()) paraOutro = doPacote + " " + versao;
        }
        // A name no answer can match: the check then refuses it.
        return std::string("/");
      });
  // Splits at the first space: "13 1.3.0" gives release 13 and version 1.3.0. Neither half can
  // contain a space, as xaDebianDoPacote accepted both.
  if (!ok && !paraOutro.empty()) {
    const std::size_t espaco = paraOutro.find(' ');
    versaoOutroDebian = paraOutro.substr(espaco + 1);
    erro = "a versão nova do Suporte (" + paraOutro.substr(espaco + 1) +
           ") foi publicada só para o Debian " + paraOutro.substr(0, espaco) +
           ", e este computador tem o Debian " + debian +
           ": ela não será instalada. Peça à Sistemas Vantor o pacote para o Debian " + debian +
           ".";
  }
  return ok;
}

bool xlBaixarAppNovo(const ConfigFabrica& fabrica, const InfoAppPublicado& info,
                     const std::filesystem::path& destino, const std::atomic<bool>* cancelar,
                     const ProgressoApp& progresso, std::string& erro) {
  xRemoverSemErro(destino);
  // Stays empty when the caller wants no progress. The lambda holds `progresso` by reference,
  // which lives until this call returns.
  ProgressoHttp andamento;
  if (progresso) {
    andamento = [&progresso](unsigned long long feito, unsigned long long total) {
      progresso(feito, total);
    };
  }
  // The file name decides which build to ask for: the plain executable yields "" here and gets no
  // query string.
  const std::string debian = xaDebianDoPacote(info.arquivo, info.versao);
  const RespostaHttp resposta = xoBaixarParaArquivo(
      fabrica.urlServidor + "/baixar" + (debian.empty() ? std::string() : xaConsultaPacote(debian)),
      std::string(), destino,
                          static_cast<std::uint64_t>(kMaiorApp), andamento, cancelar);
  if (!resposta.concluida) {
    erro = "download falhou: " + resposta.erro;
    xRemoverSemErro(destino);
    return false;
  }
  // A transfer can finish with an error status; what then lies at the destination is not the
  // program.
  if (resposta.status != 200) {
    erro = "servidor respondeu " + std::to_string(resposta.status);
    xRemoverSemErro(destino);
    return false;
  }
  // The size comes first because it is cheap and has a text of its own for a build replaced
  // between query and download; the hash has to read the whole file.
  std::error_code falha;
  const auto tamanho = std::filesystem::file_size(destino, falha);
  if (falha || tamanho != static_cast<std::uintmax_t>(info.tamanho)) {
    erro =
        "o arquivo baixado não tem o tamanho esperado (o servidor pode ter trocado a versão no "
        "meio)";
    xRemoverSemErro(destino);
    return false;
  }
  if (xaSha256Arquivo(destino) != info.sha256) {
    erro = "o arquivo baixado não confere (SHA-256 diferente)";
    xRemoverSemErro(destino);
    return false;
  }
  return true;
}

std::filesystem::path xoCaminhoExeAntigo(const std::filesystem::path& exe) {
  std::filesystem::path antigo = exe;
  antigo += ".antigo";
  return antigo;
}

// Clears an old ".antigo", copies `novo` beside the program, gives the running program its second
// name and renames the copy over the path. The copy is made before the program's own name is
// touched, so a full disk at that point leaves the program as it was.
bool xlTrocarExecutavel(const std::filesystem::path& novo, const std::filesystem::path& atual,
                        std::string& erro) {
  const std::filesystem::path antigo = xoCaminhoExeAntigo(atual);
  xRemoverSemErro(antigo);
  // The removal hid its outcome, so the name itself is looked up, without following a symbolic
  // link. An error other than ENOENT also counts as still there, because link needs a free name.
  struct stat estado {};
  if (::lstat(antigo.c_str(), &estado) == 0 || errno != ENOENT) {
    erro = "a cópia antiga de uma atualização anterior ainda está em uso (" +
           xaTextoCaminho(antigo) + ")";
    return false;
  }
  const std::filesystem::path pasta = atual.parent_path();
  std::string motivo;
  const std::filesystem::path temporario =
      xoCopiarParaTemporario(novo, pasta, atual.filename().string(), motivo);
  if (temporario.empty()) {
    erro = "não deu para gravar o programa novo (" + motivo + ")";
    return false;
  }
  // The running program keeps its path until the new one replaces it in
  // one rename: a link where the file system has them.
  bool renomeado = false;
  // A hard link gives the running file a second name without taking it from its path. The four
  // codes tested below stand for a link that cannot be made here, and lead to the rename; others,
  // such as EACCES, end the swap.
  if (::link(atual.c_str(), antigo.c_str()) != 0) {
    const int codigo = errno;
    if (codigo != EPERM && codigo != EXDEV && codigo != ENOTSUP && codigo != EMLINK) {
      erro = "não deu para renomear o programa atual (" + xaErroSistema(codigo) +
             "); a pasta pode não ter permissão de escrita";
      xRemoverSemErro(temporario);
      return false;
    }
    if (::rename(atual.c_str(), antigo.c_str()) != 0) {
      erro = "não deu para renomear o programa atual (" + xaErroSistema(errno) +
             "); a pasta pode não ter permissão de escrita";
      xRemoverSemErro(temporario);
      return false;
    }
    // Tells the undo below which way to go: after a rename ".antigo" has to go back to the path,
    // after a link it is a spare name to remove.
    renomeado = true;
  }
  // rename replaces the target atomically: whoever opens the path gets the old file or the new
  // one. The running process keeps its own file, now named ".antigo".
  if (::rename(temporario.c_str(), atual.c_str()) != 0) {
    erro = "não deu para gravar o programa novo (" + xaErroSistema(errno) + ")";
    if (renomeado) {
      ::rename(antigo.c_str(), atual.c_str());
    } else {
      xRemoverSemErro(antigo);
    }
    xRemoverSemErro(temporario);
    return false;
  }
  // The result is not used: the swap has already taken place.
  xlSincronizarPasta(pasta);
  return true;
}

void xApagarSobraAtualizacao(const std::filesystem::path& exe) {
  const std::filesystem::path antigo = xoCaminhoExeAntigo(exe);
  struct stat estado {};
  if (::lstat(antigo.c_str(), &estado) != 0) return;
  // A failure is logged and nothing more; the next swap tries the removal again and stops if the
  // copy is still there.
  if (::unlink(antigo.c_str()) == 0) {
    xLogInfo("atualização: cópia antiga do programa apagada");
  } else {
    xLogInfo("atualização: a cópia antiga ainda não pôde ser apagada: " + xaErroSistema(errno));
  }
}

bool xlPastaDoExecutavelGravavel(const std::filesystem::path& exe, std::string& motivo) {
  const std::filesystem::path pasta = exe.parent_path();
  if (exe.empty() || pasta.empty()) {
    motivo = "o caminho do programa não é conhecido";
    return false;
  }
  // Tested before the permission to give a read-only file system its own text. A failing statvfs
  // refuses nothing; access then decides.
  struct statvfs sistema {};
  if (::statvfs(pasta.c_str(), &sistema) == 0 && (sistema.f_flag & ST_RDONLY) != 0) {
    motivo = "a pasta " + xaTextoCaminho(pasta) + " está num sistema de arquivos só de leitura";
    return false;
  }
  // The folder's permission counts, not the executable's: creating, linking and renaming change
  // entries of the folder, and reaching names in it takes search permission (X_OK).
  if (::access(pasta.c_str(), W_OK | X_OK) != 0) {
    motivo = "sem permissão de escrita na pasta " + xaTextoCaminho(pasta) + " (" +
             xaErroSistema(errno) + ")";
    return false;
  }
  return true;
}

}  // namespace vantor
