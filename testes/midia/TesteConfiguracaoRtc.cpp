/*
 * Checks the path from ICE server URLs to the configuration the connection uses, in three stages:
 * one URL parsed into an address, a server list expanded with credentials and a count of bad
 * entries, and the final list with its summary text. Parsing and expansion accept TCP and TLS
 * relays; only the last stage leaves them out and keeps TURN over UDP plus one STUN address. The
 * tests are mostly tables, and each failure prints the URL or case name.
 */
#include "midia/ConfiguracaoRtc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor {
namespace {

// The scheme picks the default port, 3478 for stun and turn and 5349 for turns. It also outranks
// the query: transport=tcp gives kTransporteTcp on turn, but turns stays kTransporteTls. IPv6
// hosts come back without brackets and with their letter case unchanged.
TEST(UrlIce, AceitasComSeusValores) {
  struct Caso {
    std::string url;
    bool turn;
    int transporte;
    std::string host;
    int porta;
  };
  const Caso casos[] = {
      {"turn:10.0.0.5", true, kTransporteUdp, "10.0.0.5", 3478},
      {"turns:10.0.0.5", true, kTransporteTls, "10.0.0.5", 5349},
      {"turn:10.0.0.5:80?transport=tcp", true, kTransporteTcp, "10.0.0.5", 80},
      {"turn:10.0.0.5?transport=udp", true, kTransporteUdp, "10.0.0.5", 3478},
      {"turns:relay.example.com:443?transport=tcp", true, kTransporteTls, "relay.example.com", 443},
      {"stun:stun.example.com", false, kTransporteUdp, "stun.example.com", 3478},
      {"stun:a:1", false, kTransporteUdp, "a", 1},
      {"stun:a:65535", false, kTransporteUdp, "a", 65535},
      {"stun:[::1]:3478", false, kTransporteUdp, "::1", 3478},
      {"turn:[2001:DB8::1]", true, kTransporteUdp, "2001:DB8::1", 3478},
      {"stun:[::ffff:1.2.3.4]:19302", false, kTransporteUdp, "::ffff:1.2.3.4", 19302},
      {"stun:[0000:0000:0000:0000:0000:0000:0000:0000:00001]", false, kTransporteUdp,
       "0000:0000:0000:0000:0000:0000:0000:0000:00001", 3478},  // 45 characters
  };
  for (const Caso& caso : casos) {
    EnderecoIce e;
    // Leftover content on purpose: the parser has to clear the credentials of the address it
    // fills, or those of an earlier server could stick to this one.
    e.usuario = "resto";
    ASSERT_TRUE(xlInterpretarUrlIce(caso.url, e)) << caso.url;
    EXPECT_EQ(e.turn, caso.turn) << caso.url;
    EXPECT_EQ(e.transporte, caso.transporte) << caso.url;
    EXPECT_EQ(e.host, caso.host) << caso.url;
    EXPECT_EQ(e.porta, caso.porta) << caso.url;
    EXPECT_TRUE(e.usuario.empty() && e.credencial.empty()) << caso.url;
  }
}

// Ports must be plain digits from 1 to 65535 with no leading zero, schemes are lower case, and
// brackets hold only IPv6 without a zone. The bracketed text may have 45 characters, as accepted
// above, but not 46.
TEST(UrlIce, Recusadas) {
  const char* recusadas[] = {
      "stun:10.0.0.5?transport=udp",  // no query on STUN
      "turn:10.0.0.5?transport=UDP",  // the query is case-sensitive
      "turns:10.0.0.5?transport=udp",
      "turn:10.0.0.5?transport=tcp&x=1",
      "turn:10.0.0.5?",
      "turn:10.0.0.5:",
      "turn:10.0.0.5:0",
      "turn:10.0.0.5:65536",
      "turn:10.0.0.5:03478",
      "turn:10.0.0.5:34a",
      "turn:10.0.0.5:1:2",
      "STUN:10.0.0.5",
      "stuns:10.0.0.5",
      "turn:user@10.0.0.5",
      "turn:10.0.0.5/caminho",
      "stun://10.0.0.5",
      "stun:",
      "stun",
      "",
      ":10.0.0.5",
      "stun:.a",
      "stun:-a",
      "stun:a.",
      "stun:a..b",
      "stun:a_b",
      "stun: a",
      "stun:[::1]x",
      "stun:[::1]:",
      "stun:[zz::1]",
      "stun:[1.2.3.4]",
      "stun:[::1",
      "stun:[]",
      "stun:[fe80::1%eth0]",
      "stun:[0000:0000:0000:0000:0000:0000:0000:0000:000001]",  // 46 characters
  };
  for (const char* url : recusadas) {
    EnderecoIce e;
    // Only the refusal is checked; what e holds afterwards is not something these tests fix.
    EXPECT_FALSE(xlInterpretarUrlIce(url, e)) << url;
  }
}

// The default credentials show up as "u/c" in the expected lists below.
ServidorIce xoServidor(std::vector<std::string> urls, std::string usuario = "u",
                       std::string credencial = "c") {
  return ServidorIce{std::move(urls), std::move(usuario), std::move(credencial)};
}

// "S host:port" or "T host:port user/credential" for each ICE server.
std::vector<std::string> xoLista(const ConfiguracaoRtc& config) {
  std::vector<std::string> lista;
  for (const EnderecoIce& e : config.servidoresIce) {
    std::string item = (e.turn ? "T " : "S ") + e.host + ":" + std::to_string(e.porta);
    if (e.turn) {
      // EXPECT works in a function that returns a value, where ASSERT would not compile. Every
      // configuration passed through here is thus also checked for UDP-only relays and for STUN
      // entries without credentials.
      EXPECT_EQ(e.transporte, kTransporteUdp);
      item += " " + e.usuario + "/" + e.credencial;
    } else {
      EXPECT_TRUE(e.usuario.empty() && e.credencial.empty());
    }
    lista.push_back(item);
  }
  return lista;
}

TEST(ServidoresIce, ExpansaoContaInvalidasEPassaCredenciais) {
  const std::vector<ServidorIce> servidores = {
      xoServidor({"stun:a", "turn:b", "turn:[::1]"}, "", ""),  // TURN without credentials
      xoServidor({"turn:c:3479", "ruim:x", "turns:d"}, "ana", "segredo"),
  };
  // Starts at a value no count can have, so the 3 must have been written: two TURN URLs without
  // credentials and "ruim:x". The three that remain are a, c and d, in list order.
  int invalidas = -1;
  const auto enderecos = xoConverterServidoresIce(servidores, &invalidas);
  EXPECT_EQ(invalidas, 3);
  ASSERT_EQ(enderecos.size(), 3u);
  EXPECT_EQ(enderecos[0].host, "a");
  EXPECT_FALSE(enderecos[0].turn);
  EXPECT_TRUE(enderecos[0].usuario.empty());
  EXPECT_EQ(enderecos[1].host, "c");
  EXPECT_EQ(enderecos[1].porta, 3479);
  EXPECT_EQ(enderecos[1].usuario, "ana");
  EXPECT_EQ(enderecos[1].credencial, "segredo");
  // TLS relays survive this stage; dropping them is left to xoConfiguracaoRtc.
  EXPECT_EQ(enderecos[2].transporte, kTransporteTls);
  EXPECT_EQ(enderecos[2].credencial, "segredo");
  // The counter is optional, and passing null does not change the result.
  EXPECT_EQ(xoConverterServidoresIce(servidores, nullptr).size(), 3u);
}

TEST(ServidoresIce, ConfiguracaoEResumo) {
  struct Caso {
    const char* nome;
    std::vector<ServidorIce> servidores;
    std::vector<std::string> lista;
    std::string resumo;
  };
  // The first STUN URL is kept at its place in the list, and later ones vanish without being
  // counted. With no STUN URL, one is derived from the first TURN/UDP entry, with its host and
  // port, and goes in front. In "tudo junto", turns:d and the tcp relay make 2 ignored, STUN:x and
  // turn:f:1:2 make 2 invalid, and b and e are the 2 TURN/UDP.
  const Caso casos[] = {
      {"vazia", {}, {}, "0 TURN/UDP"},
      {"so invalidas",
       {xoServidor({"http:a", "stun:", "turn:a:0"})},
       {},
       "0 TURN/UDP; 3 url(s) inválida(s)"},
      {"primeiro STUN e TURN/TLS ignorado",
       {xoServidor({"stun:a", "turn:b", "stun:c", "turns:d"})},
       {"S a:3478", "T b:3478 u/c"},
       "1 TURN/UDP + STUN; 1 TURN/TCP ou TLS ignorado(s) (sem suporte)"},
      {"STUN derivado do primeiro TURN/UDP",
       {xoServidor({"turn:b:3479", "turn:c"})},
       {"S b:3479", "T b:3479 u/c", "T c:3478 u/c"},
       "2 TURN/UDP + STUN"},
      {"STUN derivado pula TURN/TCP",
       {xoServidor({"turn:t?transport=tcp", "turn:b"})},
       {"S b:3478", "T b:3478 u/c"},
       "1 TURN/UDP + STUN; 1 TURN/TCP ou TLS ignorado(s) (sem suporte)"},
      {"so TCP e TLS",
       {xoServidor({"turn:t?transport=tcp", "turns:s"})},
       {},
       "0 TURN/UDP; 2 TURN/TCP ou TLS ignorado(s) (sem suporte)"},
      {"STUN de um servidor sem credencial",
       {xoServidor({"turn:b", "stun:a"}, "", ""), xoServidor({"turn:c"}, "x", "y")},
       {"S a:3478", "T c:3478 x/y"},
       "1 TURN/UDP + STUN; 1 url(s) inválida(s)"},
      {"STUN depois de TURN fica na ordem da lista",
       {xoServidor({"turn:b", "stun:a"})},
       {"T b:3478 u/c", "S a:3478"},
       "1 TURN/UDP + STUN"},
      {"tudo junto",
       {xoServidor({"stun:a", "turns:d", "turn:b?transport=tcp", "turn:b"}),
        xoServidor({"turn:e", "STUN:x", "turn:f:1:2"})},
       {"S a:3478", "T b:3478 u/c", "T e:3478 u/c"},
       "2 TURN/UDP + STUN; 2 TURN/TCP ou TLS ignorado(s) (sem suporte); 2 url(s) inválida(s)"},
  };
  for (const Caso& caso : casos) {
    // Filled beforehand to show that the summary replaces the old text instead of adding to it.
    std::string resumo = "anterior";
    const ConfiguracaoRtc config = xoConfiguracaoRtc(caso.servidores, resumo);
    EXPECT_EQ(xoLista(config), caso.lista) << caso.nome;
    EXPECT_EQ(resumo, caso.resumo) << caso.nome;
  }
}

}  // namespace
}  // namespace vantor
