#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vantor {

// ---------------------------------------------------------------------------
// Fields. Every text is taken byte for byte (no trimming, no case folding);
// lengths are byte counts; no byte from 0x80 up passes a character test, so
// every accepted field is pure ASCII.

// Character tests shared by every validator of fields and messages.
bool xlDigito(unsigned char c);
bool xlHex(unsigned char c);
bool xlHexMinusculo(unsigned char c);
bool xlImprimivelAscii(unsigned char c);  // 0x21..0x7E, the blank excluded
bool xlAlfanumerico(unsigned char c);

// minimo..maximo bytes, each passing the test (an empty text passes with
// minimo 0).
bool xlTodos(const std::string& texto, std::size_t minimo, std::size_t maximo,
             const std::function<bool(unsigned char)>& teste);
// The `quantidade` bytes from `inicio` on exist and are all digits.
bool xlDigitosEm(const std::string& texto, std::size_t inicio, std::size_t quantidade);

// 1..4294967295: every numeric id of the wire and of suporte.ini.
bool xlIdNumericoValido(std::int64_t id);
bool xlIdSistemaValido(const std::string& texto);      // [a-z][a-z0-9]{1,19}
bool xlCodigoClienteValido(const std::string& texto);  // 1..30 letters, digits, "-"
bool xlHex64Valido(const std::string& texto);          // 64 hex digits, either case
bool xlSha256Valido(const std::string& texto);         // 64 lower-case hex digits
bool xlSenhaZipValida(const std::string& texto);       // 8..128 printable
bool xlCodigoErroValido(const std::string& texto);     // 1..40 letters and digits
bool xlCorValida(const std::string& texto);            // "#RRGGBB"
bool xlDominioValido(const std::string& texto);
bool xlHostBancoValido(const std::string& texto);
bool xlNomeProcessoValido(const std::string& texto);  // stem of 1..64 + ".exe"/".EXE"
bool xlUsuarioBancoValido(const std::string& texto);
bool xlNomeBancoValido(const std::string& texto);
bool xlSenhaBancoValida(const std::string& texto);  // 0..128 printable
bool xlPortaValida(const std::string& texto);       // "1".."65535", no leading zero
// "https://" and a host, or host:port, and nothing else.
bool xlUrlServidorValida(const std::string& texto);
// A tus upload path: 11..512 bytes under "/arquivos/", no ".." nor "//".
bool xlCaminhoTusValido(const std::string& texto);

// ---------------------------------------------------------------------------
// Free texts. Every rule rests on the strict UTF-8 decoder below and on one
// set of code points no accepted text may hold: C0 controls, DEL and C1
// controls, the bidirectional controls and the byte-order mark.

// The five chat text sizes, in percent, in menu order.
inline constexpr std::array<int, 5> TamanhosFonteChat = {85, 100, 115, 135, 160};

// U+200E, U+200F, U+202A..U+202E, U+2066..U+2069 and U+FEFF.
bool xlPontoBidiOuBom(std::uint32_t ponto);

// Strict decoding: no overlong forms, surrogates, values above U+10FFFF, cut or
// stray sequences. Appends the code points to `pontos`; on false its content
// is not to be used.
bool xlPontosUtf8(const std::string& texto, std::vector<std::uint32_t>& pontos);
// UTF-8 of the code points (a value that is not a Unicode scalar becomes U+FFFD).
std::string xaTextoDePontos(const std::vector<std::uint32_t>& pontos);
// Number of code points; 0 for the empty text and for invalid UTF-8.
unsigned xnCaracteresUtf8(const std::string& texto);

// Names and messages shown to the user: 1..maximo code points of valid UTF-8,
// no forbidden code point (TAB, LF and CR included).
bool xlTextoExibivelValido(const std::string& texto, unsigned maximo);
// A chat message: 1..8000 bytes, at most 2000 code points, LF the only control
// allowed, and something besides blanks and LFs.
bool xlTextoChatValido(const std::string& texto);
// What the user typed, in the form it is sent, or "" when it cannot be sent.
std::string xaPrepararTextoChat(const std::string& texto);
// A text the program reports about the computer, cleaned and cut to `maximo`
// code points (may be "").
std::string xaTextoInformativoLimpo(const std::string& texto, unsigned maximo);
// A rating comment: true with an empty `saida` when there is no comment, true
// with the prepared comment, or false (and `saida` empty) when it is refused.
bool xlPrepararComentarioAvaliacao(const std::string& entrada, std::string& saida);
// One of TamanhosFonteChat, else 100.
int xnTamanhoFonteChatValido(int percentual);

}  // namespace vantor
