/*
 * Checks replacing program files and going back to the copy saved the same day: the test made
 * before files are touched, the swap of a single file, and the rollback as a whole. A rollback
 * finds today's copy in VersoesAntigas, checks it against its manifest, saves the present state
 * and then swaps file by file, undoing the swaps if one fails. The fixture starts with files
 * reading velho-, and xaAtualizar copies them and writes novo-, so the contents tell which version
 * is live after a call.
 */
#include <sys/stat.h>

#include <fstream>
#include <map>

#include "ContratanteTeste.h"
#include "base/Texto.h"
#include "contratante/AtualizacaoVantor.h"
#include "contratante/BackupVantor.h"

namespace vantor::testes {
namespace {

namespace fs = std::filesystem;
using namespace vantor::contratante;

// Puts a lowercase hash in capitals, which the swap treats as a different hash, so a test gets a
// mismatch without damaging a file.
std::string xaHexMaiusculo(std::string texto) {
  for (char& c : texto) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return texto;
}

class TesteTrocaVersao : public ContratanteTeste {
 protected:
  void SetUp() override {
    ContratanteTeste::SetUp();
    sistema = xoSistema("Apps");
    // The clock has to show the same day that xaAtualizar gives its copy, because a rollback looks
    // for a copy from today.
    plataforma.agora = xnData("20261212");
    for (const char* n : {"a", "b", "c", "d", "e"})
      xArquivo(sistema / "pirel" / (std::string(n) + ".dat"), std::string("velho-") + n);
  }
  // Manifest names join folder and file with a backslash, here too; xoCaminhoRel turns such a name
  // into a real path.
  static std::vector<std::string> xoTodos() {
    return {"pirel\\a.dat", "pirel\\b.dat", "pirel\\c.dat", "pirel\\d.dat", "pirel\\e.dat"};
  }
  // Today's copy before an update, then the "update" writes new contents.
  std::string xaAtualizar() {
    std::string nome, erro;
    Manifesto m;
    EXPECT_TRUE(xlGuardarCopia(sistema, "pirel", "antes_atualizacao", "2.0", xoTodos(), {},
                               "20261212", nome, m, {}, 0, 100, erro))
        << erro;
    for (const char* n : {"a", "b", "c", "d", "e"})
      xArquivo(sistema / "pirel" / (std::string(n) + ".dat"), std::string("novo-") + n);
    return nome;
  }
  std::string xaConteudo(const char* n) {
    return xaLer(sistema / "pirel" / (std::string(n) + ".dat"));
  }
  std::string xaHash(const fs::path& p) {
    std::string h;
    std::uint64_t t = 0;
    xlHash(p, h, t);
    return h;
  }
  fs::path sistema;
};

TEST_F(TesteTrocaVersao, OpenFilesAndRunningServerRefuseBeforeAnythingChanges) {
  std::string erro;
  // The callback says where quorvane runs, and a non-empty answer blocks the change of nodra.
  // Passing no callback leaves that check out, as the next call shows.
  EXPECT_FALSE(xlPodeMexer(
      plataforma, sistema, "nodra", {}, [] { return std::string("10.0.0.9"); }, {}, 70, erro));
  EXPECT_EQ(
      erro,
      "O servidor de aplicações (quorvane) está em execução (10.0.0.9). Feche o Pirel e o Ferlo em "
      "todas as estações e pare o servidor de aplicações (quorvane); depois peça de novo ao "
      "suporte.");
  EXPECT_TRUE(xlPodeMexer(plataforma, sistema, "nodra", {}, {}, {}, 70, erro));

  std::vector<std::string> arquivos;
  // Seven open files give five names and a count of the rest, 7 - 5 = 2. The repeated and the
  // missing name added below do not raise it.
  for (int i = 0; i < 7; ++i) {
    const std::string rel = "pirel\\f" + std::to_string(i) + ".dat";
    xArquivo(xoCaminhoRel(sistema, rel));
    plataforma.emUso.insert(xoCaminhoRel(sistema, rel));
    arquivos.push_back(rel);
  }
  arquivos.push_back("pirel\\f0.dat");          // listed twice: reported once
  arquivos.push_back("pirel\\nao-existe.dat");  // missing: not reported
  EXPECT_FALSE(xlPodeMexer(plataforma, sistema, "pirel", arquivos, {}, {}, 70, erro));
  EXPECT_EQ(
      erro,
      "Há arquivos do sistema abertos: pirel\\f0.dat, pirel\\f1.dat, pirel\\f2.dat, pirel\\f3.dat, "
      "pirel\\f4.dat e mais 2. Feche o Pirel em todas as estações; depois peça de novo ao "
      "suporte.");
}

TEST_F(TesteTrocaVersao, SwapIsVerifiedAndLeavesNoTemporary) {
  const fs::path novo = pasta / "novo.bin";
  xGravar(novo, "conteudo novo");
  // Made read-only next: the swap has to replace it anyway and leave it writable by its owner.
  const fs::path destino = sistema / "pirel/a.dat";
  ::chmod(destino.c_str(), 0444);
  std::string erro;
  const std::string hash = xaHash(novo);
  // The hash does not match, yet the old contents survive and the temporary beside the file is
  // gone, so a refused swap leaves no trace.
  EXPECT_FALSE(xlTrocar(novo, destino, xaHexMaiusculo(hash), erro));
  EXPECT_EQ(erro, "o arquivo gravado em " + xaTextoCaminho(destino) + " não confere");
  EXPECT_EQ(xaConteudo("a"), "velho-a");
  EXPECT_FALSE(fs::exists(sistema / "pirel/a.dat.zorbe"));
  ASSERT_TRUE(xlTrocar(novo, destino, hash, erro)) << erro;
  EXPECT_EQ(xaConteudo("a"), "conteudo novo");
  EXPECT_NE(xnModo(destino) & 0200, 0u);
  EXPECT_FALSE(fs::exists(sistema / "pirel/a.dat.zorbe"));
}

TEST_F(TesteTrocaVersao, SwappedFileIsAProgramOnlyWhenOneOfTheTwoIs) {
  struct Caso {
    mode_t origem;
    int destino;  // -1: no live file yet
    mode_t esperado;
  };
  // The result is 0755 or 0644, not a copy of either mode. Being executable on one side is enough:
  // 0700 over 0600 gives 0755, while 0600 over 0444 gives 0644.
  const Caso casos[] = {{0777, -1, 0755},   {0666, -1, 0644},   {0644, 0777, 0755},
                        {0666, 0666, 0644}, {0700, 0600, 0755}, {0600, 0444, 0644}};
  int n = 0;
  for (const Caso& c : casos) {
    const fs::path origem = pasta / ("origem" + std::to_string(n));
    // The number moves on here, after both names have used it, so each case gets its own pair of
    // files.
    const fs::path destino = sistema / "pirel" / ("alvo" + std::to_string(n++));
    xGravar(origem, "novo");
    ::chmod(origem.c_str(), c.origem);
    if (c.destino >= 0) {
      xGravar(destino, "velho");
      ::chmod(destino.c_str(), static_cast<mode_t>(c.destino));
    }
    std::string erro;
    ASSERT_TRUE(xlTrocar(origem, destino, xaHash(origem), erro)) << erro;
    EXPECT_EQ(xnModo(destino), c.esperado) << std::oct << c.origem << " sobre " << c.destino;
  }
}

TEST_F(TesteTrocaVersao, RollBackRestoresTodaysCopy) {
  const std::string copia = xaAtualizar();
  // Created after the copy and so not in its manifest; the rollback leaves such a file in place.
  xArquivo(sistema / "pirel/criado-hoje.dat");
  fs::remove(sistema / "pirel/e.dat");  // put back although it is gone now
  std::vector<int> passos;
  std::map<int, std::string> registradas;  // stages the shut-down would wait for
  const ResultadoAcaoContratante r =
      xoVoltarVersao(plataforma, sistema, "pirel", {}, [&](int p, const std::string&) {
        // Progress is reported from inside the rollback, so the callback can see which stage is
        // registered at that percentage.
        passos.push_back(p);
        registradas[p] = plataforma.etapas.xaAtivas();
      });
  ASSERT_TRUE(r.ok) << r.resumo;
  for (const char* n : {"a", "b", "c", "d", "e"})
    EXPECT_EQ(xaConteudo(n), std::string("velho-") + n);
  EXPECT_TRUE(fs::exists(sistema / "pirel/criado-hoje.dat"));
  // Compares the beginning, since the summary goes on with the name of a second copy folder that
  // the test does not know.
  EXPECT_EQ(r.resumo.rfind(
                "Pirel voltou para a versão de antes da atualização de hoje (VersoesAntigas/" +
                    copia + "): 5 arquivos. O estado de antes de voltar ficou em VersoesAntigas/",
                0),
            0u)
      << r.resumo;
  EXPECT_EQ(passos.front(), 2);
  EXPECT_EQ(passos.back(), 100);
  // Below 60 no stage is registered. From 60 on, while files are being exchanged, one is, so that
  // a shut-down waits instead of leaving a mixture of versions.
  for (const auto& [p, ativas] : registradas) {
    EXPECT_EQ(ativas, p >= 60 ? "volta de versão do Pirel (troca de arquivos)" : "") << p;
  }
  // Pins the boundary: without a report at exactly 60, the loop would not notice a stage
  // registered a little late.
  EXPECT_EQ(registradas.count(60), 1u);
  EXPECT_EQ(plataforma.etapas.xnAtivas(), 0u);
  EXPECT_NE(xaLog().find("versão: " + r.resumo), std::string::npos);
}

TEST_F(TesteTrocaVersao, FailedSwapOfTheThirdFileIsUndone) {
  // The swap reaches a.dat and b.dat before c.dat fails. Those two then hold velho- again and must
  // be returned to novo-, or the versions would be mixed.
  xaAtualizar();
  // Nothing can be written beside c.dat: its temporary name is a folder in use.
  xArquivo(sistema / "pirel/c.dat.zorbe/ocupado");
  const ResultadoAcaoContratante r = xoVoltarVersao(plataforma, sistema, "pirel", {}, {});
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(xlComecaCom(r.resumo, "Volta interrompida: não consegui gravar " +
                                        xaTextoCaminho(sistema / "pirel/c.dat.zorbe")))
      << r.resumo;
  EXPECT_TRUE(xlTerminaCom(
      r.resumo,
      ". Nada foi alterado: os arquivos que já tinham sido trocados voltaram como estavam."))
      << r.resumo;
  for (const char* n : {"a", "b", "c", "d", "e"})
    EXPECT_EQ(xaConteudo(n), std::string("novo-") + n);
}

TEST_F(TesteTrocaVersao, DamagedOrMissingCopyChangesNothing) {
  // No copy has been made yet, so the rollback ends at the search for today's copy.
  ResultadoAcaoContratante r = xoVoltarVersao(plataforma, sistema, "pirel", {}, {});
  EXPECT_EQ(r.resumo,
            "Não há cópia de hoje do Pirel em VersoesAntigas: não dá para voltar a versão.");
  const std::string copia = xaAtualizar();
  const fs::path manifesto = xoPastaVersoes(sistema) / copia / "copia.txt";
  const std::string original = xaLer(manifesto);
  // Two entries that do not name a file directly inside pirel: one belongs to another program, the
  // other to a subfolder.
  for (const std::string& linha :
       {std::string("arquivo=ferlo\\x.dat|") + std::string(64, 'a') + "|1\n",
        std::string("arquivo=pirel\\sub\\x.dat|") + std::string(64, 'a') + "|1\n"}) {
    xGravar(manifesto, original + linha);
    r = xoVoltarVersao(plataforma, sistema, "pirel", {}, {});
    // The text arquivo= takes 8 characters, so the name starts at 8 and runs up to the bar: for
    // ferlo\x.dat the bar is at 19 and the length is 11.
    const std::string caminho = linha.substr(8, linha.find('|') - 8);
    EXPECT_EQ(r.resumo, "A cópia VersoesAntigas/" + copia + " está danificada (" + caminho +
                            "): não voltei a versão.");
  }
  xGravar(manifesto, original);
  // The manifest is sound again, but the saved contents no longer match the hash it gives for
  // b.dat.
  xGravar(xoPastaVersoes(sistema) / copia / "pirel/b.dat", "mexido");
  r = xoVoltarVersao(plataforma, sistema, "pirel", {}, {});
  EXPECT_EQ(r.resumo, "A cópia VersoesAntigas/" + copia +
                          " está danificada (pirel\\b.dat): não voltei a versão.");
  for (const char* n : {"a", "b", "c", "d", "e"})
    EXPECT_EQ(xaConteudo(n), std::string("novo-") + n);

  plataforma.emUso.insert(sistema / "pirel/a.dat");
  // Repairing the copy leaves the open a.dat as the remaining reason to refuse.
  xGravar(xoPastaVersoes(sistema) / copia / "pirel/b.dat", "velho-b");
  r = xoVoltarVersao(plataforma, sistema, "pirel", {}, {});
  EXPECT_TRUE(
      xlComecaCom(r.resumo, "Versão não voltada. Há arquivos do sistema abertos: pirel\\a.dat."))
      << r.resumo;
}

TEST_F(TesteTrocaVersao, CopyIsCheckedEntryByEntryInManifestOrder) {
  const std::string copia = xaAtualizar();
  const fs::path manifesto = xoPastaVersoes(sistema) / copia / "copia.txt";
  const std::string original = xaLer(manifesto);
  // The manifest with `linha` after its second saved file (of six, then).
  auto xGravarCom = [&](const std::string& linha) {
    std::size_t pos = original.find("arquivo=");
    pos = original.find("arquivo=", pos + 1);
    pos = original.find('\n', pos) + 1;
    // Built from the original text, so entries from earlier rounds do not pile up.
    xGravar(manifesto, original.substr(0, pos) + linha + original.substr(pos));
  };
  const std::string hash = "|" + std::string(64, 'a') + "|1\n";
  // Names that a pirel copy may not contain: a subfolder, no separator, a space, a parent step,
  // the folder in capitals and another program's folder. Capitals fail here although a real folder
  // named PIREL makes a system folder valid.
  for (const std::string& caminho :
       {std::string("pirel\\sub\\x.dat"), std::string("pirel_x.dat"), std::string("pirel\\a b.dat"),
        std::string("pirel\\.."), std::string("PIREL\\a.dat"), std::string("ferlo\\a.dat")}) {
    xGravarCom("arquivo=" + caminho + hash);
    std::vector<std::pair<int, std::string>> relatos;
    const ResultadoAcaoContratante r =
        xoVoltarVersao(plataforma, sistema, "pirel", {},
                       [&](int p, const std::string& texto) { relatos.emplace_back(p, texto); });
    EXPECT_EQ(r.resumo, "A cópia VersoesAntigas/" + copia + " está danificada (" + caminho +
                            "): não voltei a versão.");
    const std::string conferindo = "Conferindo a cópia " + copia;
    // The bad entry is the third of six: the check reports 5, 8 and 11 and stops there, having
    // passed the first two files, and no later step reports anything.
    EXPECT_EQ(relatos, (std::vector<std::pair<int, std::string>>{
                           {2, "Procurando a cópia de hoje em VersoesAntigas"},
                           {5, conferindo},
                           {8, conferindo},
                           {11, conferindo}}))
        << caminho;
  }
  // The first unsound entry is named, whatever is wrong with a later one.
  xGravar(xoPastaVersoes(sistema) / copia / "pirel/a.dat", "mexido");
  xGravarCom("arquivo=pirel\\sub\\x.dat" + hash);
  const ResultadoAcaoContratante r = xoVoltarVersao(plataforma, sistema, "pirel", {}, {});
  EXPECT_EQ(r.resumo, "A cópia VersoesAntigas/" + copia +
                          " está danificada (pirel\\a.dat): não voltei a versão.");
  for (const char* n : {"a", "b", "c", "d", "e"})
    EXPECT_EQ(xaConteudo(n), std::string("novo-") + n);
}

TEST_F(TesteTrocaVersao, RollBackRefusesALiveFileWhoseStateCannotBeRead) {
  const std::string copia = xaAtualizar();
  // The file exists but asking for its state fails. Taking it for missing would leave it out of
  // the saved present state, so the whole rollback is refused.
  plataforma.errosEstado[sistema / "pirel/c.dat"] = EACCES;
  const ResultadoAcaoContratante r = xoVoltarVersao(plataforma, sistema, "pirel", {}, {});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.resumo, "Versão não voltada: não consegui ler " +
                          xaTextoCaminho(sistema / "pirel/c.dat") +
                          ". Nada foi alterado no Pirel.");
  for (const char* n : {"a", "b", "c", "d", "e"})
    EXPECT_EQ(xaConteudo(n), std::string("novo-") + n);
  // The update's copy is still the single folder, so the refusal came before the present state was
  // saved.
  std::vector<std::string> copias;
  for (const fs::directory_entry& e : fs::directory_iterator(xoPastaVersoes(sistema)))
    copias.push_back(xaTextoCaminho(e.path().filename()));
  EXPECT_EQ(copias, std::vector<std::string>{copia});
}

}  // namespace
}  // namespace vantor::testes
