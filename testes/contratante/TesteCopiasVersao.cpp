/*
 * Tests the storing of component files before a system version changes, and the finding of that
 * copy again. Storing goes through xlGuardarCopia, which makes a folder named after the day under
 * the versions folder, copies the files and writes copia.txt; xlLerManifesto reads that text back,
 * and xaCopiaDeHoje picks a folder by its name and manifest. The fixture builds a small system in
 * a temporary folder and passes the day in, so folder names can be compared as constants. Some
 * tests store real copies first and then read them; others write manifests by hand to reach states
 * that storing does not produce.
 */
#include "contratante/AtualizacaoVantor.h"

#include "base/Arquivos.h"
#include "base/Cripto.h"
#include "testes/comum/PastaTeste.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vantor::contratante {
namespace {

namespace fs = std::filesystem;

// The bare date is also the expected name of the day's first copy folder; later ones add "_2",
// "_3" and so on.
const char kHoje[] = "20250102";

// "AAAA-MM-DD hh:mm:ss"
bool xlDataHora(const std::string& t) {
  if (t.size() != 19) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    // Builds the expected character for each position, with '0' standing for any digit. This
    // checks the shape alone: "2025-01-02 10:00:00" passes, and so would "9999-99-99 99:99:99".
    const char esperado = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
    // The cast matters because isdigit is undefined for negative char values, which bytes outside
    // ASCII can give.
    if (esperado == '0' ? !std::isdigit(static_cast<unsigned char>(t[i])) : t[i] != esperado)
      return false;
  }
  return true;
}

// A system folder with a few component files; today is fixed.
class CopiasVersao : public testes::PastaTeste {
 protected:
  // pasta belongs to the base fixture, so the base set-up has to run before it is read here.
  void SetUp() override {
    testes::PastaTeste::SetUp();
    sistema = pasta;
    // The contents are 10 and 6 bytes long, and the manifest test expects exactly these sizes.
    // Change them together.
    xGravar(sistema / "nodra" / "lib.dll", "biblioteca");
    xGravar(sistema / "nodra" / "nodra.cfg", "cfg=1\n");
  }

  static void xGravar(const fs::path& p, const std::string& conteudo) {
    fs::create_directories(p.parent_path());
    // The stream is a temporary, so it is closed at the end of the statement and the bytes can be
    // read as soon as this returns.
    std::ofstream(p, std::ios::binary) << conteudo;
  }

