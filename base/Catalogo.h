#pragma once

#include <array>
#include <string>
#include <vector>

namespace vantor {

namespace fabrica {

// One compiled row of the catalogue: id, display name and modality text
// ("id:Rótulo|id:Rótulo"; empty for a system without backup modalities).
struct LinhaSistema {
  const char* id;
  const char* nome;
  const char* modalidades;
};

inline constexpr std::array<LinhaSistema, 2> Sistemas = {{
    {"pirel", "Pirel", "madrugada:Madrugada|agora:Agora|img:Imagens"},
    {"ferlo", "Ferlo", "madrugada:Madrugada|agora:Agora"},
}};

}  // namespace fabrica

struct ModalidadeBackup {
  std::string id;      // on the wire and in backup file names
  std::string rotulo;  // shown to the user
};

struct SistemaContratante {
  std::string id;
  std::string nome;
  std::vector<ModalidadeBackup> modalidades;  // empty: no backup modalities
};

// Which catalogue systems this customer uses.
struct SistemasCliente {
  bool restrito = false;         // false: every system, and `ids` is empty
  std::vector<std::string> ids;  // in the order received, no repetition, at most 20
};

// "id:Rótulo|id:Rótulo": at most 8 items, ids unique, labels 1..120 bytes
// after trimming. On false the output is empty.
bool xlLerModalidades(const std::string& texto, std::vector<ModalidadeBackup>& modalidades);

// The catalogue, built from fabrica::Sistemas on first use (a row with a bad
// modality text becomes a system without modalities).
const std::vector<SistemaContratante>& xoSistemasContratante();
const SistemaContratante* xoSistemaContratante(const std::string& id);
// The display name; the id itself when the catalogue lacks it.
std::string xaNomeSistema(const std::string& id);
// The label; the modality id itself when system or modality is unknown.
std::string xaRotuloModalidade(const std::string& sistema, const std::string& modalidade);
// A system without modalities takes only the empty modality.
bool xlModalidadeValida(const std::string& sistema, const std::string& modalidade);
// Byte for byte one of the catalogue's ids.
bool xlSistemaValido(const std::string& id);
// sistema[-modalidade]-YYYYMMDD-HHMMSS.zip, 21..80 bytes, for a catalogue
// system and one of its modalities (none for a system without modalities).
bool xlNomeArquivoBackupValido(const std::string& nome);

// "*" or "" every system, "-" none, else ids joined by "," (at most 20,
// repetitions dropped; ids unknown to this build are kept). On false the
// output is every system.
bool xlLerSistemasCliente(const std::string& texto, SistemasCliente& sistemas);
std::string xaTextoSistemasCliente(const SistemasCliente& sistemas);

// The catalogue entries a value selects, in catalogue order. (The current
// value is the main window's: read from suporte.ini when it is built,
// changed by the server's "sistemasCliente".)
std::vector<SistemaContratante> xoSistemasDoCliente(const SistemasCliente& sistemas);
bool xlSistemaNoCliente(const SistemasCliente& sistemas, const std::string& id);

// Only for tests: while an instance lives, every function above sees the
// rows given here instead of the compiled table (parsed the same way).
// Instances nest; each one restores what was active before it.
class CatalogoDeTeste {
 public:
  explicit CatalogoDeTeste(const std::vector<fabrica::LinhaSistema>& linhas);
  ~CatalogoDeTeste();
  CatalogoDeTeste(const CatalogoDeTeste&) = delete;
  CatalogoDeTeste& operator=(const CatalogoDeTeste&) = delete;

 private:
  std::vector<SistemaContratante> sistemas_;
  const std::vector<SistemaContratante>* anterior_;
};

}  // namespace vantor
