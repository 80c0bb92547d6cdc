/*
 * Runs each field validator against texts it must accept and texts it must refuse, many of them
 * one step past a limit. The string validators share one signature, so a single table of function
 * pointers drives them all. The numeric identifier and the character predicates take other types
 * and have tests of their own.
 */
#include "base/Validacao.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor {
namespace {

// 64 digits in mixed case: accepted as general hex but refused as a SHA-256 text, which must be
// lowercase. Taking substr(1) leaves 63, one too few.
const std::string kHexMisto = "0123456789abcdefABCDEF0123456789abcdefABCDEF0123456789abcdef0123";
const std::string kHexMinusculo =
    "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

struct CasosValidador {
  // Used only in failure messages, since a function pointer cannot print its own name.
  const char* nome;
  // A validator fits the table only if it takes one const string reference and returns bool.
  bool (*validador)(const std::string&);
  std::vector<std::string> aceitos;
  std::vector<std::string> recusados;
};

// Lengths are tested at the edge: 20 characters pass for a system identifier and 21 fail;
// "/arquivos/" plus 502 makes 512 bytes and passes, one more fails. A domain may not begin with a
// hyphen or have an empty label, yet "host-" and "a.-b" pass. A port has no leading zero and ends
// at 65535. A server URL is lowercase https, a host and an optional port, without even a final
// slash.
TEST(Validacao, CamposAceitosERecusados) {
  // The 64-character limit on process names counts the part before the extension, so this stem
  // plus ".exe" still passes.
  const std::string stem64(64, 'p');
  const CasosValidador tabela[] = {
      {"xlIdSistemaValido",
       xlIdSistemaValido,
       {"ab", "p1", "pirel", "a2345678901234567890"},
       {"", "a", "a23456789012345678901", "1abc", "Pirel", "pi-rel", "pi rel", "pir\xC3\xA9l"}},
      {"xlCodigoClienteValido",
       xlCodigoClienteValido,
       {"A", "cli-0042", std::string(30, 'x'), "-"},
       {"", std::string(31, 'x'), "cli 42", "cli_42", "cli\xC3\xA7"}},
      {"xlHex64Valido",
       xlHex64Valido,
       {kHexMisto, kHexMinusculo},
       {"", kHexMisto.substr(1), kHexMisto + "0", kHexMisto.substr(1) + "g",
        kHexMisto.substr(1) + " "}},
      {"xlSha256Valido",
       xlSha256Valido,
       {kHexMinusculo},
       {kHexMisto, kHexMinusculo.substr(1) + "A", kHexMinusculo.substr(1), kHexMinusculo + "0"}},
      {"xlSenhaZipValida",
       xlSenhaZipValida,
       {"12345678", "!~#$%^&*", std::string(128, 'z')},
       {"1234567", std::string(129, 'z'), "1234 5678", "1234567\t", "senha\xC3\xA7\xC3\xA3o"}},
      {"xlCodigoErroValido",
       xlCodigoErroValido,
       {"avaliacaoInvalida", "E1", std::string(40, 'e')},
       {"", std::string(41, 'e'), "nao_encontrado", "erro-1", "erro 1"}},
      {"xlCorValida",
       xlCorValida,
       {"#0054A6", "#ffffff", "#aBcDeF"},
       {"", "0054A6", "#0054A", "#0054A60", "#0054G6", "##054A6", "#0054a "}},
      {"xlDominioValido",
       xlDominioValido,
       {"a", "suporte.example.com", "host-", "a.-b", "192.168.0.10", "LOCALHOST",
        std::string(253, 'h')},
       {"", ".host", "-host", "host.", "a..b", std::string(254, 'h'), "host_1", "host:443",
        "h\xC3\xA9", "a b", "[::1]"}},
      {"xlHostBancoValido", xlHostBancoValido, {"db.local", "10.0.0.5"}, {"", "-db", "db..local"}},
      {"xlNomeProcessoValido",
       xlNomeProcessoValido,
       {"a.exe", "Meu Sistema.EXE", "quorvane-srv_2.exe", "a.b.exe", stem64 + ".exe"},
       {".exe", "a.Exe", "a.exE", "a.com", " a.exe", ".a.exe", std::string(65, 'p') + ".exe",
        "a/b.exe", "a\\b.exe", "a\tb.exe", "\xC3\xA9.exe"}},
      {"xlUsuarioBancoValido",
       xlUsuarioBancoValido,
       {"root", "user.name@host", "a_b-c", std::string(64, 'u')},
       {"", std::string(65, 'u'), "a b", "a'b", "a;b"}},
      {"xlNomeBancoValido",
       xlNomeBancoValido,
       {"vendas", "db$1_x-y", "a-", std::string(64, 'd')},
       {"", "-vendas", std::string(65, 'd'), "db.x", "db x", "db`x"}},
      {"xlSenhaBancoValida",
       xlSenhaBancoValida,
       {"", "x", "p@ss'\"w0rd", std::string(128, 's')},
       {std::string(129, 's'), "com branco", "tab\t", "\xC3\xA7"}},
      {"xlPortaValida",
       xlPortaValida,
       {"1", "443", "65535"},
       {"", "0", "0443", "65536", "99999", "123456", "-1", "+1", "44 ", "4a"}},
      {"xlUrlServidorValida",
       xlUrlServidorValida,
       {"https://suporte.example.com", "https://a", "https://localhost:443",
        "https://10.0.0.1:8443"},
       {"", "https://", "HTTPS://suporte.example.com", "http://suporte.example.com",
        "https://suporte.example.com/", "https://suporte.example.com/api",
        "https://host:", "https://:443", "https://host:0", "https://host:443:1",
        "https://user@host", "https://host?x=1", "https://[::1]:443", "https://host#x",
        " https://host", "https://host "}},
      {"xlCaminhoTusValido",
       xlCaminhoTusValido,
       {"/arquivos/a", "/arquivos/0a1b~c_d%20e+f-g.h/i", "/arquivos/" + std::string(502, 'x')},
       {"", "/arquivos/", "/arquivos", "/arquivo/ab", "arquivos/ab", "/arquivos/../x",
        "/arquivos/a/..", "/arquivos//x", "/arquivos/a b", "/arquivos/a?b",
        "/arquivos/" + std::string(503, 'x'), "/ARQUIVOS/a"}},
  };
  // Failures use EXPECT, so one run reports every wrong row, with the validator's name and the
  // text.
  for (const auto& casos : tabela) {
    for (const auto& texto : casos.aceitos) {
      EXPECT_TRUE(casos.validador(texto)) << casos.nome << " deveria aceitar \"" << texto << "\"";
    }
    for (const auto& texto : casos.recusados) {
      EXPECT_FALSE(casos.validador(texto)) << casos.nome << " deveria recusar \"" << texto << "\"";
    }
  }
}

// The accepted range is 1 to 2^32 - 1. The parameter is 64 bits wide so that 4294967296 arrives
// whole; cut to 32 bits it would become 0.
TEST(Validacao, IdNumericoNosLimitesDe32Bits) {
  for (std::int64_t id : {std::int64_t{1}, std::int64_t{42}, std::int64_t{4294967295}}) {
    EXPECT_TRUE(xlIdNumericoValido(id)) << id;
  }
  for (std::int64_t id : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{4294967296},
                          std::int64_t{INT64_MIN}, std::int64_t{INT64_MAX}}) {
    EXPECT_FALSE(xlIdNumericoValido(id)) << id;
  }
}

