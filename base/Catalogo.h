#pragma once

#include <array>
#include <memory>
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

// "*" or "" every system, "-" none, else ids joined by "," (at most 20,
// repetitions dropped; ids unknown to this build are kept). On false the
// output is every system.
bool xlLerSistemasCliente(const std::string& texto, SistemasCliente& sistemas);
std::string xaTextoSistemasCliente(const SistemasCliente& sistemas);

// The catalogue of the maker's systems: their ids, display names and backup
// modalities. A value, cheap to copy (copies share the rows) and never
// changed once built, so any thread may read it. The program's start-up
// builds the compiled one and hands it to whoever needs it (the local
// configuration carries it to the windows and the backup); tests build
// theirs from rows of their own.
class Catalogo {
 public:
  // The rows parsed (a row with a bad modality text becomes a system without
  // modalities).
  explicit Catalogo(const std::vector<fabrica::LinhaSistema>& linhas);

  const std::vector<SistemaContratante>& xoSistemas() const { return *sistemas; }
  // Null when the catalogue lacks the id.
  const SistemaContratante* xoSistema(const std::string& id) const;
  // The display name; the id itself when the catalogue lacks it.
  std::string xaNomeSistema(const std::string& id) const;
  // The label; the modality id itself when system or modality is unknown.
  std::string xaRotuloModalidade(const std::string& sistema, const std::string& modalidade) const;
  // A system without modalities takes only the empty modality.
  bool xlModalidadeValida(const std::string& sistema, const std::string& modalidade) const;
  // Byte for byte one of the catalogue's ids.
  bool xlSistemaValido(const std::string& id) const;
  // sistema[-modalidade]-YYYYMMDD-HHMMSS.zip, 21..80 bytes, for a catalogue
  // system and one of its modalities (none for a system without modalities).
  bool xlNomeArquivoBackupValido(const std::string& nome) const;
  // The entries a value selects, in catalogue order. (The current value is
  // the main window's: read from suporte.ini when it is built, changed by
  // the server's "sistemasCliente".)
  std::vector<SistemaContratante> xoSistemasDoCliente(const SistemasCliente& sistemas) const;
  bool xlSistemaNoCliente(const SistemasCliente& sistemas, const std::string& id) const;

 private:
  std::shared_ptr<const std::vector<SistemaContratante>> sistemas;
};

// The catalogue compiled into the program (fabrica::Sistemas).
Catalogo xoCatalogoCompilado();

}  // namespace vantor
