/*
 * Takes version packages through download, unpacking, file swap and roll-back, on a platform whose
 * date, open files and errors the tests set. A test writes a package file, registers it in
 * `servidor` under an id, and xoInstalar hands the update a download function that copies from
 * that map. The progress callback meanwhile notes in `registradas` which stages the platform holds
 * active. Refused updates must leave the old files in place, and a swap that fails halfway must
 * put back those already replaced. The last two tests also call xlDescompactar directly, for file
 * modes and entry names.
 */
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

#include "ContratanteTeste.h"
#include "backup/Compactacao.h"
#include "base/Texto.h"
#include "contratante/AtualizacaoVantor.h"
#include "contratante/BackupVantor.h"

namespace vantor::testes {
namespace {

namespace fs = std::filesystem;
using namespace vantor::contratante;

// Each test starts with an installed "pirel" that has one old file, pirel.cfg, and with a fixed
// date, so the folder of the old version is known to be VersoesAntigas/20261212.
class TesteInstalarVersao : public ContratanteTeste {
 protected:
  void SetUp() override {
    ContratanteTeste::SetUp();
    sistema = xoSistema("Apps");
    plataforma.agora = xnData("20261212");
    xArquivo(sistema / "pirel/pirel.cfg", "cfg velho");
  }
  // A package file served from `servidor` (its bytes), as the download would.
  ArquivoPacote xoArquivoPacote(const std::string& id, const std::string& nome, bool zip,
                                const fs::path& origem) {
    ArquivoPacote a;
    a.id = id;
    a.nome = nome;
    a.destino = "pirel";
    a.zip = zip;
    std::uint64_t tamanho = 0;
    // Hash and size are taken from the real file, so the descriptor agrees with what the download
    // delivers and a refusal comes from the condition the test sets up.
    xlHash(origem, a.sha256, tamanho);
    a.tamanho = tamanho;
    servidor[id] = origem;
    return a;
  }
  // Writes each content to a loose file in `pasta` and packs those with xlCompactar, in the order
  // given.
  fs::path xoZip(const std::string& nome,
                 const std::vector<std::pair<std::string, std::string>>& entradas) {
    std::vector<ItemZip> itens;
    for (const auto& [entrada, conteudo] : entradas) {
      std::string fonte = "fonte-" + entrada;
      // A slash in the source name would point into a folder that does not exist. The source for
      // "dir/x.cfg" becomes "fonte-dir_x.cfg", while the entry in the zip keeps its slash.
      for (char& c : fonte) c = c == '/' ? '_' : c;
      xGravar(pasta / fonte, conteudo);
      itens.push_back(ItemZip{pasta / fonte, entrada, conteudo.size(), false});
    }
    std::string erro;
    // An ASSERT would not compile here, because it returns void and this method returns a path.
    EXPECT_TRUE(xlCompactar(itens, pasta / nome, {}, nullptr, erro)) << erro;
    return pasta / nome;
  }
  // Without limits, the seven arguments after the platform that the run
  // passes.
  ResultadoAcaoContratante xoInstalar(const PacoteVersao& pacote,
                                      const std::optional<LimitesDescompactacao>& limites = {}) {
    BaixarArquivoPacote baixar = [this](const ArquivoPacote& a, const fs::path& destino,
                                        const std::function<void(std::uint64_t)>& bytes,
                                        const std::atomic<bool>*, std::string& erro) {
      // Checked before the lookup below, as operator[] would add an empty path for an unknown id
      // and the copy would then fail with an exception instead of this message.
      if (servidor.count(a.id) == 0) {
        erro = "falha ao baixar " + a.nome + " (HTTP 404)";
        return false;
      }
      fs::copy_file(servidor[a.id], destino, fs::copy_options::overwrite_existing);
      // The whole size is reported in one step, after the copy.
      bytes(a.tamanho);
      return true;
    };
    // What is registered as not to be cut short, at each progress step.
    ProgressoVersao progresso = [this](int p, const std::string&) {
      // Keyed by percentage, so a step reported twice keeps the later state.
      registradas[p] = plataforma.etapas.xaAtivas();
    };
    // The shorter call leaves the limits to the default argument of xoAtualizarVersao; only a test
    // that passes its own replaces them.
    if (!limites) {
      return xoAtualizarVersao(plataforma, sistema, "pirel", pacote, baixar, {}, progresso,
                               nullptr);
    }
    return xoAtualizarVersao(plataforma, sistema, "pirel", pacote, baixar, {}, progresso, nullptr,
                             *limites);
  }
  // Package id to the file the download copies; an id left out plays the part of a file the server
  // does not have.
  std::map<std::string, fs::path> servidor;
  // Progress percentage to the text of the stages active at that moment, empty when there was
  // none.
  std::map<int, std::string> registradas;
  fs::path sistema;
};

TEST_F(TesteInstalarVersao, ZipPackageInstallsAndLeavesACopy) {
  // One entry is new to the system and the other replaces an existing file, so both ways of
  // installing are covered.
  const fs::path zip =
      xoZip("pacote.zip", {{"pirelQbdz64", "programa novo"}, {"pirel.cfg", "cfg novo"}});
  PacoteVersao pacote{"pirel", "2.0", {xoArquivoPacote("p64", "pacote.zip", true, zip)}};
  const ResultadoAcaoContratante r = xoInstalar(pacote);
  ASSERT_TRUE(r.ok) << r.resumo;
  EXPECT_EQ(r.resumo,
            "Pirel atualizado para 2.0: 2 arquivos instalados. A versão anterior está em "
            "VersoesAntigas/20261212.");
  EXPECT_EQ(xaLer(sistema / "pirel/pirelQbdz64"), "programa novo");
  EXPECT_EQ(xaLer(sistema / "pirel/pirel.cfg"), "cfg novo");
  EXPECT_EQ(xaLer(xoPastaVersoes(sistema) / "20261212/pirel/pirel.cfg"), "cfg velho");
  Manifesto copia;
  ASSERT_TRUE(xlLerManifesto(xoPastaVersoes(sistema) / "20261212", copia));
  // Only the file that had no predecessor is listed as new; pirel.cfg had one, and its old content
  // is in the copy instead. The manifest writes the path with a backslash.
  EXPECT_EQ(copia.novos, std::vector<std::string>{"pirel\\pirelQbdz64"});
  EXPECT_FALSE(fs::exists(xoPastaVersoes(sistema) / "_preparando_pirel"));
  // The swap to the end, and nothing before it, was registered as a stage the shut-down
  // waits for.
  for (const auto& [p, ativas] : registradas) {
    // From 88 on the swap must be registered; at any lower step the text must be empty.
    EXPECT_EQ(ativas, p >= 88 ? "atualização do Pirel (troca de arquivos)" : "") << p;
  }
  // The loop alone would pass if the swap's first step were never reported.
  EXPECT_EQ(registradas.count(88), 1u);
  EXPECT_EQ(plataforma.etapas.xnAtivas(), 0u);
  // And today's roll-back brings the old state back.
  const ResultadoAcaoContratante volta = xoVoltarVersao(plataforma, sistema, "pirel", {}, {});
  EXPECT_TRUE(volta.ok) << volta.resumo;
  EXPECT_EQ(xaLer(sistema / "pirel/pirel.cfg"), "cfg velho");
}

TEST_F(TesteInstalarVersao, RefusalsChangeNothing) {
  // Expands past the cap.
  const fs::path grande = xoZip("grande.zip", {{"pirel.cfg", std::string(5000, 'x')}});
  PacoteVersao pacote{"pirel", "2.0", {xoArquivoPacote("g", "grande.zip", true, grande)}};
  // The 5000 bytes exceed the first limit, 4096, but not the second, 8192, so it is the first that
  // refuses.
  ResultadoAcaoContratante r = xoInstalar(pacote, LimitesDescompactacao{4096, 8192});
  EXPECT_EQ(r.resumo,
            "Atualização não feita: pirel.cfg descompactado passa do tamanho permitido. Nada foi "
            "alterado no Pirel.");
  EXPECT_EQ(xaLer(sistema / "pirel/pirel.cfg"), "cfg velho");
  // Neither the preparation folder nor the dated copy may remain, or a refused update would look
  // like one that had begun.
  EXPECT_FALSE(fs::exists(xoPastaVersoes(sistema) / "_preparando_pirel"));
  EXPECT_FALSE(fs::exists(xoPastaVersoes(sistema) / "20261212"));

  // An entry in a subfolder.
  const fs::path sub = xoZip("sub.zip", {{"dir/x.cfg", "x"}});
  pacote.arquivos = {xoArquivoPacote("s", "sub.zip", true, sub)};
  EXPECT_EQ(xoInstalar(pacote).resumo,
            "Atualização não feita: nome não aceito dentro do zip: dir/x.cfg. Nada foi alterado no "
            "Pirel.");

  // Not on the server.
  pacote.arquivos[0].id = "sumiu";
  // The descriptor is otherwise the one above; only its id is unknown to `servidor`, so the
  // download function returns its 404 message, and that reaches the summary.
  EXPECT_EQ(
      xoInstalar(pacote).resumo,
      "Atualização não feita: falha ao baixar sub.zip (HTTP 404). Nada foi alterado no Pirel.");

  // A file held open elsewhere.
  xGravar(pasta / "novo.cfg", "cfg novo");
  pacote.arquivos = {xoArquivoPacote("c", "pirel.cfg", false, pasta / "novo.cfg")};
  // Marks the installed target as open, not the downloaded file. The summary names it by its path
  // in the system, with a backslash.
  plataforma.emUso.insert(sistema / "pirel/pirel.cfg");
  r = xoInstalar(pacote);
  EXPECT_TRUE(xlComecaCom(
      r.resumo, "Atualização não feita. Há arquivos do sistema abertos: pirel\\pirel.cfg."))
      << r.resumo;
  EXPECT_EQ(xaLer(sistema / "pirel/pirel.cfg"), "cfg velho");
}

TEST_F(TesteInstalarVersao, FailedSwapOfTheThirdOfFiveIsUndone) {
  PacoteVersao pacote{"pirel", "2.0", {}};
  for (const char* n : {"a", "b", "c", "d", "e"}) {
    xArquivo(sistema / "pirel" / (std::string(n) + ".dat"), std::string("velho-") + n);
    xGravar(pasta / (std::string(n) + ".novo"), std::string("novo-") + n);
    pacote.arquivos.push_back(
        xoArquivoPacote(n, std::string(n) + ".dat", false, pasta / (std::string(n) + ".novo")));
  }
  // Puts a folder with a file in it at the name c.dat.zorbe, which makes the swap of c.dat fail.
  // In package order a and b have been replaced by then, and d and e have not been reached.
  xArquivo(sistema / "pirel/c.dat.zorbe/ocupado");
  const ResultadoAcaoContratante r = xoInstalar(pacote);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(xlComecaCom(r.resumo, "Atualização interrompida: não consegui gravar ")) << r.resumo;
  // The text between the checked beginning and end holds the file that could not be written, so
  // the two ends are compared apart.
  EXPECT_TRUE(xlTerminaCom(
      r.resumo,
      ". Nada foi alterado: os arquivos que já tinham sido trocados voltaram como estavam."))
      << r.resumo;
  for (const char* n : {"a", "b", "c", "d", "e"}) {
    // All five are read back: a and b show that the undo worked, the others that nothing else was
    // touched.
    EXPECT_EQ(xaLer(sistema / "pirel" / (std::string(n) + ".dat")), std::string("velho-") + n) << n;
  }
  EXPECT_EQ(plataforma.etapas.xnAtivas(), 0u);  // released once the undo is over
}

TEST_F(TesteInstalarVersao, TargetWhoseStateCannotBeReadRefusesTheUpdate) {
  // As root no permission keeps lstat from a file: the platform gives the
  // error instead. The update must not guess the state of such a file.
  xGravar(pasta / "novo.cfg", "cfg novo");
  PacoteVersao pacote{
      "pirel", "2.0", {xoArquivoPacote("c", "pirel.cfg", false, pasta / "novo.cfg")}};
  // EACCES, unlike ENOENT, does not tell whether the file exists. If it were taken as absent,
  // pirel.cfg could be replaced with no copy of the old one kept.
  plataforma.errosEstado[sistema / "pirel/pirel.cfg"] = EACCES;
  const ResultadoAcaoContratante r = xoInstalar(pacote);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.resumo, "Atualização não feita: não consegui ler " +
                          xaTextoCaminho(sistema / "pirel/pirel.cfg") +
                          ". Nada foi alterado no Pirel.");
  EXPECT_EQ(xaLer(sistema / "pirel/pirel.cfg"), "cfg velho");
  EXPECT_FALSE(fs::exists(xoPastaVersoes(sistema) / "20261212"));
  EXPECT_FALSE(fs::exists(xoPastaVersoes(sistema) / "_preparando_pirel"));
}

TEST_F(TesteInstalarVersao, InstalledFilesAreNeverWritableByOthers) {
  // Whatever the zip says, and whatever the process's mask lets through.
  struct MascaraAberta {
    // With a mask of 0 the system removes no permission bits, so the modes found are those the
    // code asked for. The destructor restores the mask even when an ASSERT leaves the test early.
    mode_t antes = ::umask(0);
    ~MascaraAberta() { ::umask(antes); }
  } mascara;
  struct Entrada {
    const char* nome;
    int modoUnix;  // -1: an entry written on another system
    mode_t esperado;
  };
  // The expected mode follows the owner's execute bit and not the write bits: 0744 and 0777 both
  // give 0755, and 0666 gives 0644. An entry with no Unix mode also gets 0644.
  const Entrada entradas[] = {{"pirelQbdz64", 0100777, 0755},
                              {"pirel.cfg", 0100666, 0644},
                              {"pirel.scp", 0100744, 0755},
                              {"leia.txt", -1, 0644}};
  const fs::path caminhoZip = pasta / "modos.zip";
  int codigo = 0;
  zip_t* zip = zip_open(caminhoZip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &codigo);
  ASSERT_NE(zip, nullptr);
  for (const Entrada& e : entradas) {
    // libzip reads this memory only in zip_close, so it must stay valid until then. The names are
    // string literals and serve as the content too.
    zip_source_t* fonte = zip_source_buffer(zip, e.nome, std::strlen(e.nome), 0);
    const zip_int64_t i = zip_file_add(zip, e.nome, fonte, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(i, 0);
    const bool unix = e.modoUnix >= 0;
    // A zip keeps the Unix mode in the upper 16 bits of the external attributes, hence the shift;
    // the system given beside it says how they are to be read.
    ASSERT_EQ(zip_file_set_external_attributes(
                  zip, static_cast<zip_uint64_t>(i), 0, unix ? ZIP_OPSYS_UNIX : ZIP_OPSYS_DOS,
                  unix ? static_cast<zip_uint32_t>(e.modoUnix) << 16 : 0x20u),
              0);
  }
  // The archive is written to disk only here, so this must come before it is unpacked or hashed.
  ASSERT_EQ(zip_close(zip), 0);

  const fs::path preparados = pasta / "preparados";
  fs::create_directories(preparados);
  std::uint64_t total = 0;
  std::string erro;
  // Unpacked on its own first, so that a wrong mode can be told apart from one that the
  // installation brings in.
  ASSERT_TRUE(xlDescompactar(caminhoZip, preparados, {}, total, erro)) << erro;
  for (const Entrada& e : entradas) EXPECT_EQ(xnModo(preparados / e.nome), e.esperado) << e.nome;

  // Installed over a world-writable old file and as new files alike.
  ::chmod((sistema / "pirel/pirel.cfg").c_str(), 0666);
  PacoteVersao pacote{"pirel", "2.0", {xoArquivoPacote("m", "modos.zip", true, caminhoZip)}};
  const ResultadoAcaoContratante r = xoInstalar(pacote);
  ASSERT_TRUE(r.ok) << r.resumo;
  for (const Entrada& e : entradas)
    EXPECT_EQ(xnModo(sistema / "pirel" / e.nome), e.esperado) << e.nome;
}

// Every entry lands under its own name, whatever the others are called.
TEST_F(TesteInstalarVersao, EntriesNamedLikeAnotherPlusASuffixAllArrive) {
  // The order matters: if pirel.cfg were first written to a work file called pirel.cfg.zipnovo, it
  // would overwrite the entry of that name, which has already been unpacked.
  const std::vector<std::pair<std::string, std::string>> entradas = {
      {"pirel.cfg.zipnovo", "1"}, {"pirel.cfg", "2"}, {"pirel.cfg.tmp", "3"}, {"pirel.cfg.1", "4"}};
  const fs::path destino = pasta / "destino";
  fs::create_directories(destino);
  std::uint64_t total = 0;
  std::string erro;
  ASSERT_TRUE(xlDescompactar(xoZip("nomes.zip", entradas), destino, {}, total, erro)) << erro;
  // The count shows that no work file was left beside the entries; the loop below checks that each
  // has its own content.
  EXPECT_EQ(std::distance(fs::directory_iterator(destino), fs::directory_iterator()),
            static_cast<std::ptrdiff_t>(entradas.size()));
  for (const auto& [nome, conteudo] : entradas) EXPECT_EQ(xaLer(destino / nome), conteudo) << nome;
}

}  // namespace
}  // namespace vantor::testes
