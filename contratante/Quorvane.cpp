/*
 * Finds the application server by listening for its UDP announcements and, when none comes, by
 * probing the last address stored. Each datagram received goes through the announcement parser,
 * which takes the address from the sender and only the port from the text. The listening loop
 * drops repeated servers and ends at the deadline, on cancellation or at the first server, as the
 * caller chose. The combined search stores the address it hears, which is what makes the later
 * probe possible.
 */
#include "contratante/Quorvane.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "base/Log.h"
#include "base/Texto.h"

namespace vantor::contratante {

namespace {
// Milliseconds of one wait, so a cancellation is noticed within about a quarter of a second even
// during a long listen.
constexpr int kFatiaEspera = 250;
constexpr int kEsperaUltimoIp = 2000;
}  // namespace

bool xlIpv4Valido(const std::string& ip) {
  if (ip.empty() || ip.size() > 15) return false;
  in_addr endereco{};
  return ::inet_pton(AF_INET, ip.c_str(), &endereco) == 1;
}

bool xlLerAnuncio(const std::string& texto, const std::string& ipRemetente, ServidorAchado& saida,
                  int portaPadrao) {
  const std::string prefixo = kPrefixoAnuncio;
  if (texto.size() < prefixo.size() || texto.compare(0, prefixo.size(), prefixo) != 0) {
    return false;
  }
  if (!xlIpv4Valido(ipRemetente)) return false;
  int porta = portaPadrao;
  if (texto.size() > prefixo.size() && texto[prefixo.size()] == ':') {
    const std::string resto = texto.substr(prefixo.size() + 1);
    const std::size_t doisPontos = resto.find(':');
    const std::string endereco = resto.substr(0, doisPontos);
    if (xlIpv4Valido(endereco) && endereco != "0.0.0.0" && endereco != ipRemetente) {
      xLogAviso("quorvane: anúncio de " + ipRemetente + " indica outro endereço (" + endereco +
                "); ignorado");
      return false;
    }
    if (doisPontos != std::string::npos) {
      // Five characters at most keep the value at or below 99999, so it cannot overflow. "Sistemas
      // VANTOR::9040" has an empty address and gives port 9040; a port of 0, 70000 or no digits
      // leaves the default.
      const std::string parte = resto.substr(doisPontos + 1, 5);
      long valor = 0;
      for (char c : parte) {
        if (c < '0' || c > '9') break;
        valor = valor * 10 + (c - '0');
      }
      if (valor >= 1 && valor <= 65535) porta = static_cast<int>(valor);
    }
  }
  saida.ip = ipRemetente;
  saida.porta = porta;
  return true;
}

std::vector<ServidorAchado> xoEscutarQuorvanes(PlataformaContratante& plataforma, int ms,
                                               bool ateOPrazo, const std::atomic<bool>* cancelar) {
  std::vector<ServidorAchado> servidores;
  std::unique_ptr<CanalAnuncios> canal = plataforma.xoAbrirAnuncios();
  if (!canal) {
    xLogAviso("quorvane: não foi possível escutar a porta UDP " +
              std::to_string(plataforma.xnPortaAnuncios()));
    return servidores;
  }
  Relogio& relogio = plataforma.xoRelogio();
  const std::int64_t prazo = relogio.xnAgoraMs() + ms;
  while (true) {
    // Computed anew on each turn, so ignored or repeated datagrams do not extend the deadline.
    // With 100 ms left, the wait is 100 and not 250.
    const std::int64_t restante = prazo - relogio.xnAgoraMs();
    if (restante <= 0) break;
    if (cancelar != nullptr && cancelar->load()) break;
    std::string texto, remetente;
    const int espera = static_cast<int>(std::min<std::int64_t>(kFatiaEspera, restante));
    if (canal->xoReceber(espera, texto, remetente) != CanalAnuncios::Recebido::datagrama ||
        texto.empty()) {
      continue;
    }
    ServidorAchado servidor;
    if (!xlLerAnuncio(texto, remetente, servidor, plataforma.xnPortaServidor())) continue;
    bool repetido = false;
    for (const ServidorAchado& s : servidores) {
      if (s.ip == servidor.ip && s.porta == servidor.porta) repetido = true;
    }
    if (!repetido) servidores.push_back(servidor);
    if (!ateOPrazo) break;
  }
  return servidores;
}

bool xlPortaResponde(PlataformaContratante& plataforma, const std::string& ip, int porta, int ms) {
  if (!xlIpv4Valido(ip) || porta < 1 || porta > 65535) return false;
  // A negative time becomes 0, because the Linux implementation hands it to poll, which would wait
  // without limit.
  return plataforma.xlConectarTcp(ip, porta, ms < 0 ? 0 : ms);
}

std::set<std::string> xoIpsDe(PlataformaContratante& plataforma, const std::string& nome) {
  if (nome.empty() || nome.size() > 253) return {};
  // An address literal is its own answer and needs no resolver lookup.
  if (xlIpv4Valido(nome)) return {nome};
  return plataforma.xoResolverNome(nome);
}

bool xlIpDesteComputador(PlataformaContratante& plataforma, const std::string& ip) {
  if (xlComecaCom(ip, "127.")) return true;
  if (!xlIpv4Valido(ip)) return false;
  return plataforma.xoIpsLocais().count(ip) > 0;
}

std::string xaQuorvaneEmExecucao(PlataformaContratante& plataforma, ConfiguracaoLocal& local,
                                 int ms, const std::atomic<bool>* cancelar) {
  const std::vector<ServidorAchado> servidores =
      xoEscutarQuorvanes(plataforma, ms, false, cancelar);
  if (!servidores.empty()) {
    std::string erro;
    // The error text is dropped: a failure to store the address does not change the answer, since
    // the server was heard.
    local.xlGravarValorContratante(kChaveUltimoIp, servidores.front().ip, erro);
    return servidores.front().ip;
  }
  const std::string ultimo = local.xaValorContratante(kChaveUltimoIp);
  if (xlIpv4Valido(ultimo) &&
      xlPortaResponde(plataforma, ultimo, plataforma.xnPortaServidor(), kEsperaUltimoIp)) {
    // This form carries the port and the announced one does not, so the result suits a message or
    // a test for empty. The probe adds up to 2 seconds to `ms`: 5000 can become about 7000.
    return ultimo + ":" + std::to_string(plataforma.xnPortaServidor());
  }
  return "";
}

}  // namespace vantor::contratante
