/*
 * Compares a .deb with what dpkg recorded and put on disk, stopping at the first difference and
 * describing it in erro. There are two independent checks: one takes the version and the control
 * files from dpkg's database, the other extracts the package's data and compares it entry by entry
 * with the installed tree. Neither calls the other, so a full comparison needs both. The package's
 * side comes from dpkg-deb, run as a child process, and the check fails when that side cannot be
 * read.
 */
#include "base/ConferenciaPacoteInstalado.h"

#include <sys/stat.h>

#include <fstream>
#include <set>
#include <utility>
#include <vector>

#include "base/Arquivos.h"
#include "base/EstadoPacoteDpkg.h"
#include "base/ExecucaoProcesso.h"
#include "base/Texto.h"

namespace vantor {

namespace {

constexpr int kSegundosDpkg = 60;
// dpkg-deb's exit when a control member is missing.
constexpr int kMembroAusente = 2;
// The control files dpkg keeps in its database as the package had them.
const std::vector<std::string> kMembros = {"md5sums", "conffiles", "preinst",
                                           "postinst", "prerm",     "postrm"};

// The package's name (dpkg-deb's Package field); empty with erro.
std::string xaNomePacote(const std::filesystem::path& pacote, std::string& erro) {
  const std::vector<std::string> campos = xoCamposPacote(pacote, {"Package"}, erro);
  return campos.empty() ? std::string() : campos[0];
}

// Reads in blocks of 65536 bytes. Files of exactly one block pass the first round and end on the
// second, where both reads give 0 bytes. That counts as equal only at end of file on both sides,
// since a read error also gives 0 bytes.
bool xlMesmosBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::ifstream um(a, std::ios::binary);
  std::ifstream outro(b, std::ios::binary);
  if (!um || !outro) return false;
  std::vector<char> blocoUm(1 << 16);
  std::vector<char> blocoOutro(1 << 16);
  for (;;) {
    um.read(blocoUm.data(), static_cast<std::streamsize>(blocoUm.size()));
    outro.read(blocoOutro.data(), static_cast<std::streamsize>(blocoOutro.size()));
    const std::streamsize lidos = um.gcount();
    if (lidos != outro.gcount()) return false;
    if (lidos == 0) return um.eof() && outro.eof();
    if (!std::equal(blocoUm.begin(), blocoUm.begin() + lidos, blocoOutro.begin())) return false;
  }
}

// Whether the installed entry `instalado` is what the package has at
// `doPacote` (both read without following a link); false with the difference.
bool xlEntradaConfere(const std::string& caminho, const std::filesystem::path& instalado,
                      const std::filesystem::path& doPacote, std::string& erro) {
  struct stat esperado {};
  struct stat achado {};
  if (::lstat(doPacote.c_str(), &esperado) != 0) {
    erro = "não deu para ler " + caminho + " no pacote conferido";
    return false;
  }
  if (::lstat(instalado.c_str(), &achado) != 0) {
    erro = caminho + " não está instalado";
    return false;
  }
  // Tested first, since the rules below are picked by the package's type alone. An installed link
  // to an identical file is refused here, because lstat saw the link itself.
  if ((esperado.st_mode & S_IFMT) != (achado.st_mode & S_IFMT)) {
    erro = caminho + " instalado não é do tipo do pacote conferido";
    return false;
  }
  if (S_ISDIR(esperado.st_mode)) return true;  // shared with other packages
  if (S_ISLNK(esperado.st_mode)) {
    std::error_code falhaInstalado;
    std::error_code falhaPacote;
    // The targets are compared as written, not resolved. The error codes matter because two failed
    // reads would give equal empty paths.
    if (std::filesystem::read_symlink(instalado, falhaInstalado) !=
            std::filesystem::read_symlink(doPacote, falhaPacote) ||
        falhaInstalado || falhaPacote) {
      erro = caminho + " instalado aponta para outro lugar";
      return false;
    }
    return true;
  }
  if (!S_ISREG(esperado.st_mode)) {
    erro = caminho + " do pacote conferido não é arquivo, pasta nem link";
    return false;
  }
  // 07777 takes in the setuid, setgid and sticky bits besides the nine permission bits.
  if ((esperado.st_mode & 07777) != (achado.st_mode & 07777)) {
    erro = "as permissões de " + caminho + " instalado não são as do pacote conferido";
    return false;
  }
  if (esperado.st_size != achado.st_size || !xlMesmosBytes(instalado, doPacote)) {
    erro = caminho + " instalado não é o do pacote conferido";
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> xoCamposPacote(const std::filesystem::path& pacote,
                                        const std::vector<std::string>& nomes,
                                        std::string& erro) {
  std::string formato = "--showformat=";
  // The backslash and the n reach dpkg-deb as two characters, and it is dpkg-deb that turns them
  // into a line break.
  for (const std::string& nome : nomes) formato.append("${").append(nome).append("}\\n");
  const ResultadoProcesso campos = xoExecutarProcesso(
      "/usr/bin/dpkg-deb", {"--show", formato, pacote.string()}, kSegundosDpkg, nullptr, nullptr);
  std::vector<std::string> linhas = xoLinhasTexto(campos.saida);
  // Lines and names must agree in number, so a value that spans lines is refused instead of
  // shifting the fields after it. nomes must hold at least one name, as the first line is read.
  if (campos.codigo != 0 || linhas.size() != nomes.size() || linhas[0].empty()) {
    erro = "não deu para ler o pacote conferido (dpkg-deb: " + campos.erro + campos.saida + ")";
    return {};
  }
  return linhas;
}

std::string xaVersaoInstalada(const std::string& nome, const std::filesystem::path& pastaDpkg) {
  // A package dpkg knows in another state, such as half-configured, counts as not installed.
  const EstadoPacoteDpkg estado = xoEstadoPacoteDpkg(nome, pastaDpkg);
  return estado.estado == "installed" ? estado.versao : std::string();
}

bool xlArquivosInstaladosConferem(const std::filesystem::path& pacote,
                                  const std::filesystem::path& pastaDpkg,
                                  const std::filesystem::path& raiz,
                                  const std::filesystem::path& pastaTrabalho, std::string& erro) {
  const std::string nome = xaNomePacote(pacote, erro);
  if (nome.empty()) return false;
  // dpkg-deb creates this subfolder. Nothing here deletes it, so clearing pastaTrabalho is left to
  // the caller.
  const std::filesystem::path dados = pastaTrabalho / "dados";
  const ResultadoProcesso extracao = xoExecutarProcesso(
      "/usr/bin/dpkg-deb", {"--extract", pacote.string(), dados.string()}, kSegundosDpkg, nullptr,
      nullptr);
  if (extracao.codigo != 0) {
    erro = "não deu para abrir o pacote conferido (dpkg-deb: " + extracao.erro + extracao.saida +
           ")";
    return false;
  }
  // The package's paths as dpkg writes them: "/." for the root, then each
  // entry of its data.
  std::set<std::string> doPacote = {"/."};
  std::error_code falha;
  // An error ends the loop with falha set, so it has to be tested afterwards, or a partial walk
  // would pass for the full list. Links to folders are listed but not entered, which is the
  // iterator's default.
  for (auto i = std::filesystem::recursive_directory_iterator(dados, falha);
       !falha && i != std::filesystem::recursive_directory_iterator(); i.increment(falha)) {
    // (Appended to "/": GCC 12's -Wrestrict misreads "/" + a temporary.)
    std::string caminho = "/";
    caminho += i->path().lexically_relative(dados).string();
    doPacote.insert(std::move(caminho));
  }
  if (falha) {
    erro = "não deu para ler o pacote conferido aberto: " + falha.message();
    return false;
  }
  std::string lista;
  if (!xlLerArquivo(pastaDpkg / "info" / (nome + ".list"), lista, 16 * 1024 * 1024)) {
    erro = "o sistema não tem a lista de arquivos instalados de " + nome;
    return false;
  }
  std::set<std::string> instalados;
  for (const std::string& linha : xoLinhasTexto(lista)) {
    if (!linha.empty()) instalados.insert(linha);
  }
  // The two loops together demand equal sets: this one finds paths that dpkg lists and the package
  // lacks, the next one the reverse.
  for (const std::string& caminho : instalados) {
    if (doPacote.count(caminho) == 0) {
      erro = "o sistema tem " + caminho + " como arquivo de " + nome +
             ", e o pacote conferido não tem";
      return false;
    }
  }
  for (const std::string& caminho : doPacote) {
    if (instalados.count(caminho) == 0) {
      erro = caminho + " do pacote conferido não está na lista de arquivos instalados de " + nome;
      return false;
    }
    if (caminho == "/.") continue;
    // The leading "/" has to go: joining an absolute path drops the left side, so dados /
    // "/usr/bin/x" would be "/usr/bin/x" and, with raiz "/", the installed file would be compared
    // with itself.
    const std::string relativo = caminho.substr(1);
    if (!xlEntradaConfere(caminho, raiz / relativo, dados / relativo, erro)) return false;
  }
  return true;
}

bool xlPacoteInstaladoConfere(const std::filesystem::path& pacote,
                              const std::filesystem::path& pastaDpkg, std::string& erro) {
  const std::vector<std::string> pedido = xoCamposPacote(pacote, {"Package", "Version"}, erro);
  if (pedido.empty()) return false;
  const std::string& nome = pedido[0];
  const std::string& versao = pedido[1];
  const std::string instalada = xaVersaoInstalada(nome, pastaDpkg);
  if (instalada.empty()) {
    erro = nome + " " + versao + " não está instalado";
    return false;
  }
  if (instalada != versao) {
    erro = "a versão instalada de " + nome + " é " + instalada + ", não " + versao;
    return false;
  }
  for (const std::string& membro : kMembros) {
    const ResultadoProcesso conferido = xoExecutarProcesso(
        "/usr/bin/dpkg-deb", {"--info", pacote.string(), membro}, kSegundosDpkg, nullptr, nullptr);
    if (conferido.codigo != 0 && conferido.codigo != kMembroAusente) {
      erro = "não deu para ler o " + membro + " do pacote conferido";
      return false;
    }
    std::string guardado;
    const bool existe = xlLerArquivo(pastaDpkg / "info" / (nome + "." + membro), guardado,
                                     16 * 1024 * 1024);
    const bool noPacote = conferido.codigo == 0;
    // A member must be on both sides or on neither, and when on both the bytes must be equal. A
    // package without a prerm thus fails if the database holds one.
    if (existe != noPacote || (existe && guardado != conferido.saida)) {
      erro = "o " + membro + " instalado de " + nome + " não é o do pacote conferido";
      return false;
    }
  }
  return true;
}

}  // namespace vantor
