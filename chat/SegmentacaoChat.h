#pragma once

// The cutting of a chat text into plain text, code and links.

#include <string>
#include <vector>

namespace vantor {

// One piece of a chat text, in text order.
struct TrechoChat {
  enum class Tipo { texto = 0, link = 1, codigo = 2, bloco = 3 };
  Tipo tipo = Tipo::texto;
  // The plain text, the link as written, the inline code without its
  // backticks, or the lines of a code block without the fence lines.
  std::string texto;
  // For a link only: the address that a click opens ("https://" is put in
  // front of a link written with "www.").
  std::string endereco;
};

// Fenced code blocks, inline code between single backticks and web links.
// Plain-text pieces are never empty nor adjacent; inline code is never empty;
// a block may be.
std::vector<TrechoChat> xoSegmentarTextoChat(const std::string& texto);

}  // namespace vantor
