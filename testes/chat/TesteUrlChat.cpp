/*
 * Checks which addresses of a chat message may be opened and which domain is shown for them. Both
 * tables put every address through xlUrlAbrivel and xaDominioUrl, because the two must agree: an
 * accepted address yields its host in lower case, without port, path, query or fragment, and a
 * refused one yields an empty domain. The last test looks at where the authority ends, since the
 * same characters are harmless after that point and forbidden before it.
 */
#include "chat/UrlChat.h"

#include <gtest/gtest.h>

namespace vantor {
namespace {

using namespace std::string_literals;

// The two sides of the label limit: a label of 63 bytes is accepted, one of 64 is refused.
const std::string kRotulo63(63, 'a');
const std::string kRotulo64(64, 'a');

// A host of exactly n bytes: labels of 63 letters joined by dots.
std::string xaHostDe(std::size_t n) {
  // n must be at least 1, since back() below needs a character.
  std::string host;
  // For n = 253 the labels come out as 63, 63, 63 and 61 letters, which with three dots make 253.
  // For 254 the last label has 62, still a valid length, so that address can be refused only for
  // its total length.
  while (host.size() < n) {
    if (!host.empty()) host += '.';
    host += std::string(std::min<std::size_t>(63, n - host.size()), 'b');
  }
  // A dot that lands on the last byte would make the host invalid for another reason than its
  // length. It happens when n is a multiple of 64, not for 253 or 254.
  if (host.back() == '.') host.back() = 'c';
  return host;
}

TEST(UrlChat, EnderecosAceitosEDominio) {
  // The cases sit on the accepted side of each limit: ports 1 and 65535, a port of five digits
  // with leading zeros, a label of 63 bytes, a host of 253 and an address of 2048. Bytes outside
  // ASCII are allowed in the path, while the host table below refuses them.
  const struct {
    std::string endereco;
    std::string dominio;
  } casos[] = {
      {"https://exemplo.com", "exemplo.com"},
      {"http://exemplo.com", "exemplo.com"},
      {"HTTPS://WWW.EXEMPLO.COM.BR/Caminho", "www.exemplo.com.br"},
      {"hTtP://Sub.Exemplo.org", "sub.exemplo.org"},
      {"https://exemplo.com:8080/x", "exemplo.com"},
      {"https://exemplo.com:1", "exemplo.com"},
      {"https://exemplo.com:65535", "exemplo.com"},
      {"https://exemplo.com:00443", "exemplo.com"},  // five digits, value 443
      {"https://exemplo.com?q=1", "exemplo.com"},
      {"https://exemplo.com#topo", "exemplo.com"},
      {"https://exemplo.com/a@b:c", "exemplo.com"},  // "@" and ":" after the authority are path
      {"https://exemplo.com/?u=x@y.com", "exemplo.com"},
      {"https://exemplo.com/a%20b/ação", "exemplo.com"},
      {"https://192.168.0.1/adm", "192.168.0.1"},
      {"https://a-b.c-d.com", "a-b.c-d.com"},
      {"https://x.y", "x.y"},
      {"https://" + kRotulo63 + ".com", kRotulo63 + ".com"},
      {"https://" + xaHostDe(253), xaHostDe(253)},
      {"https://a.com/" + std::string(2048 - 14, 'x'), "a.com"},  // exactly 2048 bytes
  };
  // The address is printed on failure because the loop goes on through the remaining cases.
  for (const auto& c : casos) {
    EXPECT_TRUE(xlUrlAbrivel(c.endereco)) << c.endereco;
    EXPECT_EQ(xaDominioUrl(c.endereco), c.dominio) << c.endereco;
  }
}

// Every address here must be refused: it would open somewhere else than the
// site shown to the user, or is not a plain web address at all.
TEST(UrlChat, RecusasDoEndereco) {
  // The reason names the case in a failure message, where an address with control bytes would be
  // hard to read. The address is a std::string so that the "nul" case, written with the s suffix,
  // keeps its zero byte; a plain literal would end there and test a valid address.
  const struct {
    const char* motivo;
    std::string endereco;
  } casos[] = {
      // length
      {"2049 bytes", "https://a.com/" + std::string(2049 - 14, 'x')},
      // scheme
      {"vazio", ""},
      {"sem esquema", "exemplo.com"},
      {"www sem esquema", "www.exemplo.com"},
      {"ftp", "ftp://exemplo.com"},
      {"file", "file:///etc/passwd"},
      {"javascript", "javascript:alert(1)//https://a.com"},
      {"data", "data:text/html,https://a.com"},
      {"esquema relativo", "//exemplo.com"},
      {"uma barra", "https:/exemplo.com"},
      {"barra invertida", "https:\\\\exemplo.com"},
      {"espaco antes", " https://exemplo.com"},
      {"httpss", "httpss://exemplo.com"},
      {"só o esquema", "https://"},
      // bytes
      {"espaco no caminho", "https://exemplo.com/a b"},
      {"tab", "https://exemplo.com/a\tb"},
      {"lf", "https://exemplo.com/\nb"},
      {"cr", "https://exemplo.com\r"},
      {"nul", "https://exemplo.com/\0x"s},
      {"del", "https://exemplo.com/\x7F"},
      {"controle 0x1F", "https://exemplo.com/\x1F"},
      // user information
      {"usuario", "https://usuario@exemplo.com"},
      {"usuario e senha", "https://u:s@exemplo.com/"},
      {"arroba vazio", "https://@exemplo.com"},
      {"host falso antes do arroba", "https://banco.com.br@mal.com"},
      {"barra invertida antes do arroba", "https://banco.com.br\\@mal.com"},
      {"arroba codificado no host", "https://banco.com%40mal.com"},
      // port
      {"porta 0", "https://exemplo.com:0"},
      {"porta 00000", "https://exemplo.com:00000"},
      {"porta 65536", "https://exemplo.com:65536"},
      {"porta 99999", "https://exemplo.com:99999"},
      {"porta de 6 digitos", "https://exemplo.com:000443"},
      {"porta vazia", "https://exemplo.com:/"},
      {"porta com letra", "https://exemplo.com:80a"},
      {"porta negativa", "https://exemplo.com:-1"},
      {"porta com sinal", "https://exemplo.com:+80"},
      {"dois pontos duas vezes", "https://exemplo.com:80:90"},
      {"so porta", "https://:443"},
      // host shape
      {"host vazio com caminho", "https:///caminho"},
      {"rotulo unico", "https://localhost"},
      {"rotulo unico com porta", "http://localhost:8080/"},
      {"ipv6", "http://[::1]/"},
      {"ipv6 com porta", "http://[2001:db8::1]:443/"},
      {"ponto no inicio", "https://.exemplo.com"},
      {"ponto no fim", "https://exemplo.com."},
      {"ponto no fim com porta", "https://exemplo.com.:443"},
      {"dois pontos seguidos", "https://exemplo..com"},
      {"so pontos", "https://..."},
      {"rotulo de 64", "https://" + kRotulo64 + ".com"},
      {"host de 254", "https://" + xaHostDe(254)},
      {"hifen no inicio do rotulo", "https://-exemplo.com"},
      {"hifen no fim do rotulo", "https://exemplo-.com"},
      {"hifen no fim do ultimo rotulo", "https://exemplo.com-"},
      {"sublinhado", "https://meu_site.com"},
      {"host nao ascii", "https://ação.com.br"},
      {"homografo cirilico", "https://\xD0\xB0pple.com"},
      {"por cento no host", "https://exem%70lo.com"},
      {"barra invertida no host", "https://exemplo.com\\mal.com"},
      {"ponto e virgula", "https://exemplo.com;mal.com"},
      {"colchete", "https://exemplo.com]"},
      {"aspas no host", "https://exemplo.com'"},
      {"virgula", "https://a.com,b.com"},
      {"asterisco", "https://*.exemplo.com"},
  };
  // Most cases change a single thing in an otherwise valid address, so a failure points at the
  // rule that let it through.
  for (const auto& c : casos) {
    EXPECT_FALSE(xlUrlAbrivel(c.endereco)) << c.motivo << ": " << c.endereco;
    // An empty domain goes with the refusal, so no site name is ever shown for an address that
    // will not open.
    EXPECT_EQ(xaDominioUrl(c.endereco), "") << c.motivo << ": " << c.endereco;
  }
}

TEST(UrlChat, AutoridadeTerminaNaPrimeiraBarraInterrogacaoOuCerquilha) {
  // What follows the authority may hold what the authority may not.
  EXPECT_EQ(xaDominioUrl("https://a.com/@b.com"), "a.com");
  // Without a slash, the question mark alone must end the authority; otherwise "a.com?" would pass
  // for user information and b.com for the host.
  EXPECT_EQ(xaDominioUrl("https://a.com?@b.com"), "a.com");
  EXPECT_EQ(xaDominioUrl("https://a.com#@b.com"), "a.com");
  // Here ":0" is part of the fragment and not a port, so the rule against port 0 does not apply.
  EXPECT_EQ(xaDominioUrl("https://a.com#:0"), "a.com");
  // ...but not before it.
  EXPECT_EQ(xaDominioUrl("https://b.com@a.com/"), "");
  // The same port 0 before the "#" belongs to the authority and refuses the address.
  EXPECT_EQ(xaDominioUrl("https://a.com:0#x"), "");
}

}  // namespace
}  // namespace vantor
