// Self-update mechanics: version texts, the "/baixar/info" validator, the
// query and the checked download against the local support server, the swap
// of an executable in a folder of the test's own, and the removal of what a
// swap leaves.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "app/partes/AtualizacaoApp.h"
#include "base/Cripto.h"
#include "testes/comum/LogTeste.h"
#include "testes/comum/ServidorTeste.h"

namespace vantor::testes {
namespace {

// A file that cannot be opened reads as an empty text, so a comparison with the expected content
// fails instead of throwing.
std::string xaLer(const std::filesystem::path& caminho) {
  std::ifstream entrada(caminho, std::ios::binary);
  std::stringstream texto;
  texto << entrada.rdbuf();
  return texto.str();
}

// The temporary stream closes at the end of the statement, so the content can be read back as soon
// as this returns; an existing file is truncated.
void xGravar(const std::filesystem::path& caminho, const std::string& conteudo) {
  std::ofstream(caminho, std::ios::binary) << conteudo;
}

std::string xaHex(const std::string& bytes) {
  static const char* digitos = "0123456789abcdef";
  std::string hex;
  // The bytes are taken as unsigned because a plain char above 0x7f may be negative and would
  // index outside the digits. For example, 0xC3 gives 12 and 3, so "c3".
  for (unsigned char c : bytes) {
    hex += digitos[c >> 4];
    hex += digitos[c & 15];
  }
  return hex;
}

// Returns an empty path when the folder cannot be created; the fixtures assert on that before they
// write anything. The caller removes the folder.
std::filesystem::path xoPastaNova(const char* nome) {
  const char* base = std::getenv("SUPORTE_AMBIENTE_TESTES");
  std::string modelo =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + nome + "-XXXXXX";
  // mkdtemp replaces the X's inside the buffer itself, so the string must be writable and holds
  // the real path afterwards.
  if (mkdtemp(modelo.data()) == nullptr) return {};
  return modelo;
}

TEST(VersaoApp, SintaxeEComparacao) {
  for (const char* valida : {"1.2.1", "01.002.0003", "1111.2222.3333", "0.0.0"}) {
    EXPECT_TRUE(xlVersaoAppValida(valida)) << valida;
  }
  // Each part takes one to four digits, with exactly three parts and nothing around them:
  // "12345.0.0" fails by one digit and " 1.2.3" by its space.
  for (const char* invalida : {"1.2", "1.2.3.4", "12345.0.0", "1.2.3-beta", "1..2", ".1.2", "1.2.",
                               "", "1.2.a", " 1.2.3", "1.2.3 "}) {
    EXPECT_FALSE(xlVersaoAppValida(invalida)) << invalida;
    // An invalid version on either side compares as equal, so a text that cannot be read never
    // counts as newer or older.
    EXPECT_EQ(xnCompararVersoes(invalida, "1.2.1"), 0) << invalida;
    EXPECT_EQ(xnCompararVersoes("1.2.1", invalida), 0) << invalida;
  }
  struct Caso {
    const char* a;
    const char* b;
    int esperado;
  };
  // Parts compare as numbers, from left to right: 1.10.0 is above 1.9.0 because 10 > 9, although
  // the texts sort the other way, and 01 equals 1. A later part counts only when the earlier ones
  // tie, so 2.0.0 beats 1.9999.9999.
  for (const Caso& caso :
       {Caso{"1.10.0", "1.9.0", 1}, Caso{"1.2.10", "1.2.9", 1}, Caso{"01.2.1", "1.2.1", 0},
        Caso{"1.2.1", "1.2.2", -1}, Caso{"2.0.0", "1.9999.9999", 1}, Caso{"0.0.1", "0.1.0", -1}}) {
    EXPECT_EQ(xnCompararVersoes(caso.a, caso.b), caso.esperado) << caso.a << " x " << caso.b;
  }
}

TEST(InfoApp, ValidacaoNaOrdemDoPrimeiroErro) {
  const std::string sha(64, 'a');
  // Builds a valid answer and overwrites only the given keys, so a case differs from an accepted
  // body just in what it names. A null value stays in the body as null; it does not remove the
  // key.
  const auto corpo = [&](const nlohmann::json& mudancas) {
    nlohmann::json base = {
        {"arquivo", "SuporteVantor"}, {"tamanho", 4096}, {"sha256", sha}, {"versao", "1.2.2"}};
    for (const auto& [chave, valor] : mudancas.items()) base[chave] = valor;
    return base.dump();
  };
  struct Caso {
    std::string corpo;
    std::string erro;  // "" = accepted
  };
  std::string grande = corpo({});
  // The padding goes right after the opening brace, where JSON allows blanks, and brings the body
  // to 4097 bytes. It would still parse, so only its size can refuse it.
  grande.insert(1, std::string(4097 - grande.size(), ' '));
  // Sizes from 1024 to 209715200 are accepted, both ends included, and only as JSON integers:
  // 2048.0 is refused although it is whole. The largest unsigned 64-bit number is there because it
  // would turn into -1 in a signed field. A null "versao" passes but a missing one does not, and
  // the body without it also has a bad hash, which shows that the fields are checked for presence
  // first.
  const std::vector<Caso> casos = {
      {corpo({}), ""},
      {corpo({{"versao", nullptr}}), ""},
      {corpo({{"tamanho", 1024}}), ""},
      {corpo({{"tamanho", 209715200}}), ""},
      {grande, "resposta grande demais"},
      {"{\"arquivo\":", "resposta não é JSON"},
      {"[1,2]", "resposta sem os campos esperados"},
      {R"({"arquivo":"SuporteVantor","tamanho":4096,"sha256":"x"})",
       "resposta sem os campos esperados"},
      {corpo({{"arquivo", "suportevantor"}}), "arquivo publicado não é deste app"},
      {corpo({{"arquivo", "SuporteVantor.exe"}}), "arquivo publicado não é deste app"},
      {corpo({{"arquivo", 7}}), "arquivo publicado não é deste app"},
      {corpo({{"tamanho", 1023}}), "tamanho inválido"},
      {corpo({{"tamanho", 209715201}}), "tamanho inválido"},
      {corpo({{"tamanho", 2048.0}}), "tamanho inválido"},
      {corpo({{"tamanho", "2048"}}), "tamanho inválido"},
      {corpo({{"tamanho", -5}}), "tamanho inválido"},
      {corpo({{"tamanho", 18446744073709551615ull}}), "tamanho inválido"},
      {corpo({{"sha256", std::string(64, 'A')}}), "sha256 inválido"},
      {corpo({{"sha256", std::string(63, 'a')}}), "sha256 inválido"},
      {corpo({{"versao", "1.2"}}), "versao inválida"},
      {corpo({{"versao", 122}}), "versao inválida"},
  };
  for (const Caso& caso : casos) {
    InfoAppPublicado info;
    // A value left from before must not survive a refusal: the 99 has to be back at 0 when the
    // validator fails.
    info.tamanho = 99;
    std::string erro;
    const bool ok = xlValidarInfoApp(caso.corpo, "SuporteVantor", info, erro);
    EXPECT_EQ(ok, caso.erro.empty()) << caso.corpo;
    if (!caso.erro.empty()) {
      EXPECT_EQ(erro, caso.erro) << caso.corpo;
      EXPECT_EQ(info.tamanho, 0);
      EXPECT_TRUE(info.arquivo.empty());
    }
  }
  InfoAppPublicado info;
  std::string erro;
  ASSERT_TRUE(xlValidarInfoApp(corpo({{"versao", nullptr}}), "SuporteVantor", info, erro));
  // A null version is read as an empty text, while the other fields are filled as usual.
  EXPECT_EQ(info.versao, "");
  EXPECT_EQ(info.tamanho, 4096);
  EXPECT_EQ(info.sha256, sha);
  EXPECT_EQ(xaArquivoAppEsperado(), "SuporteVantor");
}

// Sets up a server, a configuration that points at it, a folder for downloads and the description
// of a 5000-byte build. Tests change the server's answers and keep `info` as what the download is
// checked against.
class AtualizacaoServidor : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(servidor.xlAtivo()) << servidor.xaErro();
    fabrica = xoConfigFabrica();
    fabrica.urlServidor = servidor.xaUrl();
    pasta = xoPastaNova("atualizacao");
    ASSERT_FALSE(pasta.empty());
    // This must be the same body that the server produces when told only a size of 5000, since the
    // successful download is compared with it.
    conteudo = xaCorpoPadrao(5000);
    info.arquivo = "SuporteVantor";
    info.tamanho = 5000;
    info.sha256 = xaSha256Texto(conteudo);
    info.versao = "1.2.2";
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a failed removal cannot break the
    // teardown.
    std::error_code erro;
    std::filesystem::remove_all(pasta, erro);
  }
  ServidorTeste servidor;
  ConfigFabrica fabrica;
  std::filesystem::path pasta;
  std::string conteudo;
  InfoAppPublicado info;
};

