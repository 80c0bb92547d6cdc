/*
 * Gives a DTLS decoder its certificate at most once, holding the state lock from the mark's check
 * until the mark is set, so concurrent callers take turns.
 */
#include "midia/rtc/CertificadoDtlsGst.h"

#include "midia/rtc/PercursoGst.h"

namespace vantor::rtcgst {

namespace {
constexpr const char* kMarca = "vantor-certificado";
}

EntregaCertificado xoDarCertificadoDtls(GstElement* elemento, const std::string& pem) {
  if (xaFabricaDe(elemento) != "dtlssrtpdec") return EntregaCertificado::naoSeAplica;
  EntregaCertificado resultado;
  GST_STATE_LOCK(elemento);
  if (g_object_get_data(G_OBJECT(elemento), kMarca)) {
    resultado = EntregaCertificado::jaEntregue;
  } else {
    GST_OBJECT_LOCK(elemento);
    // A decoder leaving NULL still reads as NULL, so the pending state must be void too.
    const bool parado = GST_STATE(elemento) == GST_STATE_NULL &&
                        GST_STATE_PENDING(elemento) == GST_STATE_VOID_PENDING;
    GST_OBJECT_UNLOCK(elemento);
    if (parado) {
      g_object_set(elemento, "pem", pem.c_str(), nullptr);
      resultado = EntregaCertificado::entregue;
    } else {
      resultado = EntregaCertificado::tarde;
    }
    // Set after tarde as well: a repeated call gets jaEntregue, not a second tarde.
    g_object_set_data(G_OBJECT(elemento), kMarca, GINT_TO_POINTER(1));
  }
  GST_STATE_UNLOCK(elemento);
  return resultado;
}

}  // namespace vantor::rtcgst
