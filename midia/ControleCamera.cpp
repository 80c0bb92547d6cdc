/*
 * Builds and parses the JSON texts that switch a camera on or off or ask for a key frame, with the
 * parser strict about which fields each kind may have.
 */
#include "midia/ControleCamera.h"

#include "midia/TextoComando.h"

namespace vantor {

using json = nlohmann::json;

std::string xaMsgCamera(bool ativa, int largura, int altura) {
  json o = {{"t", "camera"}, {"ativa", ativa}};
  if (ativa) {
    o["w"] = largura;
    o["h"] = altura;
  }
  return o.dump();
}

std::string xaMsgPedirChaveCamera() { return json{{"t", "chave"}}.dump(); }

bool xlInterpretarControleCamera(const std::string& texto, ControleCamera& controle) {
  // Reset first and then filled as checks pass, so after a false result it may be partly set and
  // should not be used.
  controle = ControleCamera{};
  json o;
  std::string tipo;
  if (!xlLerTextoComando(texto, o, tipo)) return false;
  if (tipo == "chave") {
    controle.pedirChave = true;
    return o.size() == 1;
  }
  if (tipo != "camera") return false;
  const auto ativa = o.find("ativa");
  if (ativa == o.end() || !xlBooleano(*ativa, controle.ativa)) return false;
  if (!controle.ativa) return xlSoCampos(o, {"ativa"});
  return xlSoCampos(o, {"ativa", "w", "h"}) &&
         xlInteiroFaixa(xoCampo(o, "w"), 16, 1920, controle.largura) &&
         xlInteiroFaixa(xoCampo(o, "h"), 16, 1080, controle.altura);
}

}  // namespace vantor