TEST_F(AtualizacaoServidor, ConsultaPelasRespostasDoServidor) {
  InfoAppPublicado lido;
  std::string erro;
  ASSERT_TRUE(servidor.xlResponderJson("/baixar/info", 404, nullptr, 0, 1));
  EXPECT_FALSE(xlConsultarAppPublicado(fabrica, lido, erro));
  EXPECT_EQ(erro, "nenhum app publicado no servidor");
  ASSERT_TRUE(servidor.xlResponderJson("/baixar/info", 500, nullptr, 0, 1));
  EXPECT_FALSE(xlConsultarAppPublicado(fabrica, lido, erro));
  EXPECT_EQ(erro, "servidor respondeu 500");
  ASSERT_TRUE(servidor.xlResponderJson("/baixar/info", 200,
                                       {{"arquivo", "SuporteVantor"},
                                        {"tamanho", 5000},
                                        {"sha256", info.sha256},
                                        {"versao", "1.2.2"}}));
  ASSERT_TRUE(xlConsultarAppPublicado(fabrica, lido, erro)) << erro;
  EXPECT_EQ(lido.versao, "1.2.2");
  EXPECT_EQ(lido.tamanho, 5000);
  // No token goes with the query.
  bool comToken = true;
  // The flag starts as true, so the check below passes only if the lookup really reports the
  // header as absent.
  xaCabecalho(servidor.xoRecebidos().back(), "Authorization", &comToken);
  EXPECT_FALSE(comToken);

  ConfigFabrica semServidor = fabrica;
  // Nothing is expected to listen on port 1, so the connection itself fails. Only the start of the
  // message is compared, because the rest depends on the cause.
  semServidor.urlServidor = "https://localhost:1";
  EXPECT_FALSE(xlConsultarAppPublicado(semServidor, lido, erro));
  EXPECT_EQ(erro.rfind("sem resposta do servidor: ", 0), 0u) << erro;
}

