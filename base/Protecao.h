#pragma once

#include <string>

namespace vantor {

// Secrets kept on disk are stored as "dpapi:" + Base64 of (version byte 1,
// 12-byte nonce, AES-256-GCM ciphertext, 16-byte tag). The key is 32 random
// bytes in the user's owner-only file <XDG data>/SuporteVantor/chave, made on
// first use; the application identifier and a compiled entropy text are the
// authenticated data. Only that user on that machine can open the values.
std::string xaPrefixoProtecao();
// The protected value, or an empty text when it cannot be made.
std::string xaProtegerSegredo(const std::string& claro);
// True with the clear text; false for anything not made here with this key
// (other prefix, bad Base64, cut or changed bytes, another key).
bool xlDesprotegerSegredo(const std::string& protegido, std::string& claro);

}  // namespace vantor
