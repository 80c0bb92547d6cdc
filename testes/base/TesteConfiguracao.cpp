/*
 * Exercises the store behind suporte.ini against real files in a per-test folder: enrolment,
 * preferences, contractor values and the backup settings of single systems. A typical case writes
 * a file by hand or through one store instance, acts through another, and then compares return
 * value, error text, fields in memory and the bytes on disk. Loading fills the enrolment fields,
 * while the other getters read the file at the time of the call, so they also see changes made by
 * another instance. The last case runs readers and writers on one shared instance.
 */
#include "base/Configuracao.h"

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/Catalogo.h"
#include "base/Protecao.h"
#include "base/Sistema.h"
#include "base/Texto.h"
#include "testes/comum/LogTeste.h"
#include "testes/comum/PastaTeste.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;

// The id is 2^32 - 1, the largest one accepted: the load cases further down refuse 4294967296. The
// accented name shows that UTF-8 reaches the file and comes back unchanged.
const RespostaAtivacao kResposta{"9F86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",
                                 4294967295, "Imobiliária São João", "Zip-senha_123!"};
// Differs from kResposta in each field, so a half-replaced enrolment can be told from both.
const RespostaAtivacao kOutraResposta{
    "00000000000000000000000000000000000000000000000000000000000000ff", 7, "Outra Loja",
    "outra-senha"};

// Splits at CRLF only, so a stray LF stays inside its line and spoils the comparison. A final CRLF
// adds no empty entry: "a\r\n\r\nb\r\n" gives "a", "" and "b".
std::vector<std::string> xoLinhasCrLf(const std::string& texto) {
  std::vector<std::string> linhas;
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    std::size_t fim = texto.find("\r\n", inicio);
    // An unterminated last line is kept; inicio then lands past the end and the loop stops.
    if (fim == std::string::npos) fim = texto.size();
    linhas.push_back(texto.substr(inicio, fim - inicio));
    inicio = fim + 2;
  }
  return linhas;
}

// The template has bare LF endings while the stored file has CRLF, so the two need different
// splitters before their lines can be compared.
std::vector<std::string> xoLinhasLf(const std::string& texto) {
  std::vector<std::string> linhas;
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    const std::size_t fim = texto.find('\n', inicio);
    linhas.push_back(texto.substr(inicio, fim - inicio));
    inicio = fim + 1;
  }
  return linhas;
}

