#pragma once

// The pictures the attendant gets from the video pieces the engine hands
// over, for the tests of the remote-screen engine.

#include <gtest/gtest.h>

#include "midia/PedacosVideo.h"
#include "midia/Vp8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantor::testes {

// Puts the pieces (each after `cabecalho` bytes) back together and decodes
// them; the pictures.
inline std::vector<ImagemRgb> xoImagens(const std::vector<std::string>& pecas,
                                        std::size_t cabecalho) {
  MontadorQuadros montador;
  DecodificadorVp8 decodificador;
  std::string erro;
  EXPECT_TRUE(decodificador.xlIniciar(erro)) << erro;
  std::vector<ImagemRgb> imagens;
  for (const auto& p : pecas) {
    QuadroMontado q;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(p.data()) + cabecalho;
    if (!montador.xlAdicionar(bytes, static_cast<unsigned>(p.size() - cabecalho), q)) continue;
    ImagemRgb imagem;
    if (decodificador.xlDecodificar(q.bytes.data(), static_cast<unsigned>(q.bytes.size()), q.chave,
                                    imagem)) {
      imagens.push_back(std::move(imagem));
    }
  }
  return imagens;
}

// The grey level of the last picture the pieces decode to (-1: none), at
// its centre or at (x, y).
inline int xnUltimoCinza(const std::vector<std::string>& pecas, std::size_t cabecalho, int x = -1,
                         int y = -1) {
  const std::vector<ImagemRgb> imagens = xoImagens(pecas, cabecalho);
  if (imagens.empty()) return -1;
  const ImagemRgb& i = imagens.back();
  if (x < 0) return i.pixels[i.pixels.size() / 2];
  return i.pixels[(static_cast<std::size_t>(y) * i.largura + x) * 3];
}

}  // namespace vantor::testes
