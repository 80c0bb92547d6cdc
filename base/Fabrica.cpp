/*
 * Builds the compiled-in configuration, checks it and derives the server addresses from it. The
 * address functions join text without checking, so they rely on a urlServidor that
 * xlValidarFabrica accepts.
 */
#include "base/Fabrica.h"

#include "base/Validacao.h"
#include "recursos/Recursos.h"

namespace vantor {

ConfigFabrica xoConfigFabrica() {
  ConfigFabrica config;
  config.urlServidor = SUPORTE_URL_SERVIDOR;
  config.nomeMarca = "Sistemas Vantor";
  config.corPrimaria = "#0054A6";
  config.corTextoPrimaria = "#FFFFFF";
  config.corFundo = "#F4F6F9";
  // Points at the embedded image without copying it; the size must travel with the pointer.
  config.logoPng = fabrica::LogoPng;
  config.tamanhoLogoPng = fabrica::TamanhoLogoPng;
#ifdef SUPORTE_PRIMEIRA_CONSULTA_VERSAO_MS
  // A build that defines the macro replaces the header's default, which otherwise stays; the two
  // below work alike.
  config.primeiraConsultaVersaoMs = SUPORTE_PRIMEIRA_CONSULTA_VERSAO_MS;
#endif
#ifdef SUPORTE_PASTA_INFO_DPKG
  config.pastaInfoDpkg = SUPORTE_PASTA_INFO_DPKG;
#endif
#ifdef SUPORTE_CASA_CONTA
  config.casaConta = SUPORTE_CASA_CONTA;
#endif
  return config;
}

bool xlValidarFabrica(const ConfigFabrica& config, std::vector<std::string>& erros) {
  erros.clear();
  if (!xlUrlServidorValida(config.urlServidor)) {
    erros.push_back("urlServidor deve ser https://host[:porta], sem caminho");
  }
  if (!xlTextoExibivelValido(config.nomeMarca, 60)) erros.push_back("nomeMarca inválido");
  // One bad colour or three give the same single message.
  if (!xlCorValida(config.corPrimaria) || !xlCorValida(config.corTextoPrimaria) ||
      !xlCorValida(config.corFundo)) {
    erros.push_back("cores devem estar no formato #RRGGBB");
  }
  return erros.empty();
}

const std::string& xaIdentificadorApp() {
  // Static, so the returned reference stays valid after the call.
  static const std::string identificador = "SuporteVantor";
  return identificador;
}

std::wstring xaIdentificadorAppW() {
  const std::string& id = xaIdentificadorApp();
  // Widens byte by byte, which is right only while the identifier is plain ASCII.
  return std::wstring(id.begin(), id.end());
}

std::string xaUrlApi(const ConfigFabrica& config, const std::string& caminho) {
  return config.urlServidor + "/api/" + caminho;
}

std::string xaUrlWebSocket(const ConfigFabrica& config) {
  // Drops "https://" (8 bytes). A validated configuration is always longer.
  return "wss://" + config.urlServidor.substr(8) + "/ws";
}

std::string xaUrlTus(const ConfigFabrica& config) { return config.urlServidor + "/arquivos/"; }

}  // namespace vantor