// The folders of the program point into the test's folder; the catalogue has
// one system with backup modalities and two without.
class Configuracao : public testes::PastaTeste {
 protected:
  // The XDG variables have to be set before xoPastaDadosApp is asked for the data folder;
  // otherwise arquivo could point to the real user's configuration instead of the test's folder.
  void SetUp() override {
    testes::PastaTeste::SetUp();
    ::setenv("XDG_CONFIG_HOME", (pasta / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (pasta / "dados").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (pasta / "cache").c_str(), 1);
    std::string erro;
    arquivo = xoPastaDadosApp(erro) / "suporte.ini";
    ASSERT_FALSE(arquivo.empty()) << erro;
    marcaLog.xMarcar();
  }
  std::string xaLog() const { return marcaLog.xaTexto(); }

  // A file as the user left it, in the data folder.
  void xGravarIni(const std::string& conteudo) {
    fs::create_directories(arquivo.parent_path());
    xGravar(arquivo, conteudo);
  }
  // A new enrolled file made by the store, plus the given extra lines.
  void xAtivarCom(const std::string& extra) {
    // Removing the old file makes the store start from the template again, so nothing from an
    // earlier call survives. The extra text lands behind the last line, which belongs to [arq]; it
    // must therefore open with a section header of its own, or its keys would count as settings of
    // that system.
    fs::remove(arquivo);
    ConfiguracaoLocal config(arquivo, catalogo);
    std::string erro;
    ASSERT_TRUE(config.xlGravarAtivacao(kResposta, erro)) << erro;
    xGravar(arquivo, xaLer(arquivo) + extra);
  }

  // The first string names the section in the file, the second appears in messages to the user.
  // Only systems whose third string is empty get a section, so pirel has none.
  const Catalogo catalogo{{{"pirel", "Pirel", "madrugada:Madrugada|agora:Agora"},
                           {"sisdb", "Sistema DB", ""},
                           {"arq", "Arquivos", ""}}};
  fs::path arquivo;
  testes::MarcaLog marcaLog;
};

TEST_F(Configuracao, PrimeiraAtivacaoCriaOModeloComAsChavesProtegidas) {
  ConfiguracaoLocal config(arquivo, catalogo);
  std::string erro;
  ASSERT_TRUE(config.xlCarregar(erro)) << erro;
  EXPECT_FALSE(config.ativado);
  EXPECT_TRUE(config.avisos.empty());
  EXPECT_FALSE(fs::exists(arquivo));  // a load never creates the file

  ASSERT_TRUE(config.xlGravarAtivacao(kResposta, erro)) << erro;
  EXPECT_TRUE(config.ativado);
  EXPECT_EQ(config.token, kResposta.token);
  EXPECT_EQ(config.clienteId, kResposta.clienteId);
  EXPECT_EQ(config.nomeCliente, kResposta.nomeCliente);
  EXPECT_EQ(config.senhaZip, kResposta.senhaZip);
  // The file holds secrets, so neither it nor its folder may be open to group or others.
  EXPECT_EQ(xnModo(arquivo), 0600u);
  EXPECT_EQ(xnModo(arquivo.parent_path()), 0700u);

  const std::string bytes = xaLer(arquivo);
  EXPECT_EQ(bytes.find(kResposta.token), std::string::npos);
  EXPECT_EQ(bytes.find(kResposta.senhaZip), std::string::npos);

  // The template's 42 lines, the keys right after the commented examples of
  // "ativacao", and one section with an empty "tipo" per system without
  // modalities.
  const std::vector<std::string> modelo = xoLinhasLf(xaModeloSuporteIni());
  ASSERT_EQ(modelo.size(), 42u);
  std::vector<std::string> esperado(modelo.begin(), modelo.begin() + 17);
  std::vector<std::string> linhas = xoLinhasCrLf(bytes);
  // 42 template lines, 4 enrolment keys and 6 lines for the two system sections make 52. The keys
  // take indexes 17 to 20 in the order token, clienteId, nomeCliente, senhaZip.
  ASSERT_EQ(linhas.size(), 42u + 4 + 6);
  ASSERT_TRUE(xlComecaCom(linhas[17], "token=dpapi:"));
  ASSERT_TRUE(xlComecaCom(linhas[20], "senhaZip=dpapi:"));
  std::string claro;
  // substr(6) cuts off "token=" and leaves the "dpapi:" prefix, which is part of the protected
  // form. For "senhaZip=" the same cut is 9.
  ASSERT_TRUE(xlDesprotegerSegredo(linhas[17].substr(6), claro));
  EXPECT_EQ(claro, kResposta.token);
  ASSERT_TRUE(xlDesprotegerSegredo(linhas[20].substr(9), claro));
  EXPECT_EQ(claro, kResposta.senhaZip);
  // The two protected lines are taken from the file itself, as their contents were checked just
  // above; the whole-file comparison then settles their position and everything around them.
  esperado.push_back(linhas[17]);
  esperado.push_back("clienteId=4294967295");
  esperado.push_back("nomeCliente=Imobiliária São João");
  esperado.push_back(linhas[20]);
  esperado.insert(esperado.end(), modelo.begin() + 17, modelo.end());
  for (const char* linha : {"", "[sisdb]", "tipo=", "", "[arq]", "tipo="})
    esperado.push_back(linha);
  EXPECT_EQ(linhas, esperado);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");

  // A second instance on the same file reads what the first stored.
  ConfiguracaoLocal outra(arquivo, catalogo);
  ASSERT_TRUE(outra.xlCarregar(erro)) << erro;
  EXPECT_TRUE(outra.ativado);
  EXPECT_EQ(outra.token, kResposta.token);
  EXPECT_EQ(outra.clienteId, kResposta.clienteId);
  EXPECT_EQ(outra.nomeCliente, kResposta.nomeCliente);
  EXPECT_EQ(outra.senhaZip, kResposta.senhaZip);
  EXPECT_TRUE(outra.avisos.empty());
}

TEST_F(Configuracao, NovaAtivacaoReescreveAsChavesNoLugar) {
  xAtivarCom("[preferencias]\r\ntamanhoFonteChat=135\r\n\r\n[sisdb]\r\n; comentário\r\n");
  ConfiguracaoLocal config(arquivo, catalogo);
  std::string erro;
  ASSERT_TRUE(config.xlCarregar(erro)) << erro;
  // Snapshot taken after the load and before the second enrolment, so that the loop below can
  // compare line by line.
  const std::vector<std::string> antes = xoLinhasCrLf(xaLer(arquivo));

  ASSERT_TRUE(config.xlGravarAtivacao(kOutraResposta, erro)) << erro;
  EXPECT_EQ(config.token, kOutraResposta.token);
  EXPECT_EQ(config.clienteId, 7);
  const std::vector<std::string> depois = xoLinhasCrLf(xaLer(arquivo));
  // An equal number of lines, together with the comparison by index, shows that the keys were
  // rewritten where they stood and not added a second time.
  ASSERT_EQ(depois.size(), antes.size());
  for (std::size_t i = 0; i < antes.size(); ++i) {
    if (xlComecaCom(antes[i], "token=") || xlComecaCom(antes[i], "senhaZip=")) {
      EXPECT_NE(depois[i], antes[i]);
      // The protected text cannot be written down beforehand, so just the key name before '=' is
      // compared; the line above has shown that the value changed.
      EXPECT_EQ(depois[i].substr(0, depois[i].find('=')), antes[i].substr(0, antes[i].find('=')));
    } else if (xlComecaCom(antes[i], "clienteId=")) {
      EXPECT_EQ(depois[i], "clienteId=7");
    } else if (xlComecaCom(antes[i], "nomeCliente=")) {
      EXPECT_EQ(depois[i], "nomeCliente=Outra Loja");
    } else {
      EXPECT_EQ(depois[i], antes[i]) << "linha " << i + 1;
    }
  }
  EXPECT_EQ(config.xnTamanhoFonteChat(), 135);
}

TEST_F(Configuracao, AtivacaoQuebradaECopiadaParaInvalidoEReparada) {
  // The header lacks its closing bracket, yet the lines below still count as [ativacao]: the error
  // names that section, and the repair puts the bracket back. The remaining sections hold content
  // that the repair must not touch, including a broken line.
  const std::string original =
      "; meu arquivo\r\n"
      "[ativacao\r\n"
      "token\r\n"
      "clienteId=12\r\n"
      "\r\n"
      "[sisdb]\r\n"
      "tipo=mysql\r\n"
      "senha=segredo em claro\r\n"
      "\r\n"
      "[preferencias]\r\n"
      "linha quebrada\r\n";
  xGravarIni(original);
  const fs::path invalido = arquivo.string() + ".invalido";
  // A copy left from an earlier repair, readable by others. The new copy must replace its contents
  // and also narrow its mode to 0600, since the copied file may hold a clear password.
  xGravar(invalido, "cópia antiga");
  ::chmod(invalido.c_str(), 0644);

  ConfiguracaoLocal config(arquivo, catalogo);
  std::string erro;
  EXPECT_FALSE(config.xlCarregar(erro));
  EXPECT_EQ(erro, "suporte.ini, seção [ativacao], linha 2: seção inválida");
  // A load that fails on the enrolment lists no warnings, although [preferencias] has a broken
  // line too.
  EXPECT_TRUE(config.avisos.empty());

  ASSERT_TRUE(config.xlGravarAtivacao(kResposta, erro)) << erro;
  EXPECT_EQ(xaLer(invalido), original);
  EXPECT_EQ(xnModo(invalido), 0600u);
  EXPECT_NE(xaLog().find("[aviso] suporte.ini com erro em [ativacao]; cópia salva em "
                            "suporte.ini.invalido"),
            std::string::npos);

  std::vector<std::string> linhas = xoLinhasCrLf(xaLer(arquivo));
  ASSERT_EQ(linhas.size(), 16u);
  // clienteId keeps the line it already had, which is why it comes before token here. The "token"
  // line without a value is dropped and the three missing keys follow in their usual order.
  EXPECT_EQ(std::vector<std::string>(linhas.begin(), linhas.begin() + 3),
            (std::vector<std::string>{"; meu arquivo", "[ativacao]", "clienteId=4294967295"}));
  EXPECT_TRUE(xlComecaCom(linhas[3], "token=dpapi:"));
  EXPECT_EQ(linhas[4], "nomeCliente=Imobiliária São João");
  EXPECT_TRUE(xlComecaCom(linhas[5], "senhaZip=dpapi:"));
  // The rest is kept as it was, broken line included; "tipo" of sisdb is left
  // alone and arq gets its section.
  EXPECT_EQ(std::vector<std::string>(linhas.begin() + 6, linhas.end()),
            (std::vector<std::string>{"", "[sisdb]", "tipo=mysql", "senha=segredo em claro", "",
                                      "[preferencias]", "linha quebrada", "", "[arq]", "tipo="}));

  ConfiguracaoLocal outra(arquivo, catalogo);
  ASSERT_TRUE(outra.xlCarregar(erro)) << erro;
  EXPECT_TRUE(outra.ativado);
  EXPECT_EQ(outra.avisos,
            (std::vector<std::string>{
                "seção [preferencias], linha 13: esperado chave=valor (linha ignorada)"}));
}

TEST_F(Configuracao, ArquivoIlegivelOuInacessivel) {
  // Over 64 KiB: the old bytes go aside, the new file holds only the keys.
  const std::string grande = "; " + std::string(70000, 'x') + "\r\n";
  // The text is a single comment of 70004 bytes, valid in itself, so its size alone is what makes
  // the load fail.
  xGravarIni(grande);
  ConfiguracaoLocal config(arquivo, catalogo);
  std::string erro;
  EXPECT_FALSE(config.xlCarregar(erro));
  EXPECT_EQ(erro, "suporte.ini inválido: não foi possível ler o arquivo (ou passa de 64 KB)");
  ASSERT_TRUE(config.xlGravarAtivacao(kResposta, erro)) << erro;
  const fs::path invalido = arquivo.string() + ".invalido";
  EXPECT_EQ(xaLer(invalido), grande);
  EXPECT_EQ(xnModo(invalido), 0600u);
  const std::vector<std::string> linhas = xoLinhasCrLf(xaLer(arquivo));
  // One header, 4 keys and 6 lines for the two system sections. The template is not used here; it
  // belongs to the case where no file exists yet.
  ASSERT_EQ(linhas.size(), 11u);
  EXPECT_EQ(linhas[0], "[ativacao]");
  EXPECT_EQ(std::vector<std::string>(linhas.begin() + 5, linhas.end()),
            (std::vector<std::string>{"", "[sisdb]", "tipo=", "", "[arq]", "tipo="}));
  EXPECT_NE(xaLog().find("suporte.ini ilegível (não foi possível ler o arquivo (ou passa de 64 "
                            "KB)); cópia salva em suporte.ini.invalido"),
            std::string::npos);

  // What cannot be copied aside is not replaced: a folder at the file's
  // place, and a link loop whose status cannot even be read.
  const fs::path outraPasta = pasta / "outra";
  struct Caso {
    const char* nome;
    void (*preparar)(const fs::path&);
  };
  // Using p's own file name as the link target makes it point to itself, so following it fails
  // with a loop error.
  const Caso casos[] = {
      {"pasta", [](const fs::path& p) { fs::create_directories(p / "dentro"); }},
      {"laço de links", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    fs::create_directories(outraPasta);
    const fs::path alvo = outraPasta / "suporte.ini";
    caso.preparar(alvo);
    ConfiguracaoLocal local(alvo, catalogo);
    erro.clear();
    EXPECT_FALSE(local.xlGravarAtivacao(kResposta, erro));
    EXPECT_TRUE(xlComecaCom(erro, "suporte.ini ilegível (não foi possível ler o arquivo"));
    EXPECT_NE(erro.find("a cópia para suporte.ini.invalido falhou"), std::string::npos);
    EXPECT_TRUE(xlTerminaCom(erro, "o arquivo não foi alterado")) << erro;
    // The fields in memory change only along with the file: after a refused store the instance
    // must not look enrolled.
    EXPECT_FALSE(local.ativado);
    EXPECT_TRUE(local.token.empty());
    // symlink_status looks at the entry itself. A check that follows links would fail on the loop
    // and say nothing about whether the entry is still there.
    EXPECT_TRUE(fs::is_symlink(alvo) || fs::is_directory(fs::symlink_status(alvo)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(alvo.string() + ".invalido")));
    fs::remove_all(outraPasta);
  }
}

TEST_F(Configuracao, CargaRecusaAtivacaoQueNaoSeLe) {
  // The secrets are protected at run time, so a failure in the table comes from the one part that
  // the row changes and not from stale protected text.
  const std::string token = "token=" + xaProtegerSegredo(kResposta.token) + "\r\n";
  const std::string senha = "senhaZip=" + xaProtegerSegredo(kResposta.senhaZip) + "\r\n";
  const std::string resto = "clienteId=42\r\nnomeCliente=Loja\r\n";
  const std::string msgToken =
      "token do suporte.ini não pôde ser lido (arquivo copiado de outro usuário/computador?)";
  const std::string msgId = "clienteId do suporte.ini inválido";
  const std::string msgIdNome = "clienteId/nomeCliente do suporte.ini inválidos";
  struct Caso {
    std::string ativacao;
    std::string erro;  // "" loads enrolled, with this id
    std::int64_t id = 0;
  };
  // A token in clear text is refused. For clienteId, signs, spaces and 11 digits fail as
  // malformed, while 0 and 4294967296 are well formed but out of range and share their message
  // with a bad nomeCliente, such as one of 121 characters. Leading zeros are accepted: "0001"
  // loads as 1.
  const Caso casos[] = {
      {token + senha + resto, "", 42},
      {token + senha + "clienteId=0001\r\nnomeCliente=Loja\r\n", "", 1},
      {"token=\r\n" + senha + resto, msgToken},
      {"token=" + kResposta.token + "\r\n" + senha + resto, msgToken},
      {"token=dpapi:AAAA\r\n" + senha + resto, msgToken},
      {"token=" + xaProtegerSegredo("nao-hex") + "\r\n" + senha + resto, msgToken},
      {token + resto, "senhaZip do suporte.ini não pôde ser lida"},
      {token + "senhaZip=" + xaProtegerSegredo("curta") + "\r\n" + resto,
       "senhaZip do suporte.ini não pôde ser lida"},
      {token + senha + "nomeCliente=Loja\r\n", msgId},
      {token + senha + "clienteId=+1\r\nnomeCliente=Loja\r\n", msgId},
      {token + senha + "clienteId=1 2\r\nnomeCliente=Loja\r\n", msgId},
      {token + senha + "clienteId=12345678901\r\nnomeCliente=Loja\r\n", msgId},
      {token + senha + "clienteId=0\r\nnomeCliente=Loja\r\n", msgIdNome},
      {token + senha + "clienteId=4294967296\r\nnomeCliente=Loja\r\n", msgIdNome},
      {token + senha + "clienteId=42\r\nnomeCliente=\r\n", msgIdNome},
      {token + senha + "clienteId=42\r\nnomeCliente=" + std::string(121, 'a') + "\r\n", msgIdNome},
      {token + senha + resto + "quebrada\r\n",
       "suporte.ini, seção [ativacao], linha 6: esperado chave=valor"},
  };
  // One instance serves the whole table. The rows that load come first, so the failing ones also
  // show that a refused load clears the token, password, name and id left by the previous one.
  ConfiguracaoLocal config(arquivo, catalogo);
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.ativacao);
    xGravarIni("[ativacao]\r\n" + caso.ativacao + "[preferencias]\r\nx\r\n");
    std::string erro;
    EXPECT_EQ(config.xlCarregar(erro), caso.erro.empty());
    EXPECT_EQ(erro, caso.erro);
    EXPECT_EQ(config.ativado, caso.erro.empty());
    if (caso.erro.empty()) {
      EXPECT_EQ(config.token, kResposta.token);
      EXPECT_EQ(config.senhaZip, kResposta.senhaZip);
      EXPECT_EQ(config.clienteId, caso.id);
      EXPECT_EQ(config.nomeCliente, "Loja");
      EXPECT_EQ(config.avisos.size(), 1u);
    } else {
      EXPECT_TRUE(config.token.empty());
      EXPECT_TRUE(config.senhaZip.empty());
      EXPECT_TRUE(config.nomeCliente.empty());
      EXPECT_EQ(config.clienteId, 0);
    }
  }
}

