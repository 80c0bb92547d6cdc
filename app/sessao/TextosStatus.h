#pragma once

// The two lines of the main window's "Situação" box, and which of its
// controls are available, computed from the call and connection state. Pure:
// the window shows what this returns.

#include <string>

#include "app/sessao/MaquinaChamado.h"
#include "servidor/ClienteWs.h"

namespace vantor {

struct EntradaStatus {
  EstadoChamado estado = EstadoChamado::Livre;
  EstadoWs estadoWs = EstadoWs::parado;
  bool encerrando = false;
  bool transmitindo = false;
  std::int64_t chamadoId = 0;
  std::int64_t posicao = 0;
  std::string nomeAtendente;         // the call machine's
  std::string atendenteTransferida;  // after a transfer, until the transmission starts
  std::string avisoStatus;           // notice shown while no call runs
  std::string atendenteChat;         // the name the chat uses (xaAtendenteChat)
  std::string falhaTela;             // why the call's last share failed ("": none)
};

struct TextosStatus {
  std::string titulo;
  std::string detalhe;
  bool limparTransferida = false;  // the transfer name is forgotten now
  bool desconectarHabilitado = false;
  bool reativarVisivel = false;
  std::string atendenteChat;  // the attendant's name the chat shows (as given)
};

TextosStatus xoTextosStatus(const EntradaStatus& entrada);

// The notices the session shows under the status line while no call runs.
inline constexpr const char* kAvisoChamarSemConexao =
    "Não foi possível chamar a atendente: sem conexão com o servidor.";
inline constexpr const char* kAvisoSemResposta = "A atendente não respondeu. Tente chamar de novo.";
inline constexpr const char* kAvisoQuedaNoAtendimento =
    "A conexão com o servidor caiu durante o suporte; o acesso remoto foi encerrado por "
    "segurança.";

// The attendant's name for the chat: while the call is not in service the
// one the customer clicked, when known; otherwise the call's attendant;
// otherwise "atendente".
std::string xaAtendenteChat(EstadoChamado estado, const std::string& nomeAtendenteChamada,
                            const std::string& nomeAtendente);

// A call may start: not shutting down, the remote-screen engine exists, the
// connection is authenticated and no call is under way.
bool xlPodeChamar(bool encerrando, bool motorTelaExiste, EstadoWs estadoWs, EstadoChamado estado);

// The attendant button's label: the name, " — ", then "ocupada (entra na
// fila)" or "livre".
std::string xaRotuloAtendente(const std::string& nome, bool ocupada);

}  // namespace vantor
