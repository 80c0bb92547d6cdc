/*
 * Covers reading ISO dates, converting them to UTC seconds, and the rules for signalling messages
 * of screen and voice sessions. A date text is parsed into a DataIso, and that structure is the
 * input for the conversion to seconds. Signal kinds are converted between enum and wire text,
 * while the message validators start from the wire text and decide which other fields may be
 * filled.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/TipoSinal.h"
#include "base/ValidacaoSinal.h"

using namespace vantor;

// The last two fields say whether a zone was written and its offset in minutes: +14:00 is 840,
// -0300 is -180. The sign survives a zero hour, so -00:30 is -30. Fractions are accepted but not
// stored.
TEST(DataIso, Aceitas) {
  struct Caso {
    const char* texto;
    DataIso esperada;
  };
  const Caso casos[] = {
      {"2024-05-10T14:03:22", {2024, 5, 10, 14, 3, 22, false, 0}},
      {"2024-05-10 14:03:22", {2024, 5, 10, 14, 3, 22, false, 0}},
      {"2024-05-10T14:03:22Z", {2024, 5, 10, 14, 3, 22, true, 0}},
      {"2024-05-10T14:03:22+14:00", {2024, 5, 10, 14, 3, 22, true, 840}},
      {"2024-05-10T14:03:22-0300", {2024, 5, 10, 14, 3, 22, true, -180}},
      {"2024-05-10T14:03:22-00:30", {2024, 5, 10, 14, 3, 22, true, -30}},
      {"2024-05-10T14:03:22.5", {2024, 5, 10, 14, 3, 22, false, 0}},
      {"2024-05-10T14:03:22.123456789Z", {2024, 5, 10, 14, 3, 22, true, 0}},
      {"2023-02-29T00:00:00",
       {2023, 2, 29, 0, 0, 0, false, 0}},  // every year has a 29th of February
      {"2016-12-31T23:59:60Z", {2016, 12, 31, 23, 59, 60, true, 0}},
      {"2000-01-01T00:00:00", {2000, 1, 1, 0, 0, 0, false, 0}},
  };
  for (const Caso& c : casos) {
    // Starts with values the rows do not expect, so a field the parser forgot to write shows up,
    // including the zone fields of a text without a zone.
    DataIso d{1, 1, 1, 1, 1, 1, true, 99};
    ASSERT_TRUE(xlLerDataIso(c.texto, d)) << c.texto;
    EXPECT_EQ(d, c.esperada) << c.texto;
  }
}

// Years start at 2000, seconds end at 60, a fraction has one to nine digits, and an offset needs
// both hours and minutes. The letters T and Z must be uppercase, and nothing may follow the zone.
TEST(DataIso, Recusadas) {
  const std::string recusadas[] = {
      "1999-12-31T23:59:59",
      "2024-00-10T14:03:22",
      "2024-13-10T14:03:22",
      "2024-05-00T14:03:22",
      "2024-04-31T14:03:22",
      "2024-05-10T24:00:00",
      "2024-05-10T14:60:22",
      "2024-05-10T14:03:61",
      "2024-05-10T14:03:22.",
      "2024-05-10T14:03:22.1234567890",
      "2024-05-10T14:03:22+15:00",
      "2024-05-10T14:03:22+14:60",
      "2024-05-10T14:03:22+3:00",
      "2024-05-10T14:03:22z",
      "2024-05-10T14:03:22UTC",
      "2024-05-10T14:03:22 ",
      "2024-05-10T14:03:22Z ",
      "2024-05-10t14:03:22",
      "2024/05/10T14:03:22",
      "2024-05-1OT14:03:22",
      "2024-05-10T14:03:2",
      "2024-05-10T14:03:22+03",
      "2024-05-10T14:03:22+03:0",
      "2024-05-10T14:03:22.5+03:00:00",
      "2024-05-10T14:03:22+0a:00",
      "2024-05-10T14:03:22.1a",
      "2024-05-10T14:03:22.123456789" + std::string(11, '0'),  // 41 bytes
      "",
  };
  for (const std::string& texto : recusadas) {
    // Each number is different, so a parser that wrote some fields before failing would be
    // noticed.
    DataIso d{1, 2, 3, 4, 5, 6, true, 7};
    EXPECT_FALSE(xlLerDataIso(texto, d)) << texto;
    EXPECT_EQ(d, (DataIso{1, 2, 3, 4, 5, 6, true, 7})) << texto;
  }
}

TEST(DataIso, SegundosUtc) {
  DataIso d;
  // A text without a zone is counted as UTC.
  ASSERT_TRUE(xlLerDataIso("2000-01-01T00:00:00", d));
  EXPECT_EQ(xnSegundosUtc(d), 946684800);
  // Midnight at three hours behind UTC is 03:00 UTC, so 10800 seconds are added.
  ASSERT_TRUE(xlLerDataIso("2000-01-01T00:00:00-0300", d));
  EXPECT_EQ(xnSegundosUtc(d), 946684800 + 10800);
  // Five and a half hours ahead means 19800 seconds less, and the fraction is cut, not rounded up.
  ASSERT_TRUE(xlLerDataIso("2024-05-10T14:03:22.999+05:30", d));
  EXPECT_EQ(xnSegundosUtc(d), 1715349802 - 19800);
  ASSERT_TRUE(xlLerDataIso("2038-01-19T03:14:08Z", d));
  EXPECT_EQ(xnSegundosUtc(d), 2147483648LL);  // past 32 bits
  ASSERT_TRUE(xlLerDataIso("9999-12-31T23:59:59Z", d));
  EXPECT_EQ(xnSegundosUtc(d), 253402300799LL);

  // The parser accepts 29 February in any year. In 2023 the conversion carries it over to 1 March;
  // in 2024 the two dates stay a full day apart.
  DataIso fevereiro, marco;
  ASSERT_TRUE(xlLerDataIso("2023-02-29T10:00:00", fevereiro));
  ASSERT_TRUE(xlLerDataIso("2023-03-01T10:00:00", marco));
  EXPECT_EQ(xnSegundosUtc(fevereiro), xnSegundosUtc(marco));
  ASSERT_TRUE(xlLerDataIso("2024-02-29T10:00:00", fevereiro));
  ASSERT_TRUE(xlLerDataIso("2024-03-01T10:00:00", marco));
  EXPECT_EQ(xnSegundosUtc(marco) - xnSegundosUtc(fevereiro), 86400);

  // Second 60 has no count of its own in Unix time, so it equals the midnight that follows.
  DataIso salto, seguinte;
  ASSERT_TRUE(xlLerDataIso("2016-12-31T23:59:60Z", salto));
  ASSERT_TRUE(xlLerDataIso("2017-01-01T00:00:00Z", seguinte));
  EXPECT_EQ(xnSegundosUtc(salto), xnSegundosUtc(seguinte));
}

// Each kind reads back from its own wire text and no other; a text that
// differs in case, or is empty, is no kind.
TEST(Sinais, TiposDeSinalIdaEVolta) {
  for (std::size_t i = 0; i < std::size(kNomesTiposSinal); ++i) {
    // The cast relies on kNomesTiposSinal having the same order as the enum; inserting a kind in
    // only one of them breaks the pairing.
    const auto tipo = static_cast<TipoSinal>(i);
    EXPECT_EQ(xoTipoSinal(xaTipoSinal(tipo)), tipo) << kNomesTiposSinal[i];
  }
  EXPECT_EQ(xaTipoSinal(TipoSinal::retransmitindo), "retransmitindo");
  EXPECT_EQ(xoTipoSinal("retransmitir"), TipoSinal::retransmitir);
  for (const char* texto : {"", "Oferta", "OFERTA", "oferta ", "outro"}) {
    EXPECT_EQ(xoTipoSinal(texto), TipoSinal::desconhecido) << texto;
  }
  // The unknown kind has the empty text, which reads back as unknown as well.
  EXPECT_EQ(xaTipoSinal(TipoSinal::desconhecido), "");
}

// The transport is the third blank-separated field, compared without regard to case. The line must
// start with "candidate:", optionally after a single "a=", and that word is case-sensitive.
TEST(Sinais, CandidatoUdp) {
  struct Caso {
    const char* linha;
    bool udp;
  };
  const Caso casos[] = {
      {"candidate:1 1 UDP 2122260223 192.168.0.10 54321 typ host", true},
      {"a=candidate:1 1 UDP 2122260223 192.168.0.10 54321 typ host", true},
      {"candidate:1 1 udp 2122260223 10.0.0.1 5000 typ srflx", true},
      {"candidate:1 1 uDp 1 h 1 typ host", true},
      {"candidate:1 1 tcp 2122260223 192.168.0.10 9 typ host tcptype active", false},
      {"candidate:1 1 udp", false},  // the transport must not be the last field
      {"candidate:1 1 udp ", true},
      {" candidate:1 1 udp 1 h 1", false},
      {"x candidate:1 1 udp 1 h 1", false},
      {"a=a=candidate:1 1 udp 1 h 1", false},
      {"Candidate:1 1 udp 1 h 1", false},
      {"", false},
  };
  for (const Caso& c : casos) EXPECT_EQ(xlCandidatoUdp(c.linha), c.udp) << c.linha;
}

// Fields are the kind, the SDP, the candidate and the mid. An offer or answer carries only a
// non-empty SDP of up to 20000 bytes; a candidate carries up to 1000 bytes and a mid of up to 64,
// and both may be empty; the plain notices carry nothing.
TEST(Sinais, RegrasDeEnvioDaTela) {
  struct Caso {
    const char* descricao;
    DadosSinal sinal;
    bool valido;
  };
  // CR, LF and TAB are allowed in an SDP, while a TAB in a candidate is refused.
  const std::string sdp = "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\n\ta";
  // "retransmitir" is a known kind, yet it is refused here, unlike "retransmitindo": being
  // recognised does not make a kind sendable.
  const Caso casos[] = {
      {"pronto", {"pronto", "", "", ""}, true},
      {"fim", {"fim", "", "", ""}, true},
      {"retransmitindo", {"retransmitindo", "", "", ""}, true},
      {"pronto com mid", {"pronto", "", "", "0"}, false},
      {"oferta", {"oferta", sdp, "", ""}, true},
      {"resposta", {"resposta", sdp, "", ""}, true},
      {"oferta vazia", {"oferta", "", "", ""}, false},
      {"oferta 20000", {"oferta", std::string(20000, 'a'), "", ""}, true},
      {"oferta 20001", {"oferta", std::string(20001, 'a'), "", ""}, false},
      {"oferta com candidato", {"oferta", sdp, "c", ""}, false},
      {"sdp não ASCII", {"oferta", "s=é", "", ""}, false},
      {"candidato vazio", {"candidato", "", "", ""}, true},
      {"candidato 1000 e mid 64",
       {"candidato", "", std::string(1000, 'c'), std::string(64, 'm')},
       true},
      {"candidato 1001", {"candidato", "", std::string(1001, 'c'), ""}, false},
      {"mid 65", {"candidato", "", "", std::string(65, 'm')}, false},
      {"candidato com TAB", {"candidato", "", "a\tb", ""}, false},
      {"candidato com sdp", {"candidato", "v=0", "c", "0"}, false},
      {"Pronto", {"Pronto", "", "", ""}, false},
      {"retransmitir", {"retransmitir", "", "", ""}, false},
      {"vazio", {}, false},
  };
  for (const Caso& c : casos) EXPECT_EQ(xlDadosSinalValidos(c.sinal), c.valido) << c.descricao;
}

// The active flag is accepted only with "mudo", where both values are valid. "resposta" is refused
// for voice although the screen rules accept it.
TEST(Sinais, RegrasDeEnvioDaVoz) {
  // The defaults let a row name only the fields that matter to it. The values fill DadosVoz by
  // position, so reordering its members would silently shift them.
  const auto voz = [](const char* tipo, std::string sdp = "", std::string candidato = "",
                      std::string mid = "", bool ativo = false, std::string motivo = "") {
    return DadosVoz{tipo, sdp, candidato, mid, ativo, motivo};
  };
  struct Caso {
    const char* descricao;
    DadosVoz sinal;
    bool valido;
  };
  const Caso casos[] = {
      {"chamar", voz("chamar"), true},
      {"atender", voz("atender"), true},
      {"recusar", voz("recusar"), true},
      {"desligar", voz("desligar"), true},
      {"chamar ativo", voz("chamar", "", "", "", true), false},
      {"desligar com motivo", voz("desligar", "", "", "", false, "semResposta"), false},
      {"mudo ativo", voz("mudo", "", "", "", true), true},
      {"mudo inativo", voz("mudo"), true},
      {"mudo com mid", voz("mudo", "", "", "0", true), false},
      {"oferta", voz("oferta", "v=0\r\n"), true},
      {"oferta vazia", voz("oferta"), false},
      {"oferta ativa", voz("oferta", "v=0\r\n", "", "", true), false},
      {"candidato", voz("candidato", "", "candidate:1 1 udp 1 h 1 typ host", "0"), true},
      {"candidato vazio", voz("candidato"), true},
      {"candidato com motivo", voz("candidato", "", "", "", false, "x"), false},
      {"resposta", voz("resposta", "v=0\r\n"), false},
      {"Chamar", voz("Chamar"), false},
  };
  for (const Caso& c : casos) EXPECT_EQ(xlDadosVozValidos(c.sinal), c.valido) << c.descricao;
}
