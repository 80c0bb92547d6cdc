#pragma once

// The package installer for the self-update's tests: answers each install
// with `resultado` (and `erro`), after reporting 40 % once, and keeps what it
// was given (the package as asked, the file's bytes at that moment);
// `antes`, when set, runs before it reads them.
// Called on the task worker, read by the test after the part's end handler.

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/partes/InstaladorPacotes.h"
#include "base/Arquivos.h"

namespace vantor::testes {

class InstaladorPacotesDuplo final : public InstaladorPacotes {
 public:
  ResultadoInstalacao xoInstalar(const PacoteBaixado& pacote,
                                 const std::atomic<bool>* /*cancelar*/,
                                 const std::function<void(int)>& progresso,
                                 std::string& erroInstalacao) override {
    if (antes) antes();
    std::lock_guard<std::mutex> trava(mutex);
    pedidos.push_back(pacote.arquivo);
    ultimo = pacote;
    std::string bytes;
    conteudos.push_back(xlLerArquivo(pacote.arquivo, bytes, 1 << 20) ? bytes : std::string());
    if (progresso) progresso(40);
    if (resultado != ResultadoInstalacao::instalado) erroInstalacao = erro;
    return resultado;
  }

  std::vector<std::filesystem::path> xoPedidos() {
    std::lock_guard<std::mutex> trava(mutex);
    return pedidos;
  }
  std::vector<std::string> xoConteudos() {
    std::lock_guard<std::mutex> trava(mutex);
    return conteudos;
  }
  PacoteBaixado xoUltimo() {
    std::lock_guard<std::mutex> trava(mutex);
    return ultimo;
  }

  ResultadoInstalacao resultado = ResultadoInstalacao::instalado;
  std::string erro;
  // Run first, as another process could between the check and the install.
  std::function<void()> antes;

 private:
  std::mutex mutex;
  std::vector<std::filesystem::path> pedidos;
  std::vector<std::string> conteudos;
  PacoteBaixado ultimo;
};

}  // namespace vantor::testes
