/*
 * Checks switching the program's automatic start on and off: a path becomes a quoted command line,
 * the line goes into a desktop entry, and reading the entry has to give the same line back. The
 * fixture sends XDG_CONFIG_HOME, and XDG_DATA_HOME where pictures matter, into the test's folder,
 * so the user's own settings are left alone. Some tests call the text functions directly; the
 * others go through xlDefinirInicioComWindows and look at the files it leaves. Several written
 * entries are also handed to desktop-file-validate, which must exist at the path used here.
 */
#include <cstdlib>
#include <optional>

#include "base/Arquivos.h"
#include "base/ExecucaoProcesso.h"
#include "base/InicioAutomatico.h"
#include "base/Sistema.h"
#include "base/Texto.h"
#include "testes/comum/PastaTeste.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;

// Points XDG_CONFIG_HOME at the test's folder and puts it back afterwards.
class InicioAutomatico : public testes::PastaTeste {
 protected:
  // The base goes first because the new value is built from pasta. The old value is copied into a
  // string before setenv, which may invalidate the pointer getenv returned.
  void SetUp() override {
    PastaTeste::SetUp();
    if (const char* antes = std::getenv("XDG_CONFIG_HOME")) anterior = antes;
    ::setenv("XDG_CONFIG_HOME", (pasta / "config").c_str(), 1);
  }
  void TearDown() override {
    xRestaurar("XDG_CONFIG_HOME", anterior);
    // Without the flag, a test that left XDG_DATA_HOME alone would unset it here, since an empty
    // dadosAnterior reads as "was not set".
    if (dadosTrocados) xRestaurar("XDG_DATA_HOME", dadosAnterior);
    PastaTeste::TearDown();
  }
  // No value means the variable did not exist, so it is removed again; one that was set but empty
  // comes back empty.
  static void xRestaurar(const char* nome, const std::optional<std::string>& valor) {
    if (valor) {
      ::setenv(nome, valor->c_str(), 1);
    } else {
      ::unsetenv(nome);
    }
  }
  // Points XDG_DATA_HOME (the user's icon theme) at the test's folder too.
  void xDadosNaPasta() {
    // One call per test: a second would save the test's folder as the value to restore.
    if (const char* antes = std::getenv("XDG_DATA_HOME")) dadosAnterior = antes;
    dadosTrocados = true;
    ::setenv("XDG_DATA_HOME", (pasta / "dados").c_str(), 1);
  }
  // desktop-file-validate's verdict on an entry: "" when it accepts it.
  std::string xaValidar(const fs::path& arquivo) {
    const ResultadoProcesso r = xoExecutarProcesso("/usr/bin/desktop-file-validate",
                                                   {xaTextoCaminho(arquivo)}, 30, nullptr, nullptr);
    // The start error becomes the verdict, so a missing tool is not mistaken for a rejected entry.
    if (!r.iniciou) return r.erro;
    // Exit code 0 is not enough: output of any kind, such as a warning, counts as a refusal.
    return r.codigo == 0 && r.saida.empty()
               ? ""
               : r.saida + " (código " + std::to_string(r.codigo) + ")";
  }

  std::optional<std::string> anterior;
  std::optional<std::string> dadosAnterior;
  bool dadosTrocados = false;
  const fs::path arquivo() { return pasta / "config" / "autostart" / "SuporteVantor.desktop"; }
};

TEST_F(InicioAutomatico, LinhaDeInicioCitadaSoQuandoPreciso) {
  const std::pair<std::string, std::string> casos[] = {
      {"/opt/suporte/SuporteVantor", "/opt/suporte/SuporteVantor --bandeja"},
      {"/home/joão/bin/suporte", "/home/joão/bin/suporte --bandeja"},
      {"/opt/100%/suporte", "/opt/100%%/suporte --bandeja"},
      {"/home/u/Meus Programas/suporte", "\"/home/u/Meus Programas/suporte\" --bandeja"},
      {"/a/\"x\"/b", "\"/a/\\\"x\\\"/b\" --bandeja"},
      {"/a/$HOME/`id`/c\\d", "\"/a/\\$HOME/\\`id\\`/c\\\\d\" --bandeja"},
      {"/a/(x)/b;c", "\"/a/(x)/b;c\" --bandeja"},
      {"/a b/50%", "\"/a b/50%%\" --bandeja"},
      {"/a/it's", "\"/a/it's\" --bandeja"},
  };
  for (const auto& [caminho, linha] : casos) EXPECT_EQ(xaLinhaInicioComWindows(caminho), linha);
}

