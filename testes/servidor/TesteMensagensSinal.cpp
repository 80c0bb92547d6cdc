/*
 * Checks the exact JSON text that xaMsgSinalTela and xaMsgSinalVoz build from a call id and a
 * filled struct. Each builder has a table of accepted inputs and a table of refused ones, for
 * which the result must be an empty string. The accepted rows store just the inner object, and the
 * loop wraps it in the outer message with chamadoId and tipo.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "servidor/Mensagens.h"

namespace vantor {
namespace {

const std::string kSdp = "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\n";
// The text of kSdp as it looks inside JSON: each CR and LF becomes a backslash escape, hence the
// doubled backslashes.
const std::string kSdpJson = "v=0\\r\\no=- 1 2 IN IP4 127.0.0.1\\r\\ns=-\\r\\n";
const std::string kCandidato = "candidate:1 1 udp 2122260223 192.168.0.5 50000 typ host";

TEST(MensagensSinal, SinalTela) {
  struct Caso {
    DadosSinal dados;
    std::string dadosJson;
  };
  // The strings go in as tipo, sdp, candidato and mid. An empty mid is still written for a
  // candidato, and an sdp of 20000 characters is still accepted.
  const std::vector<Caso> casos = {
      {{"pronto", "", "", ""}, R"({"tipo":"pronto"})"},
      {{"fim", "", "", ""}, R"({"tipo":"fim"})"},
      {{"retransmitindo", "", "", ""}, R"({"tipo":"retransmitindo"})"},
      {{"oferta", kSdp, "", ""}, R"({"sdp":")" + kSdpJson + R"(","tipo":"oferta"})"},
      {{"resposta", kSdp, "", ""}, R"({"sdp":")" + kSdpJson + R"(","tipo":"resposta"})"},
      {{"candidato", "", kCandidato, "0"},
       R"({"candidato":")" + kCandidato + R"(","mid":"0","tipo":"candidato"})"},
      {{"candidato", "", kCandidato, ""},
       R"({"candidato":")" + kCandidato + R"(","mid":"","tipo":"candidato"})"},
      {{"resposta", std::string(20000, 'a'), "", ""},
       R"({"sdp":")" + std::string(20000, 'a') + R"(","tipo":"resposta"})"},
  };
  for (const Caso& caso : casos) {
    // Compared as plain text, so the alphabetical key order and the lack of blanks both count.
    EXPECT_EQ(xaMsgSinalTela(31, caso.dados),
              R"({"chamadoId":31,"dados":)" + caso.dadosJson + R"(,"tipo":"sinalTela"})")
        << caso.dados.tipo;
  }
}

TEST(MensagensSinal, SinalTelaRecusado) {
  EXPECT_EQ(xaMsgSinalTela(0, {"pronto", "", "", ""}), "");
  // 4294967296 is 2^32, one past the id that SinalVoz expects to pass.
  EXPECT_EQ(xaMsgSinalTela(4294967296, {"pronto", "", "", ""}), "");
  // Rows fail through a field the type does not use, a missing or oversized field (20001 against
  // 20000), or an unknown type; Pronto shows that letter case matters.
  const std::vector<DadosSinal> casos = {
      {"pronto", "", "", "0"},
      {"fim", kSdp, "", ""},
      {"resposta", std::string(20001, 'a'), "", ""},
      {"resposta", "", "", ""},
      {"oferta", kSdp, kCandidato, ""},
      {"candidato", "", kCandidato, std::string(65, 'm')},
      {"candidato", kSdp, kCandidato, "0"},
      {"Pronto", "", "", ""},
      {"", "", "", ""},
  };
  for (const DadosSinal& dados : casos) {
    EXPECT_EQ(xaMsgSinalTela(31, dados), "") << dados.tipo;
  }
}

TEST(MensagensSinal, SinalVoz) {
  struct Caso {
    DadosVoz dados;
    std::string dadosJson;
  };
  // For mudo, false is a real value and is written out; the other types leave ativo out of the
  // JSON.
  const std::vector<Caso> casos = {
      {{"chamar", "", "", "", false, ""}, R"({"tipo":"chamar"})"},
      {{"atender", "", "", "", false, ""}, R"({"tipo":"atender"})"},
      {{"recusar", "", "", "", false, ""}, R"({"tipo":"recusar"})"},
      {{"desligar", "", "", "", false, ""}, R"({"tipo":"desligar"})"},
      {{"mudo", "", "", "", true, ""}, R"({"ativo":true,"tipo":"mudo"})"},
      {{"mudo", "", "", "", false, ""}, R"({"ativo":false,"tipo":"mudo"})"},
      {{"oferta", kSdp, "", "", false, ""}, R"({"sdp":")" + kSdpJson + R"(","tipo":"oferta"})"},
      {{"candidato", "", kCandidato, "audio", false, ""},
       R"({"candidato":")" + kCandidato + R"(","mid":"audio","tipo":"candidato"})"},
      {{"candidato", "", kCandidato, "", false, ""},
       R"({"candidato":")" + kCandidato + R"(","mid":"","tipo":"candidato"})"},
  };
  for (const Caso& caso : casos) {
    EXPECT_EQ(xaMsgSinalVoz(4294967295, caso.dados),
              R"({"chamadoId":4294967295,"dados":)" + caso.dadosJson + R"(,"tipo":"sinalVoz"})")
        << caso.dados.tipo;
  }
}

TEST(MensagensSinal, SinalVozRecusado) {
  EXPECT_EQ(xaMsgSinalVoz(-1, {"chamar", "", "", "", false, ""}), "");
  // Here resposta is refused with or without an sdp, although the screen builder accepts it with
  // one. A true ativo or a filled last field also refuses a type that has no use for it.
  const std::vector<DadosVoz> casos = {
      {"chamar", "", "", "", true, ""},
      {"resposta", kSdp, "", "", false, ""},
      {"resposta", "", "", "", false, ""},
      {"desligar", "", "", "", false, "ocupado"},
      {"mudo", "", "", "", true, "x"},
      {"mudo", kSdp, "", "", true, ""},
      {"oferta", kSdp, "", "", true, ""},
      {"oferta", "", "", "", false, ""},
      {"candidato", "", kCandidato, std::string(65, 'm'), false, ""},
      {"pronto", "", "", "", false, ""},
  };
  for (const DadosVoz& dados : casos) {
    EXPECT_EQ(xaMsgSinalVoz(31, dados), "") << dados.tipo << " ativo " << dados.ativo;
  }
}

}  // namespace
}  // namespace vantor
