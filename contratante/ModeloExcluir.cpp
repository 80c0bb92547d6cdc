/*
 * Turns a tree of files and folders into flat lines with a mark for each, and derives the dialog's
 * texts and the list of chosen paths from them. The constructor flattens the tree once; linhas_
 * and marcadas_ then keep the same length and share one index. A line knows where its subtree
 * ends, so marking a folder is a loop over a contiguous range. The summary, the question and the
 * permission to delete share one count, so they agree with each other.
 */
#include "contratante/ModeloExcluir.h"

#include "contratante/ManutencaoVantor.h"

namespace vantor {

namespace {

// A folder with two files at index 0 puts them at 1 and 2 and gets fim 3; a file at index 1 gets
// fim 2. Lines hold pointers into itens, which must therefore not be changed or moved afterwards.
void xAchatar(const std::vector<ItemArquivo>& itens, int nivel, std::vector<LinhaExcluir>& linhas) {
  for (const ItemArquivo& item : itens) {
    // The index is kept instead of a reference because the recursion appends to the same vector
    // and may reallocate it.
    const std::size_t indice = linhas.size();
    linhas.push_back({&item, nivel, 0});
    xAchatar(item.filhos, nivel + 1, linhas);
    linhas[indice].fim = linhas.size();
  }
}

}  // namespace

ModeloExcluir::ModeloExcluir(const ListaParaExcluir& lista) {
  xAchatar(lista.itens, 0, linhas_);
  marcadas_.assign(linhas_.size(), false);
}

// The index is not checked here, so it must be below the number of lines. Each level indents by
// six blanks.
std::string ModeloExcluir::xaTexto(std::size_t indice) const {
  const LinhaExcluir& linha = linhas_[indice];
  const ItemArquivo& item = *linha.item;
  std::string texto(static_cast<std::size_t>(linha.nivel) * 6, ' ');
  texto += item.nome;
  if (item.pasta) {
    texto += "/";
    if (item.filhos.empty()) {
      texto += "   (vazia)";
    } else if (item.tamanho != 0) {
      texto += "   " + contratante::xaTamanhoTexto(item.tamanho);
    } else {
      texto += "   (sem arquivos)";
    }
  } else {
    texto += "   " + contratante::xaTamanhoTexto(item.tamanho);
    if (!item.dataHora.empty()) texto += "   " + item.dataHora;
  }
  if (item.protegido)
    texto += "   (mantido" + (item.motivo.empty() ? "" : ": " + item.motivo) + ")";
  return texto;
}

// Marking a folder that holds a protected file marks the folder and its other entries, skips that
// file and returns true. Clearing a mark never counts as refused. Lines above the range are
// untouched, so a parent stays marked when a child is cleared.
bool ModeloExcluir::xlMarcar(std::size_t indice, bool marcada) {
  if (indice >= linhas_.size()) return false;
  bool recusou = false;
  for (std::size_t i = indice; i < linhas_[indice].fim; ++i) {
    const bool protegida = linhas_[i].item->protegido;
    marcadas_[i] = marcada && !protegida;
    recusou = recusou || (marcada && protegida);
  }
  return recusou;
}

void ModeloExcluir::xContar(std::size_t& arquivos, std::size_t& pastas,
                            std::uint64_t& bytes) const {
  arquivos = pastas = 0;
  bytes = 0;
  for (std::size_t i = 0; i < linhas_.size(); ++i) {
    // This is the same filter as in xoEscolhidos, so the numbers shown match the paths handed
    // over.
    if (!marcadas_[i] || linhas_[i].item->protegido) continue;
    if (linhas_[i].item->pasta) {
      ++pastas;
    } else {
      ++arquivos;
      // Only files add bytes; the size shown on a folder line is left out of the sum.
      bytes += linhas_[i].item->tamanho;
    }
  }
}

std::string ModeloExcluir::xaResumo() const {
  std::size_t arquivos = 0, pastas = 0;
  std::uint64_t bytes = 0;
  xContar(arquivos, pastas, bytes);
  if (arquivos == 0 && pastas == 0) return "Nada marcado.";
  std::string texto = "Marcados: " + std::to_string(arquivos) + " arquivo(s), " +
                      contratante::xaTamanhoTexto(bytes);
  if (pastas > 0) texto += " e " + std::to_string(pastas) + " pasta(s) (saem se ficarem vazias)";
  return texto + ".";
}

bool ModeloExcluir::xlPodeExcluir() const {
  std::size_t arquivos = 0, pastas = 0;
  std::uint64_t bytes = 0;
  xContar(arquivos, pastas, bytes);
  return arquivos > 0 || pastas > 0;
}

// With nothing marked this still yields "Excluir 0 arquivo(s) (0 bytes)?", so xlPodeExcluir has to
// be asked first.
std::string ModeloExcluir::xaPergunta() const {
  std::size_t arquivos = 0, pastas = 0;
  std::uint64_t bytes = 0;
  xContar(arquivos, pastas, bytes);
  std::string texto = "Excluir " + std::to_string(arquivos) + " arquivo(s) (" +
                      contratante::xaTamanhoTexto(bytes) + ")";
  if (pastas > 0) texto += " e " + std::to_string(pastas) + " pasta(s) vazia(s)";
  return texto + "?";
}

// In pre-order a folder comes before its contents. Code that removes folders once they are empty
// has to take them after the entries below them.
std::vector<std::string> ModeloExcluir::xoEscolhidos() const {
  std::vector<std::string> escolhidos;
  for (std::size_t i = 0; i < linhas_.size(); ++i) {
    if (marcadas_[i] && !linhas_[i].item->protegido) escolhidos.push_back(linhas_[i].item->caminho);
  }
  return escolhidos;
}

}  // namespace vantor
