/*
 * Reads time texts into DataIso, turns them into UTC seconds and decides which WebRTC signals may
 * be sent. The time reader checks digits and separators before converting anything, and fills the
 * caller's record only once the whole text has passed. The signal validators turn the kind into a
 * TipoSinal and then require each field that the kind does not use to be empty or false. Screen
 * and voice signals share the same limits for SDP and candidate texts.
 */
#include "base/ValidacaoSinal.h"

#include "base/TipoSinal.h"

#include "base/Texto.h"
#include "base/Validacao.h"

namespace vantor {

namespace {

// Checks nothing itself: the range must already have passed xlDigitosEm. Callers here convert at
// most four digits, far from overflowing.
int32_t xnDigitos(const std::string& texto, std::size_t inicio, std::size_t quantos) {
  int32_t valor = 0;
  for (std::size_t i = inicio; i < inicio + quantos; ++i) valor = valor * 10 + (texto[i] - '0');
  return valor;
}

// An SDP spans several lines, so CR, LF and TAB pass here, while xlTextoCandidato refuses them.
bool xlTextoSdp(const std::string& texto) {
  for (char c : texto) {
    const auto b = static_cast<unsigned char>(c);
    if (!((b >= 0x20 && b <= 0x7E) || b == '\t' || b == '\n' || b == '\r')) return false;
  }
  return true;
}

bool xlTextoCandidato(const std::string& texto) {
  for (char c : texto) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b > 0x7E) return false;
  }
  return true;
}

bool xlSdpDeSinal(const std::string& sdp) {
  return !sdp.empty() && sdp.size() <= 20000 && xlTextoSdp(sdp);
}

// Both texts may be empty; WebRTC uses an empty candidate to mark the end of the candidates.
bool xlCandidatoDeSinal(const std::string& candidato, const std::string& mid) {
  return candidato.size() <= 1000 && xlTextoCandidato(candidato) && mid.size() <= 64 &&
         xlTextoCandidato(mid);
}

}  // namespace