TEST_F(Configuracao, CargaListaLinhasIgnoradasPorSecao) {
  // Blank lines and comments are counted but not reported. "[Outra Coisa]" is no valid header, yet
  // it ends [sisdb]: the line after it is reported as outside the known sections.
  xGravarIni(
      "sem secao\r\n"
      "[preferencias]\r\n"
      "tamanhoFonteChat=115\r\n"
      "\r\n"
      "; comentário\r\n"
      "\r\n"
      "abc\r\n"
      "[sisdb]\r\n"
      "tipo=pasta\r\n"
      "tipo=mysql\r\n"
      "[Outra Coisa]\r\n"
      "sem igual\r\n"
      "[contratante]\r\n"
      "=vazio\r\n");
  ConfiguracaoLocal config(arquivo, catalogo);
  std::string erro;
  ASSERT_TRUE(config.xlCarregar(erro)) << erro;
  EXPECT_FALSE(config.ativado);
  // A broken line costs just itself, but a repeated key in a system's section blocks that system's
  // backup, since it is unclear which value is meant; that warning therefore ends differently.
  EXPECT_EQ(config.avisos,
            (std::vector<std::string>{
                "fora das seções conhecidas, linha 1: esperado chave=valor (linha ignorada)",
                "seção [preferencias], linha 7: esperado chave=valor (linha ignorada)",
                "seção [sisdb], linha 10: chave repetida (tipo) — o backup do Sistema DB fica "
                "indisponível até corrigir",
                "fora das seções conhecidas, linha 11: seção inválida (linha ignorada)",
                "fora das seções conhecidas, linha 12: esperado chave=valor (linha ignorada)",
                "seção [contratante], linha 14: chave ou valor inválido (linha ignorada)"}));
  EXPECT_EQ(config.xnTamanhoFonteChat(), 115);

  // The template alone is a valid file, not enrolled.
  xGravarIni(xaModeloSuporteIni());
  ASSERT_TRUE(config.xlCarregar(erro)) << erro;
  EXPECT_FALSE(config.ativado);
  // The same instance had six warnings a moment ago, so a load replaces the list and does not add
  // to it.
  EXPECT_TRUE(config.avisos.empty());
}

