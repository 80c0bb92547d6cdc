/*
 * Checks how an INI document is read, looked up, edited and saved, down to the exact bytes. Text
 * enters through xoCarregar or from a file, and the tests compare the stored lines, the errors,
 * the values found and the text written back. A line that breaks a rule is kept and listed in
 * erros, so the user's content survives a save. The tables give input with LF and expect CR LF.
 * Edited documents are loaded again to show that memory and saved text agree.
 */
#include "base/ArquivoIni.h"

#include <string>
#include <vector>

#include "base/Catalogo.h"
#include "base/Texto.h"
#include "testes/comum/PastaTeste.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;

class ArquivoIniTeste : public testes::PastaTeste {};

// Damaged headers are read against `catalogo`.
ArquivoIni xoCarregar(const std::string& texto, const Catalogo& catalogo = xoCatalogoCompilado()) {
  // Loads in tolerant mode, so a text with bad lines still succeeds and its errors stay in
  // ini.erros for the test. EXPECT is used because ASSERT cannot return from a function that gives
  // back a value.
  ArquivoIni ini(catalogo);
  std::string erro;
  EXPECT_TRUE(ini.xlCarregarTexto(texto, erro, true)) << erro;
  return ini;
}

// The messages of `erros`, one per entry.
std::vector<std::string> xaMensagens(const ArquivoIni& ini) {
  std::vector<std::string> mensagens;
  for (const ErroIni& e : ini.erros) mensagens.push_back(e.mensagem);
  return mensagens;
}

// A file as a user leaves it: comments, blank lines, odd spacing, sections
// this program never writes, UTF-8, and lines that break the rules.
const std::string kArquivoDoUsuario =
    "; Configuração do Suporte\r\n"
    "#   outro comentário   \r\n"
    "\r\n"
    "   \t\r\n"
    "[ativacao]\r\n"
    "token = dpapi:AAAA==\r\n"
    "\tclienteId\t=\t42   \r\n"
    "nomeCliente=Padaria São João; filial #2 = centro\r\n"
    "\r\n"
    "  [preferencias]  \r\n"
    "iniciarComWindows=1\r\n"
    "linha sem igual\r\n"
    "\r\n"
    "\r\n"
    "[Desconhecida]\r\n"
    "qualquer=coisa\r\n"
    "[pirel\r\n"
    "ke-y=1\r\n"
    "ultima=sem espaço no fim\r\n";

TEST_F(ArquivoIniTeste, IdaEVoltaPreservaOsBytes) {
  const fs::path origem = pasta / "suporte.ini";
  const fs::path copia = pasta / "copia.ini";
  xGravar(origem, kArquivoDoUsuario);

  ArquivoIni ini(xoCatalogoCompilado());
  std::string erro;
  ASSERT_TRUE(ini.xlCarregarArquivo(origem, erro, true)) << erro;
  // The line end that closes the text does not start a twentieth, empty line.
  EXPECT_EQ(ini.linhas.size(), 19u);
  EXPECT_EQ(xaMensagens(ini),
            (std::vector<std::string>{"linha 12: esperado chave=valor", "linha 17: seção inválida",
                                      "linha 18: chave ou valor inválido"}));
  EXPECT_EQ(ini.xaValor("ativacao", "clienteId"), "42");
  EXPECT_EQ(ini.xaValor("ativacao", "nomeCliente"), "Padaria São João; filial #2 = centro");
  EXPECT_EQ(ini.xaValor("Desconhecida", "qualquer"), "coisa");
  // The header "[pirel" is damaged, but its name is in the catalogue, so the keys below it are
  // still found under pirel.
  EXPECT_EQ(ini.xaValor("pirel", "ultima"), "sem espaço no fim");

  // The lines with errors do not stop the save and come out unchanged.
  ASSERT_TRUE(ini.xlSalvarAtomico(copia, false, erro)) << erro;
  EXPECT_EQ(xaLer(copia), kArquivoDoUsuario);

  // Changing one value rewrites that line only.
  ASSERT_TRUE(ini.xlDefinir("ativacao", "clienteId", "43"));
  ASSERT_TRUE(ini.xlSalvarAtomico(copia, true, erro)) << erro;
  std::string esperado = kArquivoDoUsuario;
  // The old line is 18 bytes without its line end: tab, nine letters, tab, equals sign, tab, two
  // digits and three spaces. The new one is written without the spacing.
  esperado.replace(esperado.find("\tclienteId\t=\t42   "), 18, "clienteId=43");
  EXPECT_EQ(xaLer(copia), esperado);
  // The save with true leaves the file readable and writable by its owner only, though copia
  // already existed from the save with false.
  EXPECT_EQ(xnModo(copia), 0600u);
}

