#include "contratante/Plataforma.h"

#include <atomic>

namespace vantor::contratante {

namespace {
std::atomic<PlataformaContratante*> instalada{nullptr};
}

void xDefinirPlataforma(PlataformaContratante* plataforma) { instalada.store(plataforma); }
PlataformaContratante* xoPlataforma() { return instalada.load(); }

}  // namespace vantor::contratante