TEST_F(InicioAutomatico, LigarLerDesligar) {
  // A marker text, to show that success leaves erro as it was.
  std::string erro = "intocado";
  ASSERT_TRUE(xlDefinirInicioComWindows(true, erro)) << erro;
  EXPECT_EQ(erro, "intocado");
  ASSERT_TRUE(fs::is_regular_file(arquivo()));
  EXPECT_EQ(xaInicioComWindowsGravado(),
            xaLinhaInicioComWindows(xaTextoCaminho(xoExecutavelAtual())));
  EXPECT_EQ(xaValidar(arquivo()), "");
  // Desktops skip the entry once the program is gone.
  EXPECT_NE(xaLer(arquivo()).find("\nTryExec=" + xaTextoCaminho(xoExecutavelAtual()) + "\n"),
            std::string::npos)
      << xaLer(arquivo());

  // Switching on again replaces the entry; off twice in a row succeeds.
  ASSERT_TRUE(xlDefinirInicioComWindows(true, erro)) << erro;
  EXPECT_TRUE(xlDefinirInicioComWindows(false, erro)) << erro;
  EXPECT_FALSE(fs::exists(arquivo()));
  EXPECT_EQ(xaInicioComWindowsGravado(), "");
  // There is no file left to delete by now, and that still counts as success.
  EXPECT_TRUE(xlDefinirInicioComWindows(false, erro)) << erro;
  EXPECT_EQ(erro, "intocado");
}

// Paths with every kind of character the quoting and the key-file escapes
// deal with: each entry passes the validator and reads back as written.
TEST_F(InicioAutomatico, EntradaValidaParaCaminhosDificeis) {
  const std::string caminhos[] = {
      "/opt/suporte/SuporteVantor",
      "/home/joão/Área de Trabalho/suporte",
      "/a b/\"x\"/$y/`z`/c\\d/50%/e",
      "/a\tb/c",
      "/a\nb/c",
      " /começa com branco",
  };
  fs::create_directories(arquivo().parent_path());
  for (const std::string& caminho : caminhos) {
    std::string conteudo, erro;
    // Tab and line feed are accepted in a path because the key file can write them as escapes.
    ASSERT_TRUE(xlMontarEntradaInicio(caminho, conteudo, erro)) << erro;
    // A raw tab would mean the escape was skipped. Line feeds cannot be searched for this way,
    // since they end the entry's own lines; the read-back below covers them.
    EXPECT_EQ(conteudo.find_first_of("\t\r"), std::string::npos) << caminho;
    EXPECT_EQ(xaLinhaDaEntradaInicio(conteudo), xaLinhaInicioComWindows(caminho)) << caminho;
    xGravar(arquivo(), conteudo);
    EXPECT_EQ(xaValidar(arquivo()), "") << caminho;
    // The same comparison as above, this time through the file on disk.
    EXPECT_EQ(xaInicioComWindowsGravado(), xaLinhaInicioComWindows(caminho)) << caminho;
  }
  // Other control bytes, DEL and bytes that are not UTF-8 have no way into an entry, so building
  // it fails with one fixed message.
  for (const std::string& caminho :
       {std::string("/a\x01/b"), std::string("/a\x7f"), std::string("/a/\xff\xfe")}) {
    std::string conteudo, erro;
    EXPECT_FALSE(xlMontarEntradaInicio(caminho, conteudo, erro));
    EXPECT_EQ(erro,
              "o caminho do executável não pode ser escrito numa entrada de início automático");
  }
}

TEST_F(InicioAutomatico, LeituraDeEntradasDeOutros) {
  // Reading tolerates CRLF endings, comments and blanks around the equals sign, and takes the
  // first Exec of the [Desktop Entry] group. An Exec in another group, an unknown escape such as
  // \q, a lone backslash at the end or a missing key gives "", the same answer as for no entry.
  const std::pair<std::string, std::string> casos[] = {
      {"[Desktop Entry]\r\nType=Application\r\nExec = /x/y --bandeja\r\n", "/x/y --bandeja"},
      {"# comentário\n[Desktop Entry]\nExec=\"/a b\" --bandeja\nExec=/outro\n",
       "\"/a b\" --bandeja"},
      // Hidden=true is how a desktop switches an autostart entry off.
      {"[Desktop Entry]\nExec=/x/y --bandeja\nHidden=true\n", ""},
      {"[Desktop Entry]\nExec=/x/y --bandeja\nHidden=false\n", "/x/y --bandeja"},
      {"[Desktop Action nova]\nExec=/x/y\n", ""},
      {"[Desktop Entry]\nExec=/x\\q/y\n", ""},
      {"[Desktop Entry]\nExec=/x/y\\\n", ""},
      {"[Desktop Entry]\nType=Application\n", ""},
      {"", ""},
  };
  for (const auto& [conteudo, linha] : casos)
    EXPECT_EQ(xaLinhaDaEntradaInicio(conteudo), linha) << conteudo;
  EXPECT_EQ(xaInicioComWindowsGravado(), "");  // no file at all
}

