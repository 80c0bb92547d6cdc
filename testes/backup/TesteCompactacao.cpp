/*
 * Exercises the listing, writing and checking of .zip archives with real files in a fresh folder.
 * A typical test writes sources, gets its ItemZip list from xlListarArquivosPasta or builds it by
 * hand, passes it to xlCompactar and checks the result with xlTestarZip. Readers that share none
 * of that code (unzip, Python's zipfile, libzip calls and raw byte offsets) confirm the format.
 * Failure tests compare the exact error text and look for leftovers on disk. One test changes the
 * process's file-size limit and a signal handler, and must put both back before it goes on.
 */
#include "backup/Compactacao.h"

#include "testes/comum/LogTeste.h"
#include "testes/comum/PastaTeste.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>

namespace vantor {
namespace {

namespace fs = std::filesystem;

// The common start of the messages for a source that changed or is held open; the tests append " —
// " and the detail, and compare the whole text.
const std::string emUso =
    "o sistema está em uso (talvez em outra máquina da rede); feche-o em todos os computadores e "
    "tente novamente";

// A fresh folder per test, removed at the end.
class Compactacao : public testes::PastaTeste {
 protected:
  // A second name for the base's folder, bound by reference so that it follows the original. Code
  // with a local or parameter called pasta, such as xoNomes, hides the inherited name but can
  // still reach this one.
  const fs::path& raiz = pasta;

  fs::path xoGravar(const std::string& relativo, const std::string& conteudo) {
    const fs::path p = raiz / relativo;
    fs::create_directories(p.parent_path());
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the path is returned. An existing file is truncated.
    std::ofstream(p, std::ios::binary) << conteudo;
    return p;
  }

  ItemZip xoItem(const std::string& relativo, const std::string& conteudo,
                 bool comprimido = false) {
    // The size comes from the content given, not from the disk, so a test can later change tamanho
    // or the file to make the two disagree. The name in the archive leaves out the "origem/"
    // prefix.
    return ItemZip{xoGravar("origem/" + relativo, conteudo), relativo, conteudo.size(), comprimido};
  }