TEST_F(ArquivoIniTeste, FinsDeLinhaSaemComoCrLf) {
  struct Caso {
    std::string entrada;
    std::string saida;
    std::size_t linhas;
  };
  // An empty text has no lines, but a byte-order mark alone counts as one empty line. In
  // "a=1\r\r\n" only the last CR belongs to the line end; the other stays in the line and is
  // written back.
  const Caso casos[] = {
      {"", "", 0},
      {"\n", "\r\n", 1},
      {"a=1\n\n[s]\nb=2\n", "a=1\r\n\r\n[s]\r\nb=2\r\n", 4},
      {"a=1\nb=2", "a=1\r\nb=2\r\n", 2},                    // last line gets its end
      {"a=1\r\r\nb=2\r\n", "a=1\r\r\nb=2\r\n", 2},          // only one CR is a line end
      {"\xEF\xBB\xBF[s]\r\nk=v\r\n", "[s]\r\nk=v\r\n", 2},  // the byte-order mark goes
      {"\xEF\xBB\xBF\xEF\xBB\xBF[s]\r\n", "[s]\r\n", 1},    // every one of them
      {"\xEF\xBB\xBF", "\r\n", 1},
  };
  for (const Caso& caso : casos) {
    const ArquivoIni ini = xoCarregar(caso.entrada);
    EXPECT_EQ(ini.linhas.size(), caso.linhas) << caso.entrada;
    EXPECT_EQ(ini.xaTexto(), caso.saida) << caso.entrada;
  }
}

// One case: a text, the errors it must give and what the look-ups find.
struct CasoLeitura {
  std::string nome;
  std::string texto;
  // The full list of messages, in line order; an empty list means the text must load without
  // errors.
  std::vector<std::string> erros;
  // Runs parallel to erros: entry i is the section in which error i was found, "?" when the header
  // could not be matched to a known one.
  std::vector<std::string> secoesDosErros;
  // Only these look-ups are checked. An empty list does not say that the text has no keys.
  std::vector<std::vector<std::string>> valores;  // {secao, chave, valor}
};

