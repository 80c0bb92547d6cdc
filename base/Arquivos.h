#pragma once

#include <filesystem>
#include <string>

namespace vantor {

// Paths are POSIX byte strings here: the UTF-8 text is the native form.
std::filesystem::path xoCaminho(const std::string& texto);
std::string xaTextoCaminho(const std::filesystem::path& caminho);

// Owner-only folders (0700) and files (0600), whole-file reads with a size cap,
// atomic replacement and tree removal that never follows links. Failures come
// back as false plus one sentence in erro (left untouched on success).

// Closes a file descriptor on every way out of a scope.
class Descritor {
 public:
  explicit Descritor(int fd = -1) : fd_(fd) {}
  ~Descritor() { xFechar(); }
  Descritor(const Descritor&) = delete;
  Descritor& operator=(const Descritor&) = delete;
  int xnValor() const { return fd_; }
  // Hands the descriptor over; the object no longer closes it.
  int xnSoltar() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void xFechar();

 private:
  int fd_;
};

// Writes all of conteudo to the descriptor, retrying after signals; false
// when a write fails or writes nothing.
bool xlGravarTudo(int fd, const std::string& conteudo);
bool xlGravarTudo(int fd, const char* dados, std::size_t tamanho);

// Sets 0700 on a folder or 0600 on a file owned by the current user; a link
// or another user's object is refused.
bool xlAplicarPermissaoRestrita(const std::filesystem::path& caminho, std::string& erro);
// Makes each missing folder of the path with the mode (less the umask) and
// leaves the ones that exist as they are; true when the path is then a folder
// (a link to one counts).
bool xlCriarPastasComPais(const std::filesystem::path& caminho, unsigned modo = 0700);
// Creates the folder and its missing parents; true when the path is then a
// real folder of the current user with mode 0700.
bool xlCriarPastaRestrita(const std::filesystem::path& caminho, std::string& erro);
// The whole regular file, when its size is at most the limit.
bool xlLerArquivo(const std::filesystem::path& caminho, std::string& conteudo,
                  unsigned long long limite);
// Creates a file that did not exist: prefixo (a path, the folder included) +
// six random letters or digits + sufixo, with O_CREAT | O_EXCL | O_NOFOLLOW,
// so an existing file or link at that name is never opened. The descriptor
// (write only, close-on-exec) with the name in `criado`, or -1 with errno set.
int xnCriarArquivoNovo(const std::string& prefixo, const std::string& sufixo, unsigned modo,
                       std::filesystem::path& criado);
// Writes a new file beside the target (".vantor-<16 hex digits>-XXXXXX.tmp",
// 35 bytes whatever the target's name, see xnCriarArquivoNovo; marked as this
// code's, with the target's name, by an extended attribute until it has the
// target's name), syncs it, renames it over the target and syncs the folder:
// readers see the old file or the new one, never a part. Where the file
// system can and /proc is mounted (the name comes through the descriptor's
// link there), the temporary file is made without a name and named only once
// it is locked, marked, written and synced, so a write killed before leaves
// nothing. The temporary file is removed on failure; writers of the same
// target at the same time do not meet (the last rename wins). Each write
// first removes the temporary files of this target that a write cut short (a
// killed process) left: names of that form that carry the mark of this
// target, or no mark at all when empty and an hour old (a write killed
// before it marked its file, where temporaries are made with their names),
// or of the earlier ".<name>.vantor-XXXXXX.tmp" form that carry its mark;
// regular files of this user with one name (not links), that no write in
// progress holds (it keeps its file locked). Nothing else in the folder is
// ever touched.
bool xlGravarArquivoAtomico(const std::filesystem::path& alvo, const std::string& conteudo,
                            bool restrito, std::string& erro);
// In a folder of this program's own, which holds no file of the customer's
// (the data folder of suporte.ini), removes every temporary file that a write
// cut short left, whatever its target, also those of earlier versions that
// carry no mark ("<name>.XXXXXX.tmp", ".<name>.vantor-XXXXXX.tmp"): by name
// form alone, regular files of this user with one name, not links, that no
// write in progress holds. Never for a folder the customer may use: a file of
// hers called like one would go.
void xApagarTemporariosDaPastaPropria(const std::filesystem::path& pasta);
// Copies a regular file into a new file: a link at either name is never
// followed and an existing destination is refused. The copy gets the source's
// permission bits and is synced before true comes back; its folder is not
// (see xlSincronizarPasta).
bool xlCopiarArquivo(const std::filesystem::path& origem, const std::filesystem::path& destino,
                     std::string& erro);
// Syncs a folder so that the names made in it reach the disk; a file system
// that cannot sync folders counts as done.
bool xlSincronizarPasta(const std::filesystem::path& pasta, std::string& erro);
// Removes a file, a link (never what it points to) or a folder tree; links
// inside the tree are removed as links. True when nothing is left at the path.
bool xlApagarPasta(const std::filesystem::path& caminho);

}  // namespace vantor
