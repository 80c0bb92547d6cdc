#pragma once

// The maker's application server, quorvane, on the customer's network: its
// UDP announcements, a bounded TCP probe, this computer's addresses, and where
// the server runs (remembering the last announcing address in suporte.ini).
// Every call runs on the caller's thread and blocks at most the time given.

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "base/Configuracao.h"
#include "contratante/Plataforma.h"

namespace vantor::contratante {

struct ServidorAchado {
  std::string ip;    // dotted IPv4: always the announcement's sender
  int porta = 9034;  // TCP port of the server
};

inline constexpr const char* kPrefixoAnuncio = "Sistemas VANTOR";
inline constexpr int kTamanhoDatagrama = 1023;
inline constexpr const char* kChaveUltimoIp = "ultimoIpQuorvane";

// A 1..15 character dotted IPv4 address that inet_pton accepts.
bool xlIpv4Valido(const std::string& ip);

// Whether the datagram is an announcement; on false `saida` is untouched.
// The address is always the sender's: a datagram whose text names another
// address is logged and ignored (false). A port after the address part
// (":addr:port", or "::port") replaces the default.
bool xlLerAnuncio(const std::string& texto, const std::string& ipRemetente, ServidorAchado& saida,
                  int portaPadrao = 9034);

// Listens for `ms`; with ateOPrazo false returns after the first accepted
// announcement, otherwise collects every different server (ip and port).
std::vector<ServidorAchado> xoEscutarQuorvanes(PlataformaContratante& plataforma, int ms,
                                               bool ateOPrazo, const std::atomic<bool>* cancelar);

// A TCP connection to ip:porta completes within `ms`; false at once for an
// invalid address or port.
bool xlPortaResponde(PlataformaContratante& plataforma, const std::string& ip, int porta, int ms);

// The IPv4 addresses of a name or address literal.
std::set<std::string> xoIpsDe(PlataformaContratante& plataforma, const std::string& nome);

// A loopback address (127.*) or an address of one of this computer's interfaces.
bool xlIpDesteComputador(PlataformaContratante& plataforma, const std::string& ip);

// The first announcing server's address (stored as ultimoIpQuorvane); else the
// stored address + ":" + the server port when it still answers; else "".
std::string xaQuorvaneEmExecucao(PlataformaContratante& plataforma, ConfiguracaoLocal& local,
                                 int ms, const std::atomic<bool>* cancelar);

}  // namespace vantor::contratante
