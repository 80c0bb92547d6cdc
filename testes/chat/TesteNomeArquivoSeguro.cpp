/*
 * Checks the function that turns a received file name into one that can be written to disk. Most
 * tests are tables of a rule, a name and the expected result, run through one shared loop. The
 * rules act on each other: removing characters can expose an extension, and cutting the length can
 * expose a reserved name, so many cases combine two rules. Two tests go beyond the tables: one
 * writes files under the resulting names, the other feeds results back in and expects no further
 * change.
 */
#include "chat/NomeArquivoSeguro.h"

#include <gtest/gtest.h>

#include "base/Arquivos.h"
#include "testes/comum/PastaTeste.h"
#include "testes/comum/TextoTeste.h"

namespace vantor {
namespace {

using namespace std::string_literals;

using testes::xaRepetir;

// The names are std::string and not const char*, so that one with a NUL inside reaches the
// function whole.
struct CasoNome {
  const char* regra;
  std::string nome;
  std::string esperado;
};

// EXPECT lets the remaining rows run after a failure, and PrintToString escapes control bytes that
// would be unreadable in the message.
void xConferir(const std::vector<CasoNome>& casos) {
  for (const CasoNome& c : casos) {
    EXPECT_EQ(xaNomeArquivoSeguro(c.nome), c.esperado)
        << c.regra << ": " << ::testing::PrintToString(c.nome);
  }
}

// Bad input is not repaired: one invalid byte in "foto\xFF.png" costs the whole name, its
// extension included. The size limit is in bytes and inclusive, so 4096 letters are accepted and
// then cut to 120, while 4097 give "anexo".
TEST(NomeArquivoSeguro, EntradaInvalidaViraAnexo) {
  xConferir({
      {"vazio", "", "anexo"},
      {"mais de 4096 bytes", std::string(4097, 'a'), "anexo"},
      {"utf-8 invalido", "foto\xFF.png", "anexo"},
      {"forma longa",
       "\xC0\xAF"
       "etc",
       "anexo"},
      {"surrogate", "a\xED\xA0\x80.txt", "anexo"},
      {"sequencia cortada", "a.txt\xC3", "anexo"},
      {"4096 bytes ainda valem", std::string(4096, 'a'), std::string(120, 'a')},
  });
}

// Both slashes separate folders, whatever the platform. If nothing usable follows the last one, as
// in "pasta/" or "a/..", the result is "anexo" and not the folder before it.
TEST(NomeArquivoSeguro, SoOUltimoComponenteDoCaminho) {
  xConferir({
      {"barras invertidas", "..\\..\\Windows\\system32\\drivers\\etc", "etc"},
      {"barras", "../../etc/passwd", "passwd"},
      {"misturadas", "a/b\\c/d.txt", "d.txt"},
      {"termina em barra", "pasta/", "anexo"},
      {"termina em barra invertida", "pasta\\", "anexo"},
      {"ponto ponto", "..", "anexo"},
      {"ponto", ".", "anexo"},
      {"barra e ponto ponto", "a/..", "anexo"},
  });
}

TEST(NomeArquivoSeguro, InvisiveisSaemECaracteresRecusadosViramSublinhado) {
  xConferir({
      {"dois pontos e interrogacao", "a:b?.txt", "a_b_.txt"},
      {"todos os recusados", "\"*:<>?|.txt", "_______.txt"},
      {"controles", "a\x01\x1F\tb\nc\r.txt", "abc.txt"},
      {"nul", "a\0b.txt"s, "ab.txt"},
      {"del e c1",
       "a\x7F\xC2\x80\xC2\x9F"
       "b.txt",
       "ab.txt"},
      {"nbsp fica",
       "a\xC2\xA0"
       "b.txt",
       "a\xC2\xA0"
       "b.txt"},
      {"espaco de largura zero", "a\u200Bb.txt", "ab.txt"},
      {"marcas de direcao", "a\u200E\u200Fb.txt", "ab.txt"},
      {"override da direita para a esquerda", "fatura\u202Etxt.exe", "faturatxt.exe_"},
      {"embeddings e isolates", "\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069x.txt", "x.txt"},
      {"bom", "\uFEFFx.txt", "x.txt"},
      {"zwnj e zwj ficam", "a\u200C\u200Db.txt", "a\u200C\u200Db.txt"},
      {"so invisiveis", "\u200B\u200E\uFEFF", "anexo"},
  });
}

TEST(NomeArquivoSeguro, BrancosEPontosDasPontas) {
  xConferir({
      {"brancos antes, ponto fica", "   .bashrc", ".bashrc"},
      {"pontos e brancos no fim", "nota.txt. . .", "nota.txt"},
      {"invisivel entre o ponto final e o fim", "nota.txt.\u200B", "nota.txt"},
      {"dois brancos", "  ", "anexo"},
      {"brancos e pontos", " . . ", "anexo"},
      {"brancos no meio ficam", "a  b.txt", "a  b.txt"},
      {"ponto inicial nao e extensao", ".exe", ".exe"},
      {"pontos iniciais", "..exe", "..exe_"},
  });
}

// The underscore goes after the extension, which changes the file's type and keeps its letters and
// case. The end is cleaned before the extension is read, so "a.exe." is caught too.
// "settingcontent-ms" has 17 letters, one more than an extension may have, so it has to be
// recognised at the end of the name by itself.
TEST(NomeArquivoSeguro, ExtensoesPerigosasGanhamSublinhado) {
  xConferir({
      {"exe", "a.exe", "a.exe_"},
      {"caixa mantida", "setup.EXE", "setup.EXE_"},
      {"ultima extensao decide", "foto.jpg.scr", "foto.jpg.scr_"},
      {"extensao no meio nao", "virus.exe.txt", "virus.exe.txt"},
      {"lnk", "atalho.LnK", "atalho.LnK_"},
      {"appref-ms", "x.appref-ms", "x.appref-ms_"},
      {"library-ms", "x.library-ms", "x.library-ms_"},
      {"application", "x.Application", "x.Application_"},
      {"docm", "contrato.docm", "contrato.docm_"},
      {"atalho do desktop", "abrir.desktop", "abrir.desktop_"},
      {"nao ascii na extensao nao confunde", "a.\xC3\xA9xe", "a.\xC3\xA9xe"},
      {"exe com branco no fim", "a.exe   ", "a.exe_"},
      {"exe com ponto no fim", "a.exe.", "a.exe_"},
      {"recusado vira sublinhado e deixa de ser exe", "a.ex?", "a.ex_"},
      {"pdf", "Relatório Final.PDF", "Relatório Final.PDF"},
      {"settingcontent-ms no nome inteiro", "x.settingcontent-ms", "x.settingcontent-ms_"},
      {"settingcontent-ms em maiusculas", "X.SettingContent-MS", "X.SettingContent-MS_"},
      {"settingcontent-ms sozinho", ".settingcontent-ms", ".settingcontent-ms"},
  });
  // Every entry of the list, in any case.
  for (const char* e :
       {".exe",        ".com",    ".bat",  ".cmd",  ".scr",  ".pif",    ".msi",
        ".msp",        ".msc",    ".cpl",  ".lnk",  ".url",  ".hta",    ".js",
        ".jse",        ".vbs",    ".vbe",  ".wsf",  ".wsh",  ".ps1",    ".psm1",
        ".reg",        ".jar",    ".dll",  ".sys",  ".inf",  ".scf",    ".application",
        ".appref-ms",  ".gadget", ".chm",  ".iso",  ".img",  ".vhd",    ".vhdx",
        ".library-ms", ".xll",    ".docm", ".xlsm", ".pptm", ".desktop"}) {
    std::string maiuscula = e;
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : maiuscula) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(xaNomeArquivoSeguro("n"s + e), "n"s + e + "_");
    EXPECT_EQ(xaNomeArquivoSeguro("n" + maiuscula), "n" + maiuscula + "_");
  }
}

// For short names the result is the same with or without an extension; the long ones tell the two
// apart. With 16 letters after the dot the stem is shortened and the extension kept, with 17 the
// whole name is cut at 120 and the ending is lost.
TEST(NomeArquivoSeguro, LimiteDaExtensaoEmPontosDeCodigo) {
  const std::string letras16(16, 'e');
  xConferir({
      {"sem ponto nao tem extensao", "LEIAME", "LEIAME"},
      {"ponto e 16 letras separa", "x." + letras16, "x." + letras16},
      {"ponto e 17 letras nao separa", "x." + letras16 + "e", "x." + letras16 + "e"},
      // 16 two-byte letters are 33 bytes but 17 code points: still an extension,
      // which the cut shows: the stem goes down to 103 letters.
      {"extensao contada em pontos de codigo", std::string(200, 'a') + "." + xaRepetir("ç", 16),
       std::string(103, 'a') + "." + xaRepetir("ç", 16)},
      {"17 pontos de codigo nao separam", std::string(200, 'a') + "." + xaRepetir("ç", 17),
       std::string(120, 'a')},
  });
}

// Windows takes these names for devices even when an extension follows, so the part before the
// first dot is compared, in any case and without its trailing blanks: "Lpt1.tar.gz" and "con
// .txt" both match. A single digit must follow COM or LPT, so "COM10" is left alone. The
// underscore goes in front because one after the extension would leave the reserved part as it
// was.
TEST(NomeArquivoSeguro, NomesReservadosGanhamSublinhadoNaFrente) {
  xConferir({
      {"con.txt", "con.txt", "_con.txt"},
      {"lpt1 com duas extensoes", "Lpt1.tar.gz", "_Lpt1.tar.gz"},
      {"aux sozinho", "aux", "_aux"},
      {"prn", "PRN.log", "_PRN.log"},
      {"nul", "nul.", "_nul"},
      {"com0", "COM0.txt", "_COM0.txt"},
      {"com9", "com9", "_com9"},
      {"lpt5 sem extensao", "lpt5", "_lpt5"},
      {"brancos antes do ponto", "con  .txt", "_con  .txt"},
      {"com10 fica", "COM10.txt", "COM10.txt"},
      {"coma fica", "COMA.txt", "COMA.txt"},
      {"console fica", "console.txt", "console.txt"},
      {"com com sobrescrito fica", "COM\xC2\xB9.txt", "COM\xC2\xB9.txt"},
      {"reservado com extensao perigosa", "con.exe", "_con.exe_"},
  });
}

// Added underscores count towards the 120: ".exe_" takes 5 and leaves 115 for the stem, ".txt"
// takes 4 and leaves 116. After a cut the stem's end is cleaned again: 114 letters plus " ."
// become 114 letters, and a stem of dots alone becomes "anexo". In "CON" with 118 blanks and an
// "x" the cut drops the "x", the blanks go, and the "CON" left over needs its prefix.
TEST(NomeArquivoSeguro, CorteDoComprimentoEmPontosDeCodigo) {
  xConferir({
      {"radical de 200 com exe", std::string(200, 'a') + ".exe", std::string(115, 'a') + ".exe_"},
      {"radical de 200 com txt", std::string(200, 'a') + ".txt", std::string(116, 'a') + ".txt"},
      {"sem extensao", std::string(300, 'b'), std::string(120, 'b')},
      {"120 exatos ficam", std::string(116, 'c') + ".txt", std::string(116, 'c') + ".txt"},
      {"letras de dois bytes contam uma", xaRepetir("ç", 130) + ".txt",
       xaRepetir("ç", 116) + ".txt"},
      {"emoji conta um", xaRepetir("\xF0\x9F\x98\x80", 5) + std::string(200, 'a'),
       xaRepetir("\xF0\x9F\x98\x80", 5) + std::string(115, 'a')},
      {"corte que deixa brancos e pontos no fim", std::string(114, 'd') + " . .  x.txt",
       std::string(114, 'd') + ".txt"},
      {"corte so de pontos vira anexo", std::string(200, '.') + "a.exe", "anexo.exe_"},
      {"prefixo de reservado conta", "con" + std::string(200, 'x'), "con" + std::string(117, 'x')},
      {"prefixo de reservado entra no corte", "con." + std::string(150, 'x'),
       "_con." + std::string(115, 'x')},
      // The cut leaves a reserved name: the rules apply again after it.
      {"corte que deixa um reservado", "CON" + std::string(118, ' ') + "x", "_CON"},
      {"corte que deixa um reservado com extensao", "CON" + std::string(118, ' ') + "x.txt",
       "_CON.txt"},
  });
}

// 120 code points of three or four bytes are more than the 255 bytes a
// file name may have here: the stem is cut between two code points so that
// the whole name, its extension kept, fits 255 bytes; each result can be
// written under that name.
TEST(NomeArquivoSeguro, CorteDoComprimentoEmBytes) {
  const std::string wen = "\xE6\x96\x87";               // 3 bytes
  const std::string riso = "\xF0\x9F\x98\x80";          // 4 bytes
  const std::string cauda = ".uma-cauda-bem-comprida";  // too long to be an extension
  // The byte limit decides once characters are wide enough. With ".pdf", 251 bytes are left for
  // the stem, which hold 83 characters of three bytes, or 249 bytes; "ab" in front makes exactly
  // 255, and "abc" would make 256, so a whole character goes. An extension of 16 such characters
  // takes 49 bytes with its dot and leaves 206, enough for 68.
  const std::vector<CasoNome> casos = {
      {"ascii: so os 120 pontos", std::string(300, 'a') + ".txt", std::string(116, 'a') + ".txt"},
      {"dois bytes: 120 pontos em 240 bytes", xaRepetir("ç", 130) + ".txt",
       xaRepetir("ç", 116) + ".txt"},
      {"tres bytes com extensao", xaRepetir(wen, 130) + ".pdf", xaRepetir(wen, 83) + ".pdf"},
      {"tres bytes no limite exato ficam", "ab" + xaRepetir(wen, 83) + ".pdf",
       "ab" + xaRepetir(wen, 83) + ".pdf"},
      {"um byte acima corta um caractere inteiro", "abc" + xaRepetir(wen, 83) + ".pdf",
       "abc" + xaRepetir(wen, 82) + ".pdf"},
      {"quatro bytes sem extensao", xaRepetir(riso, 125), xaRepetir(riso, 63)},
      {"quatro bytes no limite exato ficam", "abc" + xaRepetir(riso, 63),
       "abc" + xaRepetir(riso, 63)},
      {"quatro bytes com extensao", xaRepetir(riso, 100) + ".png", xaRepetir(riso, 62) + ".png"},
      {"extensao de tres bytes mantida", xaRepetir(wen, 100) + "." + xaRepetir(wen, 16),
       xaRepetir(wen, 68) + "." + xaRepetir(wen, 16)},
      {"extensao perigosa conta o sublinhado", xaRepetir(wen, 100) + ".exe",
       xaRepetir(wen, 83) + ".exe_"},
      {"exe exposto pelo corte em bytes", xaRepetir(wen, 83) + ".exe  " + cauda,
       xaRepetir(wen, 83) + ".exe_"},
      {"reservado conta o sublinhado", "con." + xaRepetir(wen, 100), "_con." + xaRepetir(wen, 83)},
  };
  xConferir(casos);
  testes::PastaTemporaria pasta("nomes");
  // The writes below need a real folder, so the test stops here if none was made.
  ASSERT_FALSE(pasta.xoCaminho().empty());
  for (const CasoNome& c : casos) {
    const std::string seguro = xaNomeArquivoSeguro(c.nome);
    EXPECT_LE(seguro.size(), 255u) << c.regra;
    std::string erro;
    // The file system has the last word: a name may look right in the table and still be refused
    // when a file is created under it.
    EXPECT_TRUE(xlGravarArquivoAtomico(pasta / seguro, "x", false, erro))
        << c.regra << ": " << erro;
  }
}

TEST(NomeArquivoSeguro, CorteNaoDeixaExtensaoPerigosaNoFim) {
  // Without an extension (the last one is too long), the cut alone could leave
  // a name ending in ".exe": such a name is treated as one with that extension.
  const std::string cauda = ".uma-cauda-bem-comprida";
  // 116 letters and ".exe" fill the 120 exactly, so the cut falls right behind ".exe"; the
  // underscore then needs room and the stem gives up one letter, down to 115. "settingcontent-ms"
  // is too long to be kept as an extension, so there the name's own last letter gives way: 102 +
  // 18 is already 120, and the final "s" is replaced by the underscore.
  xConferir({
      {"exe exposto pelo corte", std::string(116, 'a') + ".exe" + cauda,
       std::string(115, 'a') + ".exe_"},
      {"desktop exposto pelo corte", std::string(112, 'a') + ".desktop" + cauda,
       std::string(111, 'a') + ".desktop_"},
      {"exe exposto pelo corte com brancos antes", std::string(114, 'a') + ".exe  " + cauda,
       std::string(114, 'a') + ".exe_"},
      {"reservado e exe exposto", "con." + std::string(111, 'a') + ".exe" + cauda,
       "_con." + std::string(110, 'a') + ".exe_"},
      {"settingcontent-ms exposto pelo corte", std::string(102, 'x') + ".settingcontent-ms:8080",
       std::string(102, 'x') + ".settingcontent-m_"},
      {"extensao inofensiva exposta fica", std::string(116, 'a') + ".txt" + cauda,
       std::string(116, 'a') + ".txt"},
  });
}

TEST(NomeArquivoSeguro, ResultadoEEstavel) {
  // A safe name stays as it is when it is made safe again.
  for (const std::string& nome :
       {"a.exe"s, "con.txt"s, std::string(200, 'a') + ".exe", "x.settingcontent-ms"s, "  .. "s,
        "..\\a:b?.txt"s, "fatura\u202Etxt.exe"s,
        "WWW._>.settingcontent-ms1.2.3.4.EXE_:0\x7F\xEF\xBB\xBF" + std::string(64, 'x') +
            ".settingcontent-ms:8080[::1]",
        "CON" + std::string(118, ' ') + "x", "lpt1" + std::string(117, '.') + "x.png"}) {
    // The expected value is the first result itself, so this holds for names whose exact outcome
    // is not spelled out here. It fails if a second pass adds another underscore, or if the first
    // one stops with a rule still left to apply.
    const std::string seguro = xaNomeArquivoSeguro(nome);
    EXPECT_EQ(xaNomeArquivoSeguro(seguro), seguro) << nome;
  }
}

}  // namespace
}  // namespace vantor
