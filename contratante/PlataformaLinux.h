#pragma once

// The Linux machine under the services of the maker's systems:
// /proc/self/mountinfo, /proc/PID/exe, the XDG folders, posix_spawn, statvfs,
// getifaddrs, getaddrinfo, UDP and TCP sockets, the zip writer's open-file
// probe with the descriptors in /proc/PID/fd, the system's wall clock, the
// monotonic clock it is given and a registry of stages not to be cut short of
// its own (the program's: its platform lives as long as the process).

#include <functional>
#include <memory>
#include <string>

#include "contratante/Plataforma.h"

namespace vantor::contratante {

struct ConfigPlataformaLinux {
  explicit ConfigPlataformaLinux(Relogio& relogio) : relogio(relogio) {}
  // The address the announcements socket binds to; tests give 127.0.0.1.
  std::string enderecoEscuta = "0.0.0.0";
  int portaAnuncios = 9037;
  int portaServidor = 9034;
  std::string arquivoMontagens = "/proc/self/mountinfo";
  // The monotonic clock of the waits with a deadline (xoRelogio); it must
  // outlive the platform.
  std::reference_wrapper<Relogio> relogio;
};

std::unique_ptr<PlataformaContratante> xoPlataformaContratanteLinux(
    const ConfigPlataformaLinux& config);

}  // namespace vantor::contratante
