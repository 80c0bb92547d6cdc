/*
 * Checks how quorvane servers are recognised and reached: parsing an announcement, listening for a
 * period, probing a port, resolving names, and combining these to say where the server runs.
 * Announcements, names and open ports come from plataforma, and time from its clock, so the tests
 * set the whole network scene themselves. The address remembered in local is what lets the last
 * step answer when nobody announces.
 */
#include "contratante/Quorvane.h"

#include "ContratanteTeste.h"

namespace vantor::testes {
namespace {

using contratante::ServidorAchado;

TEST(AnuncioQuorvane, AddressIsAlwaysTheSenderAndThePortMayBeNamed) {
  struct Caso {
    std::string resto;
    std::string remetente;
    bool anuncio;
    int porta;
  };
  const std::vector<Caso> casos = {
      {"", "192.168.0.7", true, 9034},
      {":192.168.0.7", "192.168.0.7", true, 9034},  // names its own address
      {"::9100", "192.168.0.7", true, 9100},
      {":192.168.0.7:9100abc", "192.168.0.7", true, 9100},
      {":0.0.0.0:9100", "192.168.0.7", true, 9100},  // no address named
      {":servidor:9100", "192.168.0.7", true, 9100},
      {"::0", "192.168.0.7", true, 9034},
      {"::99999", "192.168.0.7", true, 9034},
      {"::abc", "192.168.0.7", true, 9034},
      {"::123456", "192.168.0.7", true, 12345},
      {"X", "192.168.0.7", true, 9034},
      {":10.0.0.5", "192.168.0.7", false, 0},  // redirects elsewhere: ignored
      {":10.0.0.5:9100", "192.168.0.7", false, 0},
      {"", "300.1.1.1", false, 0},
      {"", "", false, 0},
  };
  for (const Caso& c : casos) {
    // Preset so that a refused announcement can be seen to leave the address untouched.
    ServidorAchado s{"intacto", 1};
    const bool r =
        contratante::xlLerAnuncio(std::string("Sistemas VANTOR") + c.resto, c.remetente, s);
    EXPECT_EQ(r, c.anuncio) << c.resto << " de " << c.remetente;
    if (c.anuncio) {
      EXPECT_EQ(s.ip, c.remetente) << c.resto;
      EXPECT_EQ(s.porta, c.porta) << c.resto;
    } else {
      EXPECT_EQ(s.ip, "intacto") << c.resto;
    }
  }
  ServidorAchado s;
  // The opening text must match in full and in case.
  EXPECT_FALSE(contratante::xlLerAnuncio("sistemas vantor", "10.0.0.1", s));
  EXPECT_FALSE(contratante::xlLerAnuncio("Sistemas VANTO", "10.0.0.1", s));
}

class TesteQuorvane : public ContratanteTeste {};

TEST_F(TesteQuorvane, RedirectingAnnouncementIsLogged) {
  ServidorAchado s;
  EXPECT_FALSE(contratante::xlLerAnuncio("Sistemas VANTOR:10.0.0.5", "192.168.0.7", s));
  EXPECT_NE(
      xaLog().find("quorvane: anúncio de 192.168.0.7 indica outro endereço (10.0.0.5); ignorado"),
      std::string::npos);
}

TEST_F(TesteQuorvane, ListeningCollectsDistinctServersOrStopsAtTheFirst) {
  // Servers are distinct by address and port together: the repeated line is dropped, the one with
  // port 9100 counts as a second server, and lixo is not an announcement.
  plataforma.anuncios = {{"Sistemas VANTOR", "10.0.0.9"},
                         {"lixo", "10.0.0.8"},
                         {"Sistemas VANTOR", "10.0.0.9"},
                         {"Sistemas VANTOR::9100", "10.0.0.9"}};
  std::int64_t inicio = plataforma.relogio.xnAgoraMs();
  auto todos = contratante::xoEscutarQuorvanes(plataforma, 8000, true, nullptr);
  ASSERT_EQ(todos.size(), 2u);
  EXPECT_EQ(todos[0].porta, 9034);
  EXPECT_EQ(todos[1].porta, 9100);
  EXPECT_GE(plataforma.relogio.xnAgoraMs() - inicio, 8000);  // listened to the end

  inicio = plataforma.relogio.xnAgoraMs();
  plataforma.anuncios = {{"Sistemas VANTOR", "10.0.0.1"}, {"Sistemas VANTOR", "10.0.0.2"}};
  auto primeiro = contratante::xoEscutarQuorvanes(plataforma, 8000, false, nullptr);
  ASSERT_EQ(primeiro.size(), 1u);
  EXPECT_EQ(primeiro[0].ip, "10.0.0.1");
  // Stopping at the first server costs no time and leaves the second announcement waiting in the
  // list.
  EXPECT_EQ(plataforma.relogio.xnAgoraMs(), inicio);
  EXPECT_EQ(plataforma.anuncios.size(), 1u);

  std::atomic<bool> cancelar{true};
  // One announcement is still waiting, so the empty result is due to the flag.
  EXPECT_TRUE(contratante::xoEscutarQuorvanes(plataforma, 8000, true, &cancelar).empty());

  plataforma.portaUdpOcupada = true;
  EXPECT_TRUE(contratante::xoEscutarQuorvanes(plataforma, 100, true, nullptr).empty());
  EXPECT_NE(xaLog().find("quorvane: não foi possível escutar a porta UDP 9037"), std::string::npos);
}

TEST_F(TesteQuorvane, ProbeAndAddressesRefuseBadInputWithoutTheNetwork) {
  // A malformed or empty address and the ports just outside 1 to 65535 are turned down before a
  // probe is counted.
  for (const auto& [ip, porta] : std::vector<std::pair<std::string, int>>{
           {"256.1.1.1", 9034}, {"", 9034}, {"10.0.0.1", 0}, {"10.0.0.1", 65536}}) {
    EXPECT_FALSE(contratante::xlPortaResponde(plataforma, ip, porta, 10)) << ip << ":" << porta;
  }
  EXPECT_EQ(plataforma.sondagens, 0);

  // One character more than a DNS name may have.
  EXPECT_TRUE(contratante::xoIpsDe(plataforma, std::string(254, 'a')).empty());
  plataforma.nomes["10.1.2.3"] = {"9.9.9.9"};  // a literal is never looked up
  EXPECT_EQ(contratante::xoIpsDe(plataforma, "10.1.2.3"), std::set<std::string>{"10.1.2.3"});
  plataforma.nomes["servidor"] = {"10.0.0.9", "10.0.0.10"};
  EXPECT_EQ(contratante::xoIpsDe(plataforma, "servidor").size(), 2u);

  EXPECT_TRUE(contratante::xlIpDesteComputador(plataforma, "127.0.0.2"));
  EXPECT_TRUE(contratante::xlIpDesteComputador(plataforma, "192.168.0.20"));
  EXPECT_FALSE(contratante::xlIpDesteComputador(plataforma, "192.168.0.21"));
}

TEST_F(TesteQuorvane, WhereTheServerRunsRemembersTheLastAddress) {
  plataforma.anuncios = {{"Sistemas VANTOR", "10.0.0.9"}};
  EXPECT_EQ(contratante::xaQuorvaneEmExecucao(plataforma, *local, 5000, nullptr), "10.0.0.9");
  EXPECT_EQ(local->xaValorContratante("ultimoIpQuorvane"), "10.0.0.9");

  // Silent now, but the stored address still answers.
  plataforma.portasAbertas = {"10.0.0.9:9034"};
  // The fallback result carries the port, which tells an address confirmed by a probe from one
  // that was announced.
  EXPECT_EQ(contratante::xaQuorvaneEmExecucao(plataforma, *local, 5000, nullptr), "10.0.0.9:9034");
  plataforma.portasAbertas.clear();
  EXPECT_EQ(contratante::xaQuorvaneEmExecucao(plataforma, *local, 5000, nullptr), "");

  std::string erro;
  // The stored value must be a literal address; a name is refused without a probe.
  ASSERT_TRUE(local->xlGravarValorContratante("ultimoIpQuorvane", "servidor", erro));
  plataforma.sondagens = 0;
  EXPECT_EQ(contratante::xaQuorvaneEmExecucao(plataforma, *local, 5000, nullptr), "");
  EXPECT_EQ(plataforma.sondagens, 0);
}

}  // namespace
}  // namespace vantor::testes
