/*
 * Checks the reading of SCTP packets and the accounting built on it: how many bytes of each stream
 * still wait and how many the other end has acknowledged. The helpers build packets byte by byte,
 * and the scenarios feed them to one ConfirmacoesSctp in order, comparing its totals after each
 * step. Bytes count as waiting from xEntregue on, outgoing DATA ties them to TSNs, and an incoming
 * cumulative SACK moves them to acknowledged. Input that contradicts this bookkeeping makes the
 * object invalid for good.
 */
#include "midia/ConfirmacoesSctp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vantor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Network byte order, high byte first: port 5000 (0x1388) goes out as 0x13, 0x88.
void xPor16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void xPor32(Bytes& b, std::uint32_t v) {
  xPor16(b, static_cast<std::uint16_t>(v >> 16));
  xPor16(b, static_cast<std::uint16_t>(v));
}

// Chunks as they go on the wire (type, flags, length, value, padding).
Bytes xoPedaco(std::uint8_t tipo, const Bytes& valor, bool preencher = true) {
  Bytes b{tipo, 0};
  // The length covers the 4-byte chunk header and the value but not the padding. DATA with 5
  // payload bytes has a 17-byte value and a length of 21, and is padded to 24.
  xPor16(b, static_cast<std::uint16_t>(4 + valor.size()));
  b.insert(b.end(), valor.begin(), valor.end());
  while (preencher && b.size() % 4 != 0) b.push_back(0);
  return b;
}
// Its header takes 16 bytes, 4 for the chunk and 12 for the fields below. The payload size a
// reader reports is therefore the chunk length minus 16.
Bytes xoDados(std::uint32_t tsn, std::uint16_t fluxo, std::size_t bytes, bool preencher = true) {
  Bytes v;
  xPor32(v, tsn);
  xPor16(v, fluxo);
  xPor16(v, 0);   // SSN
  xPor32(v, 53);  // PPID: binary
  v.resize(v.size() + bytes, 0xAB);
  return xoPedaco(0, v, preencher);
}
// I-DATA (type 64) has a header 4 bytes longer than DATA, 20 in total, because of the separate
// message id. A reader that used DATA's size would report 34 bytes for a payload of 30.
Bytes xoIDados(std::uint32_t tsn, std::uint16_t fluxo, std::size_t bytes) {
  Bytes v;
  xPor32(v, tsn);
  xPor16(v, fluxo);
  xPor16(v, 0);
  xPor32(v, 0);   // MID
  xPor32(v, 53);  // PPID
  v.resize(v.size() + bytes, 0xCD);
  return xoPedaco(64, v);
}
// SACK with gap blocks and duplicate TSNs; `tipo` 16 makes an NR-SACK.
Bytes xoSack(std::uint32_t ate, int lacunas = 0, int duplicados = 0, std::uint8_t tipo = 3) {
  Bytes v;
  xPor32(v, ate);
  xPor32(v, 1 << 20);  // a_rwnd
  xPor16(v, static_cast<std::uint16_t>(lacunas));
  // NR-SACK carries a second gap count here and a reserved field after the duplicate count, so its
  // fixed part is 4 bytes longer than a SACK's.
  if (tipo == 16) xPor16(v, 0);
  xPor16(v, static_cast<std::uint16_t>(duplicados));
  if (tipo == 16) xPor16(v, 0);
  for (int i = 0; i < lacunas; ++i) {
    // Gap blocks are offsets from the cumulative TSN, here one TSN wide each. With `ate` 41 and
    // two gaps, 43 and 45 have arrived while 42 and 44 are missing.
    xPor16(v, static_cast<std::uint16_t>(2 + 2 * i));
    xPor16(v, static_cast<std::uint16_t>(2 + 2 * i));
  }
  // Counts down from the cumulative TSN: 41 with three duplicates lists 41, 40 and 39.
  for (int i = 0; i < duplicados; ++i) xPor32(v, ate - static_cast<std::uint32_t>(i));
  return xoPedaco(tipo, v);
}
// Common header (ports 5000 → 5000 unless told) and chunks.
Bytes xoPacote(std::vector<Bytes> pedacos, std::uint16_t origem = 5000,
               std::uint16_t destino = 5000) {
  // The checksum stays zero in all these packets, including those that must read well, so the
  // reader cannot insist on a correct one.
  Bytes b;
  xPor16(b, origem);
  xPor16(b, destino);
  xPor32(b, 0x12345678);  // verification tag
  xPor32(b, 0);           // checksum
  for (const Bytes& p : pedacos) b.insert(b.end(), p.begin(), p.end());
  return b;
}

