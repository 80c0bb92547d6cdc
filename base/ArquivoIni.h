#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/Catalogo.h"

namespace vantor {

// One error of a load: the line (from 1), its section and
// "linha N: reason".
struct ErroIni {
  int linha = 0;
  std::string secao;
  std::string mensagem;
};

// An INI text held line by line, so that a few values can be read, changed
// or added and everything else written back as it was. Reading is strict: a
// line that breaks a rule stays as it is, marked, with an entry in `erros`.
//
// Sections and keys: 1..64 ASCII letters or digits, compared byte for byte.
// Values: at most 4096 bytes, no byte below 0x20 and no 0x7F. Comments are
// whole lines starting with ";" or "#". Blanks, tabs, CR and LF around a
// header, key or value are not part of it. Texts and files: at most 64 KiB.
//
// A plain value, used by one thread at a time; it holds no file open.
class ArquivoIni {
 public:
  // A damaged header is taken for the program's own section or one of the
  // catalogue's systems it most likely meant.
  explicit ArquivoIni(Catalogo catalogo) : catalogo(std::move(catalogo)) {}

  struct Linha {
    std::string texto;  // as read (no LF, no final CR, no BOMs) or as last written
    std::string secao;  // "" before the first header
    std::string chave;  // valid key lines only
    std::string valor;  // valid key lines only
    bool comErro = false;
    bool cabecalho = false;  // the trimmed line begins with "["
    int numero = 0;          // the line's number in the last load; 0 for a line added since
  };

  std::vector<Linha> linhas;
  std::vector<ErroIni> erros;  // of the last load, in line order

  // Tolerant: true whatever the lines hold. Strict: false with the first
  // error's message when any line broke a rule. Either way every line and
  // error is kept. A text over 64 KiB is refused and leaves the document empty.
  bool xlCarregarTexto(const std::string& texto, std::string& erro, bool tolerante);
  // A missing file is an empty document.
  bool xlCarregarArquivo(const std::filesystem::path& caminho, std::string& erro, bool tolerante);

  // "" both for a missing key and an empty value; xlExiste tells them apart.
  std::string xaValor(const std::string& secao, const std::string& chave) const;
  bool xlExiste(const std::string& secao, const std::string& chave) const;

  // Rewrites the key's own line, or adds the key at the end of its section
  // (before the blank lines that close it), or adds the section at the end.
  // Blanks at the ends of the value are dropped, as a load drops them. False,
  // with nothing changed, for a bad section, key or value.
  bool xlDefinir(const std::string& secao, const std::string& chave, const std::string& valor);
  // Removes every line of the key in the section (repeated and invalid ones
  // too) and their entries in `erros`. A key that is not 1 to 64 letters or
  // digits (the empty one included) removes nothing.
  void xRemover(const std::string& secao, const std::string& chave);

  // The message of the section's first error, or "".
  std::string xaErroDaSecao(const std::string& secao) const;
  // Repairs a section: a damaged header becomes "[secao]", its other error
  // lines go, and so do its entries in `erros`.
  void xDescartarErrosDaSecao(const std::string& secao);

  // Every line followed by CR LF.
  std::string xaTexto() const;
  // Atomic replacement of the file with xaTexto(), owner-only when asked.
  bool xlSalvarAtomico(const std::filesystem::path& caminho, bool restrito,
                       std::string& erro) const;

 private:
  Catalogo catalogo;
};

}  // namespace vantor
