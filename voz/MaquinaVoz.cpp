/*
 * Decides the course of one voice call without doing any of the work itself. Buttons, attendant
 * signals, engine reports and clock ticks enter through methods that check the current state,
 * update the fields and return an AcaoVoz for the caller to carry out; an event that does not fit
 * the state returns the default action. A call goes from free through ringing or calling to
 * running, and its end resets the fields. While it runs, lost audio is retried with a limited
 * number of new offers.
 */
#include "voz/MaquinaVoz.h"

#include "base/TipoSinal.h"

namespace vantor {

namespace {

DadosVoz xoSinal(TipoSinal tipo, bool ativo = false) {
  DadosVoz sinal;
  sinal.tipo = xaTipoSinal(tipo);
  sinal.ativo = ativo;
  return sinal;
}

// An action that asks for nothing is the default one, without a call id.
AcaoVoz xoOuPadrao(AcaoVoz acao) {
  AcaoVoz vazia;
  vazia.chamadoId = acao.chamadoId;
  if (acao == vazia) return {};
  return acao;
}

}  // namespace

// Whole seconds only: 61,999 ms gives 61. A clock value before the answer gives a negative
// difference, which the check against 1000 turns into 0.
int64_t MaquinaVoz::xnSegundosChamada(int64_t agora) const {
  if (estado != EstadoVoz::VozEmChamada || inicioConversa == 0) return 0;
  const int64_t decorrido = agora - inicioConversa;
  if (decorrido < 1000) return 0;
  return decorrido / 1000;
}

std::string MaquinaVoz::xaDuracao(int64_t agora) const {
  return xaDuracaoVoz(xnSegundosChamada(agora));
}

void MaquinaVoz::xZerar() { *this = MaquinaVoz{}; }

// Every end of a call passes here; the caller appends any signal afterwards.
AcaoVoz MaquinaVoz::xoTerminar(const std::string& texto, const std::string& motivo, int64_t agora) {
  AcaoVoz acao;
  acao.chamadoId = chamadoId;
  acao.atualizar = true;
  switch (estado) {
    case EstadoVoz::VozTocando:
      acao.pararToque = true;
      acao.linhaLog = "chamada de voz de " + nomeAtendente + " não atendida (" + motivo + ")";
      break;
    case EstadoVoz::VozLigando:
      acao.linhaLog = "ligação para " + nomeAtendente + " não atendida (" + motivo + ")";
      break;
    case EstadoVoz::VozEmChamada:
      acao.encerrarMotor = true;
      acao.linhaLog = "chamada de voz com " + nomeAtendente + " encerrada (" + motivo +
                      "), duração " + xaDuracao(agora);
      if (novasOfertas > 0)
        acao.linhaLog += ", " + std::to_string(novasOfertas) + " reconexão(ões)";
      break;
    case EstadoVoz::VozLivre:
      break;
  }
  acao.textoStatus = texto;
  // Must come last: the id, name and duration above are read from the fields it clears. The action
  // keeps the old id, so signals appended by the caller still belong to the ended call.
  xZerar();
  return acao;
}

// Leaves chamadoId and nomeAtendente alone, since they were set when ringing or calling began. The
// wait for audio starts at the same moment as the duration.
void MaquinaVoz::xEntrarEmChamada(int64_t agora) {
  estado = EstadoVoz::VozEmChamada;
  inicioConversa = agora;
  marcaConexao = agora;
  proximaOferta = 0;
  novasOfertas = 0;
  conectado = false;
  jaConectou = false;
  mudo = false;
  atendenteNoMudo = false;
  semMicrofone = false;
}

// Works only from the free state, so a second press cannot restart the 40 s limit.
AcaoVoz MaquinaVoz::xoLigar(int64_t id, const std::string& nome, int64_t agora) {
  if (estado != EstadoVoz::VozLivre || id <= 0) return {};
  estado = EstadoVoz::VozLigando;
  chamadoId = id;
  nomeAtendente = nome;
  inicioToque = agora;
  AcaoVoz acao;
  acao.chamadoId = id;
  acao.sinais.push_back(xoSinal(TipoSinal::chamar));
  acao.limparStatus = true;
  acao.atualizar = true;
  acao.linhaLog = "ligando para " + nome + " (chamado " + std::to_string(id) + ")";
  return acao;
}

// The signal is appended after iniciarMotor is set, yet it goes out first: the caller's fixed
// order puts signals ahead of the engine start.
AcaoVoz MaquinaVoz::xoAtender(int64_t agora) {
  if (estado != EstadoVoz::VozTocando) return {};
  AcaoVoz acao = xoComecarChamada(agora);
  acao.sinais.push_back(xoSinal(TipoSinal::atender));
  acao.linhaLog = "chamada de voz com " + nomeAtendente + " atendida (chamado " +
                  std::to_string(chamadoId) + ")";
  return acao;
}

AcaoVoz MaquinaVoz::xoRecusar() {
  if (estado != EstadoVoz::VozTocando) return {};
  // The time can be 0 because only a running call computes a duration. The general log line is
  // replaced below.
  AcaoVoz acao = xoTerminar("Chamada de voz recusada.", "recusada pelo cliente", 0);
  acao.linhaLog = "chamada de voz recusada pelo cliente";
  acao.sinais.push_back(xoSinal(TipoSinal::recusar));
  return acao;
}

AcaoVoz MaquinaVoz::xoDesligar(int64_t agora) {
  AcaoVoz acao;
  switch (estado) {
    case EstadoVoz::VozTocando:
      return xoRecusar();
    case EstadoVoz::VozLigando:
      acao = xoTerminar("Ligação cancelada.", "cancelada pelo cliente", agora);
      break;
    case EstadoVoz::VozEmChamada:
      acao = xoTerminar("Chamada de voz encerrada (" + xaDuracao(agora) + ").",
                        "o cliente desligou", agora);
      break;
    case EstadoVoz::VozLivre:
      return {};
  }
  acao.sinais.push_back(xoSinal(TipoSinal::desligar));
  return acao;
}

AcaoVoz MaquinaVoz::xoAlternarMudo() {
  // xoAoSemMicrofone has already forced the mute on; refusing the toggle keeps it on for the rest
  // of the call.
  if (estado != EstadoVoz::VozEmChamada || semMicrofone) return {};
  mudo = !mudo;
  AcaoVoz acao;
  acao.chamadoId = chamadoId;
  acao.sinais.push_back(xoSinal(TipoSinal::mudo, mudo));
  acao.aplicarMudo = true;
  acao.atualizar = true;
  return acao;
}

AcaoVoz MaquinaVoz::xoAoSemMicrofone() {
  if (estado != EstadoVoz::VozEmChamada || semMicrofone) return {};
  semMicrofone = true;
  AcaoVoz acao;
  acao.chamadoId = chamadoId;
  acao.atualizar = true;
  acao.linhaLog = "chamada de voz: sem microfone neste computador; segue só ouvindo";
  // If the user had already muted, xoAlternarMudo has asked for both the signal and the engine
  // change, so neither is repeated.
  if (!mudo) {
    mudo = true;
    acao.sinais.push_back(xoSinal(TipoSinal::mudo, true));
    acao.aplicarMudo = true;
  }
  return acao;
}

AcaoVoz MaquinaVoz::xoAoSinal(int64_t id, const std::string& nome, const DadosVoz& dados,
                              int64_t agora) {
  const TipoSinal tipo = xoTipoSinal(dados.tipo);
  const bool ativo = dados.ativo;
  const std::string& motivo = dados.motivo;
  if (id <= 0) return {};

  // Handled before the id check below, because a new call may carry another id and arrive in any
  // state. A repeat for the call already ringing is ignored, so it neither restarts the tone nor
  // extends the 40 s limit.
  if (tipo == TipoSinal::chamar) {
    if (estado == EstadoVoz::VozTocando && chamadoId == id) return {};
    // A new call from the attendant replaces whatever runs, without telling her.
    AcaoVoz acao;
    // The ending's flags stay in the action. If another call was ringing, pararToque and tocar are
    // both set, and the caller's order stops the old tone before starting the new one; a running
    // call likewise keeps encerrarMotor.
    if (estado != EstadoVoz::VozLivre) acao = xoTerminar("", "nova chamada da atendente", agora);
    estado = EstadoVoz::VozTocando;
    chamadoId = id;
    nomeAtendente = nome;
    inicioToque = agora;
    acao.chamadoId = id;
    acao.tocar = true;
    acao.atualizar = true;
    acao.textoStatus.clear();
    if (!acao.linhaLog.empty()) acao.linhaLog += "; ";
    acao.linhaLog += "chamada de voz recebida de " + nome + " (chamado " + std::to_string(id) + ")";
    return acao;
  }

  if (estado == EstadoVoz::VozLivre || id != chamadoId) return {};

  const std::string duracao = xaDuracao(agora);
  switch (estado) {
    case EstadoVoz::VozLigando:
      if (tipo == TipoSinal::atender) {
        AcaoVoz acao = xoComecarChamada(agora);
        acao.linhaLog = "ligação para " + nomeAtendente + " atendida (chamado " +
                        std::to_string(chamadoId) + ")";
        return acao;
      }
      if (tipo == TipoSinal::recusar)
        return xoTerminar("A atendente não pode atender agora.", "recusada pela atendente", agora);
      // An empty motivo is taken as the attendant hanging up herself; a filled one is logged as
      // the server's reason, and atendenteOcupada also gets its own status text.
      if (tipo == TipoSinal::desligar) {
        if (motivo == "atendenteOcupada")
          return xoTerminar("A atendente está em outra chamada.", "servidor: atendenteOcupada",
                            agora);
        return xoTerminar("Chamada de voz não atendida.",
                          motivo.empty() ? "desligada pela atendente" : "servidor: " + motivo,
                          agora);
      }
      return {};

    case EstadoVoz::VozTocando:
      if (tipo == TipoSinal::desligar)
        return xoTerminar("Chamada de voz não atendida.",
                          motivo.empty() ? "a atendente desistiu" : "servidor: " + motivo, agora);
      return {};

    case EstadoVoz::VozEmChamada:
      if (tipo == TipoSinal::desligar) {
        if (motivo == "quedaAtendente")
          return xoTerminar(
              "Chamada de voz encerrada: a atendente perdeu a conexão (" + duracao + ").",
              "servidor: quedaAtendente", agora);
        if (!motivo.empty())
          return xoTerminar("Chamada de voz encerrada (" + duracao + ").", "servidor: " + motivo,
                            agora);
        return xoTerminar(nomeAtendente + " encerrou a chamada de voz (" + duracao + ").",
                          "a atendente desligou", agora);
      }
      // These pass to the engine without changing the machine, and only during a running call;
      // while ringing or calling they are dropped.
      if (tipo == TipoSinal::resposta || tipo == TipoSinal::candidato) {
        AcaoVoz acao;
        acao.chamadoId = chamadoId;
        acao.repassarAoMotor = true;
        return acao;
      }
      if (tipo == TipoSinal::mudo && ativo != atendenteNoMudo) {
        atendenteNoMudo = ativo;
        AcaoVoz acao;
        acao.chamadoId = chamadoId;
        acao.atualizar = true;
        return acao;
      }
      return {};

    case EstadoVoz::VozLivre:
      break;
  }
  return {};
}

// Only an unanswered outgoing call ends here; in a running call the refusal is ignored. No
// desligar is sent.
AcaoVoz MaquinaVoz::xoAoErroServidor(int64_t id, int64_t agora) {
  if (estado != EstadoVoz::VozLigando || id <= 0 || id != chamadoId) return {};
  return xoTerminar("Não foi possível ligar agora — a atendente está indisponível.",
                    "servidor recusou o chamar (sinalVozInvalido)", agora);
}

AcaoVoz MaquinaVoz::xoAoConexao(bool audioConectado, int64_t agora) {
  if (estado != EstadoVoz::VozEmChamada) return {};
  if (!audioConectado) return xoFalhaConexao(agora);
  AcaoVoz acao;
  acao.chamadoId = chamadoId;
  // Only the change to connected is logged and redrawn. A repeated report leaves just the call id,
  // which xoOuPadrao turns into the default action.
  if (!conectado) {
    acao.linhaLog =
        jaConectou ? "chamada de voz: áudio reconectado" : "chamada de voz: áudio conectado";
    acao.atualizar = true;
  }
  conectado = true;
  jaConectou = true;
  proximaOferta = 0;
  novasOfertas = 0;
  return xoOuPadrao(acao);
}

// The audio is down (reported, or not up in time): plan a new offer, or give
// up once the new offers since the audio was last up are used.
AcaoVoz MaquinaVoz::xoFalhaConexao(int64_t agora) {
  AcaoVoz acao;
  acao.chamadoId = chamadoId;
  acao.atualizar = conectado;
  conectado = false;
  // The drop is already being handled, and repeated reports must not push the planned offer back.
  if (proximaOferta != 0) return xoOuPadrao(acao);
  // Offers are counted when the tick makes them, not here. If audio never comes up after an answer
  // at 0 s and the engine reports nothing, the waits run out at about 20, 43 and 66 s, offers
  // follow at 23, 46 and 69 s, and the call ends at about 89 s.
  if (novasOfertas < kMaximoNovasOfertas) {
    proximaOferta = agora + kAtrasoOfertaMs;
    acao.linhaLog = "chamada de voz: conexão de áudio caiu; nova oferta em " +
                    std::to_string(kAtrasoOfertaMs / 1000) + " s";
    return acao;
  }
  acao = xoTerminar("Chamada de voz encerrada: a conexão de áudio caiu (" + xaDuracao(agora) + ").",
                    "conexão de áudio perdida depois de " + std::to_string(kMaximoNovasOfertas) +
                        " novas ofertas",
                    agora);
  acao.sinais.push_back(xoSinal(TipoSinal::desligar));
  return acao;
}

AcaoVoz MaquinaVoz::xoAoTique(int64_t agora) {
  switch (estado) {
    case EstadoVoz::VozTocando:
      // A ringing call that times out sends nothing, while an unanswered outgoing call also sends
      // desligar.
      if (agora - inicioToque > kLimiteToqueMs)
        return xoTerminar("Chamada de voz não atendida.", "sem resposta do servidor", agora);
      return {};
    case EstadoVoz::VozLigando:
      if (agora - inicioToque > kLimiteToqueMs) {
        AcaoVoz acao =
            xoTerminar("Chamada de voz não atendida.",
                       "sem resposta em " + std::to_string(kLimiteToqueMs / 1000) + " s", agora);
        acao.sinais.push_back(xoSinal(TipoSinal::desligar));
        return acao;
      }
      return {};
    case EstadoVoz::VozEmChamada: {
      // The wait is not checked while an offer is planned: with the old mark still in place,
      // xoFalhaConexao would return early on each tick and the offer below would never be made.
      if (proximaOferta == 0 && !conectado && agora - marcaConexao > kLimiteConexaoMs)
        return xoFalhaConexao(agora);
      AcaoVoz acao;
      acao.chamadoId = chamadoId;
      acao.atualizar = true;  // the duration moves every second
      if (proximaOferta != 0 && agora >= proximaOferta) {
        ++novasOfertas;
        // Gives this offer its own 20 s wait; with the old mark the next tick could count it as
        // failed at once.
        marcaConexao = agora;
        proximaOferta = 0;
        acao.refazerConexao = true;
        acao.linhaLog = "chamada de voz: nova oferta (" + std::to_string(novasOfertas) + "/" +
                        std::to_string(kMaximoNovasOfertas) + ")";
      }
      return acao;
    }
    case EstadoVoz::VozLivre:
      return {};
  }
  return {};
}

// Ending an unanswered call leaves the status text unchanged, while a running one shows its
// duration.
AcaoVoz MaquinaVoz::xoEncerrarSemAviso(const std::string& motivo, int64_t agora) {
  switch (estado) {
    case EstadoVoz::VozTocando:
    case EstadoVoz::VozLigando:
      return xoTerminar("", motivo, agora);
    case EstadoVoz::VozEmChamada:
      return xoTerminar("Chamada de voz encerrada (" + xaDuracao(agora) + ").", motivo, agora);
    case EstadoVoz::VozLivre:
      return {};
  }
  return {};
}

// Sets no id or name, so both must already be in the fields, as they are after ringing or calling.
AcaoVoz MaquinaVoz::xoComecarChamada(int64_t agora) {
  xEntrarEmChamada(agora);
  AcaoVoz acao;
  acao.chamadoId = chamadoId;
  acao.pararToque = true;
  acao.iniciarMotor = true;
  acao.atualizar = true;
  return acao;
}

}  // namespace vantor
