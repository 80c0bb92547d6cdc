#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vantor {

// This executable again as root through pkexec; false with "não suportado..."
// where pkexec is not installed. Waits until pkexec has either started the
// program (true) or given up (false: "elevação cancelada pelo usuário" when the
// user dismissed the prompt). Logs the outcome.
bool xlRelancarComoAdministrador(const std::vector<std::string>& argumentos, std::string& erro);
// This executable as root through pkexec, waiting up to the given seconds;
// its exit code, or -1 with erro.
std::int32_t xnExecutarComoAdministradorEsperando(const std::vector<std::string>& argumentos,
                                                  int segundos, std::string& erro);
// The same two with the elevating program and the program given (tests put a
// stand-in for pkexec here).
bool xlRelancarElevado(const std::filesystem::path& elevador, const std::filesystem::path& programa,
                       const std::vector<std::string>& argumentos, std::string& erro);
std::int32_t xnExecutarElevadoEsperando(const std::filesystem::path& elevador,
                                        const std::filesystem::path& programa,
                                        const std::vector<std::string>& argumentos,
                                        std::chrono::milliseconds prazo, std::string& erro);

}  // namespace vantor
