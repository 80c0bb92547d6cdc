#pragma once

// The actions of the "Sistemas" tab on the maker's systems: the description of
// an action, its result, the table of actions, the texts of the backup
// modality buttons and the tab's status line.

#include <string>
#include <utility>
#include <vector>

#include "base/Catalogo.h"
#include "base/Configuracao.h"

namespace vantor {

struct AcaoContratante {
  std::string id;
  std::string titulo;
  std::string sistema;            // "pirel", "ferlo" or empty for a general action
  std::string descricao;          // tool tip; empty for none
  bool pedePasta = false;         // the window asks for a folder, given as the parameter
  bool rodarAoAbrir = false;      // runs once in the background when the window opens
  bool oculta = false;            // no button: only at opening or as a follow-up
  bool abreListaExcluir = false;  // handled by the window: the old-backups list
};

struct ResultadoAcaoContratante {
  bool ok = false;
  std::string resumo;
  std::string detalhe;
  std::string acaoSeguinte;  // follow-up to propose; `pergunta` is set with it
  std::string pergunta;
  std::string parametro;            // the follow-up's parameter when `opcoes` is empty
  std::vector<std::string> opcoes;  // the customer picks the parameter among these
  bool guardar = false;             // kept as a report for the attendant
  std::string tituloRelatorio;
};

// Every producer of a result starts from this one.
ResultadoAcaoContratante xoResultadoAcao(bool ok, std::string resumo, std::string detalhe);

// Eight general actions, then four per catalogue system.
std::vector<AcaoContratante> xoAcoesContratante(const Catalogo& catalogo);

// (title, description) of the button of a backup modality; empty for an
// unknown modality.
std::pair<std::string, std::string> xoTextoModalidade(const Catalogo& catalogo,
                                                      const std::string& sistema,
                                                      const std::string& modalidade);

// "Pasta do sistema: ..." as stored, without checking it again.
std::string xaSituacaoContratante(ConfiguracaoLocal& local);

}  // namespace vantor
