/*
 * Turns the call and connection state into the window's texts and control states. The main
 * function splits first on whether a call is in service, then on the connection, and the first
 * case that matches decides the title. Nothing is kept between calls: limparTransferida tells the
 * caller when to forget the transfer name.
 */
#include "app/sessao/TextosStatus.h"

namespace vantor {

namespace {

constexpr const char* kTituloAtivacao = "A ativação deste computador não vale mais";
constexpr const char* kDetalheAtivacao =
    "Peça uma chave nova ao suporte e clique em Ativar novamente.";

}  // namespace

TextosStatus xoTextosStatus(const EntradaStatus& e) {
  TextosStatus s;
  const bool autenticado = e.estadoWs == EstadoWs::autenticado;
  const bool recusada = e.estadoWs == EstadoWs::ativacaoRecusada;
  if (e.estado == EstadoChamado::EmAtendimento) {
    const std::string& nome = e.nomeAtendente;
    if (recusada) {
      s.titulo = kTituloAtivacao;
      s.detalhe = kDetalheAtivacao;
    } else {
      // Comes before the sharing test, so a `transmitindo` still true after the connection drops
      // does not show the attendant as having access.
      if (!autenticado) {
        s.titulo = "Suporte: " + nome + " (reconectando ao servidor...)";
        s.detalhe = "A tela remota fica fechada até o servidor voltar.";
      } else if (e.transmitindo) {
        s.titulo = nome + " está acessando este computador";
        s.detalhe = "Para encerrar o acesso a qualquer momento, clique em Desconectar.";
      } else if (!e.atendenteTransferida.empty()) {
        s.titulo = "Atendimento transferido para " + e.atendenteTransferida;
        s.detalhe = "Preparando a tela remota para " + e.atendenteTransferida + "...";
      } else {
        s.titulo = nome + " atendeu o chamado";
        s.detalhe = "Preparando a tela remota...";
      }
      // A share that failed says why, in place of the wait for it.
      if (autenticado && !e.transmitindo && !e.falhaTela.empty())
        s.detalhe = "A tela remota não pôde ser compartilhada: " + e.falhaTela;
      // In service the transfer name lasts until sharing starts, so "Atendimento transferido"
      // stays up meanwhile. With a refused activation this line is skipped and the name is kept.
      s.limparTransferida = e.transmitindo;
    }
  } else {
    s.limparTransferida = true;
    if (recusada) {
      s.titulo = kTituloAtivacao;
      s.detalhe = kDetalheAtivacao;
    } else if (autenticado && e.estado == EstadoChamado::Livre) {
      s.titulo = "Pronto para receber o suporte";
      s.detalhe = e.avisoStatus.empty() ? "Clique numa atendente para pedir ajuda." : e.avisoStatus;
    } else if (autenticado && e.estado == EstadoChamado::Chamando) {
      s.titulo = "Chamando a atendente...";
    } else if (autenticado && e.estado == EstadoChamado::EmFila) {
      s.titulo = "Aguardando na fila (posição " + std::to_string(e.posicao) + ")";
      s.detalhe =
          "Enquanto espera, você pode adiantar o assunto pelo chat com " + e.atendenteChat + ".";
    } else {
      // Without authentication even a queued call lands here: EmFila at position 3 shows the
      // connection state, not the position.
      s.titulo = "Conectando ao servidor de suporte...";
      s.detalhe = "Servidor: " + xaTextoEstadoWs(e.estadoWs);
    }
  }
  // Chamando is left out, so Desconectar stays disabled until the call is queued or answered. The
  // connection plays no part: it stays enabled while reconnecting.
  const bool emChamado =
      e.estado == EstadoChamado::EmFila || e.estado == EstadoChamado::EmAtendimento;
  s.desconectarHabilitado = !e.encerrando && emChamado;
  s.reativarVisivel = !e.encerrando && recusada;
  s.atendenteChat = e.atendenteChat;
  return s;
}

std::string xaAtendenteChat(EstadoChamado estado, const std::string& nomeAtendenteChamada,
                            const std::string& nomeAtendente) {
  // If the customer clicked Ana and Bia answers, EmFila gives Ana and EmAtendimento gives Bia. In
  // service with no attendant name the result is "atendente", even when the clicked name is known.
  if (estado != EstadoChamado::EmAtendimento && !nomeAtendenteChamada.empty()) {
    return nomeAtendenteChamada;
  }
  if (!nomeAtendente.empty()) return nomeAtendente;
  return "atendente";
}

bool xlPodeChamar(bool encerrando, bool motorTelaExiste, EstadoWs estadoWs, EstadoChamado estado) {
  // Only Livre passes, so a call that is ringing or queued already blocks a second one.
  return !encerrando && motorTelaExiste && estadoWs == EstadoWs::autenticado &&
         estado == EstadoChamado::Livre;
}

std::string xaRotuloAtendente(const std::string& nome, bool ocupada) {
  return nome + " — " + (ocupada ? "ocupada (entra na fila)" : "livre");
}

}  // namespace vantor
