#pragma once

// The message boxes a part opens through DialogosJanela::avisar, recorded
// instead of shown, for the tests of the parts of the "Sistemas" tab.

#include <string>
#include <vector>

#include "app/janelas/DialogosJanela.h"

namespace vantor::testes {

struct Aviso {
  std::string titulo;
  std::string texto;
  long icone = 0;
};

// The boxes with `avisar` appending to `avisos`, which must outlive them.
inline DialogosJanela xoDialogosGravandoAvisos(std::vector<Aviso>& avisos) {
  DialogosJanela dialogos;
  dialogos.avisar = [&avisos](const std::string& titulo, const std::string& texto, long icone) {
    avisos.push_back({titulo, texto, icone});
  };
  return dialogos;
}

}  // namespace vantor::testes