TEST_F(ArquivoIniTeste, RegrasDeLeitura) {
  // Key and value exactly at their limits, 64 and 4096 bytes. The table also tries 65 and 4097,
  // which must be errors.
  const std::string chave64(64, 'k');
  const std::string valor4096(4096, 'v');
  // The UTF-8 byte-order mark. It is dropped at the start of the text only; on a later line it
  // becomes part of the key and makes it invalid.
  const std::string bom = "\xEF\xBB\xBF";
  // A damaged header is matched to the known sections without regard to case, blanks or stray
  // brackets: "[ PIREL " gives pirel and "[pre ferencias]" gives preferencias. What matches none,
  // such as "[melvo", falls under "?", and the keys below it are looked up there. A valid header
  // keeps its case, so [ativacao] and [ATIVACAO] are two sections. For a repeated key the first
  // value wins and the later line is the error, even when the section's header is repeated or two
  // unreadable headers share "?".
  const std::vector<CasoLeitura> casos = {
      {"dois sinais de igual",
       "[ativacao]\nurl = a=b = c \nvazio=\n",
       {},
       {},
       {{"ativacao", "url", "a=b = c"}, {"ativacao", "vazio", ""}}},
      {"sem seção", "k=v\n[s]\nk=w\n", {}, {}, {{"", "k", "v"}, {"s", "k", "w"}}},
      {"brancos em volta do cabeçalho",
       " \t[ativacao] \t\nk=v\n",
       {},
       {},
       {{"ativacao", "k", "v"}}},
      {"comentários", "  ; k=v\n\t# k=v\n;\n#\n", {}, {}, {}},
      {"sem comentário depois do valor",
       "[s]\nk=v ; não é comentário # nem isto\n",
       {},
       {},
       {{"s", "k", "v ; não é comentário # nem isto"}}},
      {"limites de chave e valor",
       "[s]\n" + chave64 + "=" + valor4096 + "\n",
       {},
       {},
       {{"s", chave64, valor4096}}},
      {"comentário depois do cabeçalho",
       "[ativacao] ; principal\nk=v\n",
       {"linha 1: seção inválida"},
       {"?"},
       {{"?", "k", "v"}}},
      {"cabeçalho sem colchete",
       "[ativacao\ntoken=abc\n",
       {"linha 1: seção inválida"},
       {"ativacao"},
       {{"ativacao", "token", "abc"}}},
      {"cabeçalho danificado de sistema",
       "[ PIREL \n[ferlo]]\n[melvo\n",
       {"linha 1: seção inválida", "linha 2: seção inválida", "linha 3: seção inválida"},
       {"pirel", "ferlo", "?"},
       {}},
      {"cabeçalhos conhecidos danificados",
       "[contratante\n[pre ferencias]\n",
       {"linha 1: seção inválida", "linha 2: seção inválida"},
       {"contratante", "preferencias"},
       {}},
      {"cabeçalho com acento",
       "[Ativação]\nk=v\n",
       {"linha 1: seção inválida"},
       {"?"},
       {{"?", "k", "v"}}},
      {"cabeçalho vazio ou longo",
       "[]\n[" + std::string(65, 's') + "]\n[a_b]\n[",
       {"linha 1: seção inválida", "linha 2: seção inválida", "linha 3: seção inválida",
        "linha 4: seção inválida"},
       {"?", "?", "?", "?"},
       {}},
      {"maiúsculas são outra seção",
       "[ativacao]\nk=1\n[ATIVACAO]\nk=2\n",
       {},
       {},
       {{"ativacao", "k", "1"}, {"ATIVACAO", "k", "2"}}},
      {"chave repetida",
       "[s]\nk=1\nk=2\n[t]\nk=3\n",
       {"linha 3: chave repetida (k)"},
       {"s"},
       {{"s", "k", "1"}, {"t", "k", "3"}}},
      {"chave repetida com o cabeçalho repetido",
       "[s]\nk=1\n[t]\n[s]\nk=2\n",
       {"linha 5: chave repetida (k)"},
       {"s"},
       {{"s", "k", "1"}}},
      {"chave repetida sob seções caídas em ?",
       "[x y]\nk=1\n[a b]\nk=2\n",
       {"linha 1: seção inválida", "linha 3: seção inválida", "linha 4: chave repetida (k)"},
       {"?", "?", "?"},
       {{"?", "k", "1"}}},
      {"linha sem igual", "[s]\napenas texto\n", {"linha 2: esperado chave=valor"}, {"s"}, {}},
      {"chaves e valores inválidos",
       "[s]\nke-y=1\n=2\n" + std::string(65, 'k') + "=3\nk=" + std::string(4097, 'v') +
           "\nk=a\tb\nk=a\x7F\nk=a\rb\nch ave=4\nchávé=5\n",
       std::vector<std::string>{
           "linha 2: chave ou valor inválido", "linha 3: chave ou valor inválido",
           "linha 4: chave ou valor inválido", "linha 5: chave ou valor inválido",
           "linha 6: chave ou valor inválido", "linha 7: chave ou valor inválido",
           "linha 8: chave ou valor inválido", "linha 9: chave ou valor inválido",
           "linha 10: chave ou valor inválido"},
       std::vector<std::string>(9, "s"),
       {}},
      {"marca de ordem só na primeira linha",
       bom + "[s]\n" + bom + "k=v\n",
       {"linha 2: chave ou valor inválido"},
       {"s"},
       {}},
      {"marca de ordem sozinha", bom + "\nk=v\n", {}, {}, {{"", "k", "v"}}},
  };
  for (const CasoLeitura& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const ArquivoIni ini = xoCarregar(caso.texto);
    EXPECT_EQ(xaMensagens(ini), caso.erros);
    std::vector<std::string> secoes;
    for (const ErroIni& e : ini.erros) secoes.push_back(e.secao);
    // Compared apart from the messages, which do not name the section.
    EXPECT_EQ(secoes, caso.secoesDosErros);
    for (const auto& v : caso.valores) {
      EXPECT_TRUE(ini.xlExiste(v[0], v[1])) << v[0] << "/" << v[1];
      EXPECT_EQ(ini.xaValor(v[0], v[1]), v[2]) << v[0] << "/" << v[1];
    }
    // Invariants: an error line has no key; every error names its own line.
    std::size_t comErro = 0;
    for (const ArquivoIni::Linha& linha : ini.linhas) {
      if (!linha.comErro) continue;
      ++comErro;
      // The line keeps its text for saving, but with no key or value no look-up can find it.
      EXPECT_TRUE(linha.chave.empty() && linha.valor.empty()) << linha.texto;
    }
    // Together with the loop below, this ties each error to one line: none is reported twice or
    // left out.
    EXPECT_EQ(comErro, ini.erros.size());
    for (const ErroIni& e : ini.erros) {
      // Asserted, because a number out of range would index outside linhas just below.
      ASSERT_GE(e.linha, 1);
      ASSERT_LE(static_cast<std::size_t>(e.linha), ini.linhas.size());
      // Error numbers count from 1 and linhas from 0.
      EXPECT_TRUE(ini.linhas[e.linha - 1].comErro);
      EXPECT_EQ(ini.linhas[e.linha - 1].secao, e.secao);
    }
    // Every line is written back as it was read.
    std::string esperado;
    // texto holds the line without its end, so the end is added here.
    for (const ArquivoIni::Linha& linha : ini.linhas) esperado += linha.texto + "\r\n";
    EXPECT_EQ(ini.xaTexto(), esperado);
  }
}