  // Names in a folder, to show that nothing (not even a temporary) was left.
  std::vector<std::string> xoNomes(const fs::path& pasta) {
    std::vector<std::string> nomes;
    for (const auto& e : fs::directory_iterator(pasta))
      nomes.push_back(e.path().filename().string());
    // Directory iteration has no defined order; sorting makes the result comparable with a fixed
    // list.
    std::sort(nomes.begin(), nomes.end());
    return nomes;
  }
};

// Bytes that deflate cannot shrink, the same on each run for a given seed, because the output of
// mt19937 is fixed by the standard.
std::string xaAleatorio(std::size_t tamanho, unsigned semente = 7) {
  std::mt19937 gerador(semente);
  std::string s(tamanho, '\0');
  for (auto& c : s) c = static_cast<char>(gerador());
  return s;
}

// Runs a shell command and returns its standard output; callers that also want the error text add
// 2>&1. status receives the raw value of pclose, where 0 means a normal exit with code 0.
std::string xaSaida(const std::string& comando, int& status) {
  std::string saida;
  FILE* p = popen(comando.c_str(), "r");
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) saida.append(buf, n);
  status = pclose(p);
  return saida;
}

TEST(FormatoJaComprimido, PelaExtensao) {
  struct Caso {
    const char* nome;
    bool comprimido;
  };
  // Letter case does not matter and the last extension decides: "relatorio.tar.gz" counts,
  // "foto.jpg.bak" does not. A name that is just a dot and letters, like ".gz", has no extension,
  // and neither does a path that ends in a slash.
  const Caso casos[] = {
      {"FOTO.JPG", true},   {"Nota.Pdf", true},      {"relatorio.tar.gz", true},
      {"a/b.c/x.7z", true}, {"planilha.XLSX", true}, {"foto.jpg.bak", false},
      {".gz", false},       {"semponto", false},     {"dados.txt", false},
      {"..", false},        {"pasta.zip/", false},   {"x.JPEG", true},
  };
  for (const auto& c : casos) EXPECT_EQ(xlFormatoJaComprimido(c.nome), c.comprimido) << c.nome;
}

TEST_F(Compactacao, ListaSubpastasOcultosEIgnoraLinks) {
  xoGravar("dados/sub/arquivo.txt", "abc");
  xoGravar("dados/.oculto", "");
  xoGravar("dados/z.bin", "12345");
  xoGravar("fora/segredo.txt", "não deve entrar");
  fs::create_directory_symlink(raiz / "fora", raiz / "dados/link-pasta");
  fs::create_symlink(raiz / "fora/segredo.txt", raiz / "dados/sub/link-arquivo");
  fs::create_directories(raiz / "dados/vazia");
  // A fifo is neither a regular file nor a link. Opening one for reading can block until a writer
  // appears, so the listing has to leave it out.
  ASSERT_EQ(mkfifo((raiz / "dados/fifo").c_str(), 0600), 0);
  const testes::MarcaLog marcaLog;

  std::vector<ItemZip> itens{ItemZip{}};  // cleared first
  std::string erro;
  ASSERT_TRUE(xlListarArquivosPasta(raiz / "dados", itens, erro)) << erro;
  const std::string log = marcaLog.xaTexto();

  std::map<std::string, ItemZip> porNome;
  for (const auto& i : itens) porNome[i.nomeNoZip] = i;
  // The three regular files. The empty folder, the fifo and both links add nothing, and the blank
  // item put in beforehand would show up as a fourth key, "".
  ASSERT_EQ(porNome.size(), 3u);
  EXPECT_EQ(porNome["sub/arquivo.txt"].tamanho, 3u);
  EXPECT_EQ(porNome["sub/arquivo.txt"].origem, raiz / "dados/sub/arquivo.txt");
  EXPECT_EQ(porNome[".oculto"].tamanho, 0u);
  EXPECT_EQ(porNome["z.bin"].tamanho, 5u);
  for (const auto& i : itens) EXPECT_FALSE(i.jaComprimido);

  // A skipped link must leave a trace in the log, whether it points to a folder or to a file,
  // since its content will be absent from the backup.
  EXPECT_NE(log.find("[aviso] backup: link/junção ignorado: " +
                     (raiz / "dados/link-pasta").string()),
            std::string::npos);
  EXPECT_NE(log.find("backup: link/junção ignorado: " +
                             (raiz / "dados/sub/link-arquivo").string()),
            std::string::npos);
}

// A file swapped after the listing, for a link or for another file, is not
// read: the archive would hold bytes the listing never saw.
TEST_F(Compactacao, ArquivoTrocadoDepoisDaListagemNaoELido) {
  xoGravar("fora/segredo.txt", "SEGREDO");
  xoGravar("outro.txt", "OUTRO!!");
  // Two ways to swap the file. The original and both replacements hold 7 bytes ("publico",
  // "SEGREDO", "OUTRO!!"), so comparing sizes cannot reveal the change.
  const std::vector<std::function<void(const fs::path&)>> trocas = {
      [&](const fs::path& alvo) {
        fs::remove(alvo);
        fs::create_symlink(raiz / "fora/segredo.txt", alvo);
      },
      // Replaced by rename, so that the new file cannot get the old one's inode.
      [&](const fs::path& alvo) {
        fs::copy_file(raiz / "outro.txt", raiz / "dados/novo.tmp");
        fs::rename(raiz / "dados/novo.tmp", alvo);
      },
  };
  for (const auto& trocar : trocas) {
    // Starts again from an ordinary file, since the previous swap left a link or another file at
    // this path.
    fs::remove_all(raiz / "dados");
    xoGravar("dados/a.txt", "publico");
    std::vector<ItemZip> itens;
    std::string erro;
    ASSERT_TRUE(xlListarArquivosPasta(raiz / "dados", itens, erro)) << erro;
    // The swap has to fall between the listing and the compression; earlier, the listing would
    // simply describe the new file.
    trocar(raiz / "dados/a.txt");
    EXPECT_FALSE(xlCompactar(itens, raiz / "b.zip", {}, nullptr, erro));
    EXPECT_EQ(erro, emUso + " — a.txt mudou durante a cópia");
    EXPECT_FALSE(fs::exists(raiz / "b.zip"));
  }
}

// A file name that is not UTF-8 costs neither the backup nor the name's
// bytes: the entry has no UTF-8 flag and its code page 437 name gives the
// bytes back; the log names it.
TEST_F(Compactacao, NomeForaDeUtf8GuardaOsBytes) {
  // The byte E7 is ç in Latin-1, but followed by a dot it is not valid UTF-8. The second name is
  // valid and serves as the contrast.
  xoGravar("dados/latin1-\xE7.txt", "1");
  xoGravar("dados/ação.txt", "22");
  const testes::MarcaLog marcaLog;
  std::vector<ItemZip> itens;
  std::string erro;
  ASSERT_TRUE(xlListarArquivosPasta(raiz / "dados", itens, erro)) << erro;
  const fs::path zip = raiz / "b.zip";
  ASSERT_TRUE(xlCompactar(itens, zip, {}, nullptr, erro)) << erro;
  const std::string log = marcaLog.xaTexto();
  // Two entries with 1 + 2 = 3 bytes of content.
  EXPECT_TRUE(xlTestarZip(zip, 2, 3, nullptr, erro)) << erro;

  int status = 0;
  const std::string python = xaSaida(
      "/usr/bin/python3 -c '\n"
      "import sys, zipfile\n"
      "for i in sorted(zipfile.ZipFile(sys.argv[1]).infolist(), key=lambda i: i.filename):\n"
      "    nome = i.filename.encode(\"utf-8\" if i.flag_bits & 0x800 else \"cp437\")\n"
      "    print(nome, i.flag_bits & 0x800)\n"
      "' '" +
          zip.string() + "' 2>&1",
      status);
  EXPECT_EQ(status, 0) << python;
  // 2048 is 0x800, the UTF-8 flag. Without it zipfile decodes the name as code page 437, so
  // encoding it back the same way yields the stored byte E7.
  EXPECT_EQ(python, "b'a\\xc3\\xa7\\xc3\\xa3o.txt' 2048\nb'latin1-\\xe7.txt' 0\n");

  EXPECT_NE(log.find("[aviso] backup: nome de arquivo fora de UTF-8 guardado com os bytes "
                     "originais: latin1-\\xE7.txt"),
            std::string::npos)
      << log;
}

TEST_F(Compactacao, ListagemSemArquivosOuSemPasta) {
  // Nested folders and a link to a real file still count as empty: what matters is finding a
  // regular file, not finding directory entries.
  fs::create_directories(raiz / "vazia/sub/sub2");
  xoGravar("fora/a.txt", "a");
  fs::create_symlink(raiz / "fora/a.txt", raiz / "vazia/sub/link");
  std::vector<ItemZip> itens;
  std::string erro;
  EXPECT_FALSE(xlListarArquivosPasta(raiz / "vazia", itens, erro));
  EXPECT_EQ(erro, "a pasta configurada está vazia");
  EXPECT_FALSE(xlListarArquivosPasta(raiz / "nao-existe", itens, erro));
  // Just the start of the message is compared, and the full text is printed on a mismatch.
  EXPECT_EQ(erro.rfind("não foi possível ler a pasta: ", 0), 0u) << erro;
}

TEST_F(Compactacao, ZipLegivelPorUnzipEPython) {
  const std::string texto(300000, 'x');
  std::vector<ItemZip> itens = {
      xoItem("texto.txt", texto),
      xoItem("sub/foto.jpg", xaAleatorio(5000), true),
      xoItem("ação/relatório ç.txt", "acentos"),
      xoItem("vazio.dat", ""),
  };
  // A fixed, old modification time: the entry keeps it.
  const struct timespec tempos[2] = {{1000000000, 0}, {1000000000, 0}};
  // Sets access and modification time alike. DOS dates have two-second steps; this instant falls
  // on second 40, an even number, so the comparison in Python can be exact.
  ASSERT_EQ(utimensat(AT_FDCWD, itens[0].origem.c_str(), tempos, 0), 0);

  const fs::path zip = raiz / "saida" / "backup.zip";
  fs::create_directories(zip.parent_path());
  std::vector<int> percentuais;
  std::string erro;
  ASSERT_TRUE(xlCompactar(
      itens, zip, [&](int p) { percentuais.push_back(p); }, nullptr, erro))
      << erro;
  // The finished archive stands alone in its folder, so a temporary file used along the way must
  // be gone by now.
  EXPECT_EQ(xoNomes(zip.parent_path()), std::vector<std::string>{"backup.zip"});
  ASSERT_FALSE(percentuais.empty());
  EXPECT_EQ(percentuais.back(), 100);
  EXPECT_TRUE(std::is_sorted(percentuais.begin(), percentuais.end()));
  // Sorted and without equal neighbours means strictly rising: the callback runs when the
  // percentage changes, not for each block read.
  EXPECT_EQ(std::adjacent_find(percentuais.begin(), percentuais.end()), percentuais.end());

  // The content adds up to 300000 + 5000 + 7 + 0 = 305007 bytes; the 7 is "acentos".
  EXPECT_TRUE(xlTestarZip(zip, 4, texto.size() + 5000 + 7, nullptr, erro)) << erro;

  int status = 0;
  const std::string unzip = xaSaida("unzip -t '" + zip.string() + "' 2>&1", status);
  EXPECT_EQ(status, 0) << unzip;
  EXPECT_NE(unzip.find("No errors detected"), std::string::npos) << unzip;

  // Method, UTF-8 flag (plain ASCII names too), host Unix and its mode, the
  // DOS date, and the content.
  const std::string python = xaSaida(
      "/usr/bin/python3 -c '\n"
      "import sys, time, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "print(z.testzip())\n"
      "for i in z.infolist():\n"
      "    print(i.filename, i.compress_type, i.flag_bits & 0x800, i.create_system, "
      "oct(i.external_attr >> 16),\n"
      "          i.date_time == time.localtime(1000000000)[:6], len(z.read(i)))\n"
      "' '" +
          zip.string() + "' 2>&1",
      status);
  // In the expected text, 8 is deflate and 0 is stored, which the item marked as already
  // compressed gets. Just texto.txt has the fixed date, so the others print False. Mode 100644
  // assumes the usual umask of 022 when the sources are created.
  EXPECT_EQ(status, 0) << python;
  EXPECT_EQ(python,
            "None\n"
            "texto.txt 8 2048 3 0o100644 True 300000\n"
            "sub/foto.jpg 0 2048 3 0o100644 False 5000\n"
            "ação/relatório ç.txt 8 2048 3 0o100644 False 7\n"
            "vazio.dat 8 2048 3 0o100644 False 0\n");
}

// The archive's own bytes: every entry's general purpose flag has bit 11 (name
// in UTF-8) in the central directory and in its local header alike, the host
// of "version made by" is Unix (3) and the external attributes hold the
// file's type and mode.
TEST_F(Compactacao, TodaEntradaMarcadaUtf8NoDiretorioENoCabecalhoLocal) {
  // Names with and without accents, a subfolder, a stored item and an empty one. The content adds
  // up to 3 + 100 + 1 + 0 = 104 bytes. The first two files then get modes of their own, to show
  // that the mode is taken from the source.
  std::vector<ItemZip> itens = {xoItem("a.txt", "abc"), xoItem("sub/b.jpg", xaAleatorio(100), true),
                                xoItem("sub/ção.txt", "x"), xoItem("vazio", "")};
  ::chmod(itens[0].origem.c_str(), 0640);
  ::chmod(itens[1].origem.c_str(), 0755);
  const fs::path zip = raiz / "marcas.zip";
  std::string erro;
  ASSERT_TRUE(xlCompactar(itens, zip, {}, nullptr, erro)) << erro;
  EXPECT_TRUE(xlTestarZip(zip, 4, 104, nullptr, erro)) << erro;

  std::ifstream entrada(zip, std::ios::binary);
  const std::string b((std::istreambuf_iterator<char>(entrada)), {});
  // Reads a little-endian number of up to 4 bytes, last byte first. at() throws on an offset past
  // the end, so a broken archive fails the test instead of reading outside the string.
  const auto xnLe = [&](std::size_t p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b.at(p + i));
    return v;
  };
  ASSERT_GE(b.size(), 22u);
  // The end record takes 22 bytes when there is no comment, so it can be found by counting back
  // from the end. Its offset 10 holds the number of entries and offset 16 the start of the central
  // directory.
  const std::size_t fim = b.size() - 22;  // no archive comment
  ASSERT_EQ(xnLe(fim, 4), 0x06054b50u);
  ASSERT_EQ(xnLe(fim + 10, 2), 4u);
  std::size_t p = xnLe(fim + 16, 4);
  std::map<std::string, std::string> vistas;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(xnLe(p, 4), 0x02014b50u);
    const std::string nome = b.substr(p + 46, xnLe(p + 28, 2));
    // The central header stores where the entry's local header begins, which lets the two copies
    // of the flags be compared.
    const std::size_t local = xnLe(p + 42, 4);
    ASSERT_EQ(xnLe(local, 4), 0x04034b50u) << nome;
    std::ostringstream visto;
    // For a.txt this gives "800 800 3 100640": both flags in hexadecimal, the host from the high
    // byte of "version made by", and the mode from the upper 16 bits of the external attributes,
    // in octal.
    visto << std::hex << (xnLe(p + 8, 2) & 0x0800) << " " << (xnLe(local + 6, 2) & 0x0800) << " "
          << (xnLe(p + 4, 2) >> 8) << " " << std::oct << (xnLe(p + 38, 4) >> 16);
    vistas[nome] = visto.str();
    // A central header has 46 fixed bytes followed by name, extra field and comment, whose lengths
    // must be added to reach the next one.
    p += 46 + xnLe(p + 28, 2) + xnLe(p + 30, 2) + xnLe(p + 32, 2);
  }
  EXPECT_EQ(vistas, (std::map<std::string, std::string>{{"a.txt", "800 800 3 100640"},
                                                        {"sub/b.jpg", "800 800 3 100755"},
                                                        {"sub/ção.txt", "800 800 3 100644"},
                                                        {"vazio", "800 800 3 100644"}}));
  int status = 0;
  const std::string unzip = xaSaida("unzip -tq '" + zip.string() + "' 2>&1", status);
  EXPECT_EQ(status, 0) << unzip;
}