TEST(ConfirmacoesSctp, LePacotesEFalhaNosQueNaoSaoSctp) {
  struct Caso {
    const char* nome;
    Bytes pacote;
    bool ok;
    std::vector<DadosSctp> dados;
    std::optional<std::uint32_t> ate;
  };
  Bytes truncado = xoPacote({xoDados(7, 1, 100)});
  // The chunk claims 116 bytes and only 106 are left, so payload is missing. This differs from the
  // accepted case where just the final padding is absent.
  truncado.resize(truncado.size() - 10);
  Bytes curto = xoPacote({xoDados(7, 1, 3)});
  // Index 15 is the low byte of the chunk length: 12 bytes of common header, then type, flags and
  // the high byte. The real length was 19, and a DATA header alone needs 16.
  curto[12 + 3] = 12;  // DATA of 12 bytes: below its header
  Bytes lixo(40, 0xFF);
  Bytes dtls{0x17, 0xFE, 0xFD, 0, 1, 0, 0, 0, 0, 0, 5, 0, 0x30, 1, 2, 3, 4, 5, 6};
  const Caso casos[] = {
      {"DATA sozinho", xoPacote({xoDados(7, 1, 100)}), true, {{7, 1, 100}}, {}},
      {"DATA sem o enchimento do último", xoPacote({xoDados(9, 3, 5, false)}), true, {{9, 3, 5}},
       {}},
      {"I-DATA", xoPacote({xoIDados(11, 2, 30)}), true, {{11, 2, 30}}, {}},
      {"fragmentos de uma mensagem num pacote",
       xoPacote({xoDados(1, 1, 1000), xoDados(2, 1, 1000), xoDados(3, 1, 17)}),
       true,
       {{1, 1, 1000}, {2, 1, 1000}, {3, 1, 17}},
       {}},
      {"SACK com lacunas e duplicados", xoPacote({xoSack(41, 2, 3)}), true, {}, 41u},
      {"NR-SACK", xoPacote({xoSack(42, 1, 0, 16)}), true, {}, 42u},
      {"SACK junto com DATA da outra ponta", xoPacote({xoSack(5), xoDados(900, 0, 12)}), true,
       {{900, 0, 12}}, 5u},
      {"outros pedaços (HEARTBEAT) não contam", xoPacote({xoPedaco(4, Bytes(20, 1))}), true, {},
       {}},
      {"truncado", truncado, false, {}, {}},
      {"DATA abaixo do cabeçalho", curto, false, {}, {}},
      {"só o cabeçalho", xoPacote({}), false, {}, {}},
      {"lixo", lixo, false, {}, {}},
      {"registro DTLS", dtls, false, {}, {}},
      {"vazio", {}, false, {}, {}},
  };
  for (const Caso& c : casos) {
    PacoteSctp p;
    std::string erro;
    EXPECT_EQ(xlLerPacoteSctp(c.pacote.data(), c.pacote.size(), p, erro), c.ok) << c.nome;
    // A failed read only has to leave an error text; the contents of p are not compared.
    if (!c.ok) {
      EXPECT_FALSE(erro.empty()) << c.nome;
      continue;
    }
    EXPECT_EQ(p.dados, c.dados) << c.nome;
    EXPECT_EQ(p.confirmadoAte, c.ate) << c.nome;
  }
}

// TSNs are 32-bit serial numbers. 3 counts as later than 0xFFFFFFFE because it lies only 5 steps
// ahead once the counter wraps; a plain comparison would say the opposite. Equal numbers are not
// later.
TEST(ConfirmacoesSctp, TsnComparaComAVolta) {
  EXPECT_TRUE(xlTsnDepois(2, 1));
  EXPECT_FALSE(xlTsnDepois(1, 1));
  EXPECT_FALSE(xlTsnDepois(1, 2));
  EXPECT_TRUE(xlTsnDepois(3, 0xFFFFFFFEu));
  EXPECT_FALSE(xlTsnDepois(0xFFFFFFFEu, 3));
}

// One step of a scenario: a message handed in, a packet out or in; then
// what waits and what was acknowledged on streams 1 and 3.
struct Passo {
  // entregue uses fluxo and bytes, novo only fluxo, and the two packet steps only pacote.
  enum Tipo { entregue, saindo, chegando, novo } tipo;
  std::uint16_t fluxo = 0;
  std::uint64_t bytes = 0;
  Bytes pacote;
  // Totals expected after the step, not changes made by it.
  std::uint64_t pendentes1 = 0, pendentes3 = 0, confirmados1 = 0;
  bool valida = true;
};

