// Self-update of the whole program: a copy installed in a folder of the
// test, the local server publishing the next version (the same executable), the offer
// answered with "Atualizar agora", the swap, the new copy started with
// --aguardar-pid and the old one gone; a download that does not match leaves
// nothing and the old program runs on; a packaged install without a package
// service keeps the package and says where.

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "app/partes/AtualizacaoApp.h"
#include "base/AjudanteAtualizacao.h"
#include "base/Cripto.h"
#include "base/ExecucaoProcesso.h"
#include "testes/app/VersaoPublicadaTeste.h"
#include "testes/app/programa/CenarioPrograma.h"
#include "testes/app/programa/ProgramaTeste.h"
#include "testes/comum/ServidorTeste.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/comum/gui/JanelasX11.h"

namespace vantor::testes {
namespace {

// The download of the published copy over TLS from the local server: the
// whole sanitized executable (~180 MB, before its debug information was left
// out of the copy) took up to 86 s, and over 110 s once, on a machine at
// load ~60.
constexpr std::chrono::seconds kEsperaDownload{300};

// The copy installed and published by the tests: the test executable without
// its debug information (objcopy --strip-debug; it runs the same), so that it
// fits the published file's limit whatever the build's size (the sanitized
// build with its debug information is ~200 MB, over the limit on some
// machines). False, with the reason, when it cannot be made or still does
// not fit.
bool xlCopiaPublicavel(const std::filesystem::path& origem, const std::filesystem::path& destino,
                       std::string& erro) {
  const ResultadoProcesso objcopy = xoExecutarProcesso(
      "/usr/bin/objcopy", {"--strip-debug", origem.string(), destino.string()}, 120, nullptr,
      nullptr);
  if (!objcopy.iniciou || objcopy.codigo != 0 || !std::filesystem::is_regular_file(destino)) {
    erro = "objcopy --strip-debug falhou (código " + std::to_string(objcopy.codigo) + "): " +
           objcopy.erro + objcopy.saida;
    return false;
  }
  std::filesystem::permissions(destino, std::filesystem::perms(0755));
  const auto tamanho = static_cast<std::int64_t>(std::filesystem::file_size(destino));
  if (tamanho < kMenorApp || tamanho > kMaiorApp) {
    erro = "a cópia do executável de teste sem informação de depuração tem " +
           std::to_string(tamanho) + " bytes, fora do que o arquivo publicado pode ter (" +
           std::to_string(kMenorApp) + " a " + std::to_string(kMaiorApp) +
           "): este teste não pode publicá-la";
    return false;
  }
  return true;
}

// This machine's Debian architecture, as dpkg names it.
std::string xaArquitetura() {
  std::string texto;
  if (FILE* saida = popen("dpkg --print-architecture", "r")) {
    char bloco[64];
    while (std::fgets(bloco, sizeof bloco, saida) != nullptr) texto += bloco;
    pclose(saida);
  }
  while (!texto.empty() && (texto.back() == '\n' || texto.back() == ' ')) texto.pop_back();
  return texto;
}

// This machine's Debian release (VERSION_ID of /etc/os-release): the
// program takes only the package built for it.
std::string xaDebianDaMaquina() {
  std::ifstream arquivo("/etc/os-release");
  std::string linha;
  while (std::getline(arquivo, linha)) {
    if (linha.rfind("VERSION_ID=", 0) != 0) continue;
    std::string valor = linha.substr(11);
    if (valor.size() >= 2 && valor.front() == '"' && valor.back() == '"')
      valor = valor.substr(1, valor.size() - 2);
    return valor;
  }
  return {};
}

// Processes whose executable is that file.
std::vector<pid_t> xoProcessosDe(const std::filesystem::path& exe) {
  std::vector<pid_t> achados;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return achados;
  while (dirent* entrada = readdir(proc)) {
    const std::string nome = entrada->d_name;
    if (nome.empty() || nome.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code erro;
    const auto alvo = std::filesystem::read_symlink("/proc/" + nome + "/exe", erro);
    if (!erro && alvo == exe) achados.push_back(static_cast<pid_t>(std::stol(nome)));
  }
  closedir(proc);
  return achados;
}

class ProgramaAtualizacao : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(programa.xlPronto());
    ASSERT_TRUE(servidor.xlAtivo()) << servidor.xaErro();
    std::string erro;
    ASSERT_TRUE(programa.xlAtivar(erro)) << erro;
    instalado = programa.pasta / "instalado" / "SuporteVantor";
    std::filesystem::create_directories(instalado.parent_path());
    ASSERT_TRUE(xlCopiaPublicavel(SUPORTE_PROGRAMA_TESTE, instalado, erro)) << erro;
    sha256 = xaSha256Arquivo(instalado);
    tamanho = static_cast<std::int64_t>(std::filesystem::file_size(instalado));
  }
  void TearDown() override {
    for (pid_t pid : xoProcessosDe(instalado)) kill(pid, SIGKILL);
  }