TEST_F(Configuracao, PreferenciasAntesEDepoisDaAtivacao) {
  // xlCarregar is not called on this instance. The preference getters and setters work without it,
  // reading the file anew, which is how they see what xAtivarCom writes through another instance.
  ConfiguracaoLocal config(arquivo, catalogo);
  std::string erro;
  // No file yet: defaults, and no setter creates it.
  EXPECT_EQ(config.xnTamanhoFonteChat(), 100);
  // -1 means that no usable choice is stored; 0 and 1 are a stored no and yes.
  EXPECT_EQ(config.xnInicioComWindows(), -1);
  EXPECT_FALSE(config.xoSistemasClienteGravados().restrito);
  EXPECT_EQ(config.xaValorContratante("pastaSistema"), "");
  EXPECT_FALSE(config.xlGravarTamanhoFonteChat(115, erro));
  EXPECT_EQ(erro, "suporte.ini ainda não existe");
  // Cleared between the calls so that each setter has to supply the message itself.
  erro.clear();
  EXPECT_FALSE(config.xlGravarInicioComWindows(true, erro));
  EXPECT_EQ(erro, "suporte.ini ainda não existe");
  erro.clear();
  EXPECT_FALSE(config.xlGravarSistemasCliente(SistemasCliente{true, {}}, erro));
  EXPECT_EQ(erro, "suporte.ini ainda não existe");
  erro.clear();
  EXPECT_FALSE(config.xlGravarValorContratante("pastaSistema", "/mnt/s", erro));
  EXPECT_EQ(erro, "suporte.ini ainda não existe");
  EXPECT_FALSE(fs::exists(arquivo));

  ASSERT_TRUE(config.xlGravarAtivacao(kResposta, erro)) << erro;

  struct CasoFonte {
    const char* gravado;  // nullptr: no key
    int lido;
  };
  // The stored text must match an offered size exactly: "0115" is refused although it is
  // numerically 115. Whatever is not accepted reads as 100.
  const CasoFonte fontes[] = {{"115", 115}, {"120", 100},   {"0115", 100}, {"-85", 100},
                              {"", 100},    {nullptr, 100}, {"85", 85}};
  for (const CasoFonte& caso : fontes) {
    SCOPED_TRACE(caso.gravado == nullptr ? "(sem chave)" : caso.gravado);
    xAtivarCom(caso.gravado == nullptr
                   ? std::string()
                   : std::string("[preferencias]\r\ntamanhoFonteChat=") + caso.gravado + "\r\n");
    EXPECT_EQ(config.xnTamanhoFonteChat(), caso.lido);
  }
  // 120 is not an offered size. The call still succeeds, but what goes into the file is the
  // default of 100.
  ASSERT_TRUE(config.xlGravarTamanhoFonteChat(120, erro)) << erro;
  EXPECT_NE(xaLer(arquivo).find("\r\ntamanhoFonteChat=100\r\n"), std::string::npos);
  ASSERT_TRUE(config.xlGravarTamanhoFonteChat(135, erro)) << erro;
  EXPECT_EQ(config.xnTamanhoFonteChat(), 135);

  xAtivarCom("[preferencias]\r\ninicioComWindows=true\r\n");
  // The word "true" is not a form the getter accepts, so it reads like a missing key.
  EXPECT_EQ(config.xnInicioComWindows(), -1);
  ASSERT_TRUE(config.xlGravarInicioComWindows(false, erro)) << erro;
  EXPECT_EQ(config.xnInicioComWindows(), 0);
  ASSERT_TRUE(config.xlGravarInicioComWindows(true, erro)) << erro;
  EXPECT_EQ(config.xnInicioComWindows(), 1);
  EXPECT_EQ(xnModo(arquivo), 0600u);

  // Customer's systems: a refused value reads as every system, with a
  // warning at every read.
  xAtivarCom("[preferencias]\r\nsistemasCliente=Pirel\r\n");
  // The ids are compared with their case, so "Pirel" does not match pirel. Two reads are made on
  // purpose: the search below looks for a second copy of the warning, starting one character after
  // the first.
  EXPECT_FALSE(config.xoSistemasClienteGravados().restrito);
  EXPECT_FALSE(config.xoSistemasClienteGravados().restrito);
  const std::string aviso =
      "[aviso] suporte.ini: [preferencias] sistemasCliente inválido; mostrando todos os sistemas";
  const std::string textoLog = xaLog();
  ASSERT_NE(textoLog.find(aviso), std::string::npos);
  EXPECT_NE(textoLog.find(aviso, textoLog.find(aviso) + 1), std::string::npos);
  // Restricted to no system at all differs from unrestricted, so the empty list needs a mark of
  // its own in the file, "-".
  ASSERT_TRUE(config.xlGravarSistemasCliente(SistemasCliente{true, {}}, erro)) << erro;
  EXPECT_NE(xaLer(arquivo).find("\r\nsistemasCliente=-\r\n"), std::string::npos);
  const SistemasCliente nenhum = config.xoSistemasClienteGravados();
  EXPECT_TRUE(nenhum.restrito);
  EXPECT_TRUE(nenhum.ids.empty());
  ASSERT_TRUE(config.xlGravarSistemasCliente(SistemasCliente{true, {"sisdb", "pirel"}}, erro));
  // The list comes back in the order it was given, not in the order of the catalogue.
  EXPECT_EQ(config.xoSistemasClienteGravados().ids, (std::vector<std::string>{"sisdb", "pirel"}));

  // A value the document refuses changes nothing.
  const std::string antes = xaLer(arquivo);
  // The tab is refused in the value and, two lines below, the slash in the key. Both fail before
  // anything is written, so the bytes stay equal.
  EXPECT_FALSE(config.xlGravarValorContratante("pastaSistema", "a\tb", erro));
  EXPECT_EQ(erro, "valor inválido para o suporte.ini");
  EXPECT_FALSE(config.xlGravarValorContratante("pasta/Sistema", "x", erro));
  EXPECT_EQ(xaLer(arquivo), antes);
  // The enrolment keeps working through all of this.
  ConfiguracaoLocal outra(arquivo, catalogo);
  ASSERT_TRUE(outra.xlCarregar(erro)) << erro;
  EXPECT_TRUE(outra.ativado);
}

