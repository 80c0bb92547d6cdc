/*
 * Tests sealing secrets with AES-256-GCM under a key file kept in the user's data folder, and
 * opening them again. The fixture points XDG_DATA_HOME at a folder inside the test's own and
 * tracks the key's path, so a test can plant a known key, inspect the one the program made or
 * switch to another. A second sealer written directly on OpenSSL pins the stored format in both
 * directions. The other tests damage values, swap or spoil the key and race its creation,
 * expecting refusal with an empty result or one shared key.
 */
#include "base/Protecao.h"

#include <openssl/evp.h>
#include <stdlib.h>

#include <thread>
#include <vector>

#include "base/Cripto.h"
#include "testes/comum/PastaTeste.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;

// Additional data for GCM: it is not stored in the value, but the tag covers it, so both sides
// must use the same bytes.
const std::string kDadosAutenticados = std::string("SuporteVantor") + "Hx7pLumaQ-bravo.kelpish-k42";

// Each test gets its own XDG data folder, so its own key file.
class Protecao : public testes::PastaTeste {
 protected:
  void SetUp() override {
    testes::PastaTeste::SetUp();
    xUsarDados(pasta / "dados");
  }
  // The variable is process-wide, so call this before starting threads; chave moves with it so
  // that checks look at the key now in use.
  void xUsarDados(const fs::path& dados) {
    ::setenv("XDG_DATA_HOME", dados.c_str(), 1);
    chave = dados / "SuporteVantor" / "chave";
  }
  // Puts a known key in place, as the program would have made it.
  void xGravarChave(const std::string& bytes) {
    fs::create_directories(chave.parent_path());
    ::chmod(chave.parent_path().c_str(), 0700);
    xGravar(chave, bytes);
    ::chmod(chave.c_str(), 0600);
  }
  // Skips the six characters of "dpapi:" and decodes the rest.
  std::string xaBlob(const std::string& protegido) {
    std::string blob;
    EXPECT_TRUE(xlBase64Decodificar(protegido.substr(6), blob));
    return blob;
  }
  fs::path chave;
};

// The stored form built independently: version 1, nonce, ciphertext, tag.
std::string xaCifrarTeste(const std::string& chave, const std::string& nonce,
                          const std::string& aad, const std::string& claro) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::string cifrado(claro.size(), '\0');
  unsigned char tag[16];
  int n = 0, fim = 0;
  const auto u = [](const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
  };
  // No lengths are passed: OpenSSL reads 32 bytes of key and, by GCM's default, 12 of nonce, so
  // callers must supply at least that many.
  EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, u(chave), u(nonce));
  // A null output marks the input as additional data, which has to go in before the text.
  EVP_EncryptUpdate(ctx, nullptr, &n, u(aad), static_cast<int>(aad.size()));
  EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(cifrado.data()), &n, u(claro),
                    static_cast<int>(claro.size()));
  // Writes no bytes in GCM, but completes the tag, so it must run before the tag is fetched.
  EVP_EncryptFinal_ex(ctx, nullptr, &fim);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag);
  EVP_CIPHER_CTX_free(ctx);
  return "dpapi:" + xaBase64Codificar(std::string("\x01", 1) + nonce + cifrado +
                                      std::string(reinterpret_cast<char*>(tag), 16));
}

TEST_F(Protecao, IdaEVoltaCriaChaveRestrita) {
  EXPECT_EQ(xaPrefixoProtecao(), "dpapi:");
  std::string binario;
  // 7 is odd, so the first 256 steps produce every byte value, zero included; i = 37 gives 259,
  // stored as 3.
  for (int i = 0; i < 1000; ++i) binario.push_back(static_cast<char>(i * 7));
  for (const std::string& claro : {std::string(), std::string("senha do zip"), binario}) {
    const std::string protegido = xaProtegerSegredo(claro);
    ASSERT_TRUE(protegido.rfind("dpapi:", 0) == 0) << protegido;
    // Base64 aside, the overhead is 29 bytes: the 12 characters of "senha do zip" make 41.
    EXPECT_EQ(xaBlob(protegido).size(), 1 + 12 + claro.size() + 16);
    std::string aberto = "sobra";
    ASSERT_TRUE(xlDesprotegerSegredo(protegido, aberto));
    EXPECT_EQ(aberto, claro);
  }
  // A fresh nonce every time.
  EXPECT_NE(xaProtegerSegredo("x"), xaProtegerSegredo("x"));
  EXPECT_EQ(xnModo(chave.parent_path()), 0700u);
  EXPECT_EQ(xnModo(chave), 0600u);
  EXPECT_EQ(fs::file_size(chave), 32u);
}

TEST_F(Protecao, FormatoGuardadoComDadosAutenticados) {
  const std::string bytesChave(32, '\x11');
  const std::string nonce = "0123456789ab";
  xGravarChave(bytesChave);
  std::string claro;
  ASSERT_TRUE(
      xlDesprotegerSegredo(xaCifrarTeste(bytesChave, nonce, kDadosAutenticados, "token"), claro));
  EXPECT_EQ(claro, "token");
  // Without the entropy, or with another key, the same value does not open.
  EXPECT_FALSE(
      xlDesprotegerSegredo(xaCifrarTeste(bytesChave, nonce, "SuporteVantor", "token"), claro));
  EXPECT_FALSE(xlDesprotegerSegredo(
      xaCifrarTeste(std::string(32, '\x12'), nonce, kDadosAutenticados, "token"), claro));
  // The first opening left "token" here, so an empty string shows that failure clears the result.
  EXPECT_EQ(claro, "");

  // And what the program makes opens with the independent layout.
  const std::string blob = xaBlob(xaProtegerSegredo("abc"));
  ASSERT_EQ(blob.size(), 1u + 12 + 3 + 16);
  EXPECT_EQ(blob[0], '\x01');
  // GCM gives the same output for the same key, nonce, additional data and text, so reusing the
  // blob's nonce must reproduce it exactly.
  EXPECT_EQ(xaCifrarTeste(bytesChave, blob.substr(1, 12), kDadosAutenticados, "abc"),
            "dpapi:" + xaBase64Codificar(blob));
}

