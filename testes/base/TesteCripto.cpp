/*
 * Checks digests, random bytes, generated passwords and Base64 against fixed vectors, the system's
 * `sha256sum` and round trips. File tests write into the fixture's `pasta` and hash the same bytes
 * by path, as text and with the external tool, so the three results must agree. Text tests need no
 * folder and sit in a suite of another name, because GoogleTest refuses TEST and TEST_F mixed in
 * one suite.
 */
#include "base/Cripto.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <random>
#include <set>

#include "testes/comum/PastaTeste.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;

class Cripto : public testes::PastaTeste {};

// The tool prints the digest first, so the first 64 characters of its line are the answer. A pipe
// that does not open, or no output, gives an empty string. The path goes to a shell between single
// quotes, so it must not hold one itself.
std::string xaSha256sum(const fs::path& arquivo) {
  const std::string comando = "sha256sum '" + arquivo.native() + "'";
  FILE* saida = ::popen(comando.c_str(), "r");
  if (saida == nullptr) return {};
  char linha[256] = {};
  const bool lido = std::fgets(linha, sizeof linha, saida) != nullptr;
  ::pclose(saida);
  return lido ? std::string(linha, 64) : std::string();
}

TEST(CriptoTexto, Sha256DeTextos) {
  EXPECT_EQ(xaSha256Texto(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(xaSha256Texto("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(xaSha256Texto("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST_F(Cripto, Sha256DeArquivosIgualAoSha256sum) {
  std::mt19937 gerador(7);
  // Covers no bytes, one byte, exactly 1 MiB, and 3145733 bytes, which end five past a whole MiB.
  // The fixed seed makes the contents the same on every run.
  for (std::size_t tamanho :
       {std::size_t{0}, std::size_t{1}, std::size_t{1048576}, std::size_t{3 * 1048576 + 5}}) {
    std::string bytes(tamanho, '\0');
    for (char& c : bytes) c = static_cast<char>(gerador() & 0xFF);
    const fs::path arquivo = pasta / ('f' + std::to_string(tamanho));
    xGravar(arquivo, bytes);
    const std::string esperado = xaSha256sum(arquivo);
    // An empty string is also what xaSha256Arquivo gives on failure, so without this stop two
    // failures would compare as equal.
    ASSERT_EQ(esperado.size(), 64u);
    EXPECT_EQ(xaSha256Arquivo(arquivo), esperado) << tamanho;
    EXPECT_EQ(xaSha256Texto(bytes), esperado) << tamanho;
  }
  EXPECT_EQ(xaSha256Arquivo(pasta / "faltando"), "");
  EXPECT_EQ(xaSha256Arquivo(pasta), "");
}

TEST_F(Cripto, Sha256RecusaFifoSemEsperarPorEscritor) {
  const fs::path fifo = pasta / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until a writer appears, so the call runs on its own
  // thread and the test can give up waiting after five seconds.
  auto resultado = std::async(std::launch::async, [&] { return xaSha256Arquivo(fifo); });
  if (resultado.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Let the blocked open go on, so that the test ends.
    const int escritor = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (escritor >= 0) ::close(escritor);
    ADD_FAILURE() << "a FIFO at the path held the caller";
  }
  EXPECT_EQ(resultado.get(), "");
}

TEST(CriptoTexto, BytesAleatorios) {
  EXPECT_TRUE(xlBytesAleatorios(nullptr, 0));
  unsigned char a[64] = {}, b[64] = {};
  ASSERT_TRUE(xlBytesAleatorios(a, sizeof a));
  ASSERT_TRUE(xlBytesAleatorios(b, sizeof b));
  EXPECT_NE(std::string(a, a + 64), std::string(b, b + 64));
  EXPECT_NE(std::string(a, a + 64), std::string(64, '\0'));
}

TEST(CriptoTexto, SenhaUnicaUsaTodoOAlfabeto) {
  EXPECT_EQ(xaGerarSenhaUnica(0), "");
  const std::string alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::string curta = xaGerarSenhaUnica(40);
  EXPECT_EQ(curta.size(), 40u);
  EXPECT_EQ(curta.find_first_not_of(alfabeto), std::string::npos);
  const std::string longa = xaGerarSenhaUnica(20000);
  EXPECT_EQ(longa.size(), 20000u);
  EXPECT_EQ(longa.find_first_not_of(alfabeto), std::string::npos);
  // With 20000 characters over 62 symbols, each is expected about 322 times, so a missing one
  // means it cannot be drawn, not bad luck.
  EXPECT_EQ(std::set<char>(longa.begin(), longa.end()).size(), 62u);
}

TEST(CriptoTexto, Base64Codifica) {
  const std::pair<std::string, std::string> casos[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& [bytes, texto] : casos) {
    EXPECT_EQ(xaBase64Codificar(bytes), texto);
    std::string decodificado;
    EXPECT_TRUE(xlBase64Decodificar(texto, decodificado)) << texto;
    EXPECT_EQ(decodificado, bytes);
  }
  // 256 bytes are 85 groups of three plus one, so this round trip also ends in "==" padding.
  std::string todos;
  for (int i = 0; i < 256; ++i) todos.push_back(static_cast<char>(i));
  std::string volta;
  ASSERT_TRUE(xlBase64Decodificar(xaBase64Codificar(todos), volta));
  EXPECT_EQ(volta, todos);
}

TEST(CriptoTexto, Base64DecodificacaoEstrita) {
  for (const char* ruim :
       {"Zm9", "Zm9vY", "Zm9v\n", "Zm9v\r\nZm9v", " Zm9v", "=m9v", "Z=9v", "==9v", "Zg==Zm9v",
        "Zm=v", "Z===", "Zg=A", "Zm-_", "Zm9v====", "Zm9\xC3"}) {
    std::string bytes;
    EXPECT_FALSE(xlBase64Decodificar(ruim, bytes)) << ruim;
  }
  // Starts with leftover text to show that decoding an empty input clears the output.
  std::string bytes = "sobra";
  EXPECT_TRUE(xlBase64Decodificar("", bytes));
  EXPECT_EQ(bytes, "");
  // Bits left over in the last group are ignored.
  EXPECT_TRUE(xlBase64Decodificar("Zh==", bytes));
  // "Zh" carries 011001 100001: the first eight bits are 0x66, 'f', and the last four, 0001, are
  // dropped.
  EXPECT_EQ(bytes, "f");
}

}  // namespace
}  // namespace vantor
