#pragma once

// What apt-get and dpkg print while they work is progress ("Reading
// database ... 45%", often joined by carriage returns) and chatter; what
// the customer reads when the install fails is only their error lines, each
// with dpkg's reason (the indented lines under "dpkg: error processing …").

#include <string>

namespace vantor {

// The error lines of apt-get's and dpkg's output ("E: …", "dpkg: …", and the
// indented lines that follow a "dpkg: …" line), joined by " / ", at most the
// last five; without any, the last line that is not progress; empty for an
// output of only progress.
std::string xaErrosApt(const std::string& saida);

// apt or dpkg gave up because another program held the package system's
// lock ("Could not get lock …", "dpkg frontend lock was locked by another
// process …").
bool xlSistemaPacotesOcupado(const std::string& saida);

}  // namespace vantor
