#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantor {

// ---- Input commands of the attendant ("entrada" channel, relay, pipe) ----

// Kinds of ComandoEntrada::tipo, by the "t" of the command.
enum TipoEntrada : int {
  kEntradaMover = 0,     // "m"
  kEntradaBotao = 1,     // "b"
  kEntradaRoda = 2,      // "w"
  kEntradaTecla = 3,     // "k"
  kEntradaTexto = 4,     // "u"
  kEntradaSoltar = 5,    // "soltar"
  kEntradaChave = 6,     // "chave"
  kEntradaMonitor = 7,   // "monitor"
  kEntradaDesenho = 8,   // "d"
};

// One parsed command; only the fields of its kind are filled.
struct ComandoEntrada {
  int tipo = 0;
  double x = 0;  // fraction of the captured region, 0 to 1
  double y = 0;
  int botao = 0;  // 0 left, 1 middle, 2 right
  bool pressionado = false;
  int dy = 0;     // wheel steps, -10 to 10, never 0
  int tecla = 0;  // Windows virtual-key code, 8 to 254
  std::u16string texto;  // 1 to 8 UTF-16 code units
  int monitor = 0;       // -1 all monitors, 0 to 15 one monitor
  char acao = 0;         // drawing: 'l', 'p', 's', 'r' or 'x'
  int id = 0;            // figure id, 1 to 65535
  int cor = 0;           // colour index, 0 to 5
  std::vector<int> pontos;    // x0, y0, x1, y1, ... each 0 to 10000
  std::u16string textoDesenho;  // 1 to 40 UTF-16 code units
};

// True when the text is exactly one valid command (at most 256 bytes of JSON).
// No side effects; on false the command may hold part of the values.
bool xlInterpretarEntrada(const std::string& texto, ComandoEntrada& comando);

// Strict UTF-8 to UTF-16: 1 to `limite` code units, no C0 or C1 control,
// no DEL, no overlong form, no encoded surrogate.
bool xlTextoSemControle(const std::string& utf8, std::u16string& saida, unsigned limite);

// ---- Video pieces ----
//
// A piece is: flags (bit 0 key frame, bit 1 last piece of the frame), the
// frame's timestamp in ms as unsigned 32-bit little-endian, then the next
// bytes of the encoded frame.

constexpr unsigned kCabecalhoPedaco = 5;
constexpr unsigned kCargaMaximaPedaco = 61440;
constexpr unsigned kTamanhoMaximoQuadro = 4u * 1024 * 1024;

// The pieces of one encoded frame, in order; empty when maxCarga is 0. A frame
// of 0 bytes gives one 5-byte piece.
std::vector<std::vector<uint8_t>> xoPedacosQuadro(const uint8_t* dados, unsigned tamanho, bool chave,
                                                 unsigned pts, unsigned maxCarga);

struct QuadroMontado {
  std::vector<uint8_t> bytes;
  bool chave = false;
  uint32_t pts = 0;
};

// Reassembly of one incoming stream; belongs to the thread that receives it.
class MontadorQuadros {
 public:
  // True when the piece completed a non-empty frame, which is then in
  // `quadro`. A bad piece (under 5 bytes, payload over 61440 bytes, frame over
  // 4 MiB) drops the frame under assembly and gives false.
  bool xlAdicionar(const uint8_t* peca, unsigned tamanho, QuadroMontado& quadro);

 private:
  std::vector<uint8_t> montagem;
};

// ---- Camera control texts ----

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