bool xlLerDataIso(const std::string& texto, DataIso& saida) {
  const std::size_t n = texto.size();
  // The 19 bytes up to the seconds make every fixed index below exist. The longest form that can
  // pass takes 35: 19, a dot with 9 digits, and a 6-byte zone.
  if (n < 19 || n > 40) return false;
  if (!xlDigitosEm(texto, 0, 4) || texto[4] != '-' || !xlDigitosEm(texto, 5, 2) ||
      texto[7] != '-' || !xlDigitosEm(texto, 8, 2) || (texto[10] != 'T' && texto[10] != ' ') ||
      !xlDigitosEm(texto, 11, 2) || texto[13] != ':' || !xlDigitosEm(texto, 14, 2) ||
      texto[16] != ':' || !xlDigitosEm(texto, 17, 2)) {
    return false;
  }
  DataIso data;
  data.ano = xnDigitos(texto, 0, 4);
  data.mes = xnDigitos(texto, 5, 2);
  data.dia = xnDigitos(texto, 8, 2);
  data.hora = xnDigitos(texto, 11, 2);
  data.minuto = xnDigitos(texto, 14, 2);
  data.segundo = xnDigitos(texto, 17, 2);
  // February always allows the 29th: the day is checked against the month
  // alone, never against the year.
  static constexpr int32_t kDiasMes[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month range must be tested before kDiasMes is indexed with it. Second 60 is accepted, as
  // in a leap second.
  if (data.ano < 2000 || data.mes < 1 || data.mes > 12 || data.dia < 1 ||
      data.dia > kDiasMes[data.mes - 1] || data.hora > 23 || data.minuto > 59 ||
      data.segundo > 60) {
    return false;
  }

  std::size_t i = 19;
  if (i < n && texto[i] == '.') {
    ++i;
    const std::size_t inicioFracao = i;
    while (i < n && xlDigito(static_cast<unsigned char>(texto[i]))) ++i;
    // The fraction is only counted, never stored, so times that differ in it alone give the same
    // record. A dot without digits is refused.
    const std::size_t digitos = i - inicioFracao;
    if (digitos < 1 || digitos > 9) return false;
  }

  // The number of bytes left selects the zone form: 0 for none, 1 for "Z", 5 for "+HHMM", 6 for
  // "+HH:MM".
  const std::size_t resto = n - i;
  if (resto == 0) {
    data.temFuso = false;
    data.minutosFuso = 0;
  } else if (resto == 1) {
    if (texto[i] != 'Z') return false;
    data.temFuso = true;
    data.minutosFuso = 0;
  } else if (resto == 5 || resto == 6) {
    const char sinal = texto[i];
    if (sinal != '+' && sinal != '-') return false;
    if (!xlDigitosEm(texto, i + 1, 2)) return false;
    const std::size_t inicioMinutos = resto == 6 ? i + 4 : i + 3;
    if (resto == 6 && texto[i + 3] != ':') return false;
    if (!xlDigitosEm(texto, inicioMinutos, 2)) return false;
    const int32_t horas = xnDigitos(texto, i + 1, 2);
    const int32_t minutos = xnDigitos(texto, inicioMinutos, 2);
    if (horas > 14 || minutos > 59) return false;
    data.temFuso = true;
    // The sign applies to hours and minutes together: "-03:30" gives -(3 * 60 + 30) = -210.
    data.minutosFuso = (horas * 60 + minutos) * (sinal == '-' ? -1 : 1);
  } else {
    return false;
  }
  saida = data;
  return true;
}

std::int64_t xnSegundosUtc(const DataIso& data) {
  // Days from 1970-01-01 in the proleptic Gregorian calendar, on eras of
  // 400 years (146097 days).
  std::int64_t ano = data.ano;
  const std::int64_t mes = data.mes;
  // Years are counted from March, which puts the leap day at the end; January and February belong
  // to the year before.
  ano -= mes <= 2 ? 1 : 0;
  // Division truncates toward zero, so a negative year is shifted by 399 to round down.
  const std::int64_t era = (ano >= 0 ? ano : ano - 399) / 400;
  const std::int64_t anoDaEra = ano - era * 400;
  const std::int64_t diaDoAno = (153 * (mes + (mes > 2 ? -3 : 9)) + 2) / 5 + data.dia - 1;
  const std::int64_t diaDaEra = anoDaEra * 365 + anoDaEra / 4 - anoDaEra / 100 + diaDoAno;
  // 719468 is the number of days from 0000-03-01 to 1970-01-01. For 2000-03-01, era is 5 and
  // diaDaEra 0, giving 730485 - 719468 = 11017.
  const std::int64_t dias = era * 146097 + diaDaEra - 719468;
  // The offset is subtracted because local time runs ahead of UTC in a positive zone: 12:00 at
  // +02:00 is 10:00 UTC.
  return dias * 86400 + static_cast<std::int64_t>(data.hora) * 3600 +
         static_cast<std::int64_t>(data.minuto) * 60 + data.segundo -
         static_cast<std::int64_t>(data.minutosFuso) * 60;
}

bool xlCandidatoUdp(const std::string& linha) {
  std::string texto = linha;
  if (xlComecaCom(texto, "a=")) texto.erase(0, 2);
  if (!xlComecaCom(texto, "candidate:")) return false;
  // The transport is the third field, between the second and third blanks: "candidate:1 1 UDP
  // 2122..." yields "UDP". A line that ends right after the transport has no third blank and is
  // refused.
  const std::size_t primeiro = texto.find(' ');
  if (primeiro == std::string::npos) return false;
  const std::size_t segundo = texto.find(' ', primeiro + 1);
  if (segundo == std::string::npos) return false;
  const std::size_t terceiro = texto.find(' ', segundo + 1);
  if (terceiro == std::string::npos) return false;
  return xaMinusculas(texto.substr(segundo + 1, terceiro - segundo - 1)) == "udp";
}

bool xlDadosSinalValidos(const DadosSinal& s) {
  switch (xoTipoSinal(s.tipo)) {
    case TipoSinal::pronto:
    case TipoSinal::fim:
    case TipoSinal::retransmitindo:
      return s.sdp.empty() && s.candidato.empty() && s.mid.empty();
    case TipoSinal::oferta:
    case TipoSinal::resposta:
      return xlSdpDeSinal(s.sdp) && s.candidato.empty() && s.mid.empty();
    case TipoSinal::candidato:
      return s.sdp.empty() && xlCandidatoDeSinal(s.candidato, s.mid);
    // Refuses unknown texts and the kinds not listed above, including those of a voice call.
    default:
      return false;
  }
}

bool xlDadosVozValidos(const DadosVoz& v) {
  // The client never gives a reason, and never sends "resposta": in a voice
  // call it always makes the offer.
  if (!v.motivo.empty()) return false;
  const bool semTextos = v.sdp.empty() && v.candidato.empty() && v.mid.empty();
  switch (xoTipoSinal(v.tipo)) {
    case TipoSinal::chamar:
    case TipoSinal::atender:
    case TipoSinal::recusar:
    case TipoSinal::desligar:
      return semTextos && !v.ativo;
    case TipoSinal::mudo:
      // The one kind where ativo may take either value, since it carries the state being
      // announced.
      return semTextos;
    case TipoSinal::oferta:
      return xlSdpDeSinal(v.sdp) && v.candidato.empty() && v.mid.empty() && !v.ativo;
    case TipoSinal::candidato:
      return v.sdp.empty() && xlCandidatoDeSinal(v.candidato, v.mid) && !v.ativo;
    default:
      return false;
  }
}

}  // namespace vantor
