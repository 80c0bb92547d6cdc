#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/RegistrosChat.h"
#include "base/ServidorIce.h"
#include "base/ValidacaoSinal.h"

namespace vantor {

// Every server message type, once, in the order of its fixed code: its name
// (the enumerator and the wire value of "tipo") and its reader in
// servidor/ValidacaoMensagens.cpp. The enum, the count, the wire names and the
// reader's table are all made from this list: a new type is one line here, at
// the end (see docs/arquitetura.md).
#define VANTOR_TIPOS_MENSAGEM(X)                              \
  X(autenticado, xlAutenticado)                               \
  X(listaAtendentes, xlListaAtendentes)                       \
  X(chamadoAceito, xlChamadoAceito)                           \
  X(chamadoEmFila, xlChamadoEmFila)                           \
  X(sessaoEncerrada, xlSoChamado)                             \
  X(gerarBackup, xlGerarBackup)                               \
  X(sinalTela, xlSinalTela)                                   \
  X(sinalVoz, xlSinalVoz)                                     \
  X(avaliacaoRegistrada, xlSoChamado)                         \
  X(erro, xlErro)                                             \
  X(ping, xlPing)                                             \
  X(mensagemChat, xlMensagemChat)                             \
  X(historicoChat, xlHistoricoChat)                           \
  X(atualizarVersao, xlAtualizarVersao)                       \
  X(sistemasCliente, xlSistemasCliente)                       \
  X(entradaTela, xlEntradaTela)                               \
  X(confirmarBackup, xlConfirmarBackup)                       \
  X(confirmacaoBackupEncerrada, xlConfirmacaoBackupEncerrada) \
  X(pedidoGravacao, xlPedidoGravacao)                         \
  X(situacaoGravacao, xlSituacaoGravacao)

// The server message types; the code of each is its place in the list above
// (autenticado 0 ... situacaoGravacao 19), fixed.
enum class TipoMensagem : int32_t {
#define VANTOR_TIPO_ENUMERADOR(nome, leitor) nome,
  VANTOR_TIPOS_MENSAGEM(VANTOR_TIPO_ENUMERADOR)
#undef VANTOR_TIPO_ENUMERADOR
};

// How many types there are: one more than the last code.
inline constexpr std::size_t kQuantidadeTiposMensagem = 0
#define VANTOR_TIPO_UM(nome, leitor) +1
    VANTOR_TIPOS_MENSAGEM(VANTOR_TIPO_UM)
#undef VANTOR_TIPO_UM
    ;

// The wire names, indexed by code.
inline constexpr std::string_view kNomesTiposMensagem[] = {
#define VANTOR_TIPO_NOME(nome, leitor) #nome,
    VANTOR_TIPOS_MENSAGEM(VANTOR_TIPO_NOME)
#undef VANTOR_TIPO_NOME
};
static_assert(std::size(kNomesTiposMensagem) == kQuantidadeTiposMensagem);

// One attendant of "listaAtendentes".
struct AtendenteInfo {
  int64_t id = 0;
  std::string nome;
  bool online = false;
  bool ocupada = false;

  friend bool operator==(const AtendenteInfo&, const AtendenteInfo&) = default;
};

// One backup asked for in "confirmarBackup".
struct ItemPedidoBackup {
  int64_t pedidoId = 0;
  std::string sistema;
  std::string modalidade;

  friend bool operator==(const ItemPedidoBackup&, const ItemPedidoBackup&) = default;
};

// Every server message, whatever its type: a message fills the fields of its
// own type and leaves the others at their defaults. Ids are 1..4294967295
// when carried, 0 when not.
struct MensagemServidor {
  TipoMensagem tipo = TipoMensagem::ping;
  int64_t clienteId = 0;
  std::string nomeCliente;
  std::vector<AtendenteInfo> atendentes;
  int64_t chamadoId = 0;
  std::string atendenteNome;
  int64_t posicao = 0;
  int64_t pedidoId = 0;
  std::string sistema;
  std::string modalidade;
  std::string acao;
  std::string codigo;
  // The text of "erro", or the compact JSON of the "dados" of "entradaTela".
  std::string mensagem;
  std::vector<ServidorIce> iceServers;
  DadosSinal sinalTela;
  DadosVoz sinalVoz;
  std::vector<MensagemChat> mensagensChat;
  // false: the server sent null (no restriction); true: exactly `sistemas`.
  bool temSistemas = false;
  std::vector<std::string> sistemas;
  int64_t lote = 0;
  int64_t segundos = 0;
  std::vector<ItemPedidoBackup> itens;
  std::string motivo;
  std::string situacao;
  int64_t gravacaoId = 0;

  friend bool operator==(const MensagemServidor&, const MensagemServidor&) = default;
};

// The verdict on one received text. A refused message is never used beyond
// `erro` and `tipoRecebido`.
struct ResultadoValidacao {
  bool valida = false;
  std::string erro;
  // "tipo" as received when it is 1..40 ASCII letters or digits, for the log.
  std::string tipoRecebido;
  MensagemServidor mensagem;

  friend bool operator==(const ResultadoValidacao&, const ResultadoValidacao&) = default;
};

}  // namespace vantor
