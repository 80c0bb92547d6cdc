#pragma once

#include <filesystem>
#include <string>

namespace vantor {

// SHA-256 as 64 lowercase hexadecimal digits; an empty text means failure.
std::string xaSha256Texto(const std::string& bytes);
// Hashes a regular file in 1 MiB blocks through one buffer (constant memory);
// anything else at the path (a folder, a FIFO, a device) gives "".
std::string xaSha256Arquivo(const std::filesystem::path& caminho);
// The same for what is left to read from an open descriptor.
std::string xaSha256Descritor(int fd);

// Fills the buffer from the system generator; true for a count of 0.
bool xlBytesAleatorios(unsigned char* buffer, unsigned int quantidade);
// A random text over A-Z, a-z and 0-9, every character equally likely.
// Throws std::runtime_error when the system generator fails.
std::string xaGerarSenhaUnica(unsigned int tamanho);

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string xaBase64Codificar(const std::string& bytes);
// Strict: refuses any text that is not exactly padded standard Base64.
bool xlBase64Decodificar(const std::string& texto, std::string& bytes);

}  // namespace vantor
