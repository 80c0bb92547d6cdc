#pragma once

// Self-update mechanics: the build published on the support server
// ("/baixar/info"), version texts, the download ("/baixar") checked by size
// and SHA-256, the swap of the running executable and the removal of the
// copy that a swap leaves behind. No state, no window; failures are false
// with a Portuguese text. The query and the download block on the network
// (worker threads); the rest is quick.
//
// Integrity comes from the size and SHA-256 given by "/baixar/info", which
// arrives over verified TLS from the compiled-in server.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "base/Fabrica.h"
#include "base/VersaoDebian.h"

namespace vantor {

struct InfoAppPublicado {
  std::string arquivo;       // the application identifier (the executable's name here)
  std::int64_t tamanho = 0;  // 1024 .. 209,715,200 bytes
  std::string sha256;        // 64 lower-case hexadecimal digits
  std::string versao;        // "a.b.c" or "" when the server gives none
};

inline constexpr std::size_t kMaiorInfoApp = 4096;
inline constexpr std::int64_t kMenorApp = 1024;
inline constexpr std::int64_t kMaiorApp = 209715200;
inline constexpr long kSegundosInfoApp = 30;

// Three parts of 1 to 4 decimal digits separated by ".", at most 14 bytes.
bool xlVersaoAppValida(const std::string& versao);
// -1, 0 or 1 by the three numbers in order; 0 when either text is invalid.
int xnCompararVersoes(const std::string& a, const std::string& b);

// The file name a build of this program is published under: the
// application identifier plus the platform's executable suffix (none here).
std::string xaArquivoAppEsperado();

// For a packaged install the published build is this program's Debian
// package built for one Debian release: "suporte-vantor_" + `versao` + "-" +
// a Debian revision + "~deb" + the release (+ an optional binNMU suffix
// "+b1") + "_" + this build's Debian architecture + ".deb", as in
// "suporte-vantor_1.3.0-1~deb13_amd64.deb". The release the name is for
// ("12", "13"), or "" when `arquivo` is no such name.
std::string xaDebianDoPacote(const std::string& arquivo, const std::string& versao);
// Whether `arquivo` is the package of `versao` for Debian `debian`.
bool xlArquivoPacoteDoApp(const std::string& arquivo, const std::string& versao,
                          const std::string& debian);

// The answer of "/baixar/info", checked in a fixed order (the first failure
// gives the text). `info` is reset first and stays so on failure.
bool xlValidarInfoApp(const std::string& corpo, const std::string& esperado, InfoAppPublicado& info,
                      std::string& erro);
// GET base URL + "/baixar/info" (no token, 30 s) and validation.
bool xlConsultarAppPublicado(const ConfigFabrica& fabrica, InfoAppPublicado& info,
                             std::string& erro);

// The same for a packaged install on Debian `debian`: the query names the
// release and the architecture ("/baixar/info?debian=13&arquitetura=amd64"),
// and the published file must be the package of the published version for
// that release (xaDebianDoPacote). A package of this program for another
// release is refused with a text for the customer and its version in
// `versaoOutroDebian` (a server that publishes one build for every release
// answers so); any other name gives "arquivo publicado não é deste app".
bool xlConsultarPacotePublicado(const ConfigFabrica& fabrica, const std::string& debian,
                                InfoAppPublicado& info, std::string& versaoOutroDebian,
                                std::string& erro);

using ProgressoApp = std::function<void(std::uint64_t recebido, std::uint64_t total)>;
// GET base URL + "/baixar" into `destino` (an existing file there is removed
// first), at most 200 MiB, then checked against info's size and SHA-256. A
// package for a Debian release (xaDebianDoPacote) is asked for with the
// query that found it.
// Every failure removes the destination.
bool xlBaixarAppNovo(const ConfigFabrica& fabrica, const InfoAppPublicado& info,
                     const std::filesystem::path& destino, const std::atomic<bool>* cancelar,
                     const ProgressoApp& progresso, std::string& erro);

// The executable's path with ".antigo" appended to its last component.
std::filesystem::path xoCaminhoExeAntigo(const std::filesystem::path& exe);

// Puts `novo` at the executable's path and keeps the running program as
// ".antigo". A program exists at the path at every moment: the new file is
// first written under a temporary name in the executable's folder (0755, on
// disk), the running one is linked (or, where links are not possible,
// renamed) to ".antigo", and the new one is renamed over the path. `novo`
// is left where it is.
bool xlTrocarExecutavel(const std::filesystem::path& novo, const std::filesystem::path& atual,
                        std::string& erro);

// Removes the ".antigo" copy of a previous swap, logging the outcome; logs
// nothing when there is none.
void xApagarSobraAtualizacao(const std::filesystem::path& exe);

// Whether the executable's folder can take the swap (the user may create and
// rename files in it); false with the reason otherwise.
bool xlPastaDoExecutavelGravavel(const std::filesystem::path& exe, std::string& motivo);

}  // namespace vantor