TEST_F(Configuracao, ValorDoContratanteIgualNaoRegrava) {
  // The spaces around key and value are not part of either. Storing the same value must leave this
  // line as it is, spacing included.
  xAtivarCom("[contratante]\r\n  pastaSistema = /mnt/sistema  \r\n");
  ConfiguracaoLocal config(arquivo, catalogo);
  std::string erro;
  EXPECT_EQ(config.xaValorContratante("pastaSistema"), "/mnt/sistema");
  // A missing key reads like an empty one. The store must still tell them apart, because writing
  // "" under a missing key adds the key.
  EXPECT_EQ(config.xaValorContratante("ultimoIpQuorvane"), "");

  // A second name for the file as it is now: while it lives the file cannot
  // be replaced by one that looks the same.
  const fs::path antes = pasta / "antes.ini";
  fs::create_hard_link(arquivo, antes);
  ASSERT_TRUE(config.xlGravarValorContratante("pastaSistema", "/mnt/sistema", erro)) << erro;
  EXPECT_TRUE(fs::equivalent(arquivo, antes));  // not replaced

  // An empty value under a new key adds the key; a new value rewrites the
  // key's own line.
  ASSERT_TRUE(config.xlGravarValorContratante("ultimoIpQuorvane", "", erro)) << erro;
  ASSERT_TRUE(config.xlGravarValorContratante("pastaSistema", "/srv/s", erro)) << erro;
  const std::string texto = xaLer(arquivo);
  // The rewritten line loses its old spacing, and the new key goes to the end of its section.
  EXPECT_NE(texto.find("[contratante]\r\npastaSistema=/srv/s\r\nultimoIpQuorvane=\r\n"),
            std::string::npos);
  // A store puts a new file in place of the old one and does not write into it, so the hard link
  // still names the old contents.
  EXPECT_FALSE(fs::equivalent(arquivo, antes));
}