// Little-endian fields for archives written by hand.
std::string xaLe(std::uint64_t v, int bytes) {
  // The lowest byte goes first: xaLe(0x0102, 2) gives the bytes 02 01.
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// An archive whose every size and offset sits in zip64 records (as libzip
// writes them past 65535 entries or 4 GiB): one stored entry "abc" per name.
std::string xaZip64(const std::vector<std::string>& nomes) {
  std::string corpo, diretorio;
  for (const std::string& nome : nomes) {
    const std::uint64_t local = corpo.size();
    // The 24 bytes that local and central headers have in common. The flags are 0, so a UTF-8 mark
    // seen later was put there by the code under test. Sizes of 0xFFFFFFFF send the reader to the
    // zip64 extra field.
    const std::string comum = xaLe(45, 2) + xaLe(0, 2) + xaLe(0, 2) + xaLe(0, 2) + xaLe(0x21, 2) +
                              xaLe(0x352441C2, 4) + xaLe(0xFFFFFFFF, 4) + xaLe(0xFFFFFFFF, 4) +
                              xaLe(nome.size(), 2);  // needed, flags, stored, time, date, crc of "abc"
    // The zip64 extra field has a 4-byte header and two 8-byte sizes, 20 bytes in all. For "a.txt"
    // the entry takes 30 + 5 + 20 + 3 = 58 bytes, so the next local header starts at 58.
    corpo += xaLe(0x04034b50, 4) + comum + xaLe(20, 2) + nome + xaLe(1, 2) + xaLe(16, 2) +
             xaLe(3, 8) + xaLe(3, 8) + "abc";
    diretorio += xaLe(0x02014b50, 4) + xaLe(0x032D, 2) + comum + xaLe(28, 2) + xaLe(0, 2) +
                 xaLe(0, 2) + xaLe(0, 2) + xaLe(0100644u << 16, 4) + xaLe(0xFFFFFFFF, 4) + nome +
                 xaLe(1, 2) + xaLe(24, 2) + xaLe(3, 8) + xaLe(3, 8) + xaLe(local, 8);
  }
  const std::uint64_t inicio = corpo.size(), fim64 = inicio + diretorio.size();
  // The zip64 end record (56 bytes, whose size field of 44 leaves out the first 12), its 20-byte
  // locator and the ordinary 22-byte end record. The last one holds 0xFFFF and 0xFFFFFFFF markers,
  // so count and offset must come from the zip64 record.
  return corpo + diretorio + xaLe(0x06064b50, 4) + xaLe(44, 8) + xaLe(45, 2) + xaLe(45, 2) +
         xaLe(0, 4) + xaLe(0, 4) + xaLe(nomes.size(), 8) + xaLe(nomes.size(), 8) +
         xaLe(diretorio.size(), 8) + xaLe(inicio, 8) + xaLe(0x07064b50, 4) + xaLe(0, 4) +
         xaLe(fim64, 8) + xaLe(1, 4) + xaLe(0x06054b50, 4) + xaLe(0, 2) + xaLe(0, 2) +
         xaLe(0xFFFF, 2) + xaLe(0xFFFF, 2) + xaLe(0xFFFFFFFF, 4) + xaLe(0xFFFFFFFF, 4) + xaLe(0, 2);
}

TEST_F(Compactacao, MarcaNomesUtf8NosRegistrosZip64) {
  // A plain ASCII name, an accented UTF-8 name and one that is not UTF-8. The first two must gain
  // the flag; the third must stay without it, or readers would decode its bytes wrongly.
  const fs::path zip = xoGravar("z64.zip", xaZip64({"a.txt", "sub/ção", "x\xE7"}));
  ASSERT_TRUE(xlMarcarNomesUtf8(zip));
  int status = 0;
  // The flags as a reader sees them, in the central directory and in each
  // local header, and the entries still read back whole.
  const std::string python = xaSaida(
      "/usr/bin/python3 -c '\n"
      "import struct, sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "d = open(sys.argv[1], \"rb\").read()\n"
      "for i in z.infolist():\n"
      "    local = struct.unpack_from(\"<H\", d, i.header_offset + 6)[0]\n"
      "    print(i.flag_bits & 0x800, local & 0x800, z.read(i))\n"
      "' '" +
          zip.string() + "' 2>&1",
      status);
  // zipfile also compares the name in the local header with the central one when it reads an
  // entry, so a mark written at a wrong offset could not pass unnoticed.
  EXPECT_EQ(status, 0) << python;
  EXPECT_EQ(python, "2048 2048 b'abc'\n2048 2048 b'abc'\n0 0 b'abc'\n");
  std::string erro;
  EXPECT_TRUE(xlTestarZip(zip, 3, 9, nullptr, erro)) << erro;

  // What is not a zip archive (or lost its end) is refused.
  const std::string inteiro = xaZip64({"a.txt"});
  // An empty file, plain text, an archive without its last byte, and one without the 20-byte zip64
  // locator before the end record. In the last case the markers in the end record lead nowhere.
  for (const std::string& conteudo :
       {std::string(), std::string("nada disso"), inteiro.substr(0, inteiro.size() - 1),
        inteiro.substr(0, inteiro.size() - 22 - 20) + inteiro.substr(inteiro.size() - 22)}) {
    SCOPED_TRACE(conteudo.size());
    EXPECT_FALSE(xlMarcarNomesUtf8(xoGravar("ruim.zip", conteudo)));
  }
}

TEST_F(Compactacao, GuardaAsTresDatasEm64Bits) {
  ItemZip item = xoItem("a.txt", "conteudo");
  // Past 2038: needs more than 32 bits.
  const struct timespec tempos[2] = {{4102444800, 500}, {4102444801, 123456700}};
  // The first element is the access time and the second the modification time, the reverse of the
  // order in which the extra field stores them.
  ASSERT_EQ(utimensat(AT_FDCWD, item.origem.c_str(), tempos, 0), 0);
  const fs::path caminho = raiz / "t.zip";
  std::string erro;
  ASSERT_TRUE(xlCompactar({item}, caminho, {}, nullptr, erro)) << erro;

  int codigo = 0;
  zip_t* zip = zip_open(caminho.c_str(), ZIP_RDONLY, &codigo);
  ASSERT_NE(zip, nullptr);
  zip_uint16_t tamanho = 0;
  // Field 0x000a is the NTFS one: 4 reserved bytes, a 4-byte attribute header and three 8-byte
  // times make 32, so the times start at offsets 8, 16 and 24.
  const zip_uint8_t* campo =
      zip_file_extra_field_get_by_id(zip, 0, 0x000a, 0, &tamanho, ZIP_FL_CENTRAL);
  ASSERT_NE(campo, nullptr);
  ASSERT_EQ(tamanho, 32);
  const auto xnLer = [&](int deslocamento) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | campo[deslocamento + i];
    return v;
  };
  // NTFS counts steps of 100 ns from 1601, and 11644473600 is the number of seconds from there to
  // 1970. The 123456700 ns become 1234567 steps, and the 500 ns below become 5.
  EXPECT_EQ(xnLer(8), (4102444801ull + 11644473600ull) * 10000000ull + 1234567);  // last write
  EXPECT_EQ(xnLer(16), (4102444800ull + 11644473600ull) * 10000000ull + 5);       // last access
  // utimensat cannot set a creation time, so there is no exact value to expect here.
  EXPECT_NE(xnLer(24), 0u);                                                       // creation
  // Closes without writing. The bytes behind campo belong to the open archive, so they are read
  // before this call.
  zip_discard(zip);
}

TEST_F(Compactacao, ListaVaziaDaZipSemEntradas) {
  const fs::path zip = raiz / "vazio.zip";
  int chamadas = 0;
  std::string erro;
  ASSERT_TRUE(xlCompactar(
      {}, zip, [&](int) { ++chamadas; }, nullptr, erro))
      << erro;
  // With no content there is no percentage to report, not even a final 100.
  EXPECT_EQ(chamadas, 0);
  EXPECT_TRUE(xlTestarZip(zip, 0, 0, nullptr, erro)) << erro;
  int status = 0;
  // Python opens it and counts zero entries, so the file holds a valid end record rather than
  // being merely empty.
  EXPECT_EQ(xaSaida("/usr/bin/python3 -c 'import sys, zipfile; "
                    "print(len(zipfile.ZipFile(sys.argv[1]).infolist()))' '" +
                        zip.string() + "'",
                    status),
            "0\n");
}

TEST_F(Compactacao, SoArquivosVaziosNaoRelatamProgresso) {
  // Progress is measured in bytes, not in entries: two entries with a total of 0 bytes give no
  // call.
  int chamadas = 0;
  std::string erro;
  ASSERT_TRUE(xlCompactar(
      {xoItem("a", ""), xoItem("b", "")}, raiz / "z.zip", [&](int) { ++chamadas; }, nullptr, erro))
      << erro;
  EXPECT_EQ(chamadas, 0);
  EXPECT_TRUE(xlTestarZip(raiz / "z.zip", 2, 0, nullptr, erro)) << erro;
}

TEST_F(Compactacao, FalhasNaoDeixamArquivo) {
  struct Caso {
    const char* descricao;
    std::function<std::vector<ItemZip>()> preparar;
    std::string erro;
  };
  // Descriptors a case leaves open. They must outlive the call to xlCompactar, so the loop closes
  // them after the checks.
  std::vector<int> descritores;
  const Caso casos[] = {
      {"grew after listing",
       [&] {
         // The file has 12 bytes while the item claims 10. The good entry before it shows that a
         // failure halfway through also leaves no archive.
         ItemZip i = xoItem("cresceu.txt", "123456789012");
         i.tamanho = 10;
         return std::vector<ItemZip>{xoItem("antes.txt", "ok"), i};
       },
       emUso + " — cresceu.txt mudou durante a cópia"},
      {"shrank after listing",
       [&] {
         // The opposite case: reading ends after 2 of the 10 bytes announced.
         ItemZip i = xoItem("encolheu.txt", "12");
         i.tamanho = 10;
         return std::vector<ItemZip>{i};
       },
       emUso + " — encolheu.txt mudou durante a cópia"},
      {"held open for writing",
       [&] {
         ItemZip i = xoItem("base.dat", "dados");
         // The open write descriptor alone makes the file count as in use; content and size match
         // the item.
         descritores.push_back(::open(i.origem.c_str(), O_WRONLY));
         return std::vector<ItemZip>{i};
       },
       emUso + " — arquivo base.dat"},
      {"missing source",
       [&] {
         return std::vector<ItemZip>{xoItem("ok.txt", "ok"),
                                     ItemZip{raiz / "nada", "sumiu.txt", 3, false}};
       },
       "não foi possível abrir sumiu.txt para leitura"},
      {"a folder as source",
       [&] {
         return std::vector<ItemZip>{ItemZip{raiz, "pasta", 0, false}};
       },
       "não foi possível abrir pasta para leitura"},
      {"repeated name",
       [&] {
         // Both items name the same file, so the sources are fine and the clash is between the
         // entries. Code 10 is libzip's ZIP_ER_EXISTS.
         return std::vector<ItemZip>{xoItem("a.txt", "1"), xoItem("a.txt", "1")};
       },
       "falha ao abrir a entrada a.txt no .zip (código 10)"},
  };
  for (const auto& c : casos) {
    const fs::path pasta = raiz / "saida";
    fs::create_directories(pasta);
    // Sources are prepared here and not when the table is built, because the end of each pass
    // deletes the "origem" folder.
    const auto itens = c.preparar();
    std::vector<int> percentuais;
    std::string erro;
    EXPECT_FALSE(xlCompactar(
        itens, pasta / "b.zip", [&](int p) { percentuais.push_back(p); }, nullptr, erro))
        << c.descricao;
    EXPECT_EQ(erro, c.erro) << c.descricao;
    // Neither the archive nor a temporary file may remain after a failure.
    EXPECT_TRUE(xoNomes(pasta).empty()) << c.descricao;
    for (int p : percentuais) EXPECT_LE(p, 100) << c.descricao;
    for (int fd : descritores) ::close(fd);
    descritores.clear();
    fs::remove_all(raiz / "origem");
  }
}

TEST_F(Compactacao, CancelamentoParaAntesDoProximoBloco) {
  const std::string grande = xaAleatorio(5 * 1048576);
  std::vector<ItemZip> itens = {xoItem("grande.bin", grande), xoItem("depois.txt", "x")};
  std::atomic<bool> cancelar{false};
  std::vector<int> percentuais;
  std::string erro;
  const fs::path zip = raiz / "saida" / "c.zip";
  fs::create_directories(zip.parent_path());
  EXPECT_FALSE(xlCompactar(
      itens, zip,
      [&](int p) {
        // The first call comes after 1 MiB of 5 MiB + 1 byte: 104857600 / 5242881 is just under 20
        // and is cut to 19. Setting the flag here stops the copy before the second block.
        percentuais.push_back(p);
        cancelar = true;
      },
      &cancelar, erro));
  EXPECT_EQ(erro, "compactação cancelada");
  // Only the first 1 MiB block was read.
  EXPECT_EQ(percentuais, std::vector<int>{19});
  EXPECT_TRUE(xoNomes(zip.parent_path()).empty());

  // A flag already set stops before the first item.
  EXPECT_FALSE(xlCompactar(itens, zip, {}, &cancelar, erro));
  EXPECT_EQ(erro, "compactação cancelada");
  EXPECT_FALSE(fs::exists(zip));
}

TEST_F(Compactacao, DiscoCheioDuranteUmaEntrada) {
  // The sources are written before the limit is lowered, since the 2 MiB file would itself exceed
  // it. Its random bytes do not compress, so the archive is sure to pass 1 MiB.
  std::vector<ItemZip> itens = {xoItem("pequeno.txt", "abc"),
                                xoItem("grande.bin", xaAleatorio(2 * 1048576))};
  const fs::path pasta = raiz / "saida";
  fs::create_directories(pasta);
  // A file-size limit makes writes past 1 MiB fail as a full disk would.
  struct rlimit antes {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &antes), 0);
  // By default SIGXFSZ ends the process; when it is ignored, the write fails with an error that
  // xlCompactar can report.
  const auto sinal = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limite = antes;
  // Lowers the soft limit alone. With the hard limit untouched, an ordinary process may raise it
  // again.
  limite.rlim_cur = 1048576;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limite), 0);
  std::string erro;
  const bool ok = xlCompactar(itens, pasta / "d.zip", {}, nullptr, erro);
  // Limit and signal are restored before the checks, so that neither the test's own output nor
  // later tests run under them.
  setrlimit(RLIMIT_FSIZE, &antes);
  signal(SIGXFSZ, sinal);
  EXPECT_FALSE(ok);
  EXPECT_EQ(erro, "falha ao gravar grande.bin no .zip (disco cheio?)");
  EXPECT_TRUE(xoNomes(pasta).empty());
}

