#pragma once

// Updating and rolling back components of the maker's systems: the component
// vocabulary, the package descriptor sent by the support server, and the dated
// copies in "VersoesAntigas" with their "copia.txt" manifest.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "contratante/AcoesContratante.h"
#include "contratante/Plataforma.h"

namespace vantor::contratante {

// ---- Components and package descriptor ----

// One file of a package, named after its key in the descriptor.
struct ArquivoPacote {
  std::string id;             // 1..40 of a-z, 0-9, "-"; unique in the package
  std::string nome;           // a valid version file name
  std::string destino;        // always the component id
  bool zip = false;           // the download is a zip whose entries are the files
  std::uint64_t tamanho = 0;  // exact download size, at least 1
  std::string sha256;         // 64 lower-case hexadecimal digits
};

struct PacoteVersao {
  std::string sistema;                  // component id
  std::string versao;                   // at most 200 bytes, may be empty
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
  // Every "arquivo=" line that could be split, in file order, with the ones
  // whose path `arquivos` leaves out (no or two backslashes, a refused name):
  // for checking a copy entry by entry; a path from here is a path only once
  // it passed that check.
  std::vector<EntradaCopia> entradas;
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
                    const ProgressoVersao& progresso, int pctInicio, int pctFim, std::string& erro);

// Reads "copia.txt" of a copy folder; false only when it cannot be opened.
bool xlLerManifesto(const std::filesystem::path& pastaCopia, Manifesto& manifesto);

// The earliest complete "antes_atualizacao" copy of the component taken on
// the day `hoje` ("%Y%m%d"), or "" when there is none.
std::string xaCopiaDeHoje(const std::filesystem::path& pastaSistema, const std::string& componente,
                          const std::string& hoje);

// ---- Replacing live files ----

// Whether the files may be touched now: for nodra the application server must
// be stopped (`estadoServidor` names where it runs; may be empty), and no file
// may be held open by another program. On false `erro` is the whole message.
bool xlPodeMexer(PlataformaContratante& plataforma, const std::filesystem::path& pastaSistema,
                 const std::string& componente, const std::vector<std::string>& arquivos,
                 const std::function<std::string()>& estadoServidor,
                 const ProgressoVersao& progresso, int pct, std::string& erro);

// Splits component-relative paths by what the system folder holds at each
// now (lstat): `existentes` where something is, `novos` where nothing is.
// False at the first path whose state cannot be read, its full path in
// `ilegivel`: taken for new, saving nothing and replacing it, or an undo
// deleting it, could lose the file.
bool xlSepararPorEstado(PlataformaContratante& plataforma,
                        const std::filesystem::path& pastaSistema,
                        const std::vector<std::string>& caminhos,
                        std::vector<std::string>& existentes, std::vector<std::string>& novos,
                        std::filesystem::path& ilegivel);

// Puts the content of `origem` in place of `destino` through "<destino>.zorbe"
// beside it (written, checked against the SHA-256, synced, renamed, folder
// synced): `destino` is always the old file or the whole new one.
bool xlTrocar(const std::filesystem::path& origem, const std::filesystem::path& destino,
              const std::string& sha256Esperado, std::string& erro);

// Puts back the touched paths from the copy (deleting those the copy does not
// hold); returns the sentence to append to the caller's failure.
std::string xaDesfazer(const std::filesystem::path& pastaSistema,
                       const std::filesystem::path& pastaCopia, const Manifesto& manifesto,
                       const std::vector<std::string>& trocados);

// ---- Installing a new version ----

// Caps of unpacking, counted on the bytes actually written (a zip's declared
// sizes can lie).
struct LimitesDescompactacao {
  std::uint64_t porEntrada = kMaximoBytesPacote;
  std::uint64_t total = 2 * kMaximoBytesPacote;
};

// Fetches one file of the package to the path, verified in size and SHA-256;
// the byte function gets the bytes of this file received so far.
using BaixarArquivoPacote =
    std::function<bool(const ArquivoPacote& arquivo, const std::filesystem::path& destino,
                       const std::function<void(std::uint64_t)>& bytes,
                       const std::atomic<bool>* cancelar, std::string& erro)>;

// Unpacks the zip's entries (plain names only) into the folder; an entry that
// is already there must have the same bytes. `totalDescompactado` adds up
// across the zips of one installation.
bool xlDescompactar(const std::filesystem::path& zip, const std::filesystem::path& destino,
                    const LimitesDescompactacao& limites, std::uint64_t& totalDescompactado,
                    std::string& erro);

// Downloads, unpacks and checks the package in a work folder, saves what it
// replaces as today's copy, swaps the files in and undoes on failure. The
// swap is registered in the platform's xoEtapasInadiaveis as a stage not to be
// cut short.
ResultadoAcaoContratante xoAtualizarVersao(
    PlataformaContratante& plataforma, const std::filesystem::path& pastaSistema,
    const std::string& componente, const PacoteVersao& pacote, const BaixarArquivoPacote& baixar,
    const std::function<std::string()>& estadoServidor, const ProgressoVersao& progresso,
    const std::atomic<bool>* cancelar, const LimitesDescompactacao& limites = {});

// "%Y%m%d" of the local date of the time (seconds since 1970).
std::string xaDiaLocal(std::int64_t segundos);
// Creates the folder and its missing parents; true when it then is a folder.
bool xlCriarPastaVersao(const std::filesystem::path& pasta);

// Rolls the component back to today's first "antes_atualizacao" copy, saving
// the current state as an "antes_voltar" copy first. Today is the platform
// clock's local date. The swap is registered in the platform's
// xoEtapasInadiaveis as a stage not to be cut short.
ResultadoAcaoContratante xoVoltarVersao(PlataformaContratante& plataforma,
                                        const std::filesystem::path& pastaSistema,
                                        const std::string& componente,
                                        const std::function<std::string()>& estadoServidor,
                                        const ProgressoVersao& progresso);

}  // namespace vantor::contratante
