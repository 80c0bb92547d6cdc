#pragma once

// Updating and rolling back components of the maker's systems: the component
// vocabulary, the package descriptor sent by the support server, and the dated
// copies in "VersoesAntigas" with their "copia.txt" manifest.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vantor::contratante {

// ---- Components and package descriptor ----

// One file of a package, named after its key in the descriptor.
struct ArquivoPacote {
  std::string id;       // 1..40 of a-z, 0-9, "-"; unique in the package
  std::string nome;     // a valid version file name
  std::string destino;  // always the component id
  bool zip = false;     // the download is a zip whose entries are the files
  std::uint64_t tamanho = 0;  // exact download size, at least 1
  std::string sha256;   // 64 lower-case hexadecimal digits
};

struct PacoteVersao {
  std::string sistema;  // component id
  std::string versao;   // at most 200 bytes, may be empty
  std::vector<ArquivoPacote> arquivos;  // at least one, in descriptor order
};

// Largest sum of the files' sizes in one package (600 MiB).
inline constexpr std::uint64_t kMaximoBytesPacote = 629145600;

// pirel, ferlo, quiso, nodra (byte for byte: case matters).
bool xlComponenteValido(const std::string& componente);
// Display name of a component; any other text comes back unchanged.
std::string xaNomeComponente(const std::string& componente);
// Only nodra needs the application server stopped to be replaced.
bool xlPrecisaQuorvaneParado(const std::string& componente);
bool xlDestinoValido(const std::string& componente, const std::string& destino);
// 1..100 bytes of letters, digits, "_", and "-" or "." after the first byte;
// never "..".
bool xlNomeArquivoVersaoValido(const std::string& nome);

// Reads a package descriptor (JSON) for the component. On false `erro` holds
// the reason and `pacote` may hold a partial result.
bool xlLerPacote(const std::string& texto, const std::string& componente, PacoteVersao& pacote,
                 std::string& erro);

// ---- Saved copies of a component ----

struct EntradaCopia {
  std::string caminho;  // component-relative path: component id, "\", file name
  std::string sha256;
  std::uint64_t tamanho = 0;
};

// The contents of one "copia.txt".
struct Manifesto {
  std::string sistema;
  std::string tipo;        // "antes_atualizacao" or "antes_voltar"
  std::string estado;      // "completa" when read from a complete copy
  std::string versaoNova;  // may be empty
  std::vector<EntradaCopia> arquivos;
  std::vector<std::string> novos;
};

using ProgressoVersao = std::function<void(int percentual, const std::string& mensagem)>;

std::filesystem::path xoPastaVersoes(const std::filesystem::path& pastaSistema);
// base / (text before the first backslash) / (text after it).
std::filesystem::path xoCaminhoRel(const std::filesystem::path& base, const std::string& relativo);
// A component id, one backslash and a valid version file name.
bool xlCaminhoRelValido(const std::string& relativo);
// True for a regular file whose size and SHA-256 could be read.
bool xlHash(const std::filesystem::path& arquivo, std::string& sha256, std::uint64_t& tamanho);

// Saves the files of `arquivos` (existing component-relative paths) into a new
// copy folder of the day `hoje` ("%Y%m%d", the caller's local date, e.g.
// xaDataHoje()) with its manifest; `novos` is only recorded. Every copied file
// and folder is synced before the manifest says "completa". On false no copy
// folder is left behind.
bool xlGuardarCopia(const std::filesystem::path& pastaSistema, const std::string& sistema,
                    const std::string& tipo, const std::string& versaoNova,
                    const std::vector<std::string>& arquivos, const std::vector<std::string>& novos,
                    const std::string& hoje, std::string& nomeCopia, Manifesto& manifesto,
                    const ProgressoVersao& progresso, int pctInicio, int pctFim,
                    std::string& erro);

// Reads "copia.txt" of a copy folder; false only when it cannot be opened.
bool xlLerManifesto(const std::filesystem::path& pastaCopia, Manifesto& manifesto);

// The earliest complete "antes_atualizacao" copy of the component taken on
// the day `hoje` ("%Y%m%d"), or "" when there is none.
std::string xaCopiaDeHoje(const std::filesystem::path& pastaSistema, const std::string& componente,
                          const std::string& hoje);

}  // namespace vantor::contratante