// Only a file of the announced size and hash stays; every failure leaves
// nothing at the destination. A leftover file there is replaced.
TEST_F(AtualizacaoServidor, DownloadConferidoOuNada) {
  const std::filesystem::path destino = pasta / "novo-1.2.2";
  struct Caso {
    std::string corpo;
    int status;
    std::string erro;
  };
  std::string trocado = conteudo;
  // Flipping one bit keeps the length at 5000, so the size check passes and only the hash can tell
  // the difference.
  trocado[100] ^= 1;
  const std::vector<Caso> casos = {
      {conteudo + "x", 200,
       "o arquivo baixado não tem o tamanho esperado (o servidor pode ter "
       "trocado a versão no meio)"},
      {trocado, 200, "o arquivo baixado não confere (SHA-256 diferente)"},
      {"não há", 404, "servidor respondeu 404"},
  };
  for (const Caso& caso : casos) {
    ASSERT_TRUE(servidor
                    .xoComando({{"cmd", "responder"},
                                {"caminho", "/baixar"},
                                {"status", caso.status},
                                {"corpo_hex", xaHex(caso.corpo)},
                                {"vezes", 1}})
                    .value("ok", false));
    std::string erro;
    EXPECT_FALSE(xlBaixarAppNovo(fabrica, info, destino, nullptr, nullptr, erro));
    EXPECT_EQ(erro, caso.erro);
    EXPECT_FALSE(std::filesystem::exists(destino)) << caso.erro;
  }

  // The flag is already set when the download begins, so it must be given up even though the
  // server has the right body ready.
  std::atomic<bool> cancelar{true};
  ASSERT_TRUE(
      servidor
          .xoComando(
              {{"cmd", "responder"}, {"caminho", "/baixar"}, {"tamanho", 5000}, {"vezes", 1}})
          .value("ok", false));
  std::string erro;
  EXPECT_FALSE(xlBaixarAppNovo(fabrica, info, destino, &cancelar, nullptr, erro));
  EXPECT_EQ(erro, "download falhou: cancelado");
  EXPECT_FALSE(std::filesystem::exists(destino));

  // The old file has other content and another length, so any part of it left behind would show in
  // the comparison below.
  xGravar(destino, "sobra de uma tentativa anterior");
  ASSERT_TRUE(servidor.xoComando({{"cmd", "responder"}, {"caminho", "/baixar"}, {"tamanho", 5000}})
                  .value("ok", false));
  std::uint64_t ultimo = 0;
  ASSERT_TRUE(xlBaixarAppNovo(
      fabrica, info, destino, nullptr,
      [&](std::uint64_t recebido, std::uint64_t) { ultimo = recebido; }, erro))
      << erro;
  EXPECT_EQ(xaLer(destino), conteudo);
  // The last progress call must report the whole size; a report that stopped short would leave a
  // smaller number here.
  EXPECT_EQ(ultimo, 5000u);
}

