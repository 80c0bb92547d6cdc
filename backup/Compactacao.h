#pragma once

// Zip archives of backups: listing a folder into items, writing the archive
// (stored and deflated entries, no password), and testing it by reading every
// entry back.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vantor {

// One file to put into the archive.
struct ItemZip {
  std::filesystem::path origem;  // source file on disk
  std::string nomeNoZip;         // UTF-8, "/" separators, no leading "/"
  std::uint64_t tamanho = 0;     // size when listed; the copy must have exactly this size
  bool jaComprimido = false;     // stored (method 0) instead of deflated
};

using ProgressoZip = std::function<void(int percentual)>;

// The file's extension (ASCII letters lowered) is a format that is already
// compressed (images, videos, office documents, archives).
bool xlFormatoJaComprimido(const std::filesystem::path& arquivo);

// Best effort: another process holds the open file open for writing (a read
// lease is refused) or holds a lock on part of it.
bool xlEmUsoPorOutro(int fd);

// Lists the regular files under the folder, recursively; links are never
// listed nor followed. An empty result is an error.
bool xlListarArquivosPasta(const std::filesystem::path& pasta, std::vector<ItemZip>& itens,
                           std::string& erro);

// Writes the items into a new archive. On false the archive does not exist.
bool xlCompactar(const std::vector<ItemZip>& itens, const std::filesystem::path& arquivoZip,
                 const ProgressoZip& progresso, const std::atomic<bool>* cancelar, std::string& erro);

// Reads every entry whole (checking its CRC) and compares the number of
// entries and the total of uncompressed bytes with what was expected.
bool xlTestarZip(const std::filesystem::path& arquivoZip, std::uint32_t entradasEsperadas,
                 std::uint64_t bytesEsperados, std::string& erro, const std::atomic<bool>* cancelar);

}  // namespace vantor
