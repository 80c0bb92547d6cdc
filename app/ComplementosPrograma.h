#pragma once

// The parts the program plugs into its main window (chat, voice, backups,
// the maker's systems, self-update…), each built for that window.

#include <memory>

#include "app/ComplementosJanela.h"

namespace vantor {

class AnfitriaoComplementos;

std::unique_ptr<ComplementosJanela> xoComplementosPrograma(AnfitriaoComplementos& janela);

}  // namespace vantor
