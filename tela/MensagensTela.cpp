#include "tela/MensagensTela.h"

#include <nlohmann/json.hpp>

namespace vantor {

std::string xaMsgTamanhoTela(int largura, int altura) {
  nlohmann::json j = {{"t", "tela"}, {"w", largura}, {"h", altura}};
  return j.dump();
}

std::string xaMsgMonitores(const std::vector<MonitorTela>& monitores, int atual) {
  nlohmann::json lista = nlohmann::json::array();
  for (const MonitorTela& m : monitores) {
    lista.push_back({{"w", m.largura}, {"h", m.altura}, {"principal", m.principal}});
  }
  nlohmann::json j = {{"t", "monitores"}, {"atual", atual}, {"lista", std::move(lista)}};
  return j.dump();
}

std::string xaMsgSemControle() { return R"({"t":"semControle"})"; }

std::string xaMsgFalhaTela(const std::string& motivo) {
  nlohmann::json j = {{"t", "falhaTela"}, {"motivo", motivo}};
  // The reason may carry a library's text: bytes that are not UTF-8 go out
  // as U+FFFD.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vantor