// The installed program has a subfolder to itself, away from the new file, so that counting the
// entries there shows exactly what a swap adds or leaves.
class Troca : public testing::Test {
 protected:
  void SetUp() override {
    pasta = xoPastaNova("troca");
    ASSERT_FALSE(pasta.empty());
    exe = pasta / "instalado" / "SuporteVantor";
    std::filesystem::create_directories(exe.parent_path());
    xGravar(exe, "programa velho");
    // The new file is written without execute permission, so the 0755 found after a swap cannot
    // come from its own mode.
    chmod(exe.c_str(), 0755);
    novo = pasta / "novo-1.2.2";
    xGravar(novo, "programa novo");
    marcaLog.xMarcar();
  }
  void TearDown() override {
    std::error_code erro;
    std::filesystem::remove_all(pasta, erro);
  }
  std::filesystem::path pasta, exe, novo;
  MarcaLog marcaLog;
};

TEST_F(Troca, NovoNoLugarVelhoComoAntigoEApagadoNoProximoInicio) {
  EXPECT_EQ(xoCaminhoExeAntigo(exe), pasta / "instalado" / "SuporteVantor.antigo");
  std::string erro;
  ASSERT_TRUE(xlTrocarExecutavel(novo, exe, erro)) << erro;
  EXPECT_EQ(xaLer(exe), "programa novo");
  EXPECT_EQ(xaLer(xoCaminhoExeAntigo(exe)), "programa velho");
  EXPECT_TRUE(std::filesystem::exists(novo));  // the caller removes it
  struct stat estado {};
  ASSERT_EQ(stat(exe.c_str(), &estado), 0);
  EXPECT_EQ(estado.st_mode & 07777, 0755u);
  // Nothing else is left in the folder (no temporary file).
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(exe.parent_path()),
                          std::filesystem::directory_iterator()),
            2);

  xApagarSobraAtualizacao(exe);
  EXPECT_FALSE(std::filesystem::exists(xoCaminhoExeAntigo(exe)));
  xApagarSobraAtualizacao(exe);  // nothing left: nothing logged
  const std::string log = marcaLog.xaTexto();
  // The first and the last occurrence being the same means at most one; as both would also match
  // when the text is absent, the check after it asks for at least one.
  EXPECT_EQ(log.find("atualização: cópia antiga do programa apagada"),
            log.rfind("atualização: cópia antiga do programa apagada"));
  EXPECT_NE(log.find("atualização: cópia antiga do programa apagada"), std::string::npos);
}

