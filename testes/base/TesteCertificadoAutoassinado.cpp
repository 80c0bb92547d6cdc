/*
 * Checks that the generated PEM text holds a certificate and private key that work together, by
 * parsing it with OpenSSL. One reader turns a PEM string into an owned certificate and key; the
 * test then checks curve, signature and validity, works out the fingerprint on its own to compare,
 * and generates a second PEM whose key must differ.
 */
#include "base/CertificadoAutoassinado.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>

namespace vantor {
namespace {

struct Lido {
  std::unique_ptr<X509, decltype(&X509_free)> certificado{nullptr, &X509_free};
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> chave{nullptr, &EVP_PKEY_free};
};

Lido xoLer(const std::string& pem) {
  Lido lido;
  // The BIO reads straight from the string's memory without a copy, so pem has to outlive it.
  std::unique_ptr<BIO, decltype(&BIO_free)> memoria(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  lido.certificado.reset(PEM_read_bio_X509(memoria.get(), nullptr, nullptr, nullptr));
  // Reading goes on where the certificate ended, so the key must come second in the text. A failed
  // read leaves a null pointer, which the caller asserts on.
  lido.chave.reset(PEM_read_bio_PrivateKey(memoria.get(), nullptr, nullptr, nullptr));
  return lido;
}

// What a DTLS peer that takes only ECDHE-ECDSA suites needs of our
// certificate, and what the offer's fingerprint relies on: one self-signed
// P-256 certificate with its own key, valid now, new at every call.
TEST(CertificadoAutoassinado, EcdsaP256AutoassinadoValidoAgoraENovoACadaVez) {
  std::string erro;
  const std::string pem = xaCertificadoDtlsPem(erro);
  ASSERT_FALSE(pem.empty()) << erro;
  EXPECT_EQ(pem.rfind("-----BEGIN CERTIFICATE-----\n", 0), 0u) << pem;
  Lido lido = xoLer(pem);
  ASSERT_TRUE(lido.certificado);
  ASSERT_TRUE(lido.chave);
  EXPECT_EQ(EVP_PKEY_get_base_id(lido.chave.get()), EVP_PKEY_EC);
  char curva[64] = {};
  size_t tamanho = 0;
  ASSERT_EQ(EVP_PKEY_get_utf8_string_param(lido.chave.get(), "group", curva, sizeof curva,
                                           &tamanho),
            1);
  EXPECT_STREQ(curva, "prime256v1");
  EXPECT_EQ(X509_check_private_key(lido.certificado.get(), lido.chave.get()), 1);
  EXPECT_EQ(X509_verify(lido.certificado.get(), lido.chave.get()), 1);  // self-signed
  // -1 means past and 1 means future; 0 would be an error, so the exact values also catch an
  // unreadable date.
  EXPECT_EQ(X509_cmp_current_time(X509_get0_notBefore(lido.certificado.get())), -1);
  EXPECT_EQ(X509_cmp_current_time(X509_get0_notAfter(lido.certificado.get())), 1);

  // The fingerprint SDP carries: SHA-256 of the certificate's DER.
  unsigned char resumo[EVP_MAX_MD_SIZE];
  unsigned int bytes = 0;
  ASSERT_EQ(X509_digest(lido.certificado.get(), EVP_sha256(), resumo, &bytes), 1);
  std::string esperado;
  for (unsigned int i = 0; i < bytes; ++i) {
    char par[4];
    std::snprintf(par, sizeof par, i ? ":%02X" : "%02X", resumo[i]);
    esperado += par;
  }
  EXPECT_EQ(xaImpressaoDigitalSha256(pem), esperado);
  // 32 bytes give 64 hex digits and 31 colons, 95 characters.
  EXPECT_EQ(esperado.size(), 32u * 3 - 1);
  EXPECT_EQ(xaImpressaoDigitalSha256("não é PEM"), "");

  const std::string outro = xaCertificadoDtlsPem(erro);
  ASSERT_FALSE(outro.empty()) << erro;
  Lido lidoOutro = xoLer(outro);
  ASSERT_TRUE(lidoOutro.chave);
  EXPECT_NE(EVP_PKEY_eq(lido.chave.get(), lidoOutro.chave.get()), 1);
}

}  // namespace
}  // namespace vantor
