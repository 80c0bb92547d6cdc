#pragma once

// Inside vantor_midia_rtc only: finding the elements webrtcbin makes inside
// itself.

#include <gst/gst.h>

#include <functional>
#include <string_view>

namespace vantor::rtcgst {

// The name of the factory that made `elemento` ("" for none).
std::string_view xaFabricaDe(GstElement* elemento);

// Calls `aCada` for every element inside `bin`, at any depth. When the bin
// changes during the walk, `aoRecomecar` undoes what was done and the walk
// starts over.
void xPercorrerElementos(GstBin* bin, const std::function<void(GstElement*)>& aCada,
                         const std::function<void()>& aoRecomecar);

// `elemento` and, for a bin (added whole, its children along), everything
// inside it.
void xComDentro(GstElement* elemento, const std::function<void(GstElement*)>& aCada);

}  // namespace vantor::rtcgst
