#pragma once

#include <string>

namespace vantor {

// A name from the other side made safe to create a local file under: only
// its last path component, without controls, invisible or direction marks,
// with "_" for characters that folders refuse, no trailing dots or blanks,
// reserved device names prefixed with "_", dangerous extensions followed by
// "_", and at most 120 code points and 255 bytes (the stem cut between two
// code points, the extension kept). Never empty ("anexo" when nothing usable
// is left).
std::string xaNomeArquivoSeguro(const std::string& nome);

}  // namespace vantor
