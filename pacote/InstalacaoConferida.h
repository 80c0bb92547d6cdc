#pragma once

// What the update's installer does as root (base/AjudanteAtualizacao.h): the
// package the program downloaded and checked is copied, not through a link,
// from the user's package folder into a new folder of root's; the copy is
// checked there (size, SHA-256, this program's package for this computer's
// architecture and Debian release, newer than the installed version), that
// copy and nothing else is installed, and what dpkg then has is compared
// with it file by file. The folder is removed whatever the outcome. A
// package an interrupted update left halfway (base/EstadoPacoteDpkg.h) is
// first unpacked again from the checked copy, which may then be the version
// that update was getting; when the package stays halfway the message ends
// with the administrator's command. The install itself is a seam (apt-get
// in the installer, dpkg in a scratch root in the tests).

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/AjudanteAtualizacao.h"

namespace vantor {

// The installer's arguments, each once: "--arquivo=" an absolute path,
// "--tamanho=" the size in bytes, "--sha256=" 64 lower-case hexadecimal
// digits, "--versao=" the published version ("1.2.2").
struct PedidoAtualizacao {
  std::filesystem::path arquivo;
  std::int64_t tamanho = 0;
  std::string sha256;
  std::string versao;
};

bool xlLerPedidoAtualizacao(const std::vector<std::string>& argumentos, PedidoAtualizacao& pedido,
                            std::string& erro);

struct AmbienteAtualizacao {
  uid_t usuario = 0;               // who asked (pkexec's PKEXEC_UID)
  std::filesystem::path casa;      // that user's home, from the system's user list
  std::filesystem::path pastaTrabalho = "/run";  // where root's folder for the copy is made
  std::filesystem::path pastaDpkg = "/var/lib/dpkg";
  std::filesystem::path raiz = "/";
  std::string debian;              // this computer's release ("12")
  std::string arquitetura;         // the architecture a package must be built for
  // Installs the package file `copia` (in root's folder); false with the
  // package system's words.
  std::function<bool(const std::filesystem::path& copia, std::string& erro)> instalar;
  // Unpacks `copia` over the package an interrupted update left halfway
  // (dpkg --unpack), so that the package system works again; false with
  // dpkg's words.
  std::function<bool(const std::filesystem::path& copia, std::string& erro)> desempacotar;
};

// The outcome, with one sentence for the customer in `mensagem`.
SaidaAjudante xoInstalarConferido(const PedidoAtualizacao& pedido,
                                  const AmbienteAtualizacao& ambiente, std::string& mensagem);

}  // namespace vantor
