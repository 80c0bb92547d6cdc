#pragma once

namespace vantor {

// The state of one line of the diagnosis.
enum class SituacaoItem { OK = 0, AVISO = 1, FALHA = 2 };

}  // namespace vantor
