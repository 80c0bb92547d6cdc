// A version request against the local support server: the question, the
// download with its retries and stops, and the installation it feeds.

#include <nlohmann/json.hpp>

#include "ContratanteTeste.h"
#include "backup/Compactacao.h"
#include "base/Cripto.h"
#include "base/Texto.h"
#include "contratante/AtualizacaoVantor.h"
#include "contratante/BackupVantor.h"
#include "contratante/PastaSistema.h"
#include "contratante/VersaoContratante.h"
#include "testes/comum/ServidorTeste.h"

namespace vantor::testes {
namespace {

namespace fs = std::filesystem;

// Two lowercase digits per byte, high half first: byte 0x50 becomes "50". The loop variable is
// unsigned on purpose: a signed char of 0x80 or more would give a negative index into the digit
// table. The zip needs this because raw binary is not valid text for a JSON string.
std::string xaHex(const std::string& bytes) {
  static const char* digitos = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digitos[c >> 4];
    hex += digitos[c & 15];
  }
  return hex;
}

class TesteVersaoServidor : public ContratanteTeste {
 protected:
  void SetUp() override {
    ContratanteTeste::SetUp();
    ASSERT_TRUE(servidor.xlAtivo()) << servidor.xaErro();
    fabrica.urlServidor = servidor.xaUrl();
    sistema = xoSistema("Apps");
    // The platform's date is fixed, because the copy folder the update test looks for and the
    // "copy of today" the roll-back needs are both named 20261212.
    plataforma.agora = contratante::xnData("20261212");
    xArquivo(sistema / "pirel/pirel.cfg", "cfg velho");
    std::string erro;
    ASSERT_TRUE(
        contratante::xlGuardarPastaSistema(*local, {sistema, "escolhida pelo cliente"}, erro));
    // One zip with the new configuration.
    xGravar(pasta / "novo.cfg", "cfg novo");
    // The entry is called pirel.cfg although its source is novo.cfg: with the descriptor's
    // destination "pirel" it lands on pirel/pirel.cfg, over the old file.
    ASSERT_TRUE(xlCompactar({ItemZip{pasta / "novo.cfg", "pirel.cfg", 8, false}}, pasta / "p.zip",
                            {}, nullptr, erro));
    zip = xaLer(pasta / "p.zip");
    // Size and hash are taken from the very bytes that will be served, so they agree with the
    // download. The extra braces around the file's fields make "arquivos" an array of one object;
    // without them the JSON library would build a plain object.
    descritor = nlohmann::json{{"sistema", "pirel"},
                               {"versao", "2.0"},
                               {"arquivos",
                                {{{"id", "p1"},
                                  {"nome", "p.zip"},
                                  {"destino", "pirel"},
                                  {"zip", true},
                                  {"tamanho", zip.size()},
                                  {"sha256", xaSha256Texto(zip)}}}}}
                    .dump();
  }
  // Queues the package answer before asking, as the preparation fetches it during the call. The
  // check is an EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
  PreparoVersao xoPreparar() {
    EXPECT_TRUE(servidor.xlResponder({{"caminho", "/api/atualizacao/pacote"},
                                      {"corpo", descritor},
                                      {"cabecalhos", {{"Content-Type", "application/json"}}}}));
    return xoPrepararVersao(&plataforma, "atualizar", "pirel", *local, fabrica, nullptr);
  }
  ResultadoAcaoContratante xoExecutar(const PreparoVersao& preparo) {
    return xoExecutarVersao(&plataforma, "atualizar", "pirel", preparo, *local, fabrica, {},
                            nullptr, EsperasVersao{10});
  }
  // Adds one for each received request on the file path; a record with no "caminho" reads as empty
  // and is not counted.
  int xnPedidosArquivo() {
    int n = 0;
    for (const auto& r : servidor.xoRecebidos())
      n += r.value("caminho", "") == "/api/atualizacao/arquivo";
    return n;
  }

