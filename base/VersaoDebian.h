#pragma once

// The Debian release and architecture this program runs on and was built
// for: what a packaged install asks the support server for, and what the
// update's installer requires of a package.

#include <string>

namespace vantor {

// The Debian release of an os-release text ("13" for ID=debian with
// VERSION_ID="13"); "" for another system or a release without a number
// (testing, unstable).
std::string xaVersaoDebian(const std::string& osRelease);
// The same for this computer (/etc/os-release, else /usr/lib/os-release).
std::string xaVersaoDebianDoSistema();
// This build's Debian architecture ("amd64", "arm64"...).
std::string xaArquiteturaDebian();

}  // namespace vantor
