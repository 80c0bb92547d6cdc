#pragma once

#include <string>

namespace vantor {

// The texts that steer the cameras over the voice connection.

struct ControleCamera {
  bool pedirChave = false;
  bool ativa = false;
  int largura = 0;
  int altura = 0;
};

// {"ativa":true,"h":<altura>,"t":"camera","w":<largura>} or {"ativa":false,"t":"camera"}.
std::string xaMsgCamera(bool ativa, int largura, int altura);
// {"t":"chave"}
std::string xaMsgPedirChaveCamera();
// Accepts a camera text (16 to 1920 by 16 to 1080 when on) or a key-frame request.
bool xlInterpretarControleCamera(const std::string& texto, ControleCamera& controle);

}  // namespace vantor