TEST_F(Compactacao, PastaDeDestinoInexistente) {
  std::string erro;
  EXPECT_FALSE(xlCompactar({xoItem("a", "1")}, raiz / "nao-existe" / "a.zip", {}, nullptr, erro));
  // The missing destination folder is not created. Code 11 is libzip's ZIP_ER_OPEN.
  EXPECT_EQ(erro, "não foi possível criar o .zip (código 11)");
}

TEST_F(Compactacao, TesteComparaContagemEBytes) {
  const fs::path zip = raiz / "t.zip";
  std::string erro;
  ASSERT_TRUE(xlCompactar({xoItem("a", "123"), xoItem("b", "4567")}, zip, {}, nullptr, erro))
      << erro;
  EXPECT_TRUE(xlTestarZip(zip, 2, 7, nullptr, erro)) << erro;
  // Count and bytes are compared separately: here the 3 + 4 = 7 bytes are right and the count is
  // wrong, and in the next check the reverse.
  EXPECT_FALSE(xlTestarZip(zip, 1, 7, nullptr, erro));
  EXPECT_EQ(erro, "o .zip tem 2 entradas/7 bytes; esperado 1/7");
  EXPECT_FALSE(xlTestarZip(zip, 2, 8, nullptr, erro));
  EXPECT_EQ(erro, "o .zip tem 2 entradas/7 bytes; esperado 2/8");
  EXPECT_FALSE(xlTestarZip(raiz / "nada.zip", 2, 7, nullptr, erro));
  // Code 9 is libzip's ZIP_ER_NOENT, for a file that does not exist.
  EXPECT_EQ(erro, "não foi possível reabrir o .zip (código 9)");
  // A failed check reports the problem but leaves the archive in place.
  EXPECT_TRUE(fs::exists(zip));
}

