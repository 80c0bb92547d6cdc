#pragma once

// What the update's installer is asked, read from its arguments before
// anything else is done. pkexec shows the command line in polkit's question
// as the arguments joined by blanks, so whatever the caller writes there is
// what the administrator reads: only three short values of a strict form
// are accepted, in one order, each once, nothing more:
//
//   --versao=<a.b.c>-<revisão>~deb<N>[+b<k>] --sha256=<64 hex> --tamanho=<bytes>
//
// (no blank, control character or other byte the question could be made to
// show differently with). The package's file is no argument
// (base/AjudanteAtualizacao.h). A refusal names the argument by its place,
// never repeats what the caller wrote.

#include <cstdint>
#include <string>
#include <vector>

namespace vantor {

struct PedidoAtualizacao {
  std::string versao;  // the package's whole Debian version ("1.2.2-1~deb13")
  std::string sha256;  // 64 lower-case hexadecimal digits
  std::int64_t tamanho = 0;
};

bool xlLerPedidoAtualizacao(const std::vector<std::string>& argumentos, PedidoAtualizacao& pedido,
                            std::string& erro);

// A Debian version of this program's packages, "<a.b.c>-<revisão>~deb<N>"
// with an optional binNMU "+b<k>": true with the published version (a.b.c)
// and N; false for any other form.
bool xlVersaoPacoteDebian(const std::string& versao, std::string& publicada, std::string& debian);

// The package file's name for `versao` and `arquitetura`
// ("suporte-vantor_1.2.2-1~deb13_amd64.deb").
std::string xaNomeArquivoPacote(const std::string& versao, const std::string& arquitetura);

}  // namespace vantor
