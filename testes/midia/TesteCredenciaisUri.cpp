#include "midia/CredenciaisUri.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor {
namespace {

TEST(CredenciaisUri, UsuarioESenhaDeTurnOcultos) {
  struct Caso {
    const char* nome;
    std::string entrada;
    std::string esperado;
  };
  const Caso casos[] = {
      {"como a conexão monta", "Failed to add turn://suporte:s3nha%2Fc%40m@127.0.0.1:3478 x",
       "Failed to add turn://[oculto]@127.0.0.1:3478 x"},
      {"turns", "turns://u:p@turn.example.com:5349", "turns://[oculto]@turn.example.com:5349"},
      {"esquema em maiúsculas", "TURN://u:p@h", "TURN://[oculto]@h"},
      {"senha decodificada com @ e /", "uri 'turn://suporte:s3nha/c@m%+=@127.0.0.1:3478'",
       "uri 'turn://[oculto]@127.0.0.1:3478'"},
      {"sem barras", "turn:u:p@h:3478", "turn:[oculto]@h:3478"},
      {"URI inteira codificada", "url=turn%3A%2F%2Fu%3Ap%2540x%40h%3A3478&y",
       "url=turn%3A%2F%2F[oculto]%40h%3A3478&y"},
      {"codificada em minúsculas", "turns%3a%2f%2fu%3ap%40h", "turns%3a%2f%2f[oculto]%40h"},
      {"duas URIs", "turn://a:b@h1 e turn://c:d@h2", "turn://[oculto]@h1 e turn://[oculto]@h2"},
      {"entre aspas e sinais", "<turn://a:b@h>\"turn://c:d@h\"",
       "<turn://[oculto]@h>\"turn://[oculto]@h\""},
      {"fim de linha termina a URI", "turn://a:b@h\nsegunda@linha", "turn://[oculto]@h\nsegunda@linha"},
      {"sem credencial fica", "turn://turn.example.com:3478", "turn://turn.example.com:3478"},
      {"stun fica", "stun://u:p@h", "stun://u:p@h"},
      {"palavra que contém turn", "return value 3", "return value 3"},
      {"turn no fim", "servidor turn", "servidor turn"},
      {"vazio", "", ""},
  };
  for (const Caso& caso : casos) {
    EXPECT_EQ(xaOcultarCredenciaisUri(caso.entrada), caso.esperado) << caso.nome;
  }
}

}  // namespace
}  // namespace vantor