// With the program's picture: it goes into the user's icon theme before the
// entry names it, and leaves with the entry.
TEST_F(InicioAutomatico, IconeInstaladoENomeadoNaEntrada) {
  xDadosNaPasta();
  // Plain text stands in for the PNG bytes: the pictures are stored as given, so the comparison
  // below needs no real image.
  const std::vector<ImagemIconeApp> icones = {{48, "png de 48"}, {128, "png de 128"}};
  std::string erro;
  ASSERT_TRUE(xlDefinirInicioComWindows(true, icones, erro)) << erro;
  std::string entrada;
  ASSERT_TRUE(xlLerArquivo(arquivo(), entrada, 65536));
  EXPECT_NE(entrada.find("\nIcon=SuporteVantor\n"), std::string::npos) << entrada;
  EXPECT_EQ(xaValidar(arquivo()), "");
  for (const ImagemIconeApp& icone : icones) {
    const fs::path caminho = pasta / "dados" / "icons" / "hicolor" /
                             (std::to_string(icone.lado) + "x" + std::to_string(icone.lado)) /
                             "apps" / "SuporteVantor.png";
    // The path is spelled out by hand above, for example
    // icons/hicolor/48x48/apps/SuporteVantor.png, so that a change of layout in xoArquivoIconeApp
    // shows up here.
    EXPECT_EQ(xoArquivoIconeApp(icone.lado, erro), caminho);
    std::string bytes;
    EXPECT_TRUE(xlLerArquivo(caminho, bytes, 1024) && bytes == icone.png) << caminho;
  }
  // Without pictures the entry names none.
  ASSERT_TRUE(xlDefinirInicioComWindows(true, erro)) << erro;
  // The entry is rewritten whole, so the Icon line of the earlier call does not survive.
  ASSERT_TRUE(xlLerArquivo(arquivo(), entrada, 65536));
  EXPECT_EQ(entrada.find("Icon="), std::string::npos) << entrada;

  ASSERT_TRUE(xlDefinirInicioComWindows(false, icones, erro)) << erro;
  EXPECT_FALSE(fs::exists(arquivo()));
  EXPECT_FALSE(fs::exists(xoArquivoIconeApp(48, erro)));
  EXPECT_FALSE(fs::exists(xoArquivoIconeApp(128, erro)));

  // A picture that cannot be written: no entry naming it.
  fs::remove_all(pasta / "dados" / "icons" / "hicolor" / "48x48");
  // A plain file holding the folder's name makes creating 48x48 fail whatever rights the test runs
  // with.
  xGravar(pasta / "dados" / "icons" / "hicolor" / "48x48", "não é uma pasta");
  EXPECT_FALSE(xlDefinirInicioComWindows(true, icones, erro));
  EXPECT_TRUE(xlComecaCom(erro, "não foi possível criar a pasta do ícone ")) << erro;
  // The entry was removed further up, so finding none here shows that the failed call stopped
  // before writing it.
  EXPECT_FALSE(fs::exists(arquivo()));
}

// A packaged install: the icon is the system theme's, so the entry names it
// and nothing goes into the user's theme.
TEST_F(InicioAutomatico, PacoteNomeiaOIconeInstaladoSemGravar) {
  xDadosNaPasta();
  const std::vector<ImagemIconeApp> icones = {{48, "png de 48"}, {128, "png de 128"}};
  std::string erro;
  ASSERT_TRUE(xlDefinirInicioComWindows(true, icones, true, erro)) << erro;
  const std::string entrada = xaLer(arquivo());
  EXPECT_NE(entrada.find("\nIcon=SuporteVantor\n"), std::string::npos) << entrada;
  // The data folder itself must be absent, so even an empty theme folder left behind would fail
  // the test.
  EXPECT_FALSE(fs::exists(pasta / "dados")) << "nada gravado no tema do usuário";
  EXPECT_EQ(xaValidar(arquivo()), "");
  ASSERT_TRUE(xlDefinirInicioComWindows(false, icones, true, erro)) << erro;
  EXPECT_FALSE(fs::exists(arquivo()));
}

TEST_F(InicioAutomatico, PastaImpossivel) {
  fs::create_directories(pasta / "config");
  // A plain file where the autostart folder belongs blocks the entry. Only the start of the
  // message is compared, since the rest depends on the test's folder.
  xGravar(pasta / "config" / "autostart", "não é uma pasta");
  std::string erro;
  EXPECT_FALSE(xlDefinirInicioComWindows(true, erro));
  EXPECT_TRUE(xlComecaCom(erro, "não foi possível abrir a pasta de início automático ")) << erro;
}

}  // namespace
}  // namespace vantor