void xExecutar(const char* nome, const std::vector<Passo>& passos) {
  // One object lives through the whole scenario, so each step builds on the ones before it.
  ConfirmacoesSctp c;
  int i = 0;
  for (const Passo& p : passos) {
    ++i;
    switch (p.tipo) {
      case Passo::entregue:
        c.xEntregue(p.fluxo, p.bytes);
        break;
      case Passo::novo:
        c.xNovoFluxo(p.fluxo);
        break;
      case Passo::saindo:
        // The result is not looked at here; xlValida below shows whether the packet was taken.
        c.xlSaindo(p.pacote.data(), p.pacote.size());
        break;
      case Passo::chegando:
        c.xlChegando(p.pacote.data(), p.pacote.size());
        break;
    }
    EXPECT_EQ(c.xlValida(), p.valida) << nome << ", passo " << i << ": " << c.xaErro();
    // Once invalid, the totals mean nothing and the rest is skipped, so an invalid step belongs at
    // the end of a scenario.
    if (!p.valida) return;
    EXPECT_EQ(c.xnPendentes(1), p.pendentes1) << nome << ", passo " << i;
    EXPECT_EQ(c.xnPendentes(3), p.pendentes3) << nome << ", passo " << i;
    EXPECT_EQ(c.xnConfirmados(1), p.confirmados1) << nome << ", passo " << i;
  }
}

using P = Passo;

TEST(ConfirmacoesSctp, ContaOQueAOutraPontaConfirmou) {
  const std::uint32_t q = 0xFFFFFFFEu;  // TSNs that wrap
  // The SACK of 100 covers one fragment: 2500 - 1200 leaves 1300 waiting, including 100 bytes not
  // yet sent at that point. Sending alone changes no total.
  xExecutar("mensagem em fragmentos, confirmada aos poucos",
            {{P::entregue, 1, 2500, {}, 2500, 0, 0},
             {P::saindo, 0, 0, xoPacote({xoDados(100, 1, 1200)}), 2500, 0, 0},
             {P::saindo, 0, 0, xoPacote({xoDados(101, 1, 1200)}), 2500, 0, 0},
             {P::chegando, 0, 0, xoPacote({xoSack(100)}), 1300, 0, 1200},
             {P::saindo, 0, 0, xoPacote({xoDados(102, 1, 100)}), 1300, 0, 1200},
             {P::chegando, 0, 0, xoPacote({xoSack(102)}), 0, 0, 2500}});
  // Acknowledgement goes by TSN, not by packet: SACK 5 settles stream 1 while stream 3, sent in
  // the same packet, keeps its 20 bytes.
  xExecutar("dois fluxos no mesmo pacote, um SACK para ambos",
            {{P::entregue, 1, 10, {}, 10, 0, 0},
             {P::entregue, 3, 20, {}, 10, 20, 0},
             {P::saindo, 0, 0, xoPacote({xoDados(5, 1, 10), xoDados(6, 3, 20)}), 10, 20, 0},
             {P::chegando, 0, 0, xoPacote({xoSack(5)}), 0, 20, 10},
             {P::chegando, 0, 0, xoPacote({xoSack(6)}), 0, 0, 10}});
  // Only the cumulative TSN counts. SACK 7 with 9 in a gap credits 100 bytes, and 9 is credited
  // when the cumulative TSN reaches it. Sending 8 again must not enter its 100 bytes a second
  // time, or the total would pass 300.
  xExecutar("retransmissões e SACKs repetidos ou atrasados não contam de novo",
            {{P::entregue, 1, 300, {}, 300, 0, 0},
             {P::saindo, 0, 0, xoPacote({xoDados(7, 1, 100), xoDados(8, 1, 100)}), 300, 0, 0},
             {P::saindo, 0, 0, xoPacote({xoDados(9, 1, 100)}), 300, 0, 0},
             {P::chegando, 0, 0, xoPacote({xoSack(7, 1)}), 200, 0, 100},  // 9 only in a gap
             {P::saindo, 0, 0, xoPacote({xoDados(8, 1, 100)}), 200, 0, 100},  // retransmitted
             {P::chegando, 0, 0, xoPacote({xoSack(9, 0, 1)}), 0, 0, 300},
             {P::chegando, 0, 0, xoPacote({xoSack(9)}), 0, 0, 300},
             {P::chegando, 0, 0, xoPacote({xoSack(8)}), 0, 0, 300}});
  // The order is q, q + 1, 0, 1. SACK q + 1 covers the first two chunks, 20 bytes; comparing the
  // numbers plainly would also take in 0 and 1 and give 40.
  xExecutar("TSNs que dão a volta",
            {{P::entregue, 1, 40, {}, 40, 0, 0},
             {P::saindo, 0, 0, xoPacote({xoDados(q, 1, 10), xoDados(q + 1, 1, 10)}), 40, 0, 0},
             {P::saindo, 0, 0, xoPacote({xoDados(0, 1, 10), xoDados(1, 1, 10)}), 40, 0, 0},
             {P::saindo, 0, 0, xoPacote({xoDados(q + 1, 1, 10)}), 40, 0, 0},  // retransmitted
             {P::chegando, 0, 0, xoPacote({xoSack(q + 1)}), 20, 0, 20},
             {P::chegando, 0, 0, xoPacote({xoSack(1)}), 0, 0, 40}});
  // With no TSN sent yet there is nothing to compare with, so this SACK is ignored and the object
  // stays valid. After the first send, a TSN that was not sent is an error.
  xExecutar("um SACK antes de qualquer dado nosso não confirma nada",
            {{P::chegando, 0, 0, xoPacote({xoSack(77)}), 0, 0, 0},
             {P::entregue, 1, 5, {}, 5, 0, 0},
             {P::saindo, 0, 0, xoPacote({xoDados(3, 1, 5)}), 5, 0, 0},
             {P::chegando, 0, 0, xoPacote({xoSack(3)}), 0, 0, 5}});
  // The extra byte must not trip the check against more bytes sent than handed in. It does not
  // show as waiting, yet it counts as 1 once acknowledged.
  xExecutar("a mensagem vazia vai como um byte",
            {{P::entregue, 1, 0, {}, 0, 0, 0},
             {P::saindo, 0, 0, xoPacote({xoDados(3, 1, 1)}), 0, 0, 0},
             {P::chegando, 0, 0, xoPacote({xoSack(3)}), 0, 0, 1}});
  // TSN 3 belongs to the old channel, so its SACK brings stream 1 nothing: 8 bytes still wait and
  // 0 are acknowledged. Without the reset, the old 50 would be credited to the new channel.
  xExecutar("um fluxo novo esquece o que o canal anterior deixou nele",
            {{P::entregue, 1, 50, {}, 50, 0, 0},
             {P::saindo, 0, 0, xoPacote({xoDados(3, 1, 50)}), 50, 0, 0},
             {P::novo, 1, 0, {}, 0, 0, 0},
             {P::entregue, 1, 8, {}, 8, 0, 0},
             {P::saindo, 0, 0, xoPacote({xoDados(4, 1, 8)}), 8, 0, 0},
             {P::chegando, 0, 0, xoPacote({xoSack(3)}), 8, 0, 0},
             {P::chegando, 0, 0, xoPacote({xoSack(4)}), 0, 0, 8}});
}

