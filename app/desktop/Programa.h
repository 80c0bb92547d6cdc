#pragma once

// The program as it is started: the real devices and engines (WebRTC over
// GStreamer, the X11 or Wayland screen, PulseAudio, V4L2 cameras, the icon
// next to the clock) and the list of the parts plugged into the main
// window. Built into the executable only, so that the window's logic and
// its tests never link the device libraries.

#include <future>
#include <string>

#include "app/janelas/JanelaPrincipal.h"
#include "base/Relogio.h"

namespace vantor {

namespace contratante {
class PlataformaContratante;
}

// The main window's dependencies as the program runs it, the maker's
// systems' services on `plataforma` (which must outlive the window).
DependenciasJanela xoDependenciasPrograma(contratante::PlataformaContratante& plataforma);

// The check of the calls' media elements, made by the first call on its
// thread; it starts GStreamer. The start calls it before anything else,
// enrolment included, and before the toolkit starts: GStreamer's start and
// GTK's both add to GLib's table of value conversions, which has no lock
// (the two at once corrupted it). A first start after plugins changed scans
// them all (under a second here), otherwise a few milliseconds. Logs
// nothing: the log file is not chosen yet. Its result, ready on return: ""
// or what is missing, by package. `relogio` is the program's clock (the first
// call's is kept).
std::shared_future<std::string> xoConferenciaElementosMidia(Relogio& relogio);

}  // namespace vantor
