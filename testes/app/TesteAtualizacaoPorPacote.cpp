// The self-update of a packaged install: the package of this computer's
// release asked for, one for another release told and never installed, the
// download handed to a double of the package's installer, and what the
// customer is told when it installs, when what it installed is not the
// checked package and when it does not install. A small script stands in
// for the new program.

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "app/partes/AtualizacaoApp.h"
#include "base/AjudanteAtualizacao.h"
#include "base/Cripto.h"
#include "base/Sistema.h"
#include "base/Texto.h"
#include "testes/app/AtualizacaoLogicaTeste.h"
#include "testes/app/InstaladorPacotesDuplo.h"

namespace vantor::testes {
namespace {

// A packaged install (the answer given on the query's worker): the published
// build must be this program's package, which the accepted offer downloads
// into the kept folder and hands to the package's installer.
class AtualizacaoPorPacote : public AtualizacaoLogica {
 protected:
  void SetUp() override {
    AtualizacaoLogica::SetUp();
    if (HasFatalFailure()) return;
    programaNovo = pasta / "programa-novo.sh";
    std::ofstream(programaNovo) << "#!/bin/sh\necho \"$@\" > '" << (pasta / "iniciado").string()
                                << ".tmp' && mv '" << (pasta / "iniciado").string() << ".tmp' '"
                                << (pasta / "iniciado").string() << "'\n";
    std::filesystem::permissions(programaNovo, std::filesystem::perms::owner_all);
    instalador = std::make_shared<InstaladorPacotesDuplo>();
    xMontar(instalador);
  }
  void xMontar(std::shared_ptr<InstaladorPacotes> servico) {
    auto dupla = std::make_unique<VistaAtualizacaoDupla>();
    vista = dupla.get();
    ViaPacote via;
    via.instalado = [this] {
      perguntouNaThreadDaUi = perguntouNaThreadDaUi || std::this_thread::get_id() == threadUi;
      return true;
    };
    via.instalador = std::move(servico);
    via.casa = pasta;
    via.executavel = [this](std::string&) { return programaNovo; };
    via.debian = [] { return std::string("13"); };
    // What the double "installed" is what it read at the path it got.
    auto duplo = std::dynamic_pointer_cast<InstaladorPacotesDuplo>(via.instalador);
    via.conferirInstalado = [duplo](const std::filesystem::path& lacrado, std::string& erro) {
      std::string conferido;
      if (!duplo || !xlLerArquivo(lacrado, conferido, 1 << 20) || duplo->xoConteudos().empty() ||
          duplo->xoConteudos().back() != conferido) {
        erro = "o md5sums instalado de suporte-vantor não é o do pacote conferido";
        return false;
      }
      return true;
    };
    parte = std::make_unique<ComplementoAtualizacao>(
        sessao, janela, std::move(dupla), [this] { return pedidoAberto; }, std::move(via));
  }
  std::string xaArquivo(const std::string& versao) { return xaArquivoPara(versao, "13"); }
  static std::string xaArquivoPara(const std::string& versao, const std::string& debian) {
    return "suporte-vantor_" + versao + "-1~deb" + debian + "_" + xaArquiteturaDebian() + ".deb";
  }
  // `versao` published as the package `arquivo`, served at "/baixar".
  void xPublicarPacote(const std::string& versao, const std::string& arquivo) {
    bytes = "!<arch>\n" + std::string(4096, 'p') + versao;
    ASSERT_TRUE(servidor->xoComando({{"cmd", "limpar"}}).value("ok", false));
    ASSERT_TRUE(servidor->xlResponderJson("/baixar/info", 200,
                                          {{"arquivo", arquivo},
                                           {"tamanho", bytes.size()},
                                           {"sha256", xaSha256Texto(bytes)},
                                           {"versao", versao}}));
    std::string hex;
    for (unsigned char c : bytes) {
      static const char* digitos = "0123456789abcdef";
      hex += digitos[c >> 4];
      hex += digitos[c & 15];
    }
    ASSERT_TRUE(servidor->xlResponder({{"caminho", "/baixar"}, {"corpo_hex", hex}}));
  }
  // The offer accepted, until the task's end handler ran.
  void xAceitar() {
    vista->respostas = {true};
    xTique();
    ASSERT_EQ(xnPerguntas(), 1u);
    ASSERT_TRUE(xlAte([&] { return !sessao.xoTarefa().xlEmAndamento(); }));
  }

