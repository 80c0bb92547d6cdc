#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/RegistrosChat.h"
#include "base/ServidorIce.h"
#include "base/ValidacaoSinal.h"

namespace vantor {

// The server message types; the numbers are fixed and the names are the
// wire values of "tipo".
enum class TipoMensagem : int32_t {
  autenticado = 0,
  listaAtendentes = 1,
  chamadoAceito = 2,
  chamadoEmFila = 3,
  sessaoEncerrada = 4,
  gerarBackup = 5,
  sinalTela = 6,
  sinalVoz = 7,
  avaliacaoRegistrada = 8,
  erro = 9,
  ping = 10,
  mensagemChat = 11,
  historicoChat = 12,
  atualizarVersao = 13,
  sistemasCliente = 14,
  entradaTela = 15,
  confirmarBackup = 16,
  confirmacaoBackupEncerrada = 17,
  pedidoGravacao = 18,
  situacaoGravacao = 19,
};
// How many types there are: one more than the last code. Each has its line
// in the table of servidor/ValidacaoMensagens.cpp, which the compiler checks
// against this.
inline constexpr std::size_t kQuantidadeTiposMensagem = 20;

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