TEST_F(Protecao, AdulteracoesFalhamSemTextoParcial) {
  const std::string protegido = xaProtegerSegredo("segredo que nao pode vazar");
  const std::string blob = xaBlob(protegido);
  std::string claro;
  // Flipping one bit at each position covers version, nonce, ciphertext and tag in turn.
  for (std::size_t i = 0; i < blob.size(); ++i) {
    std::string mudado = blob;
    mudado[i] = static_cast<char>(mudado[i] ^ 0x01);
    claro = "sobra";
    EXPECT_FALSE(xlDesprotegerSegredo("dpapi:" + xaBase64Codificar(mudado), claro)) << "byte " << i;
    EXPECT_EQ(claro, "");
  }
  for (std::size_t n = 0; n < blob.size(); ++n) {
    EXPECT_FALSE(xlDesprotegerSegredo("dpapi:" + xaBase64Codificar(blob.substr(0, n)), claro)) << n;
    EXPECT_EQ(claro, "");
  }
  for (const std::string& ruim :
       {std::string("dpapi:"), "DPAPI:" + protegido.substr(6), protegido.substr(6),
        protegido + "\n", protegido.substr(0, protegido.size() - 1), "dpapi:" + blob}) {
    EXPECT_FALSE(xlDesprotegerSegredo(ruim, claro)) << ruim;
    EXPECT_EQ(claro, "");
  }
  // The untouched value still opens, so the refusals above came from the changes and not from a
  // lost key.
  EXPECT_TRUE(xlDesprotegerSegredo(protegido, claro));
}

TEST_F(Protecao, ChaveDeOutroUsuarioOuMaquinaNaoAbre) {
  const std::string protegido = xaProtegerSegredo("token");
  xUsarDados(pasta / "outra");
  std::string claro;
  // Opening never makes a key.
  EXPECT_FALSE(xlDesprotegerSegredo(protegido, claro));
  EXPECT_FALSE(fs::exists(chave));
  // Sealing does create a key here, so the next refusal comes from a wrong key, not an absent one.
  ASSERT_FALSE(xaProtegerSegredo("outro").empty());
  EXPECT_FALSE(xlDesprotegerSegredo(protegido, claro));
  EXPECT_EQ(claro, "");
}

TEST_F(Protecao, ChaveSuspeitaNuncaESubstituida) {
  const std::string original(32, '\x22');
  struct Caso {
    const char* nome;
    std::string conteudo;
    mode_t modo;
  };
  // Each case spoils one thing: the mode, or a length of 31 or 33 bytes instead of 32.
  for (const Caso& caso :
       {Caso{"aberta a outros", original, 0644}, Caso{"curta", original.substr(0, 31), 0600},
        Caso{"longa", original + "x", 0600}}) {
    xGravarChave(caso.conteudo);
    ::chmod(chave.c_str(), caso.modo);
    std::string claro;
    EXPECT_EQ(xaProtegerSegredo("x"), "") << caso.nome;
    EXPECT_FALSE(xlDesprotegerSegredo(
        xaCifrarTeste(original, "0123456789ab", kDadosAutenticados, "x"), claro))
        << caso.nome;
    // Overwriting the key would make every value sealed with it unreadable.
    EXPECT_EQ(xaLer(chave), caso.conteudo) << caso.nome;
  }
  // A link at the key's name is not followed.
  fs::remove(chave);
  xGravar(pasta / "fora", original);
  ::chmod((pasta / "fora").c_str(), 0600);
  // The target has a valid size and mode, leaving the link itself as the only reason to refuse.
  fs::create_symlink(pasta / "fora", chave);
  EXPECT_EQ(xaProtegerSegredo("x"), "");
  EXPECT_TRUE(fs::is_symlink(chave));
  EXPECT_EQ(xaLer(pasta / "fora"), original);
}

TEST_F(Protecao, PrimeiroUsoSimultaneoGeraUmaSoChave) {
  std::vector<std::string> valores(8);
  std::vector<std::thread> linhas;
  for (std::size_t i = 0; i < valores.size(); ++i) {
    linhas.emplace_back([&valores, i] { valores[i] = xaProtegerSegredo("v" + std::to_string(i)); });
  }
  for (auto& linha : linhas) linha.join();
  // A thread that sealed with a key other than the one kept on disk would leave a value that fails
  // here.
  for (std::size_t i = 0; i < valores.size(); ++i) {
    std::string claro;
    EXPECT_TRUE(xlDesprotegerSegredo(valores[i], claro)) << i;
    EXPECT_EQ(claro, "v" + std::to_string(i));
  }
  // Also catches temporary files left behind by the threads that lost the race.
  for (const auto& entrada : fs::directory_iterator(chave.parent_path())) {
    EXPECT_EQ(entrada.path().filename(), "chave");
  }
}

}  // namespace
}  // namespace vantor