TEST_F(Troca, FalhasDeixamOProgramaComoEstava) {
  // The copy of the previous swap cannot be removed (a folder with content).
  std::filesystem::create_directories(xoCaminhoExeAntigo(exe) / "preso");
  std::string erro;
  // The swap must clear the old copy's path first; as it cannot, it stops before touching the
  // installed program.
  EXPECT_FALSE(xlTrocarExecutavel(novo, exe, erro));
  EXPECT_EQ(erro, "a cópia antiga de uma atualização anterior ainda está em uso (" +
                      xoCaminhoExeAntigo(exe).string() + ")");
  EXPECT_EQ(xaLer(exe), "programa velho");

  // The cleanup meets the same obstacle and reports it in the log only, since it returns nothing.
  xApagarSobraAtualizacao(exe);
  EXPECT_NE(
      marcaLog.xaTexto().find("atualização: a cópia antiga ainda não pôde ser apagada: "),
      std::string::npos);
  // Without this the next swap would fail again for the old copy, not for the missing new file.
  std::filesystem::remove_all(xoCaminhoExeAntigo(exe));

  // The new file is gone: nothing changes, nothing is left.
  std::filesystem::remove(novo);
  EXPECT_FALSE(xlTrocarExecutavel(novo, exe, erro));
  EXPECT_EQ(erro.rfind("não deu para gravar o programa novo (", 0), 0u) << erro;
  EXPECT_EQ(xaLer(exe), "programa velho");
  // One entry means that the program was not left under its old-copy name and that no partial copy
  // remains.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(exe.parent_path()),
                          std::filesystem::directory_iterator()),
            1);
}