// The two numbers are the minimum and maximum length. An empty text passes when the minimum is 0,
// because no character can fail the predicate.
TEST(Validacao, CaracteresETodos) {
  EXPECT_TRUE(xlTodos("", 0, 5, xlDigito));
  EXPECT_FALSE(xlTodos("", 1, 5, xlDigito));
  EXPECT_FALSE(xlTodos("123456", 0, 5, xlDigito));
  EXPECT_FALSE(xlTodos("12a", 0, 5, xlDigito));
  // Covers all 256 byte values, so the predicates must also answer for bytes that are no ASCII
  // character.
  for (int c = 0; c < 256; ++c) {
    const auto b = static_cast<unsigned char>(c);
    // The blank and DEL fall just outside, leaving the 94 values from 0x21 to 0x7E.
    EXPECT_EQ(xlImprimivelAscii(b), c > 0x20 && c < 0x7F) << c;
    // Bytes from 0x80 up are pieces of UTF-8 sequences and must not count as letters or digits.
    if (c >= 0x80) {
      EXPECT_FALSE(xlDigito(b) || xlHex(b) || xlHexMinusculo(b) || xlAlfanumerico(b)) << c;
    }
  }
  EXPECT_TRUE(xlHex('F') && !xlHexMinusculo('F') && xlHexMinusculo('f') && !xlHex('g'));
}

}  // namespace
}  // namespace vantor
