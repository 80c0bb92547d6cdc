/*
 * Carries the outcome of one frame over to the next: a refusal leaves its mark in the object's
 * state, and the next xoEnviar settles that before it looks at its own frame. The wish for a key
 * frame is kept apart from the result, for the caller to collect with xlPedirChave before it
 * encodes again.
 */
#include "tela/EnvioQuadros.h"

#include "midia/PedacosVideo.h"

#include <utility>
#include <vector>

namespace vantor {

EnvioQuadros::EnvioQuadros(std::string prefixo, std::uint64_t limite,
                           std::function<EnvioMensagem(std::string&&)> enviar,
                           std::function<std::uint64_t()> pendentes)
    : prefixo(std::move(prefixo)),
      limite(limite),
      enviar(std::move(enviar)),
      pendentes(std::move(pendentes)) {}

bool EnvioQuadros::xlPedirChave() { return std::exchange(pedirChave, false); }

EnvioQuadro EnvioQuadros::xoEnviar(const std::uint8_t* dados, unsigned tamanho, bool chave,
                                   std::uint32_t pts) {
  auto mensagem = [this](const std::vector<std::uint8_t>& peca) {
    std::string m;
    m.reserve(prefixo.size() + peca.size());
    m.append(prefixo);
    m.append(reinterpret_cast<const char*>(peca.data()), peca.size());
    return m;
  };

  // Until the closing piece is accepted quadroAberto stays true, so each later call tries it again
  // first and gives up its own frame if it is refused.
  if (quadroAberto) {
    // Flags "last piece", no payload: completes the cut frame at the receiver.
    const auto fim = xoPedacosQuadro(nullptr, 0, false, ptsAberto, kCargaMaximaPedaco);
    const EnvioMensagem r = enviar(mensagem(fim.front()));
    if (r == EnvioMensagem::falhou) return EnvioQuadro::falhou;
    if (r == EnvioMensagem::recusada) {
      pedirChave = true;
      return EnvioQuadro::pulado;
    }
    quadroAberto = false;
  }

  const auto pecas = xoPedacosQuadro(dados, tamanho, chave, pts, kCargaMaximaPedaco);
  if (limite > 0 && pendentes) {
    std::uint64_t total = 0;
    for (const auto& p : pecas) total += prefixo.size() + p.size();
    // The total counts the prefix once per piece, as sent; a frame that lands exactly on the limit
    // still goes.
    if (pendentes() + total > limite) {
      pedirChave = true;
      return EnvioQuadro::pulado;
    }
  }
  for (std::size_t i = 0; i < pecas.size(); ++i) {
    const EnvioMensagem r = enviar(mensagem(pecas[i]));
    if (r == EnvioMensagem::falhou) return EnvioQuadro::falhou;
    if (r == EnvioMensagem::recusada) {
      pedirChave = true;
      // Refused at its first piece, the frame left nothing at the receiver that needs closing.
      if (i == 0) return EnvioQuadro::pulado;
      quadroAberto = true;
      ptsAberto = pts;
      return EnvioQuadro::cortado;
    }
  }
  return EnvioQuadro::enviado;
}

}  // namespace vantor
