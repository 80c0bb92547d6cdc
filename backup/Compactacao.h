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
  // "/" separators, no leading "/"; UTF-8, except the bytes of a file name
  // that is not (the entry is then written without the UTF-8 flag).
  std::string nomeNoZip;
  std::uint64_t tamanho = 0;  // size when listed; the copy must have exactly this size
  bool jaComprimido = false;  // stored (method 0) instead of deflated
  // The file the listing saw (st_dev and st_ino): another file found at the
  // name when it is read fails the archive. Both 0 when not known; a link at
  // the name is refused either way.
  std::uint64_t dispositivo = 0;
  std::uint64_t inode = 0;
};

using ProgressoZip = std::function<void(int percentual)>;

// The file's extension (ASCII letters lowered) is a format that is already
// compressed (images, videos, office documents, archives).
bool xlFormatoJaComprimido(const std::filesystem::path& arquivo);

// Best effort: another process holds the open file open for writing (a read
// lease is refused) or holds a lock on part of it.
bool xlEmUsoPorOutro(int fd);

// Fills the item's size and identity from the file at `origem` (a link at
// the name is not followed); false when it is not a regular file.
bool xlIdentificarItem(ItemZip& item);

// Lists the regular files under the folder, recursively; links are never
// listed nor followed. An empty result is an error.
bool xlListarArquivosPasta(const std::filesystem::path& pasta, std::vector<ItemZip>& itens,
                           std::string& erro);

// Writes the items into a new archive. On false the archive does not exist.
// Each source is opened from its folder's descriptor without following a
// link and must be the file the listing saw; its times and mode come from
// that open file. Every entry carries the UTF-8 name flag, except one whose
// name is not UTF-8: that one keeps the name's bytes
// (no UTF-8 flag: readers show it in code page 437, from which the bytes come
// back exactly) and is named in a log warning.
bool xlCompactar(const std::vector<ItemZip>& itens, const std::filesystem::path& arquivoZip,
                 const ProgressoZip& progresso, const std::atomic<bool>* cancelar,
                 std::string& erro);

// Sets the UTF-8 flag (general purpose bit 11) of every entry whose name is
// UTF-8, in the central directory and in the entry's local header (zip64
// records included); xlCompactar does it for every archive, since libzip
// flags only names that are not plain ASCII. False when the file does not
// have the layout of a zip archive; it may then be changed in part.
bool xlMarcarNomesUtf8(const std::filesystem::path& arquivoZip);

// Reads every entry whole (checking its CRC) and compares the number of
// entries and the total of uncompressed bytes with what was expected.
bool xlTestarZip(const std::filesystem::path& arquivoZip, std::uint32_t entradasEsperadas,
                 std::uint64_t bytesEsperados, const std::atomic<bool>* cancelar,
                 std::string& erro);

}  // namespace vantor
