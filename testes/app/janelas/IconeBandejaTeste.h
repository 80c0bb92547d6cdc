#pragma once

// The icon next to the clock as the main window drives it: whether the
// session offers one, the notices shown, and the icon's actions for the test
// to choose (as a user would on its menu).

#include <memory>
#include <string>
#include <vector>

#include "app/janelas/IconeBandeja.h"

namespace vantor::testes {

struct RegistroBandeja {
  bool disponivel = true;  // false: a session without a notification area
  int criados = 0;
  bool existe = false;
  std::vector<std::string> baloes;  // "título\ntexto"
  IconeBandeja::Acoes acoes;        // the last icon's
};

class IconeBandejaTeste : public IconeBandeja {
 public:
  explicit IconeBandejaTeste(std::shared_ptr<RegistroBandeja> registro)
      : registro(std::move(registro)) {
    this->registro->existe = true;
  }
  ~IconeBandejaTeste() override { registro->existe = false; }
  void xMostrarBalao(const std::string& titulo, const std::string& texto) override {
    registro->baloes.push_back(titulo + "\n" + texto);
  }

 private:
  std::shared_ptr<RegistroBandeja> registro;
};

inline CriadorIconeBandeja xoCriadorBandejaTeste(std::shared_ptr<RegistroBandeja> registro) {
  return [registro](const PedidoIconeBandeja& pedido,
                    std::string& erro) -> std::unique_ptr<IconeBandeja> {
    if (!registro->disponivel) {
      erro = "nenhuma área de notificação nesta sessão";
      return nullptr;
    }
    ++registro->criados;
    registro->acoes = pedido.acoes;
    return std::make_unique<IconeBandejaTeste>(registro);
  };
}

}  // namespace vantor::testes
