#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

// Wide text holds one code point per wchar_t. Invalid UTF-8 becomes U+FFFD;
// surrogates and values above U+10FFFF become the UTF-8 form of U+FFFD.
std::wstring xaParaLargo(const std::string& texto);
std::string xaDeLargo(const std::wstring& texto);
// Reads the UTF-8 sequence at texto[i] (i < size) and returns how many bytes
// it takes. With valido true they are one well-formed code point, in ponto;
// otherwise they are the longest invalid piece there (at least one byte),
// which stands for one U+FFFD. Overlong forms, surrogates and values above
// U+10FFFF are invalid.
std::size_t xnDecodificarUtf8(const std::string& texto, std::size_t i, char32_t& ponto,
                              bool& valido);
// Every byte belongs to a well-formed code point (see xnDecodificarUtf8).
bool xlUtf8Valido(const std::string& texto);
// Appends the UTF-8 form of one code point (U+FFFD for a surrogate or a
// value above U+10FFFF).
void xAcrescentarUtf8(std::string& saida, char32_t ponto);
// The longest prefix of `texto` of at most `limite` bytes that does not end
// inside a UTF-8 sequence. A text within the limit is returned unchanged,
// valid or not; a longer one is cut back past any continuation bytes
// (0x80..0xBF) at the cut point, which can leave nothing.
std::string xaCortarUtf8(const std::string& texto, std::size_t limite);

// `texto` safe to show on a line of its own: control characters (C0, DEL,
// C1), blanks other than the space and invalid UTF-8 bytes as "\xNN" (a
// backslash as "\\"), the result cut at `limite` bytes with "…" when longer.
std::string xaTextoVisivel(const std::string& texto, std::size_t limite);

// Without leading and trailing blanks, tabs, CR and LF (nothing else).
std::string xaAparar(const std::string& texto);
// Only the 26 ASCII capitals are lowered.
std::string xaMinusculas(const std::string& texto);
bool xlComecaCom(const std::string& texto, const std::string& prefixo);
bool xlTerminaCom(const std::string& texto, const std::string& sufixo);
// Whether the text begins with `prefixo`, a lower-case ASCII text, with the
// 26 ASCII capitals of the text read as lower case.
bool xlComecaComSemCaixa(std::string_view texto, std::string_view prefixo);

// "texto (erro N)": a failure sentence with the system's error number.
std::string xaComErro(const std::string& texto, int codigo);

// The lines of a program's output, without their '\n' (a last line without
// one counts; no empty line after the last '\n').
std::vector<std::string> xoLinhasTexto(const std::string& texto);

}  // namespace vantor
