// The installer's arguments, which polkit's question shows: only the three
// short values in their order are accepted. Each crafted request below is
// one a process of the same user could hand pkexec to make the question
// show something else than what would be installed; every one is refused,
// and the refusal repeats nothing of it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pacote/PedidoAtualizacao.h"

namespace vantor::testes {
namespace {

// Feeds argument lists to xlLerPedidoAtualizacao and checks its result, the PedidoAtualizacao it
// fills and the error text. The constants here are three valid arguments, and most crafted cases
// keep two of them intact while spoiling the third, so a refusal can be traced to one cause. The
// first test covers accepted values and the package file name derived from the version; the second
// runs a table of refusals and compares each message in full.
const std::string kSha(64, 'a');
const std::string kVersao = "--versao=1.2.2-1~deb13";
// Must stay below kSha: objects at namespace scope in one file are initialised in the order of
// their definitions, and this one copies kSha's text.
const std::string kSha256 = "--sha256=" + kSha;
const std::string kTamanho = "--tamanho=4096";

TEST(PedidoAtualizacao, OsTresValoresNaOrdem) {
  PedidoAtualizacao pedido;
  std::string erro;
  ASSERT_TRUE(xlLerPedidoAtualizacao({kVersao, kSha256, kTamanho}, pedido, erro)) << erro;
  EXPECT_EQ(pedido.versao, "1.2.2-1~deb13");
  EXPECT_EQ(pedido.sha256, kSha);
  EXPECT_EQ(pedido.tamanho, 4096);
  // A binNMU and a revision with letters are package versions too; a second
  // call starts from nothing.
  ASSERT_TRUE(xlLerPedidoAtualizacao(
      {"--versao=10.20.300-2deb.1~deb12+b1", kSha256, "--tamanho=209715200"}, pedido, erro))
      << erro;
  EXPECT_EQ(pedido.versao, "10.20.300-2deb.1~deb12+b1");
  // The upper limit is inclusive: 209715200 is 200 * 1024 * 1024, and the table below shows
  // 209715201 refused.
  EXPECT_EQ(pedido.tamanho, 209715200);
  EXPECT_EQ(xaNomeArquivoPacote(pedido.versao, "amd64"),
            "suporte-vantor_10.20.300-2deb.1~deb12+b1_amd64.deb");
}

TEST(PedidoAtualizacao, PedidosForjadosSaoRecusadosSemEco) {
  // Expected when the shape is wrong: a missing, extra, repeated or reordered argument, or a
  // prefix that differs even in case. Such lists get this text even where the values themselves
  // are valid.
  const std::string uso =
      "o pedido de instalação não tem a forma do Suporte (--versao=<versão do pacote> "
      "--sha256=<SHA-256> --tamanho=<bytes>, nessa ordem e nada mais) e foi recusado";
  const std::string versao =
      "o pedido de instalação foi recusado: a versão não é a de um pacote do Suporte";
  // Length and alphabet are both tested: dropping one digit leaves 63, while the tab case puts a
  // tab in that digit's place, so the length is still 64 and the character alone causes the
  // refusal.
  const std::string sha =
      "o pedido de instalação foi recusado: o SHA-256 não tem 64 dígitos hexadecimais minúsculos";
  // The number must also be written plainly: 04096 would be within the range, yet its leading zero
  // is refused, as is 4096 followed by a line break.
  const std::string tamanho =
      "o pedido de instalação foi recusado: o tamanho não é o de um pacote do Suporte (de 1024 a "
      "209715200 bytes)";
  struct Caso {
    const char* nome;
    std::vector<std::string> argumentos;
    std::string erro;
  };
  // Terminal control sequences: erase the current line, move up one line, erase that one too.
  // Printed raw, they would wipe text already shown.
  const std::string escapes = "\x1b[2K\x1b[1A\x1b[2K";
  for (const Caso& caso : std::vector<Caso>{
           {"nenhum", {}, uso},
           {"a ordem trocada", {kSha256, kVersao, kTamanho}, uso},
           {"o tamanho antes", {kVersao, kTamanho, kSha256}, uso},
           {"duplicado", {kVersao, kVersao, kSha256, kTamanho}, uso},
           {"a versão repetida no fim", {kVersao, kSha256, kTamanho, "--versao=9.9.9-1~deb13"}, uso},
           {"o caminho de antes", {kVersao, kSha256, kTamanho, "--arquivo=/home/u/p.deb"}, uso},
           {"um argumento a mais", {kVersao, kSha256, kTamanho, "--root=/"}, uso},
           {"faltando um", {kVersao, kSha256}, uso},
           {"sem o prefixo", {"1.2.2-1~deb13", kSha256, kTamanho}, uso},
           {"prefixo em maiúsculas", {"--VERSAO=1.2.2-1~deb13", kSha256, kTamanho}, uso},
           {"escapes do terminal na versão", {kVersao + escapes, kSha256, kTamanho}, versao},
           {"quebras de linha na versão", {kVersao + std::string(60, '\n'), kSha256, kTamanho},
            versao},
           {"espaços na versão", {kVersao + std::string(10240, ' '), kSha256, kTamanho}, versao},
           {"outro pedido dentro da versão",
            {kVersao + " --versao=1.2.3-1~deb13 --sha256=" + std::string(64, 'b'), kSha256,
             kTamanho},
            versao},
           {"pastas na versão", {"--versao=../../1.2.2-1~deb13", kSha256, kTamanho}, versao},
           {"barra na revisão", {"--versao=1.2.2-1/x~deb13", kSha256, kTamanho}, versao},
           {"versão publicada só", {"--versao=1.2.2", kSha256, kTamanho}, versao},
           {"sem o Debian", {"--versao=1.2.2-1", kSha256, kTamanho}, versao},
           {"Debian 0", {"--versao=1.2.2-1~deb0", kSha256, kTamanho}, versao},
           {"revisão vazia", {"--versao=1.2.2-~deb13", kSha256, kTamanho}, versao},
           {"versão longa demais", {"--versao=1.2.2-" + std::string(40, '1') + "~deb13", kSha256,
                                    kTamanho},
            versao},
           {"tabulação no SHA-256", {kVersao, "--sha256=\t" + kSha.substr(1), kTamanho}, sha},
           {"SHA-256 em maiúsculas", {kVersao, "--sha256=" + std::string(64, 'A'), kTamanho}, sha},
           {"SHA-256 curto", {kVersao, "--sha256=" + kSha.substr(1), kTamanho}, sha},
           {"SHA-256 com escapes", {kVersao, kSha256 + escapes, kTamanho}, sha},
           {"tamanho pequeno", {kVersao, kSha256, "--tamanho=12"}, tamanho},
           {"tamanho com zero na frente", {kVersao, kSha256, "--tamanho=04096"}, tamanho},
           {"tamanho grande", {kVersao, kSha256, "--tamanho=209715201"}, tamanho},
           {"tamanho com quebra de linha", {kVersao, kSha256, kTamanho + "\n"}, tamanho},
           {"tamanho com outro pedido",
            {kVersao, kSha256, kTamanho + " --versao=1.2.3-1~deb13"}, tamanho},
       }) {
    SCOPED_TRACE(caso.nome);
    PedidoAtualizacao pedido;
    // A leftover value, so that the emptiness check at the end proves the refused call cleared the
    // version; with a fresh object it would pass even if the parser never touched it.
    pedido.versao = "sobra";
    std::string erro;
    EXPECT_FALSE(xlLerPedidoAtualizacao(caso.argumentos, pedido, erro));
    // Whole-text equality is what proves that nothing of the request is echoed; a search for a
    // fragment would let appended input through.
    EXPECT_EQ(erro, caso.erro);
    EXPECT_TRUE(pedido.versao.empty());
  }
}

}  // namespace
}  // namespace vantor::testes