TEST_F(Compactacao, TesteAchaEntradaAlterada) {
  // Stored, so that the bytes of the content lie plainly in the file.
  const std::string conteudo = "CONTEUDO-CONHECIDO-" + std::string(1000, 'k');
  const fs::path zip = raiz / "t.zip";
  std::string erro;
  // The first pass stores dados.txt and the second deflates it, writing over the archive damaged
  // by the first.
  for (bool comprimido : {true, false}) {
    ASSERT_TRUE(xlCompactar({xoItem("ok.txt", "bom"), xoItem("dados.txt", conteudo, comprimido)},
                            zip, {}, nullptr, erro))
        << erro;
    std::fstream arquivo(zip, std::ios::in | std::ios::out | std::ios::binary);
    std::stringstream todo;
    todo << arquivo.rdbuf();
    std::string bytes = todo.str();
    // Alter a byte in the middle of the second entry's data.
    const auto local = bytes.find("dados.txt");
    ASSERT_NE(local, std::string::npos);
    // When stored, 500 bytes past "CONTEUDO" lies among the k's. When deflated, the place is
    // counted from the first "dados.txt", in the local header: 9 bytes of name, 4 + 32 of extra
    // field, then 10 into the data. A change in the extra field's length would move this target.
    const std::size_t alvo = comprimido ? bytes.find("CONTEUDO") + 500 : local + 9 + 32 + 4 + 10;
    arquivo.seekp(static_cast<std::streamoff>(alvo));
    // XOR with a nonzero value always changes the byte. The file keeps its length and the recorded
    // sizes stay right, so the damage shows only when the content is read.
    arquivo.put(static_cast<char>(bytes[alvo] ^ 0x55));
    // Closing flushes the changed byte to disk before xlTestarZip opens the file.
    arquivo.close();
    EXPECT_FALSE(xlTestarZip(zip, 2, 3 + conteudo.size(), nullptr, erro));
    EXPECT_EQ(erro, "entrada corrompida no .zip: dados.txt") << "stored: " << comprimido;
  }
}

