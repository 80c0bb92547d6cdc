#pragma once

// What the update's installer does as root (base/AjudanteAtualizacao.h): the
// package of the version asked for, by its exact name in the user's package
// folder (<home>/kPastaPacotesNaCasa, every folder and the file opened
// without following a link, the file the user's), is copied into a new
// folder of root's; the copy is checked there (size, SHA-256, this
// program's package of exactly that version for this computer's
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
#include "pacote/PedidoAtualizacao.h"

namespace vantor {

// How long apt and dpkg wait for the package system another program holds
// (unattended-upgrades, PackageKit, an administrator's apt) before giving
// up: apt's DPkg::Lock::Timeout, and the installer's own retries of dpkg.
inline constexpr int kSegundosEsperaSistemaPacotes = 300;
// How long root may take to open and copy the user's package, while it
// holds the machine's update lock: a package folder on a file system that
// stops answering (FUSE, a network share) would otherwise hold every other
// update for ever. 200 MiB from a local disk take seconds.
inline constexpr int kSegundosLeituraPacote = 120;
// The customer's sentence when it stayed held that long, and when another
// request of the program's own is being installed.
inline constexpr char kTextoOcupado[] =
    "outro programa está instalando pacotes neste computador (o sistema de pacotes ficou "
    "ocupado por mais de 5 minutos); a atualização pode ser feita depois que ele terminar";
inline constexpr char kTextoOutraInstalacao[] =
    "outro programa está instalando pacotes neste computador (outra instalação do Suporte está "
    "em andamento); a atualização pode ser feita depois que ela terminar";

struct AmbienteAtualizacao {
  uid_t usuario = 0;               // who asked (pkexec's PKEXEC_UID)
  std::filesystem::path casa;      // that user's home, from the system's user list
  std::filesystem::path pastaTrabalho = "/run";  // where root's folder for the copy is made
  std::filesystem::path pastaDpkg = "/var/lib/dpkg";
  std::filesystem::path raiz = "/";
  std::string debian;              // this computer's release ("12")
  std::string arquitetura;         // the architecture a package must be built for
  int msLeituraPacote = kSegundosLeituraPacote * 1000;  // the bound of the user's package's copy
  // Installs the package file `copia` (in root's folder); false with the
  // package system's words. `ocupado` true: the package system stayed held
  // by another program for as long as the install waits for it.
  std::function<bool(const std::filesystem::path& copia, std::string& erro, bool& ocupado)>
      instalar;
  // Unpacks `copia` over the package an interrupted update left halfway
  // (dpkg --unpack), so that the package system works again; false with
  // dpkg's words, `ocupado` as above.
  std::function<bool(const std::filesystem::path& copia, std::string& erro, bool& ocupado)>
      desempacotar;
};

// The outcome, with one sentence for the customer in `mensagem`.
SaidaAjudante xoInstalarConferido(const PedidoAtualizacao& pedido,
                                  const AmbienteAtualizacao& ambiente, std::string& mensagem);

}  // namespace vantor
