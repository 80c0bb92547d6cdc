#pragma once

#include <cstdint>
#include <string>

#include "base/DataIso.h"

namespace vantor {

// One attachment of a chat item, as the server announced it.
struct AnexoChat {
  int64_t id = 0;       // 1..4294967295
  std::string nome;     // name to show; no "/" nor backslash
  int64_t tamanho = 0;  // bytes
  std::string tipo;     // MIME type
  bool imagem = false;
  int64_t largura = 0;  // pixels, 0 when not given
  int64_t altura = 0;   // pixels, 0 when not given

  friend bool operator==(const AnexoChat&, const AnexoChat&) = default;
};

// One chat item. Both author flags false means the customer wrote it.
struct MensagemChat {
  int64_t id = 0;
  int64_t chamadoId = 0;
  bool daAtendente = false;
  bool doSistema = false;
  std::string nomeAutor;
  std::string texto;
  std::string criadoEm;  // exactly as received
  DataIso criadoEmData;
  bool temAnexo = false;
  AnexoChat anexo;

  friend bool operator==(const MensagemChat&, const MensagemChat&) = default;
};

}  // namespace vantor