// A packaged install takes only this program's package of the published
// version for this machine, built for one Debian release: a Debian
// revision, the release and a binNMU suffix may follow the version, nothing
// else.
TEST(InfoApp, PacoteDoAppPeloNome) {
  // The names are built for the machine that runs the test, so the table holds on any
  // architecture; a later row picks one that is sure to differ.
  const std::string arq = "_" + xaArquiteturaDebian() + ".deb";
  ASSERT_FALSE(xaArquiteturaDebian().empty());
  struct Caso {
    std::string arquivo;
    std::string versao;
    std::string debian;  // the release the name is for; "" when refused
  };
  // The version in the name must match as text, so "1.3.00" is not 1.3.0, and an empty wanted
  // version matches nothing. The release needs a revision before it and digits after it, and four
  // digits are too many. The row with "/../" keeps path separators out of a name that is later
  // used as a file name.
  const std::vector<Caso> casos = {
      {"suporte-vantor_1.3.0-1~deb13" + arq, "1.3.0", "13"},
      {"suporte-vantor_1.3.0-1~deb12" + arq, "1.3.0", "12"},
      {"suporte-vantor_1.3.0-2~deb12+b1" + arq, "1.3.0", "12"},
      {"suporte-vantor_1.3.0-1.1~deb13+b12" + arq, "1.3.0", "13"},
      // Without a release (the names of the builds before there was one
      // for each release): for no release.
      {"suporte-vantor_1.3.0" + arq, "1.3.0", ""},
      {"suporte-vantor_1.3.0-1" + arq, "1.3.0", ""},
      {"suporte-vantor_1.3.0+b2" + arq, "1.3.0", ""},
      {"suporte-vantor_1.3.0~deb13" + arq, "1.3.0", ""},
      {"suporte-vantor_1.3.0-1~deb" + arq, "1.3.0", ""},
      {"suporte-vantor_1.3.0-1~deb1300" + arq, "1.3.0", ""},
      {"suporte-vantor_1.3.0-1~deb13x" + arq, "1.3.0", ""},
      {"suporte-vantor_1.3.0-1~deb13+b" + arq, "1.3.0", ""},
      {"suporte-vantor_1.3.0-~deb13" + arq, "1.3.0", ""},
      {"suporte-vantor_1.3.0-1/../x~deb13" + arq, "1.3.0", ""},
      {"suporte-vantor_1.3.0-1~deb13" + arq, "1.3.1", ""},
      {"suporte-vantor_1.3.00-1~deb13" + arq, "1.3.0", ""},
      {"suporte-vantor_1.3.0.1-1~deb13" + arq, "1.3.0", ""},
      {"suporte-vantor_1.3.0-1~deb13_all.deb", "1.3.0", ""},
      {"suporte-vantor_1.3.0-1~deb13_" +
           std::string(xaArquiteturaDebian() == "amd64" ? "arm64" : "amd64") + ".deb",
       "1.3.0", ""},
      {"outro-pacote_1.3.0-1~deb13" + arq, "1.3.0", ""},
      {"SuporteVantor", "1.3.0", ""},
      {"suporte-vantor_1.3.0-1~deb13" + arq, "", ""},
  };
  for (const Caso& caso : casos) {
    EXPECT_EQ(xaDebianDoPacote(caso.arquivo, caso.versao), caso.debian)
        << caso.arquivo << " / " << caso.versao;
    // This computer is taken as release 13, so a well-formed name for 12 is understood by the
    // first function and still refused by this one.
    EXPECT_EQ(xlArquivoPacoteDoApp(caso.arquivo, caso.versao, "13"), caso.debian == "13")
        << caso.arquivo;
  }
  // With the computer's own release unknown, even a well-formed name is refused.
  EXPECT_FALSE(xlArquivoPacoteDoApp("suporte-vantor_1.3.0-1~deb13" + arq, "1.3.0", ""));
}

TEST(InfoApp, VersaoDoDebianPeloOsRelease) {
  // Values count with double quotes, single quotes or none, and the last line needs no line break.
  // ID must be debian itself: ID_LIKE is not enough. A dotted number, zero and four digits all
  // give the empty answer.
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"PRETTY_NAME=\"Debian GNU/Linux 13 (trixie)\"\nNAME=\"Debian GNU/Linux\"\n"
       "VERSION_ID=\"13\"\nVERSION=\"13 (trixie)\"\nVERSION_CODENAME=trixie\nID=debian\n",
       "13"},
      {"ID=debian\nVERSION_ID=12\n", "12"},
      {"ID='debian'\nVERSION_ID='12'", "12"},
      // testing and unstable give no number; other systems are not Debian.
      {"PRETTY_NAME=\"Debian GNU/Linux forky/sid\"\nID=debian\nVERSION_CODENAME=forky\n", ""},
      {"ID=ubuntu\nID_LIKE=debian\nVERSION_ID=\"24.04\"\n", ""},
      {"ID=debian\nVERSION_ID=\"13.1\"\n", ""},
      {"ID=debian\nVERSION_ID=\"0\"\n", ""},
      {"ID=debian\nVERSION_ID=\"1234\"\n", ""},
      {"", ""},
  };
  for (const auto& [texto, esperado] : casos) EXPECT_EQ(xaVersaoDebian(texto), esperado) << texto;
  // This machine's own answer is one of those forms.
  const std::string daqui = xaVersaoDebianDoSistema();
  EXPECT_TRUE(daqui.empty() || daqui.find_first_not_of("0123456789") == std::string::npos) << daqui;
}

}  // namespace
}  // namespace vantor::testes
