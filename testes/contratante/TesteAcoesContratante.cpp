/*
 * Checks the tables and texts offered to the client: the list of actions built from the compiled
 * catalogue, the title and description of a backup modality, and the status line about the system
 * folder. The first two tests depend on nothing but the catalogue, so they run without a fixture.
 * The status test reads values kept in the fixture's local store and writes them one at a time, so
 * each reading sees one stored value more than the reading before.
 */
#include "contratante/AcoesContratante.h"

#include "ContratanteTeste.h"
#include "contratante/PastaSistema.h"

namespace vantor::testes {
namespace {

TEST(AcoesContratante, TableOrderButtonsAndOpeningActions) {
  const std::vector<AcaoContratante> acoes = xoAcoesContratante(xoCatalogoCompilado());
  std::vector<std::string> ids, botoesGerais, botoesPirel, aoAbrir;
  for (const AcaoContratante& a : acoes) {
    // A general action has an empty sistema and keeps its bare id. The others get the system
    // appended, which tells limparTemporarios@pirel from limparTemporarios@ferlo.
    ids.push_back(a.id + (a.sistema.empty() ? "" : "@" + a.sistema));
    if (!a.oculta && a.sistema.empty()) botoesGerais.push_back(a.titulo);
    if (!a.oculta && a.sistema == "pirel") botoesPirel.push_back(a.titulo);
    if (a.rodarAoAbrir && !a.pedePasta) aoAbrir.push_back(a.id);
  }
  // The order is checked too, because the indexes used at the end of this test count on it. The
  // last eight entries are the same four actions, first for pirel and then for ferlo.
  EXPECT_EQ(ids, (std::vector<std::string>{
                     "conferirQuorvane", "conferirQuorvaneAoAbrir", "conferirMadrugada",
                     "conferirMadrugadaAoAbrir", "procurarPasta", "escolherPasta",
                     "iniciarQuorvane", "backupsAntigos", "limparTemporarios@pirel",
                     "criarAtalho@pirel", "limparTemporariosConfirmado@pirel",
                     "criarAtalhoSubstituir@pirel", "limparTemporarios@ferlo", "criarAtalho@ferlo",
                     "limparTemporariosConfirmado@ferlo", "criarAtalhoSubstituir@ferlo"}));
  // Of the eight general actions five are visible. The two AoAbrir ones and iniciarQuorvane are
  // hidden.
  EXPECT_EQ(botoesGerais, (std::vector<std::string>{
                              "Conferir o servidor de aplicações", "Conferir backup da madrugada",
                              "Procurar a pasta do sistema", "Escolher a pasta do sistema...",
                              "Backups antigos (Melvo)..."}));
  EXPECT_EQ(botoesPirel, (std::vector<std::string>{"Limpar temporários de relatórios",
                                                   "Criar atalho na área de trabalho"}));
  EXPECT_EQ(aoAbrir,
            (std::vector<std::string>{"conferirQuorvaneAoAbrir", "conferirMadrugadaAoAbrir"}));
  // Positions in the id list above: 5 is escolherPasta, 7 is backupsAntigos, 8 and 12 are
  // limparTemporarios of pirel and of ferlo, 13 is criarAtalho of ferlo.
  EXPECT_TRUE(acoes[5].pedePasta);
  EXPECT_TRUE(acoes[7].abreListaExcluir);
  EXPECT_EQ(acoes[8].descricao, "Apaga os arquivos de pirel/lst/adm com mais de 7 dias");
  EXPECT_EQ(acoes[12].descricao, "Apaga os arquivos de ferlo/lst com mais de 7 dias");
  EXPECT_EQ(acoes[13].descricao, "Cria o atalho \"Ferlo\" na área de trabalho deste usuário");
}

TEST(AcoesContratante, ModalityTextsAndEmptyResult) {
  const Catalogo catalogo = xoCatalogoCompilado();
  EXPECT_EQ(xoTextoModalidade(catalogo, "pirel", "agora"),
            (std::pair<std::string, std::string>{
                "Enviar backup agora",
                "Os dados como estão agora. Antes, feche o Pirel em todos os computadores e o "
                "servidor de aplicações (quorvane)."}));
  EXPECT_EQ(
      xoTextoModalidade(catalogo, "ferlo", "madrugada").second,
      "A cópia que o servidor de aplicações faz de madrugada. Pode enviar com o Ferlo aberto.");
  // A system the catalogue does not know still gets a text, with its id in place of the name and
  // "o sistema" in the closing sentence.
  EXPECT_EQ(xoTextoModalidade(catalogo, "outro", "img").second,
            "As imagens do outro (pasta img). Pode enviar com o sistema aberto.");
  // Modalities are matched with their exact case, so "Madrugada" is as unknown as the empty text
  // and gives a pair of empty texts.
  for (const char* m : {"Madrugada", ""}) {
    EXPECT_EQ(xoTextoModalidade(catalogo, "pirel", m), (std::pair<std::string, std::string>{}));
  }
  const ResultadoAcaoContratante r = xoResultadoAcao(false, "falhou", "");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.acaoSeguinte.empty() && r.opcoes.empty() && !r.guardar &&
              r.tituloRelatorio.empty());
}

class TesteSituacao : public ContratanteTeste {};

TEST_F(TesteSituacao, StatusLineShowsTheStoredFolder) {
  EXPECT_EQ(xaSituacaoContratante(*local),
            "Pasta do sistema: ainda não encontrada (o app procura sozinho no primeiro backup).");
  std::string erro;
  ASSERT_TRUE(local->xlGravarValorContratante("pastaSistema", "/srv/apps/", erro));
  EXPECT_EQ(xaSituacaoContratante(*local), "Pasta do sistema: /srv/apps/");
  // The origin is optional: the line goes in without it above, and once stored it is added in
  // parentheses after the folder.
  ASSERT_TRUE(local->xlGravarValorContratante("origemPastaSistema", "disco /srv", erro));
  EXPECT_EQ(xaSituacaoContratante(*local), "Pasta do sistema: /srv/apps/ (disco /srv)");
}

}  // namespace
}  // namespace vantor::testes
