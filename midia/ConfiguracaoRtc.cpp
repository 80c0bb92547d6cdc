/*
 * Turns the ICE servers of a call into the list its connection uses, plus a one-line summary. Each
 * URL is first split strictly into scheme, host, port and transport, and a TURN entry then takes
 * its server's credentials. The last step keeps one STUN server and the TURN servers over UDP, and
 * counts what it leaves out for the summary.
 */
#include "midia/ConfiguracaoRtc.h"

#include "base/Validacao.h"

#include <cstdlib>

namespace vantor {

namespace {

constexpr std::size_t kUrlMaxima = 512;
constexpr std::size_t kIpv6Maximo = 45;

// Checks length, characters and the presence of a colon, not the grouping; the dot admits an
// embedded IPv4 tail.
bool xlHostIpv6(const std::string& host) {
  if (host.empty() || host.size() > kIpv6Maximo) return false;
  if (host.find(':') == std::string::npos) return false;
  for (unsigned char c : host) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != ':' && c != '.') return false;
  }
  return true;
}

}  // namespace

// `out` is reset first and filled along the way, so after false it may hold some fields and must
// not be used. The scheme is compared as written: "TURN:" is refused.
bool xlInterpretarUrlIce(const std::string& url, EnderecoIce& out) {
  out = EnderecoIce{};
  const std::size_t doisPontos = url.find(':');
  if (doisPontos == std::string::npos || url.size() > kUrlMaxima) return false;

  const std::string esquema = url.substr(0, doisPontos);
  bool tls = false;
  if (esquema == "turn") {
    out.turn = true;
  } else if (esquema == "turns") {
    out.turn = true;
    tls = true;
  } else if (esquema != "stun") {
    return false;
  }

  std::string resto = url.substr(doisPontos + 1);
  std::string consulta;
  bool temConsulta = false;
  if (const std::size_t q = resto.find('?'); q != std::string::npos) {
    consulta = resto.substr(q + 1);
    resto.resize(q);
    temConsulta = true;
    // A query is accepted on TURN URLs alone and must match one of two exact strings, so an
    // additional parameter refuses the whole URL.
    if (!out.turn) return false;
    if (consulta != "transport=udp" && consulta != "transport=tcp") return false;
  }

  if (resto.empty() || resto.find('@') != std::string::npos ||
      resto.find('/') != std::string::npos) {
    return false;
  }

  std::string host, porta;
  bool temPorta = false;
  // An IPv6 host needs brackets, since its own colons would otherwise be taken for the port
  // separator. After the bracket comes nothing or a colon with at least one character.
  if (resto[0] == '[') {
    const std::size_t fecha = resto.find(']');
    if (fecha == std::string::npos) return false;
    host = resto.substr(1, fecha - 1);
    const std::string depois = resto.substr(fecha + 1);
    if (!depois.empty()) {
      if (depois[0] != ':' || depois.size() < 2) return false;
      porta = depois.substr(1);
      temPorta = true;
    }
    if (!xlHostIpv6(host)) return false;
  } else {
    const std::size_t p = resto.find(':');
    host = resto.substr(0, p);
    if (p != std::string::npos) {
      porta = resto.substr(p + 1);
      if (porta.empty()) return false;
      temPorta = true;
    }
    if (!xlDominioValido(host)) return false;
  }

  if (temPorta) {
    if (!xlPortaValida(porta)) return false;
    out.porta = static_cast<uint16_t>(std::strtoul(porta.c_str(), nullptr, 10));
  } else {
    // "turns:" without a port gets 5349; "turn:" and "stun:" get 3478.
    out.porta = tls ? 5349 : 3478;
  }

  if (tls) {
    // TLS here runs over TCP, so an explicit UDP transport contradicts the scheme.
    if (temConsulta && consulta == "transport=udp") return false;
    out.transporte = kTransporteTls;
  } else if (out.turn && temConsulta && consulta == "transport=tcp") {
    out.transporte = kTransporteTcp;
  } else {
    out.transporte = kTransporteUdp;
  }
  out.host = host;
  return true;
}

std::vector<EnderecoIce> xoConverterServidoresIce(const std::vector<ServidorIce>& servidores,
                                                  int* invalidas) {
  std::vector<EnderecoIce> enderecos;
  int recusadas = 0;
  for (const ServidorIce& servidor : servidores) {
    for (const std::string& url : servidor.urls) {
      EnderecoIce e;
      if (!xlInterpretarUrlIce(url, e)) {
        ++recusadas;
        continue;
      }
      if (e.turn) {
        // A TURN server without both credentials counts as refused, once per URL, just like a URL
        // that does not parse.
        if (servidor.username.empty() || servidor.credential.empty()) {
          ++recusadas;
          continue;
        }
        e.usuario = servidor.username;
        e.credencial = servidor.credential;
      }
      enderecos.push_back(std::move(e));
    }
  }
  if (invalidas) *invalidas = recusadas;
  return enderecos;
}

ConfiguracaoRtc xoConfiguracaoRtc(const std::vector<ServidorIce>& servidores, std::string& resumo) {
  ConfiguracaoRtc config;
  int invalidas = 0;
  const std::vector<EnderecoIce> enderecos = xoConverterServidoresIce(servidores, &invalidas);

  bool temStun = false;
  int turnUdp = 0, ignorados = 0;
  const EnderecoIce* primeiroTurn = nullptr;
  for (const EnderecoIce& e : enderecos) {
    if (!e.turn) {
      if (temStun) continue;  // only the first STUN server is used
      temStun = true;
      config.servidoresIce.push_back(e);
    } else if (e.transporte == kTransporteUdp) {
      config.servidoresIce.push_back(e);
      ++turnUdp;
      // Points into `enderecos`, which is const and outlives the use below.
      if (!primeiroTurn) primeiroTurn = &e;
    } else {
      ++ignorados;
    }
  }
  // A TURN server also answers STUN binding requests on its port, so the first UDP one doubles as
  // the STUN server, placed at the front without its credentials.
  if (!temStun && primeiroTurn) {
    EnderecoIce stun;
    stun.host = primeiroTurn->host;
    stun.porta = primeiroTurn->porta;
    config.servidoresIce.insert(config.servidoresIce.begin(), std::move(stun));
    temStun = true;
  }

  // One STUN, two TURN over UDP and one over TLS give "2 TURN/UDP + STUN; 1 TURN/TCP ou TLS
  // ignorado(s) (sem suporte)". Further STUN servers are passed over uncounted.
  resumo = std::to_string(turnUdp) + " TURN/UDP";
  if (temStun) resumo += " + STUN";
  if (ignorados > 0) {
    resumo += "; " + std::to_string(ignorados) + " TURN/TCP ou TLS ignorado(s) (sem suporte)";
  }
  if (invalidas > 0) resumo += "; " + std::to_string(invalidas) + " url(s) inválida(s)";
  return config;
}

}  // namespace vantor
