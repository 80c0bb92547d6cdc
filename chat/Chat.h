#pragma once

// The chat's model: the bounded history of one chat window, the texts shown
// for chat data, and the cutting of a chat text into plain text, code and
// links together with the rules that decide which links may be opened.
// Nothing here touches the screen, the network or a file; no state is kept
// between calls.

#include <cstdint>
#include <string>
#include <vector>

#include "base/RegistrosChat.h"

namespace vantor {

// Items in strictly increasing id order, at most kLimite of them; when the
// limit is passed the lowest ids leave first.
class HistoricoChat {
 public:
  static constexpr std::size_t kLimite = 500;

  // False when an item with the same id is already there (then nothing
  // changes and *noFim is not written). Otherwise inserts it in id order and
  // sets *noFim to whether its id is above every earlier one. An item older
  // than all items of a full history goes in and out again: true, noFim false.
  bool xlAdicionar(const MensagemChat& item, bool* noFim = nullptr);

  // The server's list replaces the history; only the old items newer than
  // every id of the list are kept after it.
  void xSubstituir(const std::vector<MensagemChat>& lista);

  const std::vector<MensagemChat>& xoItens() const { return itens; }

 private:
  std::vector<MensagemChat> itens;
};

// "0 bytes", "1 byte", "512 bytes", "2 KB", "1,5 MB", "3,0 GB".
std::string xaTamanhoLegivel(int64_t bytes);

// "hh:mm" of an item's time: in the computer's local time when the time
// carries a zone, else as received.
std::string xaHoraChat(const DataIso& data);

// "Anexo: nome (tamanho)" and, for an image with both sides known,
// " — imagem LxA".
std::string xaDescricaoAnexo(const AnexoChat& anexo);

// "png", "jpg", "gif" or "webp" from the first bytes; empty for anything else.
std::string xaTipoImagemPorConteudo(const std::string& bytes);

// "print-AAAAMMDD-hhmmss.png" for a pasted screenshot (local time).
std::string xaNomePrint(int ano, int mes, int dia, int hora, int minuto, int segundo);

// A name from the other side made safe to create a local file under: only
// its last path component, without controls, invisible or direction marks,
// with "_" for characters that folders refuse, no trailing dots or blanks,
// reserved device names prefixed with "_", dangerous extensions followed by
// "_", and at most 120 code points. Never empty ("anexo" when nothing usable
// is left).
std::string xaNomeArquivoSeguro(const std::string& nome);

// The next chat text size (TamanhosFonteChat) in the direction's sign (0
// keeps it), clamped to the table; a size off the table counts as 100.
int xnProximoTamanhoFonteChat(int atual, int direcao);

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

// True when the address may be offered and opened: at most 2048 bytes,
// "http://" or "https://" (any case), no byte up to 0x20 nor 0x7F, and an
// authority with a dotted ASCII host name, an optional port 1..65535 and no
// user information.
bool xlUrlAbrivel(const std::string& endereco);

// The host of an openable address in lower case, without port; empty when
// the address is not openable.
std::string xaDominioUrl(const std::string& endereco);

}  // namespace vantor
