#pragma once

// Several parts plugged into the main window at once: every hook goes to
// each part in the order they were added. UI thread only, like the hooks it
// forwards.

#include <memory>
#include <vector>

#include "app/sessao/ComplementosJanela.h"

namespace vantor {

class ComplementosCompostos : public ComplementosJanela {
 public:
  void xAdicionar(std::unique_ptr<ComplementosJanela> parte);
  std::size_t xnQuantas() const { return partes.size(); }
  // The first part of that type, in the order added; null when none is.
  template <class T>
  T* xoParte() const {
    for (const auto& parte : partes) {
      if (auto* achada = dynamic_cast<T*>(parte.get())) return achada;
    }
    return nullptr;
  }

  void xAoMudarSessao(const TextosStatus& textos) override;
  void xAtualizar(const TextosStatus& textos) override;
  void xTique(std::int64_t agora, bool aninhado) override;
  void xAoAutenticar() override;
  void xAoAceitarChamado(std::int64_t chamadoId, const std::string& atendente,
                         bool transferido) override;
  void xAoEncerrarSessao(const std::string& motivo, std::int64_t agora) override;
  void xAoFimAtendimento(std::int64_t chamadoId, const std::string& atendente,
                         std::int64_t agora) override;
  void xEmAtendimento() override;
  void xAoEsconderJanela() override;
  void xAoIniciarEncerramento(std::int64_t agora) override;
  // True when any part is busy.
  bool xlOcupado() override;
  void xFinalizar(EtapaFinal etapa) override;

 private:
  std::vector<std::unique_ptr<ComplementosJanela>> partes;
};

}  // namespace vantor