TEST_F(Compactacao, TesteRecusaEntradaCifradaECancela) {
  const fs::path zip = raiz / "cifrado.zip";
  int codigo = 0;
  zip_t* z = zip_open(zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &codigo);
  ASSERT_NE(z, nullptr);
  // Static because libzip does not copy the buffer and reads it as late as zip_close. The size
  // leaves out the final null, giving the 7 bytes expected below, so encryption is the one reason
  // to refuse the archive.
  static const char kDados[] = "segredo";
  zip_source_t* s = zip_source_buffer(z, kDados, sizeof(kDados) - 1, 0);
  const zip_int64_t i = zip_file_add(z, "secreto.txt", s, 0);
  ASSERT_GE(i, 0);
  ASSERT_EQ(zip_file_set_encryption(z, static_cast<zip_uint64_t>(i), ZIP_EM_AES_256, "senha"), 0);
  ASSERT_EQ(zip_close(z), 0);
  std::string erro;
  EXPECT_FALSE(xlTestarZip(zip, 1, 7, nullptr, erro));
  EXPECT_EQ(erro, "entrada cifrada num .zip que deveria sair sem senha: secreto.txt");

  const fs::path normal = raiz / "n.zip";
  ASSERT_TRUE(xlCompactar({xoItem("a", std::string(200000, 'a'))}, normal, {}, nullptr, erro))
      << erro;
  std::atomic<bool> cancelar{true};
  // Count and size are correct, so the flag, set before the call, is what makes it fail.
  EXPECT_FALSE(xlTestarZip(normal, 1, 200000, &cancelar, erro));
  EXPECT_EQ(erro, "teste do .zip cancelado");
}

}  // namespace
}  // namespace vantor
