#pragma once

// Reading the kernel's mount table (/proc/self/mountinfo) into Montagem
// records: which mounts are fixed disks of this computer, which are network
// shares, and the host a share comes from.

#include <string>
#include <vector>

#include "contratante/Plataforma.h"

namespace vantor::contratante {

// Every well-formed line, in order; malformed lines are skipped. Octal escapes
// of the mount point ("\040" for a blank) are decoded. A mount point that was
// mounted over again appears once, at its first place, with the last mount's
// data (the one that is visible).
std::vector<Montagem> xoLerMontagens(const std::string& mountinfo);

// The host a network mount comes from: "//host/share" (cifs, smb3),
// "host:/path" (nfs) or "user@host:path" (sshfs); "" for anything else.
std::string xaHostDaFonte(const std::string& fonte);

}  // namespace vantor::contratante
