/*
 * Creates a key and a certificate signed with it, entirely in memory, and computes the fingerprint
 * by which a peer can recognise that certificate. Generation runs from key to certificate fields,
 * signature and PEM text, and a failed step ends it with a message in erro. The fingerprint is
 * taken from PEM text, so the generator's output can be passed to it as it is. The OpenSSL objects
 * are held by unique_ptr, which frees them on the early returns too.
 */
#include "base/CertificadoAutoassinado.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace vantor {

namespace {

// The freeing function is part of the type, so the pointers need no deleter passed at run time.
template <auto Liberar>
struct Liberador {
  template <typename T>
  void operator()(T* p) const {
    Liberar(p);
  }
};
using Chave = std::unique_ptr<EVP_PKEY, Liberador<EVP_PKEY_free>>;
using Certificado = std::unique_ptr<X509, Liberador<X509_free>>;
using Memoria = std::unique_ptr<BIO, Liberador<BIO_free>>;

std::string xaErroOpenssl(const char* passo) {
  char texto[256] = {};
  // Takes the oldest error in this thread's queue, then empties the queue so that leftovers are
  // not blamed on a later call.
  const unsigned long codigo = ERR_get_error();
  ERR_clear_error();
  if (codigo != 0) ERR_error_string_n(codigo, texto, sizeof texto);
  return std::string("certificado DTLS: ") + passo + (codigo != 0 ? std::string(": ") + texto : "");
}

}  // namespace

std::string xaCertificadoDtlsPem(std::string& erro) {
  Chave chave(EVP_EC_gen("P-256"));
  if (!chave) {
    erro = xaErroOpenssl("chave não gerada");
    return {};
  }
  Certificado certificado(X509_new());
  // The version field counts from zero: 2 means X.509 v3.
  if (!certificado || X509_set_version(certificado.get(), 2) != 1) {
    erro = xaErroOpenssl("certificado não criado");
    return {};
  }
  // A random positive serial of 64 bits, as browsers give theirs.
  std::unique_ptr<BIGNUM, Liberador<BN_free>> numero(BN_new());
  if (!numero || BN_rand(numero.get(), 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
      !BN_to_ASN1_INTEGER(numero.get(), X509_get_serialNumber(certificado.get()))) {
    erro = xaErroOpenssl("número de série");
    return {};
  }
  // nome points inside the certificate and must not be freed. Setting it as issuer too makes
  // subject and issuer equal. The signature comes last because it covers the fields set before it;
  // X509_sign returns the signature's size, hence the different test.
  X509_NAME* nome = X509_get_subject_name(certificado.get());
  if (X509_gmtime_adj(X509_getm_notBefore(certificado.get()), -24L * 3600) == nullptr ||
      X509_gmtime_adj(X509_getm_notAfter(certificado.get()), 30L * 24 * 3600) == nullptr ||
      X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_ASC,
                                 reinterpret_cast<const unsigned char*>("SuporteVantor"), -1, -1,
                                 0) != 1 ||
      X509_set_issuer_name(certificado.get(), nome) != 1 ||
      X509_set_pubkey(certificado.get(), chave.get()) != 1 ||
      X509_sign(certificado.get(), chave.get(), EVP_sha256()) <= 0) {
    erro = xaErroOpenssl("certificado não assinado");
    return {};
  }
  Memoria memoria(BIO_new(BIO_s_mem()));
  if (!memoria || PEM_write_bio_X509(memoria.get(), certificado.get()) != 1 ||
      PEM_write_bio_PrivateKey(memoria.get(), chave.get(), nullptr, nullptr, 0, nullptr,
                               nullptr) != 1) {
    erro = xaErroOpenssl("PEM não escrito");
    return {};
  }
  char* dados = nullptr;
  const long tamanho = BIO_get_mem_data(memoria.get(), &dados);
  if (tamanho <= 0 || dados == nullptr) {
    erro = "certificado DTLS: PEM vazio";
    return {};
  }
  // dados belongs to the memory BIO, so the text is copied out before memoria is freed on return.
  return std::string(dados, static_cast<std::size_t>(tamanho));
}

std::string xaImpressaoDigitalSha256(const std::string& pem) {
  Memoria memoria(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Certificado certificado(memoria ? PEM_read_bio_X509(memoria.get(), nullptr, nullptr, nullptr)
                                  : nullptr);
  unsigned char resumo[EVP_MAX_MD_SIZE];
  unsigned int tamanho = 0;
  if (!certificado || X509_digest(certificado.get(), EVP_sha256(), resumo, &tamanho) != 1) {
    ERR_clear_error();
    return {};
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string texto;
  for (unsigned int i = 0; i < tamanho; ++i) {
    if (i > 0) texto += ':';
    // 0xAF gives 'A' (10) and 'F' (15); 32 bytes make 64 digits and 31 colons, 95 characters.
    texto += kHex[resumo[i] >> 4];
    texto += kHex[resumo[i] & 15];
  }
  return texto;
}

}  // namespace vantor
