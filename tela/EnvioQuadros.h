#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vantor {

// What one send of a message did.
enum class EnvioMensagem {
  enviada,
  recusada,  // the link refused it (full, or not connected); it may take later ones
  falhou,    // the link is gone: nothing more can be sent
};

// What happened to one encoded frame.
enum class EnvioQuadro {
  enviado,  // every piece went out
  pulado,   // nothing of it went out (the link could not take it whole)
  cortado,  // a piece was refused after earlier ones went out
  falhou,   // the link is gone
};

// Sends the encoded frames of one stream as video pieces (xoPedacosQuadro),
// one message per piece, each message being `prefixo` followed by the piece.
//
// A receiver puts pieces together until one marked last, so a frame that
// loses pieces after its first ones went out would swallow the next frame.
// Hence: a frame is only started when all its messages fit under `limite`
// together with what already waits on the link (0: no limit); and when a
// piece is refused midway anyway, the cut frame is closed by an empty last
// piece before anything else is sent, so the receiver drops it and takes the
// next frame whole. Any frame not sent whole makes xlPedirChave true: the
// next frame must be a key frame for the receiver's decoder to recover.
//
// Belongs to one thread (the transmitter's).
class EnvioQuadros {
 public:
  EnvioQuadros(std::string prefixo, std::uint64_t limite,
               std::function<EnvioMensagem(std::string&&)> enviar,
               std::function<std::uint64_t()> pendentes);

  EnvioQuadro xoEnviar(const std::uint8_t* dados, unsigned tamanho, bool chave, std::uint32_t pts);
  // True (once) after a frame that was not sent whole.
  bool xlPedirChave();

 private:
  std::string prefixo;
  std::uint64_t limite;
  std::function<EnvioMensagem(std::string&&)> enviar;
  std::function<std::uint64_t()> pendentes;
  bool quadroAberto = false;  // pieces of a cut frame went out without its last one
  std::uint32_t ptsAberto = 0;
  bool pedirChave = false;
};

}  // namespace vantor