  std::shared_ptr<InstaladorPacotesDuplo> instalador;
  std::filesystem::path programaNovo;
  std::string bytes;
  const std::thread::id threadUi = std::this_thread::get_id();
  bool perguntouNaThreadDaUi = false;
};

// Only the package of the published version is known as a new version; the
// question whether this is a packaged install is asked off the UI thread.
TEST_F(AtualizacaoPorPacote, SoOPacoteDaVersaoPublicada) {
  struct Caso {
    std::string arquivo;
    bool conhecida;
  };
  for (const Caso& caso : {Caso{"SuporteVantor", false}, Caso{xaArquivo("9.0.1"), false},
                           Caso{"suporte-vantor_9.0.0_" + xaArquiteturaDebian() + ".zip", false},
                           Caso{"suporte-vantor_9.0.0-1_" + xaArquiteturaDebian() + ".deb", false},
                           Caso{xaArquivo("9.0.0"), true}}) {
    ASSERT_NO_FATAL_FAILURE(xPublicarPacote("9.0.0", caso.arquivo));
    ASSERT_NO_FATAL_FAILURE(xConsultar());
    EXPECT_EQ(parte->xlVersaoNovaConhecida(), caso.conhecida) << caso.arquivo;
  }
  EXPECT_FALSE(perguntouNaThreadDaUi);
}

// The package is asked for by this computer's release and architecture, at
// "/baixar/info" and at "/baixar".
TEST_F(AtualizacaoPorPacote, PedeOPacoteDoSeuDebian) {
  ASSERT_NO_FATAL_FAILURE(xPublicarPacote("9.0.0", xaArquivo("9.0.0")));
  ASSERT_NO_FATAL_FAILURE(xConsultar());
  ASSERT_NO_FATAL_FAILURE(xAceitar());
  std::vector<std::string> consultas;
  for (const nlohmann::json& r : servidor->xoRecebidos()) {
    const std::string caminho = r.value("caminho", "");
    if (caminho == "/baixar/info" || caminho == "/baixar") {
      consultas.push_back(caminho + "?" + r.value("consulta", ""));
    }
  }
  const std::string consulta = "?debian=13&arquitetura=" + xaArquiteturaDebian();
  EXPECT_EQ(consultas, (std::vector<std::string>{"/baixar/info" + consulta, "/baixar" + consulta}));
}

// A server that publishes one build for all releases, or the build of
// another release, gets no install attempt: a newer version for another
// release is told to the customer once; an older one, or the unknown release
// of this computer, only in the log.
TEST_F(AtualizacaoPorPacote, PacoteDeOutroDebianEhDitoENuncaInstalado) {
  ASSERT_NO_FATAL_FAILURE(xPublicarPacote("9.0.0", xaArquivoPara("9.0.0", "12")));
  ASSERT_NO_FATAL_FAILURE(xConsultar());
  EXPECT_FALSE(parte->xlVersaoNovaConhecida());
  const std::string texto =
      "a versão nova do Suporte (9.0.0) foi publicada só para o Debian 12, e este computador tem "
      "o Debian 13: ela não será instalada. Peça à Sistemas Vantor o pacote para o Debian 13.";
  EXPECT_EQ(vista->textoAndamento, texto);
  EXPECT_EQ(vista->corAndamento, CorTexto(170, 30, 30));
  EXPECT_EQ(vista->andamentoMostrado, 1);
  // Told once for that version; no question, no download.
  ASSERT_NO_FATAL_FAILURE(xConsultar());
  xTique();
  EXPECT_EQ(vista->andamentoMostrado, 1);
  EXPECT_EQ(xnPerguntas(), 0u);
  EXPECT_TRUE(instalador->xoPedidos().empty());
  for (const nlohmann::json& r : servidor->xoRecebidos())
    EXPECT_NE(r.value("caminho", ""), "/baixar");

  // Not newer than this one: nothing to tell.
  xMontar(instalador);
  ASSERT_NO_FATAL_FAILURE(xPublicarPacote("0.0.1", xaArquivoPara("0.0.1", "12")));
  ASSERT_NO_FATAL_FAILURE(xConsultar());
  EXPECT_EQ(vista->andamentoMostrado, 0);

  // A computer whose release is unknown asks for nothing it could install.
  parte.reset();
  {
    auto dupla = std::make_unique<VistaAtualizacaoDupla>();
    vista = dupla.get();
    ViaPacote via;
    via.instalado = [] { return true; };
    via.instalador = instalador;
    via.casa = pasta;
    via.debian = [] { return std::string(); };
    parte = std::make_unique<ComplementoAtualizacao>(
        sessao, janela, std::move(dupla), [this] { return pedidoAberto; }, std::move(via));
  }
  ASSERT_NO_FATAL_FAILURE(xPublicarPacote("9.0.0", xaArquivo("9.0.0")));
  ASSERT_NO_FATAL_FAILURE(xConsultar());
  EXPECT_FALSE(parte->xlVersaoNovaConhecida());
  EXPECT_EQ(vista->andamentoMostrado, 0);
}

// Installed: the service got the checked package from the kept folder,
// what it installed is the checked package, the package is gone, and the new
// program starts as after a swap while this window closes for the restart.
TEST_F(AtualizacaoPorPacote, InstaladoAbreAVersaoNova) {
  ASSERT_NO_FATAL_FAILURE(xPublicarPacote("9.0.0", xaArquivo("9.0.0")));
  ASSERT_NO_FATAL_FAILURE(xConsultar());
  ASSERT_NO_FATAL_FAILURE(xAceitar());
  const std::filesystem::path pacote = pasta / kPastaPacotesNaCasa / xaArquivo("9.0.0");
  ASSERT_EQ(instalador->xoPedidos(), std::vector<std::filesystem::path>{pacote});
  EXPECT_EQ(instalador->xoConteudos()[0], bytes);
  // The installer checks as root what the download was checked against.
  const PacoteBaixado pedido = instalador->xoUltimo();
  EXPECT_EQ(pedido.tamanho, static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(pedido.sha256, xaSha256Texto(bytes));
  EXPECT_EQ(pedido.versao, "9.0.0");
  EXPECT_FALSE(std::filesystem::exists(pacote));
  EXPECT_TRUE(janela.fechouParaReiniciar);
  ASSERT_TRUE(xlEsperar([&] { return std::filesystem::exists(pasta / "iniciado"); }));
  std::string argumentos;
  ASSERT_TRUE(xlLerArquivo(pasta / "iniciado", argumentos, 4096));
  EXPECT_EQ(argumentos, "--aguardar-pid=" + std::to_string(xnPidAtual()) + "\n");
}

// The package is kept where root's installer reads it, under the account's
// home, whatever $XDG_DATA_HOME and $HOME say (a user who moved them still
// updates); with no home given, that is the home the user database gives.
TEST_F(AtualizacaoPorPacote, DadosEPastaPessoalMovidosAindaAtualizam) {
  struct AmbienteMovido {
    std::string xdg = std::getenv("XDG_DATA_HOME") != nullptr ? std::getenv("XDG_DATA_HOME") : "";
    std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    ~AmbienteMovido() {
      if (xdg.empty()) unsetenv("XDG_DATA_HOME"); else setenv("XDG_DATA_HOME", xdg.c_str(), 1);
      if (home.empty()) unsetenv("HOME"); else setenv("HOME", home.c_str(), 1);
    }
  } restaurar;
  setenv("XDG_DATA_HOME", (pasta / "dados-movidos").c_str(), 1);
  setenv("HOME", (pasta / "casa-movida").c_str(), 1);
  ASSERT_NO_FATAL_FAILURE(xPublicarPacote("9.0.0", xaArquivo("9.0.0")));
  ASSERT_NO_FATAL_FAILURE(xConsultar());
  ASSERT_NO_FATAL_FAILURE(xAceitar());
  const std::filesystem::path pacote = pasta / kPastaPacotesNaCasa / xaArquivo("9.0.0");
  ASSERT_EQ(instalador->xoPedidos(), std::vector<std::filesystem::path>{pacote})
      << vista->textoAndamento;
  EXPECT_EQ(instalador->xoConteudos()[0], bytes);
  EXPECT_TRUE(janela.fechouParaReiniciar);
  EXPECT_FALSE(std::filesystem::exists(pasta / "dados-movidos"));
  EXPECT_FALSE(std::filesystem::exists(pasta / "casa-movida"));
  // No home given: the user database's, as root finds it.
  const struct passwd* conta = getpwuid(getuid());
  ASSERT_NE(conta, nullptr);
  EXPECT_EQ(xoPastaPacotesDaConta({}),
            std::filesystem::path(conta->pw_dir) / ".local/share/SuporteVantor/pacotes");
}

// With the window hidden in the notification area the new program starts
// there too.
TEST_F(AtualizacaoPorPacote, EscondidaAVersaoNovaAbreNaBandeja) {
  vista->janelaVisivel = false;
  ASSERT_NO_FATAL_FAILURE(xPublicarPacote("9.0.0", xaArquivo("9.0.0")));
  ASSERT_NO_FATAL_FAILURE(xConsultar());
  ASSERT_NO_FATAL_FAILURE(xAceitar());
  EXPECT_TRUE(janela.fechouParaReiniciar);
  ASSERT_TRUE(xlEsperar([&] { return std::filesystem::exists(pasta / "iniciado"); }));
  std::string argumentos;
  ASSERT_TRUE(xlLerArquivo(pasta / "iniciado", argumentos, 4096));
  EXPECT_EQ(argumentos, "--aguardar-pid=" + std::to_string(xnPidAtual()) + " --bandeja\n");
}

// What was installed is not the checked package: the installer says so
// after comparing as root, or what dpkg has disagrees with the sealed copy
// here (another process of the user renamed another package over the file
// while the administrator was asked). Nothing new starts, and the customer
// is told to have the official package put back, never pointed at the kept
// file, which the user can change.
TEST_F(AtualizacaoPorPacote, InstaladoDiferenteNaoAbreNadaEPedeOPacoteOficial) {
  const std::string pedirOficial =
      ". A versão nova não foi aberta. Avise o administrador do computador: ele deve pedir de "
      "novo à Sistemas Vantor o pacote do Suporte para este computador, conferir o SHA-256 dele "
      "com o publicado e reinstalá-lo (apt install --reinstall) antes de abrir o Suporte outra "
      "vez.";
  struct Caso {
    const char* nome;
    bool trocar;
    ResultadoInstalacao resultado;
    std::string motivo;
  };
  for (const Caso& caso : {
           Caso{"dito pelo instalador", false, ResultadoInstalacao::diferente,
                "o pacote que o sistema instalou não é o que foi conferido (/etc/cron.d/x: o "
                "sistema tem /etc/cron.d/x como arquivo de suporte-vantor, e o pacote conferido "
                "não tem)"},
           Caso{"achado aqui", true, ResultadoInstalacao::instalado,
                "o pacote que o sistema instalou não é o que foi conferido (o md5sums instalado "
                "de suporte-vantor não é o do pacote conferido)"},
       }) {
    SCOPED_TRACE(caso.nome);
    auto servico = std::make_shared<InstaladorPacotesDuplo>();
    servico->resultado = caso.resultado;
    servico->erro = caso.motivo;
    xMontar(servico);
    ASSERT_NO_FATAL_FAILURE(xPublicarPacote("9.0.0", xaArquivo("9.0.0")));
    const std::filesystem::path pacote = pasta / kPastaPacotesNaCasa / xaArquivo("9.0.0");
    const std::filesystem::path outro = pasta / "outro.deb";
    if (caso.trocar) {
      std::ofstream(outro, std::ios::binary) << "!<arch>\n" << std::string(4096, 'x');
      servico->antes = [&] { std::filesystem::rename(outro, pacote); };
    }
    ASSERT_NO_FATAL_FAILURE(xConsultar());
    ASSERT_NO_FATAL_FAILURE(xAceitar());
    ASSERT_EQ(servico->xoConteudos().size(), 1u) << vista->textoAndamento;
    EXPECT_EQ(vista->textoAndamento, "Não deu para atualizar o Suporte: " + caso.motivo + pedirOficial);
    EXPECT_EQ(vista->textoAndamento.find(pacote.string()), std::string::npos);
    EXPECT_EQ(vista->corAndamento, CorTexto(170, 30, 30));
    EXPECT_FALSE(janela.fechouParaReiniciar);
    EXPECT_FALSE(std::filesystem::exists(pasta / "iniciado"));
    ASSERT_NO_FATAL_FAILURE(xAdiadaPor(ComplementoAtualizacao::kAdiarFalhaMs));
  }
}

// Not installed (refused, no agent, no service, failed): the customer reads
// why, where the package is and the SHA-256 it must have, and the package
// stays there whole; nothing restarts, and the offer comes back an hour
// later.
TEST_F(AtualizacaoPorPacote, NaoInstaladoDizPorqueEOndeFicouOPacote) {
  struct Caso {
    const char* nome;
    ResultadoInstalacao resultado;
    std::string erro;
    std::string motivo;
  };
  const std::vector<Caso> casos = {
      {"recusado", ResultadoInstalacao::recusado, "o administrador não autorizou a instalação",
       "o administrador do computador não autorizou a instalação"},
      {"sem agente", ResultadoInstalacao::semAutenticador,
       "pkexec: Error executing command as another user: No authentication agent found.",
       "ninguém pôde ser consultado sobre a senha do administrador (não há agente de "
       "autenticação nesta sessão; pkexec: Error executing command as another user: No "
       "authentication agent found.)"},
      {"sem instalador", ResultadoInstalacao::semServico, "",
       "este computador não tem como instalar a versão nova"},
      {"recusado pelo instalador", ResultadoInstalacao::falhou,
       "o pacote baixado (9.0.0-1~deb12) é do Debian 12, e este computador tem o Debian 13",
       "o pacote baixado (9.0.0-1~deb12) é do Debian 12, e este computador tem o Debian 13"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    std::shared_ptr<InstaladorPacotesDuplo> servico;
    if (caso.resultado != ResultadoInstalacao::semServico) {
      servico = std::make_shared<InstaladorPacotesDuplo>();
      servico->resultado = caso.resultado;
      servico->erro = caso.erro;
    }
    xMontar(servico);  // without an installer at all for "sem instalador"
    ASSERT_NO_FATAL_FAILURE(xPublicarPacote("9.0.0", xaArquivo("9.0.0")));
    ASSERT_NO_FATAL_FAILURE(xConsultar());
    ASSERT_NO_FATAL_FAILURE(xAceitar());
    const std::filesystem::path pacote = pasta / kPastaPacotesNaCasa / xaArquivo("9.0.0");
    EXPECT_EQ(vista->textoAndamento, "Não deu para atualizar o Suporte: " + caso.motivo +
                                         ". A versão nova foi baixada em " + pacote.string() +
                                         "; o administrador pode instalá-la de lá. Antes, "
                                         "confira se o SHA-256 do arquivo é " +
                                         xaSha256Texto(bytes) + ".");
    EXPECT_EQ(vista->corAndamento, CorTexto(170, 30, 30));
    EXPECT_GE(vista->andamentoMostrado, 1);
    std::string guardado;
    EXPECT_TRUE(xlLerArquivo(pacote, guardado, 1 << 20));
    EXPECT_EQ(guardado, bytes);
    EXPECT_FALSE(janela.fechouParaReiniciar);
    EXPECT_FALSE(std::filesystem::exists(pasta / "iniciado"));
    ASSERT_NO_FATAL_FAILURE(xAdiadaPor(ComplementoAtualizacao::kAdiarFalhaMs));
  }
}

}  // namespace
}  // namespace vantor::testes
