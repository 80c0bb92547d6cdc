#pragma once

#include <atomic>
#include <filesystem>
#include <string>

namespace vantor {

// Paths are POSIX byte strings here: the UTF-8 text is the native form.
std::filesystem::path xoCaminho(const std::string& texto);
std::string xaTextoCaminho(const std::filesystem::path& caminho);

// Wide text holds one code point per wchar_t. Invalid UTF-8 becomes U+FFFD;
// surrogates and values above U+10FFFF become the UTF-8 form of U+FFFD.
std::wstring xaParaLargo(const std::string& texto);
std::string xaDeLargo(const std::wstring& texto);

// Without leading and trailing blanks, tabs, CR and LF (nothing else).
std::string xaAparar(const std::string& texto);
// Only the 26 ASCII capitals are lowered.
std::string xaMinusculas(const std::string& texto);
bool xlComecaCom(const std::string& texto, const std::string& prefixo);
bool xlTerminaCom(const std::string& texto, const std::string& sufixo);

// Local time now: "%Y-%m-%d %H:%M:%S" and "%Y%m%d-%H%M%S".
std::string xaDataHoraAgora();
std::string xaCarimboArquivo();

// Sleeps in slices of at most 100 ms, returning early once the flag is set.
void xEsperarInterrompivel(int milissegundos, const std::atomic<bool>* cancelar);

}  // namespace vantor
