#pragma once

// The modal boxes that the views of the "Sistemas" tab's parts
// (VistaSistemasJanela, VistaBackupJanela) open over the main window: a
// message box, the folder chooser, the choice among options and the
// old-backups delete dialog. Each is a function object so that window tests
// answer them without a modal loop. UI thread only.

#include <functional>
#include <string>
#include <vector>

#include "contratante/BackupsAntigos.h"

class wxWindow;

namespace vantor {

struct DialogosJanela {
  // Title, text and the toolkit's icon style (wxICON_INFORMATION,
  // wxICON_WARNING); an OK button.
  std::function<void(const std::string& titulo, const std::string& texto, long icone)> avisar;
  // True with the chosen existing folder (UTF-8; empty when it cannot be
  // converted); false when closed with anything but OK.
  std::function<bool(const std::string& mensagem, std::string& pasta)> escolherPasta;
  // The index of the chosen option, or -1 when cancelled.
  std::function<int(const std::string& pergunta, const std::string& titulo,
                    const std::vector<std::string>& opcoes)>
      escolherOpcao;
  // The delete dialog: true with the chosen paths once confirmed.
  std::function<bool(const ListaParaExcluir& lista, std::vector<std::string>& escolhidos)>
      escolherParaExcluir;
};

// The real boxes, parented to `pai`.
DialogosJanela xoDialogosJanela(wxWindow* pai);

}  // namespace vantor