// Backup settings of the systems without modalities.
class ConfigSistema : public Configuracao {
 protected:
  void SetUp() override {
    Configuracao::SetUp();
    fs::create_directories(pasta / "bin");
    // Two acceptable names and two wrong ones. MARIADB-DUMP exists only in capitals: the name
    // check ignores case, but the file must exist exactly as written.
    for (const char* nome : {"mysqldump", "MARIADB-DUMP", "dump", "mysqldump.exe"}) {
      xGravar(pasta / "bin" / nome, "#!/bin/sh\n");
    }
    fs::create_directories(pasta / "dados" / "sistema");
  }
  // An enrolled file that begins with the section of sisdb as given.
  void xSecao(const std::string& linhas) {
    fs::remove(arquivo);
    xGravarIni("[sisdb]\r\n" + linhas);
    ConfiguracaoLocal config(arquivo, catalogo);
    std::string erro;
    ASSERT_TRUE(config.xlGravarAtivacao(kResposta, erro)) << erro;
  }
  // A complete, valid section with just the password open. Rows that expect an error start from it
  // and spoil one field.
  std::string xaMysql(const std::string& senha) {
    return "tipo=mysql\r\ncaminhoMysqldump=" + (pasta / "bin" / "mysqldump").string() +
           "\r\nhost=127.0.0.1\r\nporta=3306\r\nusuario=backup\r\nsenha=" + senha +
           "\r\nbanco=sistema\r\n";
  }
};

TEST_F(ConfigSistema, ErrosNaOrdemDasRegras) {
  const std::string bin = (pasta / "bin").string();
  const std::string naoConfigurado =
      "backup do sisdb não configurado no suporte.ini (seção [sisdb])";
  const std::string msgCaminho =
      "caminhoMysqldump deve ser o caminho completo de um mysqldump/mariadb-dump existente";
  const std::string msgCampos = "host, porta, usuario ou banco inválidos na seção [sisdb]";
  const std::string msgDecifrar =
      "senha do banco não pôde ser decifrada (refaça: senha=<texto> no suporte.ini)";
  // Works on its own copy and replaces the first match. The text in de has to be present: replace
  // throws out_of_range when find returns npos.
  const auto trocar = [&](std::string texto, const std::string& de, const std::string& para) {
    return texto.replace(texto.find(de), de.size(), para);
  };
  const std::string mysql = xaMysql("");
  const std::string caminho = "caminhoMysqldump=" + bin + "/mysqldump";
  struct Caso {
    std::string secao;  // "-": a file without the section; "--": no file
    std::string erro;   // "" accepted
  };
  // "-" and "--" are markers for the loop and not section text. A row breaks one rule at a time so
  // that its message is certain. In the last two rows a password with a prefix is taken as
  // protected text that cannot be read, not as a clear password.
  const Caso casos[] = {
      {"-", naoConfigurado},
      {"--", naoConfigurado},
      {"", naoConfigurado},
      {"tipo=\r\n", naoConfigurado},
      {"tipo=MySQL\r\n", "tipo da seção [sisdb] deve ser mysql ou pasta"},
      {"tipo=Pasta\r\n", "tipo da seção [sisdb] deve ser mysql ou pasta"},
      {"tipo=mysql\r\nlinha\r\n",
       "backup do Sistema DB indisponível: suporte.ini, seção [sisdb], linha 3: esperado "
       "chave=valor"},
      {mysql, ""},
      {trocar(mysql, caminho, "caminhoMysqldump=mysqldump"), msgCaminho},
      {trocar(mysql, caminho, "caminhoMysqldump=bin/mysqldump"), msgCaminho},
      {trocar(mysql, caminho, "caminhoMysqldump=" + bin), msgCaminho},
      {trocar(mysql, caminho, "caminhoMysqldump=" + bin + "/dump"), msgCaminho},
      {trocar(mysql, caminho, "caminhoMysqldump=" + bin + "/mysqldump.exe"), msgCaminho},
      {trocar(mysql, caminho, "caminhoMysqldump=" + bin + "/mariadb-dump"), msgCaminho},
      {trocar(mysql, caminho, "caminhoMysqldump=" + bin + "/MARIADB-DUMP"), ""},
      {trocar(mysql, "porta=3306", "porta="), msgCampos},
      {trocar(mysql, "host=127.0.0.1", "host=a b"), msgCampos},
      {trocar(mysql, "usuario=backup", "usuario="), msgCampos},
      {trocar(mysql, "banco=sistema", "banco=-x"), msgCampos},
      {xaMysql("dpapi:AAAA"), msgDecifrar},
      {xaMysql("texto:abc"), msgDecifrar},
  };
  ConfiguracaoLocal config(arquivo, catalogo);
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.secao);
    if (caso.secao == "-") {
      // This file has no enrolment either, so the answer about the section does not depend on one.
      xGravarIni("[pirel]\r\ntipo=mysql\r\n");
    } else if (caso.secao == "--") {
      fs::remove(arquivo);
    } else {
      xSecao(caso.secao);
    }
    // Reading the settings can rewrite the file when the password is in clear. None of these rows
    // has one, so the bytes must stay the same whether the call succeeds or fails.
    const std::string antes = fs::exists(arquivo) ? xaLer(arquivo) : std::string();
    ConfigSistemaBackup lida;
    std::string erro;
    EXPECT_EQ(config.xlConfigSistema("sisdb", lida, erro), caso.erro.empty());
    EXPECT_EQ(erro, caso.erro);
    if (fs::exists(arquivo)) {
      EXPECT_EQ(xaLer(arquivo), antes);  // no clear password here
    }
    if (caso.erro.empty()) {
      EXPECT_EQ(lida.id, "sisdb");
      EXPECT_EQ(lida.tipo, "mysql");
      EXPECT_EQ(lida.host, "127.0.0.1");
      EXPECT_EQ(lida.porta, "3306");
      EXPECT_EQ(lida.usuario, "backup");
      EXPECT_EQ(lida.banco, "sistema");
      EXPECT_EQ(lida.senha, "");
      // Fields that belong to the "pasta" type stay empty in a "mysql" result.
      EXPECT_TRUE(lida.pasta.empty());
      EXPECT_TRUE(lida.processo.empty());
    }
  }

  ConfigSistemaBackup lida;
  std::string erro;
  // An id outside the catalogue has its own message, distinct from a known system that lacks its
  // section.
  EXPECT_FALSE(config.xlConfigSistema("nada", lida, erro));
  EXPECT_EQ(erro, "sistema inválido");
}

