/*
 * Looks inside GStreamer bins: names the factory behind an element and hands each element found to
 * a callback, with xComDentro building on the recursive walk.
 */
#include "midia/rtc/PercursoGst.h"

namespace vantor::rtcgst {

std::string_view xaFabricaDe(GstElement* elemento) {
  GstElementFactory* fabrica = gst_element_get_factory(elemento);
  const char* nome = fabrica ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(fabrica)) : nullptr;
  return nome ? std::string_view(nome) : std::string_view();
}

void xPercorrerElementos(GstBin* bin, const std::function<void(GstElement*)>& aCada,
                         const std::function<void()>& aoRecomecar) {
  GstIterator* it = gst_bin_iterate_recurse(bin);
  GValue item = G_VALUE_INIT;
  bool fim = false;
  while (!fim) {
    switch (gst_iterator_next(it, &item)) {
      case GST_ITERATOR_OK:
        aCada(GST_ELEMENT(g_value_get_object(&item)));
        // Drops the item's reference: a callback that keeps the element must take its own.
        g_value_reset(&item);
        break;
      case GST_ITERATOR_RESYNC:
        aoRecomecar();
        gst_iterator_resync(it);
        break;
      default:
        fim = true;
        break;
    }
  }
  g_value_unset(&item);
  gst_iterator_free(it);
}

void xComDentro(GstElement* elemento, const std::function<void(GstElement*)>& aCada) {
  aCada(elemento);
  // Nothing is undone on a restart, so aCada must bear meeting the same element twice.
  if (GST_IS_BIN(elemento)) xPercorrerElementos(GST_BIN(elemento), aCada, [] {});
}

}  // namespace vantor::rtcgst
