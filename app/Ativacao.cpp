#include "app/Ativacao.h"

namespace vantor {

namespace {

bool xlSemAtivacao(wxWindow*, const ConfigFabrica&, ConfiguracaoLocal&) { return false; }

FuncaoAtivacao& xoFuncao() {
  static FuncaoAtivacao funcao = &xlSemAtivacao;
  return funcao;
}

}  // namespace

FuncaoAtivacao xoAtivacao() { return xoFuncao(); }

void xDefinirAtivacao(FuncaoAtivacao funcao) { xoFuncao() = funcao != nullptr ? funcao : &xlSemAtivacao; }

}  // namespace vantor