  ServidorTeste servidor;
  ConfigFabrica fabrica;
  fs::path sistema;
  std::string zip, descritor;
};

TEST_F(TesteVersaoServidor, UpdateRetriesAfterErrorsAndInstalls) {
  const PreparoVersao preparo = xoPreparar();
  ASSERT_TRUE(preparo.ok) << preparo.erro;
  EXPECT_EQ(preparo.titulo, "Autorizar a atualização do Pirel?");
  // The package is kept exactly as the server sent it, and the execution receives it inside the
  // same preparation.
  EXPECT_EQ(preparo.pacote, descritor);
  EXPECT_NE(preparo.pergunta.find("para a versão:\n    2.0\n("), std::string::npos)
      << preparo.pergunta;
  EXPECT_NE(preparo.pergunta.find("Antes de autorizar, feche o Pirel em todas as estações."),
            std::string::npos);

  // Two failures are queued ahead of the good answer, so the first and second downloads get HTTP
  // 500 and the third gets the zip.
  ASSERT_TRUE(servidor.xlResponder(
      {{"caminho", "/api/atualizacao/arquivo"}, {"status", 500}, {"vezes", 2}}));
  ASSERT_TRUE(
      servidor.xlResponder({{"caminho", "/api/atualizacao/arquivo"}, {"corpo_hex", xaHex(zip)}}));
  const ResultadoAcaoContratante r = xoExecutar(preparo);
  ASSERT_TRUE(r.ok) << r.resumo;
  EXPECT_EQ(xaLer(sistema / "pirel/pirel.cfg"), "cfg novo");
  // The replaced file was first copied into the folder of the platform's date.
  EXPECT_TRUE(fs::exists(contratante::xoPastaVersoes(sistema) / "20261212/pirel/pirel.cfg"));
  // Two failed attempts and one good one make three.
  EXPECT_EQ(xnPedidosArquivo(), 3);
  EXPECT_NE(xaLog().find("versão: tentativa 2: falha ao baixar p.zip (HTTP 500)"),
            std::string::npos);
}

TEST_F(TesteVersaoServidor, NotFoundStopsAtOnceAndChangesNothing) {
  const PreparoVersao preparo = xoPreparar();
  ASSERT_TRUE(preparo.ok) << preparo.erro;
  // The body carries its own "erro" text, which must show up in the summary after the status code.
  ASSERT_TRUE(servidor.xlResponder({{"caminho", "/api/atualizacao/arquivo"},
                                    {"status", 404},
                                    {"corpo", "{\"erro\":\"arquivo não publicado\"}"}}));
  const ResultadoAcaoContratante r = xoExecutar(preparo);
  EXPECT_EQ(
      r.resumo,
      "Atualização não feita: falha ao baixar p.zip (HTTP 404: arquivo não publicado). Nada foi "
      "alterado no Pirel.");
  // Unlike the 500 above, a 404 is not tried again.
  EXPECT_EQ(xnPedidosArquivo(), 1);
  EXPECT_EQ(xaLer(sistema / "pirel/pirel.cfg"), "cfg velho");
}

TEST_F(TesteVersaoServidor, PreparationFailuresAndRollBack) {
  ASSERT_TRUE(servidor.xlResponder(
      {{"caminho", "/api/atualizacao/pacote"}, {"status", 500}, {"corpo", "x"}}));
  PreparoVersao p = xoPrepararVersao(&plataforma, "atualizar", "pirel", *local, fabrica, nullptr);
  EXPECT_EQ(p.erro, "o servidor não entregou a versão nova (HTTP 500)");
  // No answer is queued for this call: an unknown component is refused by its name.
  EXPECT_EQ(xoPrepararVersao(&plataforma, "atualizar", "outro", *local, fabrica, nullptr).erro,
            "componente de atualização desconhecido: outro");
  // A roll-back asks nothing of the server.
  p = xoPrepararVersao(&plataforma, "voltar", "pirel", *local, fabrica, nullptr);
  EXPECT_EQ(p.erro, "não há cópia de hoje do Pirel em VersoesAntigas: não dá para voltar a versão");
  std::string nome, erro;
  contratante::Manifesto m;
  // The copy is taken while the file still holds "cfg velho", and under the platform's own date,
  // so the next preparation finds it as today's copy.
  ASSERT_TRUE(contratante::xlGuardarCopia(sistema, "pirel", "antes_atualizacao", "2.0",
                                          {"pirel\\pirel.cfg"}, {}, "20261212", nome, m, {}, 0, 100,
                                          erro));
  // Changes the file after the copy; otherwise the last check would pass even if nothing had been
  // restored.
  xArquivo(sistema / "pirel/pirel.cfg", "cfg mexido");
  p = xoPrepararVersao(&plataforma, "voltar", "pirel", *local, fabrica, nullptr);
  ASSERT_TRUE(p.ok) << p.erro;
  EXPECT_EQ(p.titulo, "Autorizar voltar a versão do Pirel?");
  // Nothing has to be downloaded for a roll-back, so the preparation holds no package.
  EXPECT_TRUE(p.pacote.empty());
  const ResultadoAcaoContratante r =
      xoExecutarVersao(&plataforma, "voltar", "pirel", p, *local, fabrica, {}, nullptr);
  EXPECT_TRUE(r.ok) << r.resumo;
  EXPECT_EQ(xaLer(sistema / "pirel/pirel.cfg"), "cfg velho");
}

}  // namespace
}  // namespace vantor::testes
