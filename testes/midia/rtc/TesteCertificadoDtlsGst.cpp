// Our DTLS certificate reaches a DTLS decoder only while the decoder has not
// started: one that started already keeps the connection it made, and is
// reported instead (given then, nothing would answer the peer's certificate).

#include "base/CertificadoAutoassinado.h"
#include "midia/rtc/CertificadoDtlsGst.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <string>

namespace vantor::rtcgst {
namespace {

// The fingerprint of the certificate the decoder would show the peer.
std::string xaImpressaoDoDecodificador(GstElement* decodificador) {
  gchar* pem = nullptr;
  g_object_get(decodificador, "pem", &pem, nullptr);
  const std::string impressao = pem ? xaImpressaoDigitalSha256(pem) : "";
  g_free(pem);
  return impressao;
}

GstElement* xoDecodificador(const char* conexao) {
  GstElement* d = gst_element_factory_make("dtlssrtpdec", nullptr);
  if (d) g_object_set(d, "connection-id", conexao, nullptr);
  return d;
}

TEST(CertificadoDtlsGst, SoODecodificadorAindaParadoRecebeOCertificado) {
  ASSERT_TRUE(gst_init_check(nullptr, nullptr, nullptr));
  std::string erro;
  const std::string pem = xaCertificadoDtlsPem(erro);
  ASSERT_FALSE(pem.empty()) << erro;
  const std::string nossa = xaImpressaoDigitalSha256(pem);

  GstElement* parado = xoDecodificador("vantor-teste-parado");
  GstElement* iniciado = xoDecodificador("vantor-teste-iniciado");
  GstElement* outro = gst_element_factory_make("identity", nullptr);
  ASSERT_TRUE(parado && iniciado && outro);
  gst_object_ref_sink(parado);
  gst_object_ref_sink(iniciado);
  gst_object_ref_sink(outro);
  ASSERT_NE(gst_element_set_state(iniciado, GST_STATE_READY), GST_STATE_CHANGE_FAILURE);

  EXPECT_EQ(xoDarCertificadoDtls(parado, pem), EntregaCertificado::entregue);
  EXPECT_EQ(xaImpressaoDoDecodificador(parado), nossa);
  EXPECT_EQ(xoDarCertificadoDtls(parado, pem), EntregaCertificado::jaEntregue);

  EXPECT_EQ(xoDarCertificadoDtls(iniciado, pem), EntregaCertificado::tarde);
  EXPECT_NE(xaImpressaoDoDecodificador(iniciado), nossa);
  // Told once: the decoder's next addition is not another fault.
  EXPECT_EQ(xoDarCertificadoDtls(iniciado, pem), EntregaCertificado::jaEntregue);

  EXPECT_EQ(xoDarCertificadoDtls(outro, pem), EntregaCertificado::naoSeAplica);

  gst_element_set_state(iniciado, GST_STATE_NULL);
  for (GstElement* e : {parado, iniciado, outro}) gst_object_unref(e);
}

}  // namespace
}  // namespace vantor::rtcgst