TEST_F(ArquivoIniTeste, LinhasGuardamSecaoEMarcas) {
  const ArquivoIni ini = xoCarregar("; topo\n[ativacao\nk=v\n\n[s]\nx\n");
  ASSERT_EQ(ini.linhas.size(), 6u);
  // One row per line of the text. The damaged header is both header and error, and already carries
  // the section it opens. The blank line belongs to the section above it, and the comment at the
  // top to the section with an empty name.
  const struct {
    const char* secao;
    const char* chave;
    bool comErro;
    bool cabecalho;
  } esperado[] = {{"", "", false, false},          {"ativacao", "", true, true},
                  {"ativacao", "k", false, false}, {"ativacao", "", false, false},
                  {"s", "", false, true},          {"s", "", true, false}};
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ini.linhas[i].secao, esperado[i].secao);
    EXPECT_EQ(ini.linhas[i].chave, esperado[i].chave);
    EXPECT_EQ(ini.linhas[i].comErro, esperado[i].comErro);
    EXPECT_EQ(ini.linhas[i].cabecalho, esperado[i].cabecalho);
  }
  EXPECT_EQ(ini.erros[0].linha, 2);
  EXPECT_EQ(ini.erros[1].linha, 6);
}

TEST_F(ArquivoIniTeste, CabecalhoDanificadoSegueOCatalogo) {
  // This catalogue knows banco but not pirel, so "[BANCO" is recovered and "[pirel" falls to "?",
  // the reverse of what the compiled catalogue gives for pirel.
  const Catalogo catalogo({{"banco", "Banco", ""}});
  const ArquivoIni ini = xoCarregar("[BANCO\nk=v\n[pirel\n", catalogo);
  ASSERT_EQ(ini.erros.size(), 2u);
  EXPECT_EQ(ini.erros[0].secao, "banco");
  EXPECT_EQ(ini.erros[1].secao, "?");
}

TEST_F(ArquivoIniTeste, LeituraEstritaETolerante) {
  const std::string texto = "[s]\nbom=1\nruim\n[t\nbom=2\nmau-=3\n";
  for (bool tolerante : {true, false}) {
    ArquivoIni ini(xoCatalogoCompilado());
    // A mark to show whether the load wrote to erro.
    std::string erro = "intocado";
    // Strict and tolerant loads differ only in the result and in erro, which in strict mode gets
    // the first error's message. The lines and the full list of errors are filled in both, as the
    // checks below show.
    EXPECT_EQ(ini.xlCarregarTexto(texto, erro, tolerante), tolerante);
    EXPECT_EQ(erro, tolerante ? "intocado" : "linha 3: esperado chave=valor");
    EXPECT_EQ(xaMensagens(ini),
              (std::vector<std::string>{"linha 3: esperado chave=valor", "linha 4: seção inválida",
                                        "linha 6: chave ou valor inválido"}));
    EXPECT_EQ(ini.linhas.size(), 6u);
    // "[t" matches no known section, so this key lands in "?" and is not a repetition of the one
    // in [s].
    EXPECT_EQ(ini.xaValor("?", "bom"), "2");
  }
  ArquivoIni limpo(xoCatalogoCompilado());
  std::string erro = "intocado";
  // Strict mode succeeds on a text without errors, and leaves erro alone too.
  EXPECT_TRUE(limpo.xlCarregarTexto("[s]\nk=v\n", erro, false));
  EXPECT_EQ(erro, "intocado");
}

