#pragma once

#include <string>
#include <vector>

namespace vantor {

// The attendant's input commands: one JSON text per action, from the
// "entrada" data channel, the relay or the service pipe.

// Kinds of ComandoEntrada::tipo, by the "t" of the command.
enum TipoEntrada : int {
  kEntradaMover = 0,    // "m"
  kEntradaBotao = 1,    // "b"
  kEntradaRoda = 2,     // "w"
  kEntradaTecla = 3,    // "k"
  kEntradaTexto = 4,    // "u"
  kEntradaSoltar = 5,   // "soltar"
  kEntradaChave = 6,    // "chave"
  kEntradaMonitor = 7,  // "monitor"
  kEntradaDesenho = 8,  // "d"
};

// One parsed command; only the fields of its kind are filled.
struct ComandoEntrada {
  int tipo = 0;
  double x = 0;  // fraction of the captured region, 0 to 1
  double y = 0;
  int botao = 0;  // 0 left, 1 middle, 2 right
  bool pressionado = false;
  int dy = 0;                   // wheel steps, -10 to 10, never 0
  int tecla = 0;                // Windows virtual-key code, 8 to 254
  std::u16string texto;         // 1 to 8 UTF-16 code units
  int monitor = 0;              // -1 all monitors, 0 to 15 one monitor
  char acao = 0;                // drawing: 'l', 'p', 's', 'r' or 'x'
  int id = 0;                   // figure id, 1 to 65535
  int cor = 0;                  // colour index, 0 to 5
  std::vector<int> pontos;      // x0, y0, x1, y1, ... each 0 to 10000
  std::u16string textoDesenho;  // 1 to 40 UTF-16 code units
};

// True when the text is exactly one valid command (at most 256 bytes of JSON).
// No side effects; on false the command may hold part of the values.
bool xlInterpretarEntrada(const std::string& texto, ComandoEntrada& comando);

// Strict UTF-8 to UTF-16: 1 to `limite` code units, no C0 or C1 control,
// no DEL, no overlong form, no encoded surrogate.
bool xlTextoSemControle(const std::string& utf8, std::u16string& saida, unsigned limite);

}  // namespace vantor