TEST_F(ConfigSistema, SenhaEmClaroFicaProtegidaNoArquivo) {
  xSecao(xaMysql("s3nh@-do-banco"));
  ConfiguracaoLocal config(arquivo, catalogo);
  ConfigSistemaBackup lida;
  std::string erro;
  const std::vector<std::string> antes = xoLinhasCrLf(xaLer(arquivo));
  // This read also writes: it returns the clear password and replaces its line in the file by the
  // protected form.
  ASSERT_TRUE(config.xlConfigSistema("sisdb", lida, erro)) << erro;
  EXPECT_EQ(lida.senha, "s3nh@-do-banco");
  EXPECT_EQ(lida.caminhoMysqldump, pasta / "bin" / "mysqldump");

  const std::string texto = xaLer(arquivo);
  EXPECT_EQ(texto.find("s3nh@"), std::string::npos);
  const std::vector<std::string> depois = xoLinhasCrLf(texto);
  ASSERT_EQ(depois.size(), antes.size());
  // Index of the clear line. The loop skips it, and the other lines must come out unchanged.
  const auto linha = std::find(antes.begin(), antes.end(), "senha=s3nh@-do-banco") - antes.begin();
  for (std::size_t i = 0; i < antes.size(); ++i) {
    if (static_cast<std::ptrdiff_t>(i) != linha) {
      EXPECT_EQ(depois[i], antes[i]);
    }
  }
  ASSERT_TRUE(xlComecaCom(depois[linha], "senha=dpapi:"));
  std::string claro;
  ASSERT_TRUE(xlDesprotegerSegredo(depois[linha].substr(6), claro));
  EXPECT_EQ(claro, "s3nh@-do-banco");
  EXPECT_EQ(xnModo(arquivo), 0600u);
  EXPECT_NE(xaLog().find("[info] senha do banco do sisdb protegida no suporte.ini"),
            std::string::npos);

  // The next read, here through another instance, takes the protected form
  // and writes nothing.
  ConfiguracaoLocal outra(arquivo, catalogo);
  ConfigSistemaBackup denovo;
  ASSERT_TRUE(outra.xlConfigSistema("sisdb", denovo, erro)) << erro;
  EXPECT_EQ(denovo.senha, "s3nh@-do-banco");
  EXPECT_EQ(xaLer(arquivo), texto);

  // A password with a refused character is still taken out of the clear.
  xSecao(xaMysql("com espaco e ç"));
  // The password is protected before its characters are checked, so this call fails and still
  // changes the file. Checking first would leave the refused password readable on disk.
  EXPECT_FALSE(config.xlConfigSistema("sisdb", lida, erro));
  EXPECT_EQ(erro, "senha do banco com caracteres não permitidos");
  EXPECT_EQ(xaLer(arquivo).find("com espaco"), std::string::npos);
  EXPECT_NE(xaLer(arquivo).find("senha=dpapi:"), std::string::npos);
}