TEST_F(ArquivoIniTeste, LimiteDeTamanho) {
  std::string exato = "[s]\r\nk=v\r\n;";
  // The start takes 11 bytes, so 65,525 letters bring the text to exactly 65,536. They sit in a
  // comment, which the 4096-byte limit on values does not touch.
  exato += std::string(65536 - exato.size(), 'x');
  ASSERT_EQ(exato.size(), 65536u);
  for (bool tolerante : {true, false}) {
    ArquivoIni ini(xoCatalogoCompilado());
    std::string erro;
    EXPECT_TRUE(ini.xlCarregarTexto(exato, erro, tolerante)) << erro;
    EXPECT_EQ(ini.linhas.size(), 3u);

    erro.clear();
    // One byte more is refused in both modes, and the document loaded just before is emptied,
    // unlike after a failed read of a file.
    EXPECT_FALSE(ini.xlCarregarTexto(exato + "x", erro, tolerante));
    EXPECT_EQ(erro, "arquivo grande demais");
    EXPECT_TRUE(ini.linhas.empty());
    EXPECT_TRUE(ini.erros.empty());
  }

  // The same limits on files.
  const fs::path arquivo = pasta / "suporte.ini";
  xGravar(arquivo, exato);
  ArquivoIni ini(xoCatalogoCompilado());
  std::string erro;
  EXPECT_TRUE(ini.xlCarregarArquivo(arquivo, erro, false)) << erro;
  EXPECT_EQ(ini.xaValor("s", "k"), "v");
  xGravar(arquivo, exato + "x");
  // Here the file is refused before its text reaches the document, hence the other message and the
  // values left in place.
  EXPECT_FALSE(ini.xlCarregarArquivo(arquivo, erro, true));
  EXPECT_EQ(erro, "não foi possível ler o arquivo (ou passa de 64 KB)");
  EXPECT_EQ(ini.xaValor("s", "k"), "v");  // a failed read changes nothing
}

TEST_F(ArquivoIniTeste, ArquivoAusenteIlegivelOuPasta) {
  const fs::path ausente = pasta / "nao-existe.ini";
  ArquivoIni ini = xoCarregar("k=v\n");
  std::string erro = "intocado";
  // A missing file counts as an empty document even in strict mode: the load succeeds, erro is not
  // written and the earlier k=v is gone.
  EXPECT_TRUE(ini.xlCarregarArquivo(ausente, erro, false));
  EXPECT_EQ(erro, "intocado");
  EXPECT_TRUE(ini.linhas.empty());
  EXPECT_TRUE(ini.erros.empty());

  // Saving an empty document writes an empty file.
  ASSERT_TRUE(ini.xlSalvarAtomico(ausente, true, erro)) << erro;
  EXPECT_TRUE(fs::is_regular_file(ausente));
  EXPECT_EQ(xaLer(ausente), "");
  EXPECT_EQ(xnModo(ausente), 0600u);

  // A folder, a link loop and a name too long to look at are not missing
  // files: the load fails and the document stays as it was.
  const fs::path laco = pasta / "laco.ini";
  // The two links point at each other, so opening either fails without reaching a file.
  fs::create_symlink(pasta / "laco2.ini", laco);
  fs::create_symlink(laco, pasta / "laco2.ini");
  // The 300-character name is over the 255 bytes that common Linux file systems accept. A new
  // document per path shows that each failure alone leaves it as it was.
  for (const fs::path& caminho : {fs::path(pasta), laco, pasta / std::string(300, 'n')}) {
    ArquivoIni documento = xoCarregar("k=v\n");
    erro.clear();
    EXPECT_FALSE(documento.xlCarregarArquivo(caminho, erro, true)) << caminho;
    EXPECT_EQ(erro, "não foi possível ler o arquivo (ou passa de 64 KB)");
    EXPECT_EQ(documento.xaValor("", "k"), "v");
  }
}

