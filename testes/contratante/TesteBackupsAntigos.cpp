/*
 * Checks the listing and deletion of old backups under the melvo folder, where files sit in year
 * and month folders. The path functions are tested on plain texts; the rest builds a real tree,
 * lists it and deletes chosen paths through the same entry points as the app. The rule that ties
 * the tests together is that the two newest month folders are protected, so a tree needs two newer
 * months before an older one can be deleted. Deletion takes paths as text, so it has to check each
 * one again instead of counting on the listing.
 */
#include "contratante/BackupsAntigos.h"

#include <sys/stat.h>

#include "ContratanteTeste.h"
#include "base/Texto.h"
#include "contratante/PastaSistema.h"

namespace vantor::testes {
namespace {

namespace fs = std::filesystem;
using contratante::xnMesDoCaminho;

class TesteBackupsAntigos : public ContratanteTeste {
 protected:
  void SetUp() override {
    ContratanteTeste::SetUp();
    sistema = xoSistema("Apps");
    melvo = sistema / "melvo";
    std::string erro;
    // Listing and deletion find melvo through the stored system folder, so it has to be stored
    // before either is called.
    ASSERT_TRUE(
        contratante::xlGuardarPastaSistema(*local, {sistema, "escolhida pelo cliente"}, erro));
  }
  static const ItemArquivo* xoAchar(const std::vector<ItemArquivo>& itens,
                                    const std::string& nome) {
    // Looks at one level only; callers go down through filhos themselves. The pointer refers into
    // the given vector and is valid as long as that list is.
    for (const ItemArquivo& i : itens) {
      if (i.nome == nome) return &i;
    }
    return nullptr;
  }
  ResultadoAcaoContratante xoExcluir(const std::vector<std::string>& escolhidos) {
    return xoExcluirSelecionados(&plataforma, "backupsAntigos", "", escolhidos, *local, nullptr);
  }
  fs::path sistema, melvo;
};

TEST(MesDoCaminho, YearAndMonthFoldersOnly) {
  const fs::path raiz = "/srv/Apps/melvo";
  // The code is year times 100 plus month, so 2024/05 gives 202405, for the folder as well as for
  // a file in it. Zero means no month: one digit, month 00 or 13, a year that is not a number, a
  // bare year, or a path that leaves the root.
  const std::vector<std::pair<std::string, int>> casos = {{"/srv/Apps/melvo/2024/05", 202405},
                                                          {"/srv/Apps/melvo/2024/05/x.zip", 202405},
                                                          {"/srv/Apps/melvo/2024/5", 0},
                                                          {"/srv/Apps/melvo/2024/13", 0},
                                                          {"/srv/Apps/melvo/2024/00", 0},
                                                          {"/srv/Apps/melvo/abcd/05", 0},
                                                          {"/srv/Apps/melvo/2024", 0},
                                                          {"/srv/Apps/outro/2024/05", 0},
                                                          {"/srv/Apps/melvo/../melvo2/2024/05", 0}};
  for (const auto& [caminho, codigo] : casos)
    EXPECT_EQ(xnMesDoCaminho(raiz, caminho), codigo) << caminho;
}

TEST_F(TesteBackupsAntigos, TreeProtectsTheTwoNewestMonths) {
  // These sizes feed the totals below. Files written without a text hold one byte, so the total is
  // 5 + 3 for 2023 and 1 each for 2024/05, solto.zip, B.zip and a.zip, which makes 12.
  xArquivo(melvo / "2023/11/a.zip", "12345");
  xArquivo(melvo / "2023/12/b.zip", "123");
  fs::create_directories(melvo / "2024/01");  // an empty month counts
  xArquivo(melvo / "2024/05");                // a file is never a month
  xArquivo(melvo / "solto.zip", "1");
  xArquivo(melvo / "B.zip");
  xArquivo(melvo / "a.zip");
  fs::create_directories(melvo / "fundo/1/2/3/4/5/6");
  xArquivo(melvo / "fundo/1/2/3/4/5/6/perdido.zip", "1234567");
  fs::create_symlink(pasta, melvo / "ligado");
  // The file 2024/05 would be the newest month if it counted. As it does not, the empty folder
  // 2024/01 and 2023/12 are the two protected ones.
  EXPECT_EQ(contratante::xoMesesProtegidos(sistema), (std::vector<int>{202312, 202401}));

  // 1536 bytes are shown as 1,5 KB, with a decimal comma.
  plataforma.livre = 1536;
  const ListaParaExcluir lista =
      xoListarParaExcluir(&plataforma, "backupsAntigos", "pirel", *local, nullptr);
  ASSERT_TRUE(lista.ok) << lista.erro;
  EXPECT_EQ(lista.titulo, "Backups antigos (Melvo)");
  EXPECT_EQ(lista.texto,
            "Marque os arquivos e as pastas que quer EXCLUIR de " + xaTextoCaminho(melvo) +
                ".\nTotal: 12 bytes · livre no disco: 1,5 KB\nOs 2 meses mais recentes "
                "não podem ser excluídos. Pastas marcadas só saem se ficarem vazias.");
  std::vector<std::string> nomes;
  for (const ItemArquivo& i : lista.itens) nomes.push_back(i.nome);
  // Names are sorted without regard to case and with folders and files mixed, so B.zip comes after
  // a.zip and fundo stands between files. The link ligado is not listed.
  EXPECT_EQ(nomes,
            (std::vector<std::string>{"2023", "2024", "a.zip", "B.zip", "fundo", "solto.zip"}));
  const ItemArquivo* ano = xoAchar(lista.itens, "2023");
  ASSERT_NE(ano, nullptr);
  // A year is held back because of a month inside it and says so with its own reason, while the
  // month and the files in it share the other one. November of the same year stays free.
  EXPECT_EQ(ano->motivo, "tem mês recente");
  EXPECT_EQ(ano->tamanho, 8u);
  EXPECT_FALSE(xoAchar(ano->filhos, "11")->protegido);
  EXPECT_EQ(xoAchar(ano->filhos, "12")->motivo, "mês recente");
  EXPECT_EQ(xoAchar(ano->filhos, "12")->filhos[0].motivo, "mês recente");
  EXPECT_FALSE(xoAchar(lista.itens, "solto.zip")->protegido);
  // The time of the file differs from run to run, so just the length of the text is checked.
  EXPECT_EQ(xoAchar(lista.itens, "solto.zip")->dataHora.size(), 16u);
  // Depth 6 is a leaf without contents.
  const ItemArquivo* fundo = xoAchar(lista.itens, "fundo");
  const ItemArquivo* seis = &fundo->filhos[0].filhos[0].filhos[0].filhos[0].filhos[0].filhos[0];
  EXPECT_EQ(seis->nome, "6");
  EXPECT_TRUE(seis->filhos.empty());
  // The 7 bytes of perdido.zip lie below the depth limit and are missing from this size, and from
  // the total of 12 as well.
  EXPECT_EQ(fundo->tamanho, 0u);

  EXPECT_EQ(xoListarParaExcluir(&plataforma, "BackupsAntigos", "", *local, nullptr).erro,
            "ação desconhecida");
  fs::remove_all(melvo);
  EXPECT_EQ(xoListarParaExcluir(&plataforma, "backupsAntigos", "", *local, nullptr).erro,
            "Não há backups em " + xaTextoCaminho(melvo) + ".");
}

TEST_F(TesteBackupsAntigos, DeletionStaysInsideMelvoAndOutOfProtectedMonths) {
  xArquivo(melvo / "2023/05/a.zip", "12345");
  // This file is made read-only further down and still has to be deleted.
  xArquivo(melvo / "2023/05/b.zip", "123");
  // December 2023 and January 2024 are the two newest months here, which leaves May 2023 free to
  // delete.
  xArquivo(melvo / "2023/12/c.zip");
  xArquivo(melvo / "2024/01/d.zip");
  xArquivo(melvo / "2022/x..zip");
  xArquivo(pasta / "fora.zip");
  xArquivo(sistema / "melvo2/e.zip");
  fs::create_symlink(pasta / "fora.zip", melvo / "ligado.zip");
  fs::create_directories(pasta / "externa");
  xArquivo(pasta / "externa/f.zip");
  fs::create_directory_symlink(pasta / "externa", melvo / "atalho");
  ::chmod((melvo / "2023/05/b.zip").c_str(), 0444);
  const std::string m = xaTextoCaminho(melvo);
  // Thirteen paths go in. The first two are deleted, ten are refused, and the one that does not
  // exist adds to neither number.
  const ResultadoAcaoContratante r = xoExcluir({
      m + "/2023/05/a.zip",
      m + "/2023/05/b.zip",
      m + "/2023/12/c.zip",  // protected month
      m,
      xaTextoCaminho(sistema),
      xaTextoCaminho(pasta / "fora.zip"),
      xaTextoCaminho(sistema / "melvo2/e.zip"),  // sibling that merely starts with melvo
      m + "/2022/x..zip",                        // ".." anywhere
      m + "/ligado.zip",                         // a link
      m + "/atalho/f.zip",                       // through a link
      xaTextoCaminho(sistema) + "/MELVO/2023/05/a.zip",
      m + "/2023/05/../12/c.zip",
      m + "/nao-existe.zip",
  });
  // Refused paths do not make the action fail; they are counted in the summary and in the log.
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.resumo,
            "2 arquivo(s) excluído(s) (8 bytes) e 1 pasta(s) vazia(s). 10 ficaram (mês recente "
            "ou fora do melvo).");
  // The folder was not among the chosen paths. It goes because deleting its two files left it
  // empty.
  EXPECT_FALSE(fs::exists(melvo / "2023/05"));
  EXPECT_TRUE(fs::exists(melvo / "2023/12/c.zip"));
  EXPECT_TRUE(fs::exists(pasta / "fora.zip"));
  EXPECT_TRUE(fs::exists(pasta / "externa/f.zip"));
  EXPECT_TRUE(fs::exists(sistema / "melvo2/e.zip"));
  EXPECT_TRUE(fs::exists(melvo / "2022/x..zip"));
  EXPECT_TRUE(fs::exists(melvo / "2023"));  // holds the protected December
  EXPECT_NE(xaLog().find(
                "melvo: excluídos 2 arquivo(s) (8 bytes) e 1 pasta(s); 0 falha(s), 10 recusado(s)"),
            std::string::npos);
}

TEST_F(TesteBackupsAntigos, EmptiedFoldersGoDeepestFirst) {
  xArquivo(melvo / "2021/03/a.zip");
  fs::create_directories(melvo / "2020/vazia");
  xArquivo(melvo / "2020/cheia/b.zip");
  // These two months take the protection. Without them 2021/03 would be among the two newest and
  // could not be deleted.
  xArquivo(melvo / "2024/01/d.zip");
  xArquivo(melvo / "2024/02/e.zip");
  const std::string m = xaTextoCaminho(melvo);
  // The folder 2021/03 is given before the file in it, so the result must not depend on the order
  // of the choice: files have to go before folders are tried.
  const ResultadoAcaoContratante r =
      xoExcluir({m + "/2021/03", m + "/2021/03/a.zip", m + "/2020/vazia", m + "/2020/cheia"});
  EXPECT_TRUE(r.ok);
  // The three folders are 2021/03, its parent 2021, which became empty with it, and 2020/vazia.
  // 2020/cheia still holds a file and stays, without being reported as refused.
  EXPECT_EQ(r.resumo, "1 arquivo(s) excluído(s) (1 bytes) e 3 pasta(s) vazia(s).");
  EXPECT_FALSE(fs::exists(melvo / "2021"));
  EXPECT_FALSE(fs::exists(melvo / "2020/vazia"));
  EXPECT_TRUE(fs::exists(melvo / "2020/cheia/b.zip"));
  // The climb through emptied parents must stop below melvo itself.
  EXPECT_TRUE(fs::exists(melvo));
  EXPECT_EQ(xoExcluirSelecionados(&plataforma, "outra", "", {}, *local, nullptr).resumo,
            "ação desconhecida");
}

TEST(DentroDe, ExactAndLexical) {
  // The paths need not exist, as the comparison works on their text. The root is not inside
  // itself, case counts, and melvo2 is no match for melvo. Doubled slashes and "./" do no harm,
  // but ".." is refused even within a name such as x..y.
  const std::vector<std::pair<std::string, bool>> casos = {
      {"/a/melvo/x", true},  {"/a/melvo/", false},   {"/a/melvo", false},
      {"/a/MELVO/x", false}, {"/a/melvo2/x", false}, {"/a/melvo/../b", false},
      {"/a/melvo//x", true}, {"/a/melvo/./x", true}, {"/a/melvo/x..y", false}};
  for (const auto& [caminho, dentro] : casos) {
    EXPECT_EQ(contratante::xlDentroDe("/a/melvo", caminho), dentro) << caminho;
  }
}

}  // namespace
}  // namespace vantor::testes
