#pragma once

// The GStreamer elements the program creates by name (its own and those
// webrtcbin creates inside a call), each with the Debian package that brings
// it: the one table of them. Nothing in the linked libraries tells when one
// is missing; without them every call fails, so the start checks them all
// and says which package to install. Pure: the lookup is passed in.

#include <functional>
#include <string>
#include <vector>

namespace vantor {

struct ElementoMidia {
  const char* elemento;  // the factory name
  const char* pacote;    // the Debian package that installs it
};

// Every element, grouped by package in a fixed order.
const std::vector<ElementoMidia>& xoElementosMidia();

// The elements of the table `existe` does not find, in the table's order.
std::vector<ElementoMidia> xoElementosFaltando(const std::function<bool(const char*)>& existe);

// For the log and the diagnosis, "" when nothing is missing: "faltam
// elementos do GStreamer: " + per package, the elements, " (pacote " + package
// + ")", joined by "; ".
std::string xaTextoElementosFaltando(const std::vector<ElementoMidia>& faltando);

}  // namespace vantor
