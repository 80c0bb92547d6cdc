# Turns ENTRADA (a binary file) into SAIDA, a C++ source defining
# vantor::fabrica::LogoPng and vantor::fabrica::TamanhoLogoPng.
file(READ ${ENTRADA} conteudo HEX)
string(LENGTH "${conteudo}" tamanho_hex)
math(EXPR tamanho "${tamanho_hex} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${conteudo}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${SAIDA} "// Generated from logo.png at build time.\n#include \"recursos/Recursos.h\"\n\nnamespace vantor::fabrica {\n\nconst unsigned char LogoPng[] = {\n${bytes}\n};\nconst std::uint32_t TamanhoLogoPng = ${tamanho};\n\n}  // namespace vantor::fabrica\n")
