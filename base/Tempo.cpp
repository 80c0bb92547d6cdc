/*
 * Formats the wall clock as local date texts and provides the sliced sleep that the system clock's
 * xEsperar uses.
 */
#include "base/Tempo.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "base/Relogio.h"

namespace vantor {

namespace {

std::string xaFormatarAgora(const char* formato) {
  const auto agora = static_cast<std::time_t>(xoRelogioSistema().xnAgoraParedeSegundos());
  std::tm local{};
  localtime_r(&agora, &local);
  // The longest format used here gives 19 characters for a four-digit year; if a text did not fit,
  // strftime would return 0 and the result would be empty.
  char buffer[32];
  const std::size_t n = std::strftime(buffer, sizeof buffer, formato, &local);
  return std::string(buffer, n);
}

}  // namespace

std::string xaDataHoraAgora() { return xaFormatarAgora("%Y-%m-%d %H:%M:%S"); }

std::string xaCarimboArquivo() { return xaFormatarAgora("%Y%m%d-%H%M%S"); }

std::string xaDataHoje() { return xaFormatarAgora("%Y%m%d"); }

void xEsperarInterrompivel(int milissegundos, const std::atomic<bool>* cancelar) {
  int restante = milissegundos;
  while (restante > 0) {
    if (cancelar != nullptr && cancelar->load()) return;
    // A wait of 250 ms sleeps 100, 100 and 50, with the flag read before each slice.
    const int fatia = restante < 100 ? restante : 100;
    std::this_thread::sleep_for(std::chrono::milliseconds(fatia));  // resumes after signals
    restante -= fatia;
  }
}

}  // namespace vantor