  void xPublicar(const std::string& sha) {
    ASSERT_TRUE(servidor.xlResponderJson(
        "/baixar/info", 200,
        {{"arquivo", "SuporteVantor"}, {"tamanho", tamanho}, {"sha256", sha}, {"versao", nova}}));
    ASSERT_TRUE(
        servidor
            .xoComando(
                {{"cmd", "responder"}, {"caminho", "/baixar"}, {"arquivo", instalado.string()}})
            .value("ok", false));
  }

  // Waits for the offer (after the first query, which the test copy makes
  // 2 s after the login) and answers it with its default button, "Atualizar
  // agora".
  void xAceitarOferta() {
    ASSERT_TRUE(programa.xlEsperarNoLog(
        "atualização do app: versão " + nova + " publicada (esta é a " + kVersaoApp + ")",
        std::chrono::seconds(120)))
        << programa.xaLog();
    ASSERT_TRUE(xlEsperarAte([] { return !xoJanelasPorTitulo("Suporte").empty(); },
                             std::chrono::seconds(60)));
    ASSERT_TRUE(xlConfirmarComEnter("Suporte"));
  }

  ProgramaTeste programa;
  ServidorTeste servidor{ServidorTeste::Certificado::Confiavel, SUPORTE_PORTA_PROGRAMA_TESTE};
  std::filesystem::path instalado;
  std::string sha256;
  std::int64_t tamanho = 0;
  // The version the server publishes: the one after this program's.
  const std::string nova = xaVersaoSeguinte();
};

TEST_F(ProgramaAtualizacao, AtualizarAgoraTrocaReabreEApagaOAntigo) {
  ASSERT_NO_FATAL_FAILURE(xPublicar(sha256));
  const pid_t antigo = programa.xnIniciar(instalado, {});
  ASSERT_GT(antigo, 0);
  ASSERT_NO_FATAL_FAILURE(xAceitarOferta());

  const std::string instalada =
      "atualização do app: versão " + nova + " instalada; abrindo a nova e fechando esta";
  ASSERT_TRUE(programa.xlEsperarNoLog(instalada, kEsperaDownload)) << programa.xaLog();
  int status = 0;
  ASSERT_TRUE(programa.xlEsperarFim(antigo, status)) << programa.xaLog();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(programa.xnNoLog(instalada), 1);
  // The new copy waited for this one, removed the old copy and is up.
  ASSERT_TRUE(programa.xlEsperarNoLog("atualização: cópia antiga do programa apagada"))
      << programa.xaLog();
  EXPECT_NE(programa.xaLog().find("aguardando a cópia anterior (PID " + std::to_string(antigo) +
                                  ") fechar"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(instalado.string() + ".antigo"));
  EXPECT_EQ(xaSha256Arquivo(instalado), sha256);
  ASSERT_TRUE(programa.xlEsperarJanela());
  const auto novos = xoProcessosDe(instalado);
  ASSERT_EQ(novos.size(), 1u);
  EXPECT_NE(novos.front(), antigo);
  // The download did not stay in the temporary folder.
  EXPECT_FALSE(
      std::filesystem::exists(programa.pasta / "cache" / "SuporteVantor" / ("novo-" + nova)));
}

TEST_F(ProgramaAtualizacao, DownloadQueNaoConfereNaoDeixaNada) {
  ASSERT_NO_FATAL_FAILURE(xPublicar(std::string(64, '0')));
  const pid_t pid = programa.xnIniciar(instalado, {});
  ASSERT_GT(pid, 0);
  ASSERT_NO_FATAL_FAILURE(xAceitarOferta());
  ASSERT_TRUE(programa.xlEsperarNoLog(
      "atualização do app: o arquivo baixado não confere (SHA-256 diferente)", kEsperaDownload))
      << programa.xaLog();
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "o programa terminou";
  EXPECT_FALSE(
      std::filesystem::exists(programa.pasta / "cache" / "SuporteVantor" / ("novo-" + nova)));
  EXPECT_FALSE(std::filesystem::exists(instalado.string() + ".antigo"));
  EXPECT_EQ(xaSha256Arquivo(instalado), sha256);
  EXPECT_FALSE(xoJanelasPorTitulo(kTituloJanela).empty());
}

// A packaged install (its copy listed by dpkg, as root's) is never swapped:
// the published build is the package, which the accepted offer downloads into
// the account's package folder (where root's installer reads it, whatever
// $XDG_DATA_HOME and $HOME say; the tests' copy takes a folder of the tests
// for the account's home) and hands to the package's installer through pkexec.
// Here this machine has no pkexec, or not the installer: the window says so
// and where the package is, the log too, and nothing is written beside the
// executable.
TEST_F(ProgramaAtualizacao, PacoteSemInstaladorDizOndeFicouOPacote) {
  if (geteuid() != 0) GTEST_SKIP() << "a cópia do pacote é do root: o teste roda como root";
  const std::filesystem::path info = SUPORTE_PASTA_INFO_DPKG;
  std::filesystem::create_directories(info);
  const std::filesystem::path lista =
      info / ("suporte-vantor-teste-" + std::to_string(getpid()) + ".list");
  {
    std::ofstream arquivo(lista);
    arquivo << "/.\n/usr\n/usr/bin\n" << instalado.string() << "\n";
  }
  struct SemLista {
    std::filesystem::path caminho;
    ~SemLista() { std::filesystem::remove(caminho); }
  } semLista{lista};
  if (::access(kAjudanteAtualizacao, X_OK) == 0) {
    GTEST_SKIP() << "o instalador de atualizações do pacote está nesta máquina";
  }
  const std::string sonda = (programa.pasta / "sonda.sock").string();
  setenv("SUPORTE_SONDA", sonda.c_str(), 1);
  struct SemAmbiente {
    ~SemAmbiente() { unsetenv("SUPORTE_SONDA"); }
  } semAmbiente;
  // The published package: a few kilobytes stand for it.
  const std::string nome =
      "suporte-vantor_" + nova + "-1~deb" + xaDebianDaMaquina() + "_" + xaArquitetura() + ".deb";
  const std::filesystem::path publicado = programa.pasta / nome;
  const std::string bytes = "!<arch>\n" + std::string(8192, 'd');
  std::ofstream(publicado, std::ios::binary) << bytes;
  ASSERT_TRUE(servidor.xlResponderJson("/baixar/info", 200,
                                       {{"arquivo", nome},
                                        {"tamanho", bytes.size()},
                                        {"sha256", xaSha256Texto(bytes)},
                                        {"versao", nova}}));
  ASSERT_TRUE(
      servidor
          .xoComando({{"cmd", "responder"}, {"caminho", "/baixar"}, {"arquivo", publicado.string()}})
          .value("ok", false));
  // $HOME elsewhere too ($XDG_DATA_HOME is the test's own folder).
  const std::filesystem::path casaMovida = programa.pasta / "casa-movida";
  std::filesystem::create_directories(casaMovida);
  const char* home = getenv("HOME");
  struct VoltaHome {
    std::string antes;
    bool tinha;
    ~VoltaHome() {
      if (tinha) setenv("HOME", antes.c_str(), 1); else unsetenv("HOME");
    }
  } voltaHome{home != nullptr ? home : "", home != nullptr};
  setenv("HOME", casaMovida.c_str(), 1);
  const std::filesystem::path guardado =
      std::filesystem::path(SUPORTE_CASA_CONTA) / kPastaPacotesNaCasa / nome;
  struct SemGuardado {
    std::filesystem::path caminho;
    ~SemGuardado() { std::filesystem::remove(caminho); }
  } semGuardado{guardado};
  const pid_t pid = programa.xnIniciar(instalado, {});
  ASSERT_GT(pid, 0);
  ASSERT_NO_FATAL_FAILURE(xAceitarOferta());

  ASSERT_TRUE(programa.xlEsperarNoLog(
      "atualização do app: a versão " + nova + " não foi instalada: ", kEsperaDownload))
      << programa.xaLog();
  // The log hides long hexadecimal runs as it hides every secret; the
  // window below gives the SHA-256 to check.
  EXPECT_EQ(programa.xnNoLog("; o pacote ficou em " + guardado.string() + " (SHA-256 [oculto])"),
            1)
      << programa.xaLog();
  const std::string motivo =
      ::access("/usr/bin/pkexec", X_OK) == 0
          ? std::string("o instalador de atualizações do Suporte não está neste computador (") +
                kAjudanteAtualizacao + ")"
          : "este computador não tem o pkexec, que pede a senha do administrador (pacote pkexec)";
  const std::string aviso =
      "Não deu para atualizar o Suporte: " + motivo + ". A versão nova foi baixada em " +
      guardado.string() + "; o administrador pode instalá-la de lá. Antes, confira se o SHA-256 " +
      "do arquivo é " + xaSha256Texto(bytes) + ".";
  // The "Andamento" box wraps its text to the window's width: at a blank
  // (the blank becomes the break) or, in a path wider than the line, after
  // a '/' (the break is added).
  EXPECT_TRUE(xlEsperarAte([&] {
    std::string textos = xoPerguntarSonda(sonda, {{"cmd", "janelas"}}).dump();
    for (std::size_t quebra = textos.find("\\n"); quebra != std::string::npos;
         quebra = textos.find("\\n", quebra)) {
      const bool emCaminho = quebra > 0 && textos[quebra - 1] == '/';
      textos.replace(quebra, 2, emCaminho ? "" : " ");
    }
    return textos.find(aviso) != std::string::npos;
  })) << xoPerguntarSonda(sonda, {{"cmd", "janelas"}}).dump(2);
  EXPECT_EQ(xaSha256Arquivo(guardado), xaSha256Texto(bytes));
  EXPECT_FALSE(std::filesystem::exists(programa.pasta / "dados" / "SuporteVantor" / "pacotes"));
  EXPECT_TRUE(std::filesystem::is_empty(casaMovida));

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_TRUE(programa.xlEsperarFim(pid, status)) << programa.xaLog();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  // The package stays after the program ended; the program was not swapped.
  EXPECT_TRUE(std::filesystem::exists(guardado));
  std::vector<std::string> aoLado;
  for (const auto& e : std::filesystem::directory_iterator(instalado.parent_path())) {
    aoLado.push_back(e.path().filename());
  }
  EXPECT_EQ(aoLado, std::vector<std::string>{"SuporteVantor"});
  EXPECT_EQ(xaSha256Arquivo(instalado), sha256);
}

}  // namespace
}  // namespace vantor::testes