// Each scenario ends at the step that breaks the bookkeeping; the steps before it must still be
// valid.
TEST(ConfirmacoesSctp, OQueNaoFazSentidoTornaALeituraInutil) {
  Bytes lixo(30, 0x5A);
  xExecutar("pacote ilegível saindo", {{P::saindo, 0, 0, lixo, 0, 0, 0, false}});
  xExecutar("pacote ilegível chegando", {{P::chegando, 0, 0, lixo, 0, 0, 0, false}});
  xExecutar("dados num fluxo em que nada foi entregue",
            {{P::saindo, 0, 0, xoPacote({xoDados(3, 1, 5)}), 0, 0, 0, false}});
  // 50 bytes leave on a stream that was handed 5, so sizes on the wire no longer match the
  // messages.
  xExecutar("mais bytes no fio do que entregues",
            {{P::entregue, 1, 5, {}, 5, 0, 0},
             {P::saindo, 0, 0, xoPacote({xoDados(3, 1, 50)}), 0, 0, 0, false}});
  // The highest TSN sent is 3, so an acknowledgement of 9 cannot refer to this traffic.
  xExecutar("confirmação de um TSN nunca enviado",
            {{P::entregue, 1, 5, {}, 5, 0, 0},
             {P::saindo, 0, 0, xoPacote({xoDados(3, 1, 5)}), 5, 0, 0},
             {P::chegando, 0, 0, xoPacote({xoSack(9)}), 0, 0, 0, false}});
  // The outgoing packet used port 5000 at both ends; the SACK comes from 6000, and its TSN 3 must
  // not be taken for ours.
  xExecutar("pacote de outra associação (outras portas)",
            {{P::entregue, 1, 5, {}, 5, 0, 0},
             {P::saindo, 0, 0, xoPacote({xoDados(3, 1, 5)}), 5, 0, 0},
             {P::chegando, 0, 0, xoPacote({xoSack(3)}, 6000, 5000), 0, 0, 0, false}});
  // Unusable for good: a packet that reads is not taken any more.
  ConfirmacoesSctp c;
  c.xEntregue(1, 5);
  c.xlSaindo(lixo.data(), lixo.size());
  const Bytes bom = xoPacote({xoDados(3, 1, 5)});
  // This packet matches the 5 bytes handed to stream 1 and would be accepted by a fresh object, so
  // the refusal comes from the earlier failure alone.
  EXPECT_FALSE(c.xlSaindo(bom.data(), bom.size()));
  EXPECT_FALSE(c.xlValida());
  // The error text names the direction in which reading failed.
  EXPECT_NE(c.xaErro().find("saindo"), std::string::npos) << c.xaErro();
}

}  // namespace
}  // namespace vantor
