#pragma once

#include <atomic>
#include <string>

namespace vantor {

// Local time now: "%Y-%m-%d %H:%M:%S", "%Y%m%d-%H%M%S" and "%Y%m%d".
std::string xaDataHoraAgora();
std::string xaCarimboArquivo();
std::string xaDataHoje();

// Sleeps in slices of at most 100 ms, returning early once the flag is set.
// The system clock's wait (base/Relogio.h); code whose pauses tests check
// waits on the Relogio it was given instead.
void xEsperarInterrompivel(int milissegundos, const std::atomic<bool>* cancelar);

}  // namespace vantor
