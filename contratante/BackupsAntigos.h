#pragma once

// The old backups below melvo: the tree shown in the delete dialog with the two
// most recent months protected, and the deletion of what the customer chose.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Configuracao.h"
#include "contratante/AcoesContratante.h"
#include "contratante/Plataforma.h"

namespace vantor {

struct ItemArquivo {
  std::string caminho;  // full path, UTF-8
  std::string nome;
  bool pasta = false;
  std::uint64_t tamanho = 0;  // a folder: the sum of its children
  std::string dataHora;       // a file: "%d/%m/%Y %H:%M" local time
  bool protegido = false;
  std::string motivo;  // "mês recente", "tem mês recente" or empty
  std::vector<ItemArquivo> filhos;
};

struct ListaParaExcluir {
  bool ok = false;
  std::string erro;
  std::string titulo;
  std::string texto;
  std::vector<ItemArquivo> itens;  // the entries directly in melvo
};

// The tree of melvo for the delete dialog ("backupsAntigos" only). Both
// reach the machine through `plataforma` (null: they fail with kSemPlataforma).
ListaParaExcluir xoListarParaExcluir(contratante::PlataformaContratante* plataforma,
                                     const std::string& id, const std::string& sistema,
                                     ConfiguracaoLocal& local, const std::atomic<bool>* cancelar);

// Deletes the chosen files strictly inside melvo (never a link, never a path
// through a link, never a protected month) and the folders left empty.
ResultadoAcaoContratante xoExcluirSelecionados(contratante::PlataformaContratante* plataforma,
                                               const std::string& id, const std::string& sistema,
                                               const std::vector<std::string>& escolhidos,
                                               ConfiguracaoLocal& local,
                                               const std::atomic<bool>* cancelar);

}  // namespace vantor

namespace vantor::contratante {

// year × 100 + month of the two most recent month folders (ascending).
std::vector<int> xoMesesProtegidos(const std::filesystem::path& pastaSistema);
// The month code of a path below melvo (melvo/YYYY/MM/...), else 0.
int xnMesDoCaminho(const std::filesystem::path& raiz, const std::filesystem::path& caminho);
// Folders are opened down to depth 5; links are never shown.
std::vector<ItemArquivo> xoArvoreMelvo(const std::filesystem::path& pastaSistema,
                                       std::uint64_t& total);

struct ResultadoExclusao {
  std::uint32_t arquivosExcluidos = 0;
  std::uint32_t pastasExcluidas = 0;
  std::uint32_t falhas = 0;
  std::uint32_t recusados = 0;
  std::uint64_t bytesExcluidos = 0;
};

// The path lies strictly inside the folder, compared exactly after lexical
// normalisation, and holds no "..".
bool xlDentroDe(const std::filesystem::path& pasta, const std::filesystem::path& caminho);

// Deletes the chosen files and folders inside melvo; a file another program
// holds open is a failure and stays.
ResultadoExclusao xoExcluirDoMelvo(PlataformaContratante& plataforma,
                                   const std::filesystem::path& pasta,
                                   const std::vector<std::string>& escolhidos);

}  // namespace vantor::contratante