TEST_F(ConfigSistema, PastaForaDaTemporariaEProcessoSoNome) {
  std::string erro;
  const fs::path temporaria = xoPastaTemporariaApp(erro);
  ASSERT_FALSE(temporaria.empty()) << erro;
  // One folder inside the temporary one and two beside it. The neighbours differ by an added "2"
  // and by case, so a plain prefix test or a comparison without case would refuse them wrongly.
  fs::create_directories(temporaria / "trabalho");
  fs::create_directories(pasta / "cache" / "SuporteVantor2");
  fs::create_directories(pasta / "cache" / "suportevantor");
  const std::string dados = (pasta / "dados" / "sistema").string();
  const std::string msgCompleto =
      "pasta da seção [sisdb] deve ser um caminho completo de pasta existente";
  const std::string msgTemporaria =
      "pasta da seção [sisdb] não pode conter a pasta temporária do app";
  const std::string msgProcesso =
      "processo da seção [sisdb] deve ser só o nome do executável (ex.: pirel)";
  struct Caso {
    std::string pasta;
    std::string processo;
    std::string erro;
  };
  // The temporary folder is refused in both directions: the folder itself, one inside it, and its
  // parents. ".." is resolved before the checks, so a long climb counts as the root, where further
  // ".." stay at the root. The process must be a plain name, without a slash or a leading dot, and
  // 65 characters are too many.
  const Caso casos[] = {
      {dados, "sistema", ""},
      {dados + "/", "Sistema Servidor-2.bin", ""},
      {"/", "sistema", "pasta da seção [sisdb] não pode ser a raiz de um disco"},
      {dados + "/../../../../../../../../../../../..", "sistema",
       "pasta da seção [sisdb] não pode ser a raiz de um disco"},
      {"", "sistema", msgCompleto},
      {"dados/sistema", "sistema", msgCompleto},
      {dados + "/falta", "sistema", msgCompleto},
      {(pasta / "bin" / "mysqldump").string(), "sistema", msgCompleto},
      {temporaria.string(), "sistema", msgTemporaria},
      {(temporaria / "trabalho").string(), "sistema", msgTemporaria},
      {(pasta / "cache").string(), "sistema", msgTemporaria},
      {pasta.string(), "sistema", msgTemporaria},
      {(pasta / "cache" / "SuporteVantor" / ".." / "SuporteVantor").string(), "sistema",
       msgTemporaria},
      // Neighbours that only look alike are other folders.
      {(pasta / "cache" / "SuporteVantor2").string(), "sistema", ""},
      {(pasta / "cache" / "suportevantor").string(), "sistema", ""},
      {dados, "", msgProcesso},
      {dados, "/usr/bin/sistema", msgProcesso},
      {dados, "bin/sistema", msgProcesso},
      {dados, ".oculto", msgProcesso},
      {dados, std::string(65, 'a'), msgProcesso},
  };
  ConfiguracaoLocal config(arquivo, catalogo);
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.pasta + " | " + caso.processo);
    // The host value has spaces and would be refused for "mysql"; under "pasta" it is neither
    // checked nor returned.
    xSecao("tipo=pasta\r\npasta=" + caso.pasta + "\r\nprocesso=" + caso.processo +
           "\r\nhost=ignorado por ser de mysql\r\n");
    ConfigSistemaBackup lida;
    erro.clear();
    EXPECT_EQ(config.xlConfigSistema("sisdb", lida, erro), caso.erro.empty());
    EXPECT_EQ(erro, caso.erro);
    if (caso.erro.empty()) {
      EXPECT_EQ(lida.tipo, "pasta");
      // The path comes back as written, not resolved: with a trailing slash, fs::path compares
      // unequal to the same path without one.
      EXPECT_EQ(lida.pasta, fs::path(caso.pasta));
      EXPECT_EQ(lida.processo, caso.processo);
      EXPECT_TRUE(lida.host.empty());
      EXPECT_TRUE(lida.caminhoMysqldump.empty());
    }
  }
}

TEST_F(Configuracao, ThreadsVeemAtivacaoInteiraEGravacoesNaoSePerdem) {
  ConfiguracaoLocal config(arquivo, catalogo);
  std::string erro;
  // Enrolled before the threads start, because the reader counts a copy that is not enrolled as a
  // mix.
  ASSERT_TRUE(config.xlGravarAtivacao(kResposta, erro)) << erro;

  // A worker copies the enrolment while the UI thread enrols again and
  // again: each copy is one enrolment or the other, never a mix.
  std::atomic<bool> parar{false};
  std::atomic<int> misturas{0};
  std::thread leitor([&] {
    while (!parar.load()) {
      const DadosAtivacao dados = config.xoDadosAtivacao();
      const bool primeira = dados.token == kResposta.token &&
                            dados.clienteId == kResposta.clienteId &&
                            dados.nomeCliente == kResposta.nomeCliente;
      const bool segunda = dados.token == kOutraResposta.token &&
                           dados.clienteId == kOutraResposta.clienteId &&
                           dados.nomeCliente == kOutraResposta.nomeCliente;
      if (!dados.ativado || (!primeira && !segunda)) ++misturas;
      std::this_thread::yield();
    }
  });
  // Meanwhile a worker stores values of its own on the same instance; every
  // read-modify-write is whole, so no key is lost.
  std::vector<std::string> errosEscritor;
  std::thread escritor([&] {
    for (int i = 0; i < 15; ++i) {
      std::string e;
      if (!config.xlGravarValorContratante("chave" + std::to_string(i), "v", e)) {
        errosEscritor.push_back(e);
      }
    }
  });
  // No ASSERT before the joins: leaving with the threads running would abort.
  for (int i = 0; i < 15; ++i) {
    EXPECT_TRUE(config.xlGravarAtivacao(i % 2 == 0 ? kOutraResposta : kResposta, erro)) << erro;
    EXPECT_TRUE(config.xlGravarTamanhoFonteChat(i % 2 == 0 ? 85 : 160, erro)) << erro;
  }
  // The writer ends by itself after 15 values, while the reader runs until parar is set, so the
  // flag has to come before its join.
  escritor.join();
  parar = true;
  leitor.join();
  EXPECT_EQ(misturas.load(), 0);
  EXPECT_TRUE(errosEscritor.empty());
  for (int i = 0; i < 15; ++i)
    EXPECT_EQ(config.xaValorContratante("chave" + std::to_string(i)), "v");
  // The last round is i = 14, which is even, so the final state must be size 85 and the enrolment
  // of kOutraResposta.
  EXPECT_EQ(config.xnTamanhoFonteChat(), 85);
  EXPECT_EQ(config.xoDadosAtivacao().token, kOutraResposta.token);
}

}  // namespace
}  // namespace vantor
