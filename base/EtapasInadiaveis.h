#pragma once

// Stages that must not be cut short by the end of the process: replacing a
// program's files and undoing that replacement. A process killed half-way
// leaves a component with some files of each version. Such a stage registers
// itself for as long as it runs (GuardaEtapaInadiavel), and the shut-down
// waits for the registered stages before it forces the end (up to its own,
// longer limit).

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace vantor {

// The stages running now. Thread-safe: stages register on worker threads,
// the shut-down reads on the UI thread and on its watchdog thread.
class EtapasInadiaveis {
 public:
  EtapasInadiaveis() = default;
  EtapasInadiaveis(const EtapasInadiaveis&) = delete;
  EtapasInadiaveis& operator=(const EtapasInadiaveis&) = delete;

  // How many stages run now.
  std::size_t xnAtivas() const;
  // Their names in the order they started, joined by ", " ("" when none).
  std::string xaAtivas() const;

 private:
  friend class GuardaEtapaInadiavel;
  void xRegistrar(const std::string& nome);
  void xRetirar(const std::string& nome);

  mutable std::mutex trava;
  std::vector<std::string> ativas;
};

// Registers `nome` (e.g. "troca de arquivos do Pirel") in `registro` for its
// lifetime.
class GuardaEtapaInadiavel {
 public:
  GuardaEtapaInadiavel(std::string nome, EtapasInadiaveis& registro);
  ~GuardaEtapaInadiavel();
  GuardaEtapaInadiavel(const GuardaEtapaInadiavel&) = delete;
  GuardaEtapaInadiavel& operator=(const GuardaEtapaInadiavel&) = delete;

 private:
  EtapasInadiaveis& registro;
  std::string nome;
};

}  // namespace vantor