  // Binary mode keeps "\r\n" and "\n" apart. A file that cannot be opened gives an empty string,
  // not an error.
  static std::string xaLer(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  fs::path versoes() const { return xoPastaVersoes(sistema); }

  // Short form for tests that need neither new files, a version text nor progress. It stores under
  // the member hoje, not the constant, and drops the returned manifest, so callers look at the
  // folder instead.
  bool xlGuardar(const std::vector<std::string>& arquivos, std::string& nome, std::string& erro,
                 const std::string& tipo = "antes_atualizacao",
                 const std::string& componente = "nodra") {
    Manifesto m;
    return xlGuardarCopia(sistema, componente, tipo, "", arquivos, {}, hoje, nome, m, {}, 0, 100,
                          erro);
  }

  // A copy folder holding only a manifest with the given lines.
  void xCopia(const std::string& nome, const std::string& linhas) {
    // No component files are written, which is enough because the reader and the search for
    // today's copy go by the manifest text.
    xGravar(versoes() / nome / "copia.txt", linhas);
  }

  fs::path sistema;
  // A test may change this to make later xlGuardar calls store under another day.
  std::string hoje = kHoje;
};

TEST_F(CopiasVersao, GuardaArquivosEManifesto) {
  std::vector<std::pair<int, std::string>> progresso;
  std::string nome, erro;
  Manifesto m;
  ASSERT_TRUE(xlGuardarCopia(
      sistema, "nodra", "antes_atualizacao", "2.1 beta", {"nodra\\lib.dll", "nodra\\nodra.cfg"},
      {"nodra\\novo.dll"}, kHoje, nome, m,
      [&](int p, const std::string& t) { progresso.emplace_back(p, t); }, 75, 88, erro))
      << erro;
  EXPECT_EQ(nome, kHoje);
  const fs::path copia = versoes() / kHoje;
  EXPECT_EQ(xaLer(copia / "nodra" / "lib.dll"), "biblioteca");
  EXPECT_EQ(xaLer(copia / "nodra" / "nodra.cfg"), "cfg=1\n");
  // A new file is only listed in the manifest. It has no old content to keep, and it need not
  // exist for the copy to succeed.
  EXPECT_FALSE(fs::exists(copia / "nodra" / "novo.dll"));

  const std::string mensagem = std::string("Guardando a versão atual em VersoesAntigas/") + kHoje;
  // Progress is reported before each file, spread over the given range of 75 to 88. With two
  // files, the second starts at 75 + 13 * 1 / 2 = 81 in whole numbers; the upper end is not
  // reported here.
  EXPECT_EQ(progresso, (std::vector<std::pair<int, std::string>>{{75, mensagem}, {81, mensagem}}));

  EXPECT_EQ(m.sistema, "nodra");
  EXPECT_EQ(m.tipo, "antes_atualizacao");
  // The manifest handed back has no state yet; "completa" shows up in the written file and when
  // that file is read again.
  EXPECT_EQ(m.estado, "");
  EXPECT_EQ(m.versaoNova, "2.1 beta");
  ASSERT_EQ(m.arquivos.size(), 2u);
  EXPECT_EQ(m.arquivos[0].caminho, "nodra\\lib.dll");
  EXPECT_EQ(m.arquivos[0].sha256, xaSha256Arquivo(sistema / "nodra" / "lib.dll"));
  EXPECT_EQ(m.arquivos[0].tamanho, 10u);
  EXPECT_EQ(m.novos, std::vector<std::string>{"nodra\\novo.dll"});

  const std::string texto = xaLer(copia / "copia.txt");
  // The date line is the only one that varies.
  const auto data = texto.find("data=");
  ASSERT_NE(data, std::string::npos);
  // Skips the 5 characters of "data=" and takes the 19 of the time. The next check cuts out the
  // same 19 and puts "|" in their place, so the rest can be compared exactly.
  EXPECT_TRUE(xlDataHora(texto.substr(data + 5, 19))) << texto;
  // The order of the lines counts: "estado=completa" comes last, so a manifest cut off before it
  // does not pass for a complete copy.
  EXPECT_EQ(texto.substr(0, data + 5) + "|" + texto.substr(data + 5 + 19),
            "Lumisto - copia da versao do sistema\n"
            "sistema=nodra\n"
            "tipo=antes_atualizacao\n"
            "data=|\n"
            "versao_nova=2.1 beta\n"
            "arquivo=nodra\\lib.dll|" +
                m.arquivos[0].sha256 +
                "|10\n"
                "arquivo=nodra\\nodra.cfg|" +
                m.arquivos[1].sha256 +
                "|6\n"
                "novo=nodra\\novo.dll\n"
                "estado=completa\n");

  // Read back: the same record, now complete.
  Manifesto lido;
  // Goes through the file on disk, so writer and reader are held to the same format.
  ASSERT_TRUE(xlLerManifesto(copia, lido));
  EXPECT_EQ(lido.sistema, m.sistema);
  EXPECT_EQ(lido.tipo, m.tipo);
  EXPECT_EQ(lido.versaoNova, m.versaoNova);
  EXPECT_EQ(lido.estado, "completa");
  ASSERT_EQ(lido.arquivos.size(), 2u);
  EXPECT_EQ(lido.arquivos[1].caminho, m.arquivos[1].caminho);
  EXPECT_EQ(lido.arquivos[1].sha256, m.arquivos[1].sha256);
  EXPECT_EQ(lido.arquivos[1].tamanho, m.arquivos[1].tamanho);
  EXPECT_EQ(lido.novos, m.novos);
  EXPECT_EQ(xaCopiaDeHoje(sistema, "nodra", kHoje), kHoje);
}

TEST_F(CopiasVersao, NumeraCopiasDoDiaEPulaNomesOcupados) {
  std::string nome, erro;
  // An empty file list is valid and still makes a folder with a manifest.
  ASSERT_TRUE(xlGuardar({}, nome, erro)) << erro;
  EXPECT_EQ(nome, kHoje);
  // No "arquivo=" lines and no version line for an empty list.
  EXPECT_EQ(xaLer(versoes() / kHoje / "copia.txt").find("arquivo="), std::string::npos);
  EXPECT_EQ(xaLer(versoes() / kHoje / "copia.txt").find("versao_nova"), std::string::npos);
  ASSERT_TRUE(xlGuardar({"nodra\\lib.dll"}, nome, erro)) << erro;
  EXPECT_EQ(nome, std::string(kHoje) + "_2");
  // Any entry with the name makes it taken, even a plain file, so the next copy skips "_3" and
  // becomes "_4".
  xGravar(versoes() / (std::string(kHoje) + "_3"), "um arquivo, não uma pasta");
  ASSERT_TRUE(xlGuardar({"nodra\\lib.dll"}, nome, erro)) << erro;
  EXPECT_EQ(nome, std::string(kHoje) + "_4");

  // Another day starts again at the bare date.
  hoje = "20250103";
  ASSERT_TRUE(xlGuardar({}, nome, erro)) << erro;
  EXPECT_EQ(nome, "20250103");
}

// A manifest that cannot be written says why, and leaves no copy folder.
TEST_F(CopiasVersao, FalhaNoManifestoDizOMotivo) {
  std::string nome, erro;
  Manifesto m;
  // The progress callback serves as a hook that runs before the manifest is written. It puts a
  // folder that is not empty where copia.txt must go, so the final rename fails.
  const auto bloquear = [&](int, const std::string&) {
    fs::create_directories(versoes() / kHoje / "copia.txt" / "ocupada");  // no rename over it
  };
  EXPECT_FALSE(xlGuardarCopia(sistema, "nodra", "antes_atualizacao", "", {"nodra\\lib.dll"}, {},
                              kHoje, nome, m, bloquear, 0, 100, erro));
  // EISDIR is what rename reports when a file would replace a directory, so the system's own
  // reason has to reach the message.
  EXPECT_EQ(erro, "não consegui gravar " + xaTextoCaminho(versoes() / kHoje / "copia.txt") +
                      ": falha ao substituir o arquivo (erro " + std::to_string(EISDIR) + ")");
  // The clean-up has to remove the blocking folders inside the copy as well.
  EXPECT_FALSE(fs::exists(versoes() / kHoje));
}

// The copies are new files with the originals' bytes and permission bits; a
// link in the component's place is not followed.
TEST_F(CopiasVersao, CopiaNaoSegueLinkEGuardaAPermissao) {
  ::chmod((sistema / "nodra" / "lib.dll").c_str(), 0750);
  std::string nome, erro;
  ASSERT_TRUE(xlGuardar({"nodra\\lib.dll"}, nome, erro)) << erro;
  // 0750 differs from 0644 and 0755, the usual results under a umask of 022, so a match shows that
  // the bits came from the original.
  EXPECT_EQ(xnModo(versoes() / nome / "nodra" / "lib.dll"), 0750u);

  xGravar(sistema / "fora.txt", "de outro lugar");
  fs::remove(sistema / "nodra" / "nodra.cfg");
  // The target exists and is readable, so following the link would succeed. The failure below
  // therefore comes from the link itself.
  fs::create_symlink(sistema / "fora.txt", sistema / "nodra" / "nodra.cfg");
  EXPECT_FALSE(xlGuardar({"nodra\\nodra.cfg"}, nome, erro));
  // One entry is the copy from the first half; the refused one left no folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(versoes()), fs::directory_iterator()), 1);
}

TEST_F(CopiasVersao, NoMaximo999PorDia) {
  // The bare date and "_2" to "_999" make 999 names. The loop starts at 2 because "_1" is not part
  // of the numbering.
  fs::create_directories(versoes() / kHoje);
  for (int i = 2; i <= 999; ++i)
    fs::create_directory(versoes() / (std::string(kHoje) + "_" + std::to_string(i)));
  std::string nome, erro;
  EXPECT_FALSE(xlGuardar({"nodra\\lib.dll"}, nome, erro));
  EXPECT_EQ(erro, "pastas demais em VersoesAntigas hoje");
  EXPECT_FALSE(fs::exists(versoes() / (std::string(kHoje) + "_1000")));
  EXPECT_EQ(std::distance(fs::directory_iterator(versoes()), fs::directory_iterator()), 999);
}

TEST_F(CopiasVersao, FalhaNaoDeixaPastaDeCopia) {
  std::string nome, erro;
  // The first file exists and the second does not, so the failure comes after the work has begun
  // and the copy folder has to be taken away again.
  EXPECT_FALSE(xlGuardar({"nodra\\lib.dll", "nodra\\sumiu.dll"}, nome, erro));
  EXPECT_EQ(erro, "não consegui ler " + (sistema / "nodra" / "sumiu.dll").string());
  // The parent folder stays; just the day's folder is removed.
  EXPECT_TRUE(fs::is_directory(versoes()));
  EXPECT_TRUE(fs::is_empty(versoes()));

  // Fields that would break the manifest's lines are refused before anything is made.
  const struct {
    std::string componente, tipo, versao;
    std::vector<std::string> arquivos, novos;
  } invalidos[] = {
      {"nodra", "antes_atualizacao", "1\nestado=completa", {}, {}},
      {"Nodra", "antes_atualizacao", "", {}, {}},
      {"nodra", "outro", "", {}, {}},
      {"nodra", "antes_voltar", "", {"nodra\\..\\x"}, {}},
      {"nodra", "antes_voltar", "", {}, {"nodra\\a|b"}},
      {"nodra", "antes_voltar", "", {"nodra/lib.dll"}, {}},
  };
  // Each row spoils one field: a line break that would add its own "estado=completa", a capital
  // letter in the component, an unknown type, a ".." step, the separator "|" inside a path, and
  // "/" where manifest paths use "\\".
  for (const auto& c : invalidos) {
    Manifesto m;
    EXPECT_FALSE(xlGuardarCopia(sistema, c.componente, c.tipo, c.versao, c.arquivos, c.novos, kHoje,
                                nome, m, {}, 0, 100, erro));
    EXPECT_EQ(erro, "dados inválidos para a cópia da versão");
  }
  EXPECT_TRUE(fs::is_empty(versoes()));
}

TEST_F(CopiasVersao, LeitorIgnoraLinhasMalFormadas) {
  const std::string hash(64, 'b');
  // Mixes good and bad lines, most of them ending in "\r\n" and the last without a line end. Of
  // the ten "arquivo=" lines two survive: a bad path, a missing field or a size that is not plain
  // digits within 64 bits drops that line and not the whole manifest.
  xCopia("x",
         "cabecalho qualquer\r\n"
         "sistema=ferlo\r\n"
         "tipo=antes_voltar\r\n"
         "estado=incompleta\r\n"
         "estado=completa\r\n"
         "sem igual\r\n"
         "data=2025-01-02 10:00:00\r\n"
         "desconhecida=1\r\n"
         "Sistema=outro\r\n"
         "arquivo=ferlo\\a.exe|" +
             hash +
             "|18446744073709551615\r\n"
             "arquivo=ferlo\\b.exe|" +
             hash +
             "|\r\n"
             "arquivo=ferlo\\c.exe|" +
             hash +
             "|+5\r\n"
             "arquivo=ferlo\\d.exe|" +
             hash +
             "|5a\r\n"
             "arquivo=ferlo\\e.exe|5\r\n"
             "arquivo=ferlo\\f.exe|" +
             hash +
             "|18446744073709551616\r\n"
             "arquivo=../../etc/x|" +
             hash +
             "|5\r\n"
             "arquivo=ferlo\\..\\x|" +
             hash +
             "|5\r\n"
             "arquivo=ferlo\\g.exe|curto|=7\r\n"
             "arquivo=ferlo\\h.exe|qualquer|007\n"
             "novo=ferlo\\novo.dll\r\n"
             "novo=/etc/passwd\r\n"
             "versao_nova=a=b");
  Manifesto m;
  ASSERT_TRUE(xlLerManifesto(versoes() / "x", m));
  EXPECT_EQ(m.sistema, "ferlo");
  EXPECT_EQ(m.tipo, "antes_voltar");
  // A repeated key takes the later value, so "completa" replaces "incompleta". Keys are
  // case-sensitive: "Sistema=outro" leaves sistema alone.
  EXPECT_EQ(m.estado, "completa");
  // The line is split at its first "=", so the value may contain more of them.
  EXPECT_EQ(m.versaoNova, "a=b");
  ASSERT_EQ(m.arquivos.size(), 2u);
  EXPECT_EQ(m.arquivos[0].caminho, "ferlo\\a.exe");
  // The largest 64-bit value is accepted, while f.exe, one higher, is dropped instead of wrapping
  // round to 0.
  EXPECT_EQ(m.arquivos[0].tamanho, UINT64_MAX);
  // The hash is taken as it stands.
  EXPECT_EQ(m.arquivos[1].caminho, "ferlo\\h.exe");
  EXPECT_EQ(m.arquivos[1].sha256, "qualquer");
  // Leading zeros are plain decimal: "007" is 7.
  EXPECT_EQ(m.arquivos[1].tamanho, 7u);
  EXPECT_EQ(m.novos, std::vector<std::string>{"ferlo\\novo.dll"});

  Manifesto vazio;
  EXPECT_FALSE(xlLerManifesto(versoes() / "nao-existe", vazio));
}

TEST_F(CopiasVersao, CopiaDeHojeEscolheAPrimeiraCompleta) {
  // The least that counts as a copy: the component, the update type and the complete state. No
  // file lines are needed.
  const std::string completa = "sistema=nodra\ntipo=antes_atualizacao\nestado=completa\n";
  const std::string d = kHoje;
  struct Caso {
    const char* descricao;
    std::vector<std::pair<std::string, std::string>> copias;  // folder name, manifest
    std::string esperada;
  };
  // The lowest number wins, with the bare date before "_2", and the order is numeric: "_02" comes
  // before "_10" and keeps its spelling in the result. Valid numbers run from 2 to 999.
  const Caso casos[] = {
      {"bare date first", {{d + "_2", completa}, {d, completa}}, d},
      {"bare date incomplete",
       {{d, "sistema=nodra\ntipo=antes_atualizacao\n"}, {d + "_2", completa}},
       d + "_2"},
      {"leading zero counts", {{d + "_10", completa}, {d + "_02", completa}}, d + "_02"},
      {"numbers 1 and 1000 are no copies", {{d + "_1", completa}, {d + "_1000", completa}}, ""},
      {"other component", {{d, "sistema=pirel\ntipo=antes_atualizacao\nestado=completa\n"}}, ""},
      {"roll-back copy",
       {{d, "sistema=nodra\ntipo=antes_voltar\nestado=completa\n"}, {d + "_3", completa}},
       d + "_3"},
      {"other day", {{"20250101", completa}, {d + "x", completa}, {d + "_2a", completa}}, ""},
      {"no manifest", {{d, ""}}, ""},
  };
  for (const auto& c : casos) {
    // Each case starts without a versions folder, so nothing from the case before can be picked.
    fs::remove_all(versoes());
    for (const auto& [nome, linhas] : c.copias) {
      // Empty text stands for a folder without any copia.txt, not for an empty file.
      if (linhas.empty()) {
        fs::create_directories(versoes() / nome);
      } else {
        xCopia(nome, linhas);
      }
    }
    EXPECT_EQ(xaCopiaDeHoje(sistema, "nodra", kHoje), c.esperada) << c.descricao;
  }

  // A plain file named with the date, or a link to a complete copy, is no copy.
  fs::remove_all(versoes());
  // "real" is complete but has no date in its name, so it can only be reached through the link,
  // which must not be followed.
  xCopia("real", completa);
  xGravar(versoes() / d, "arquivo");
  fs::create_directory_symlink(versoes() / "real", versoes() / (d + "_2"));
  EXPECT_EQ(xaCopiaDeHoje(sistema, "nodra", kHoje), "");

  fs::remove_all(versoes());
  // A missing versions folder means no copy and is not an error.
  EXPECT_EQ(xaCopiaDeHoje(sistema, "nodra", kHoje), "");
}

TEST_F(CopiasVersao, DiaDadoEFuncoesDeArquivo) {
  std::string nome, erro;
  ASSERT_TRUE(xlGuardar({"nodra\\lib.dll"}, nome, erro)) << erro;
  EXPECT_EQ(xaCopiaDeHoje(sistema, "nodra", kHoje), kHoje);
  // The day comes from the argument: the copy just stored for 20250102 is not found for the next
  // day.
  EXPECT_EQ(xaCopiaDeHoje(sistema, "nodra", "20250103"), "");

  // Manifest paths use "\\"; joining them to a base turns each part into a real path component.
  EXPECT_EQ(xoCaminhoRel("/base", "nodra\\lib.dll"), fs::path("/base/nodra/lib.dll"));
  EXPECT_EQ(xoPastaVersoes("/s"), fs::path("/s/VersoesAntigas"));
  std::string hash;
  std::uint64_t tamanho = 0;
  EXPECT_TRUE(xlHash(sistema / "nodra" / "lib.dll", hash, tamanho));
  EXPECT_EQ(tamanho, 10u);
  EXPECT_EQ(hash, xaSha256Arquivo(sistema / "nodra" / "lib.dll"));
  // A directory and a missing path both give false, so callers need no check of their own
  // beforehand.
  EXPECT_FALSE(xlHash(sistema / "nodra", hash, tamanho));
  EXPECT_FALSE(xlHash(sistema / "nada", hash, tamanho));
}

}  // namespace
}  // namespace vantor::contratante