TEST_F(ArquivoIniTeste, DefinirAlteraOuAcrescenta) {
  struct Caso {
    std::string nome;
    std::string texto;
    std::string secao, chave, valor;
    std::string esperado;
  };
  // A new key goes after the last line of its section that is not blank, so the blank lines before
  // the next header stay where they are; if the header is repeated, the lowest block gets it. A
  // new section goes at the end, with a blank line before it unless the document is empty or
  // already ends in one. Keys without a section must come before the first header, or a reload
  // would read them as part of that section.
  const Caso casos[] = {
      {"chave existente perde o espaçamento", "[s]\n  k  =  velho  \n", "s", "k", "novo",
       "[s]\r\nk=novo\r\n"},
      {"chave nova antes da linha em branco que fecha a seção", "[s]\na=1\n\n[t]\nb=2\n", "s", "k",
       "v", "[s]\r\na=1\r\nk=v\r\n\r\n[t]\r\nb=2\r\n"},
      {"chave nova depois de comentário e de linha com erro", "[s]\na=1\n; nota\nruim\n\n", "s",
       "k", "v", "[s]\r\na=1\r\n; nota\r\nruim\r\nk=v\r\n\r\n"},
      {"cabeçalho repetido: no bloco de baixo", "[s]\na=1\n\n[t]\n\n[s]\nb=2\n\n", "s", "k", "v",
       "[s]\r\na=1\r\n\r\n[t]\r\n\r\n[s]\r\nb=2\r\nk=v\r\n\r\n"},
      {"seção danificada recebe a chave", "[ativacao\ntoken=x\n\n[s]\n", "ativacao", "k", "v",
       "[ativacao\r\ntoken=x\r\nk=v\r\n\r\n[s]\r\n"},
      {"seção nova depois de linha de chave", "[s]\na=1\n", "t", "k", "v",
       "[s]\r\na=1\r\n\r\n[t]\r\nk=v\r\n"},
      {"seção nova depois de linha em branco", "[s]\na=1\n  \n", "t", "k", "v",
       "[s]\r\na=1\r\n  \r\n[t]\r\nk=v\r\n"},
      {"seção nova em documento vazio", "", "t", "k", "v", "[t]\r\nk=v\r\n"},
      {"maiúsculas são outra seção", "[s]\nk=1\n", "S", "k", "2",
       "[s]\r\nk=1\r\n\r\n[S]\r\nk=2\r\n"},
      {"sem seção: depois do topo", "; topo\n\n[s]\n", "", "k", "v",
       "; topo\r\nk=v\r\n\r\n[s]\r\n"},
      {"sem seção: antes do primeiro cabeçalho", "\n\n[s]\na=1\n", "", "k", "v",
       "\r\n\r\nk=v\r\n[s]\r\na=1\r\n"},
      {"sem seção: documento só de brancos", "\n \n", "", "k", "v", "\r\n \r\nk=v\r\n"},
      {"sem seção: documento vazio", "", "", "k", "v", "k=v\r\n"},
      {"valor com sinais", "[s]\n", "s", "k", "a=b;#c", "[s]\r\nk=a=b;#c\r\n"},
      {"valor vazio", "[s]\nk=v\n", "s", "k", "", "[s]\r\nk=\r\n"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    ArquivoIni ini = xoCarregar(caso.texto);
    ASSERT_TRUE(ini.xlDefinir(caso.secao, caso.chave, caso.valor));
    EXPECT_EQ(ini.xaTexto(), caso.esperado);
    EXPECT_EQ(ini.xaValor(caso.secao, caso.chave), caso.valor);
    // What was written reads back the same.
    const ArquivoIni relido = xoCarregar(ini.xaTexto());
    EXPECT_EQ(relido.xaValor(caso.secao, caso.chave), caso.valor);
    // The edit must neither add an error nor hide one that was there.
    EXPECT_EQ(relido.erros.size(), ini.erros.size());
    EXPECT_EQ(relido.xaTexto(), ini.xaTexto());
  }
}

TEST_F(ArquivoIniTeste, DefinirRecusaSemAlterar) {
  const std::string texto = "[s]\nk=v\n";
  // A line break in a value would start a new line in the file, and other control characters would
  // be errors when read back. Names follow the rules for reading: no hyphen, blank or accented
  // letter, at most 64 bytes. "?" is only where unreadable headers fall, so nothing can be written
  // to it.
  const std::vector<std::vector<std::string>> recusados = {
      {"s", "k", "a\tb"},   {"s", "k", "a\nb"},
      {"s", "k", "a\x7F"},  {"s", "k", std::string(4097, 'v')},
      {"s", "ke-y", "v"},   {"s", "", "v"},
      {"s", "k k", "v"},    {"s", std::string(65, 'k'), "v"},
      {"se cao", "k", "v"}, {"se-cao", "k", "v"},
      {"?", "k", "v"},      {std::string(65, 's'), "k", "v"},
      {"seção", "k", "v"},
  };
  for (const auto& r : recusados) {
    ArquivoIni ini = xoCarregar(texto);
    EXPECT_FALSE(ini.xlDefinir(r[0], r[1], r[2])) << r[0] << "/" << r[1];
    EXPECT_EQ(ini.xaTexto(), "[s]\r\nk=v\r\n");
    EXPECT_EQ(ini.xaValor("s", "k"), "v");
  }
  ArquivoIni ini = xoCarregar(texto);
  // The limits themselves are accepted, the same as in reading.
  EXPECT_TRUE(ini.xlDefinir(std::string(64, 's'), std::string(64, 'k'), std::string(4096, 'v')));
}

// Removing a key takes all its lines: a repeated or invalid one left behind
// would be read as the key at the next load.
TEST_F(ArquivoIniTeste, RemoverTiraTodasAsLinhasDaChave) {
  ArquivoIni ini = xoCarregar("[s]\n; k=0\nk=1\n k = 2\nk=\x01\nk\nkk=9\n[t]\nk=3\n");
  ASSERT_EQ(ini.erros.size(), 3u);
  ini.xRemover("s", "k");
  EXPECT_EQ(ini.xaTexto(), "[s]\r\n; k=0\r\nk\r\nkk=9\r\n[t]\r\nk=3\r\n");
  EXPECT_FALSE(ini.xlExiste("s", "k"));
  EXPECT_EQ(ini.xaValor("s", "kk"), "9");
  EXPECT_EQ(ini.xaValor("t", "k"), "3");
  ASSERT_EQ(ini.erros.size(), 1u);  // only the line without "=" is left
  // The error keeps the number from the loaded text, although its line is now the third.
  EXPECT_EQ(ini.erros[0].linha, 6);

  const ArquivoIni relida = xoCarregar(ini.xaTexto());
  EXPECT_FALSE(relida.xlExiste("s", "k"));
  // Removing a key already gone, or one from a section that does not exist, changes nothing.
  ini.xRemover("s", "k");
  ini.xRemover("u", "k");
  EXPECT_EQ(ini.xaTexto(), relida.xaTexto());
}

// A key that no valid line can have takes nothing: the section keeps its
// header, comments and blank lines, so its keys stay in it after a reload.
TEST_F(ArquivoIniTeste, RemoverChaveInvalidaNaoTiraNada) {
  const std::string texto = "[a]\nx=1\n\n[b]\n; nota\n\ny=2\n=3\nk k=4\n";
  // An empty key is the risky one: headers, comments, blank lines and error lines all store an
  // empty key, so a plain comparison would remove them. The lines "=3" and "k k=4" must stay too,
  // though they seem to carry the key asked for.
  for (const std::string& chave : {std::string(), std::string("k k"), std::string(65, 'k')}) {
    SCOPED_TRACE(chave);
    ArquivoIni ini = xoCarregar(texto);
    const std::string antes = ini.xaTexto();
    ASSERT_EQ(ini.erros.size(), 2u);
    for (const char* secao : {"a", "b", ""}) ini.xRemover(secao, chave);
    EXPECT_EQ(ini.xaTexto(), antes);
    EXPECT_EQ(ini.erros.size(), 2u);
    const ArquivoIni relida = xoCarregar(ini.xaTexto());
    EXPECT_EQ(relida.xaValor("b", "y"), "2");
    // Had the header [b] been removed, y would be read as a key of [a].
    EXPECT_FALSE(relida.xlExiste("a", "y"));
  }
}

// A value set with blanks at its ends reads back the same after a reload.
TEST_F(ArquivoIniTeste, DefinirEReleituraConcordamNosBrancos) {
  ArquivoIni ini = xoCarregar("[s]\nk=v\n");
  // Blanks around a value are lost on reading, so the document must drop them as soon as it is
  // set: " a b " becomes "a b" and two spaces become an empty value.
  for (const std::string& valor : {std::string(" a b "), std::string("  "), std::string("x ")}) {
    ASSERT_TRUE(ini.xlDefinir("s", "k", valor));
    // The first pass adds this key and the later ones change it, so both ways of writing a line
    // are covered.
    ASSERT_TRUE(ini.xlDefinir("s", "novo", valor));
    const ArquivoIni relida = xoCarregar(ini.xaTexto());
    for (const char* chave : {"k", "novo"}) {
      EXPECT_EQ(ini.xaValor("s", chave), relida.xaValor("s", chave)) << "[" << valor << "]";
      EXPECT_EQ(relida.xaValor("s", chave), xaAparar(valor));
    }
  }
}

TEST_F(ArquivoIniTeste, ReparoDeSecao) {
  ArquivoIni ini = xoCarregar(
      "[ativacao\n"
      "token=abc\n"
      "lixo\n"
      "token=def\n"
      "\n"
      "[preferencias]\n"
      "ruim\n");
  // A section with several errors reports its first; one without errors gives an empty string.
  EXPECT_EQ(ini.xaErroDaSecao("ativacao"), "linha 1: seção inválida");
  EXPECT_EQ(ini.xaErroDaSecao("preferencias"), "linha 7: esperado chave=valor");
  EXPECT_EQ(ini.xaErroDaSecao("contratante"), "");

  // Restores the header as [ativacao] and removes "lixo" and the repeated token, so the first
  // token is the one kept. The blank line and the other section are not touched.
  ini.xDescartarErrosDaSecao("ativacao");
  EXPECT_EQ(ini.xaTexto(), "[ativacao]\r\ntoken=abc\r\n\r\n[preferencias]\r\nruim\r\n");
  EXPECT_EQ(ini.xaErroDaSecao("ativacao"), "");
  EXPECT_EQ(ini.xaErroDaSecao("preferencias"), "linha 7: esperado chave=valor");
  ASSERT_EQ(ini.erros.size(), 1u);
  EXPECT_TRUE(ini.linhas[0].cabecalho);
  EXPECT_FALSE(ini.linhas[0].comErro);
  EXPECT_EQ(ini.xaValor("ativacao", "token"), "abc");

  // The repaired text loads without errors in that section.
  const ArquivoIni relido = xoCarregar(ini.xaTexto());
  EXPECT_EQ(relido.xaErroDaSecao("ativacao"), "");
  EXPECT_EQ(xaMensagens(relido), std::vector<std::string>{"linha 5: esperado chave=valor"});
}

TEST_F(ArquivoIniTeste, SalvarAtomicoRecusaOQueNaoReleria) {
  const fs::path arquivo = pasta / "suporte.ini";
  xGravar(arquivo, "[s]\nk=antigo\n");

  // 30000 short LF lines fit in 64 KiB; with CR LF they would not.
  std::string texto = "[s]\nk=novo\n";
  while (texto.size() + 2 <= 60000) texto += ";\n";
  ArquivoIni grande = xoCarregar(texto);
  // The text has 59,999 bytes in 29,996 lines. One CR more per line makes 89,995, over the limit
  // of 65,536 that a load accepts.
  ASSERT_GT(grande.xaTexto().size(), 65536u);
  std::string erro;
  EXPECT_FALSE(grande.xlSalvarAtomico(arquivo, true, erro));
  EXPECT_EQ(erro, "arquivo grande demais");
  // The size is refused before the target is replaced, so the old content is still there, down to
  // its LF line ends.
  EXPECT_EQ(xaLer(arquivo), "[s]\nk=antigo\n");
  for (const auto& e : fs::directory_iterator(pasta)) EXPECT_EQ(e.path(), arquivo);  // no temporary

  // A failed write reports the atomic write's own reason.
  ArquivoIni pequeno = xoCarregar("[s]\nk=v\n");
  erro.clear();
  // The parent folder does not exist and the save does not create it.
  EXPECT_FALSE(pequeno.xlSalvarAtomico(pasta / "sem-pasta" / "suporte.ini", true, erro));
  EXPECT_FALSE(erro.empty());
  EXPECT_EQ(pequeno.xaTexto(), "[s]\r\nk=v\r\n");
}

}  // namespace
}  // namespace vantor
