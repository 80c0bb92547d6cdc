// Self-update of the whole program: a copy installed in a folder of the
// test, the local server publishing 1.2.2 (the same executable), the offer
// answered with "Atualizar agora", the swap, the new copy started with
// --aguardar-pid and the old one gone; a download that does not match leaves
// nothing and the old program runs on.

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "base/Cripto.h"
#include "testes/app/programa/CenarioPrograma.h"
#include "testes/app/programa/ProgramaTeste.h"
#include "testes/comum/ServidorTeste.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/comum/gui/JanelasX11.h"

namespace vantor::testes {
namespace {

// The download of the published copy: the sanitized executable (~180 MB)
// over TLS from the local server took up to 86 s, and over 110 s once, on a
// machine at load ~60.
constexpr std::chrono::seconds kEsperaDownload{300};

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
    std::filesystem::copy_file(SUPORTE_PROGRAMA_TESTE, instalado);
    std::filesystem::permissions(instalado, std::filesystem::perms(0755));
    sha256 = xaSha256Arquivo(instalado);
    tamanho = static_cast<std::int64_t>(std::filesystem::file_size(instalado));
  }
  void TearDown() override {
    for (pid_t pid : xoProcessosDe(instalado)) kill(pid, SIGKILL);
  }

  void xPublicar(const std::string& sha) {
    ASSERT_TRUE(servidor.xlResponderJson("/baixar/info", 200,
                                         {{"arquivo", "SuporteVantor"},
                                          {"tamanho", tamanho},
                                          {"sha256", sha},
                                          {"versao", "1.2.2"}}));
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
        "atualização do app: versão 1.2.2 publicada (esta é a 1.2.1)", std::chrono::seconds(120)))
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
};

TEST_F(ProgramaAtualizacao, AtualizarAgoraTrocaReabreEApagaOAntigo) {
  ASSERT_NO_FATAL_FAILURE(xPublicar(sha256));
  const pid_t antigo = programa.xnIniciar(instalado, {});
  ASSERT_GT(antigo, 0);
  ASSERT_NO_FATAL_FAILURE(xAceitarOferta());

  const std::string instalada =
      "atualização do app: versão 1.2.2 instalada; abrindo a nova e fechando esta";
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
  EXPECT_FALSE(std::filesystem::exists(programa.pasta / "cache" / "SuporteVantor" / "novo-1.2.2"));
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
  EXPECT_FALSE(std::filesystem::exists(programa.pasta / "cache" / "SuporteVantor" / "novo-1.2.2"));
  EXPECT_FALSE(std::filesystem::exists(instalado.string() + ".antigo"));
  EXPECT_EQ(xaSha256Arquivo(instalado), sha256);
  EXPECT_FALSE(xoJanelasPorTitulo(kTituloJanela).empty());
}

// A packaged install (its copy listed by dpkg, as root's) is never swapped:
// the published version is told once in the status line, with where it
// comes from, and the log says why no offer came; nothing is written beside
// the executable.
TEST_F(ProgramaAtualizacao, PacoteAvisaUmaVezENaoTroca) {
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
  const std::string sonda = (programa.pasta / "sonda.sock").string();
  setenv("SUPORTE_SONDA", sonda.c_str(), 1);
  struct SemSonda {
    ~SemSonda() { unsetenv("SUPORTE_SONDA"); }
  } semSonda;
  ASSERT_NO_FATAL_FAILURE(xPublicar(sha256));
  const pid_t pid = programa.xnIniciar(instalado, {});
  ASSERT_GT(pid, 0);

  const std::string motivo = "atualização do app: versão nova não oferecida: instalado por pacote "
                             "do sistema (" +
                             instalado.string() +
                             "); a versão 1.2.2 chega pela atualização de programas do sistema";
  ASSERT_TRUE(programa.xlEsperarNoLog(motivo, std::chrono::seconds(120))) << programa.xaLog();
  const std::string aviso =
      "Há uma versão nova do Suporte (1.2.2). Instale-a pela atualização de programas do sistema.";
  // The status line wraps its text to the window's width.
  EXPECT_TRUE(xlEsperarAte([&] {
    std::string textos = xoPerguntarSonda(sonda, {{"cmd", "janelas"}}).dump();
    for (std::size_t quebra = textos.find("\\n"); quebra != std::string::npos;
         quebra = textos.find("\\n", quebra)) {
      textos.replace(quebra, 2, " ");
    }
    return textos.find(aviso) != std::string::npos;
  })) << xoPerguntarSonda(sonda, {{"cmd", "janelas"}}).dump(2);
  EXPECT_TRUE(xoJanelasPorTitulo("Suporte").empty()) << "nenhuma pergunta de atualização";

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_TRUE(programa.xlEsperarFim(pid, status)) << programa.xaLog();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  // Once, though the window ticked on with the version known.
  EXPECT_EQ(programa.xnNoLog(motivo), 1) << programa.xaLog();
  EXPECT_EQ(programa.xnNoLog("baixando a versão"), 0);
  std::vector<std::string> aoLado;
  for (const auto& e : std::filesystem::directory_iterator(instalado.parent_path())) {
    aoLado.push_back(e.path().filename());
  }
  EXPECT_EQ(aoLado, std::vector<std::string>{"SuporteVantor"});
  EXPECT_EQ(xaSha256Arquivo(instalado), sha256);
}

}  // namespace
}  // namespace vantor::testes
