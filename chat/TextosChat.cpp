/*
 * Turns chat data into the short Portuguese texts the window shows, and makes two small choices
 * for it: an image type from leading bytes and the next text size. The functions keep no state
 * between calls, so they can be called in any order. The description of an attachment builds on
 * the readable size, and both time formatters pass their numbers through xnResto so that each
 * field keeps its width.
 */
#include "chat/TextosChat.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "base/Validacao.h"
#include "base/ValidacaoSinal.h"

namespace vantor {

std::string xaTamanhoLegivel(int64_t bytes) {
  if (bytes < 0) return "0 bytes";
  if (bytes == 1) return "1 byte";
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  // Adding 512 rounds to the nearest KB: 1536 bytes give 2048 / 1024 = "2 KB", while 1535 give "1
  // KB".
  if (bytes < 1048576) return std::to_string((bytes + 512) / 1024) + " KB";
  double m = static_cast<double>(bytes) / 1048576.0;
  const char* unidade = "MB";
  if (m >= 1024.0) {
    m /= 1024.0;
    unidade = "GB";
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f %s", m, unidade);
  std::string texto = buffer;
  // The decimal comma of Portuguese: 1572864 bytes are formatted as "1.5 MB" and leave as "1,5
  // MB".
  std::replace(texto.begin(), texto.end(), '.', ',');
  return texto;
}

std::string xaDescricaoAnexo(const AnexoChat& anexo) {
  std::string texto = "Anexo: " + anexo.nome + " (" + xaTamanhoLegivel(anexo.tamanho) + ")";
  if (anexo.imagem && anexo.largura > 0 && anexo.altura > 0) {
    texto +=
        " \u2014 imagem " + std::to_string(anexo.largura) + "\u00D7" + std::to_string(anexo.altura);
  }
  return texto;
}

std::string xaTipoImagemPorConteudo(const std::string& bytes) {
  const auto comeca = [&](std::size_t deslocamento, std::string_view assinatura) {
    // The length is tested first because substr throws when the offset lies past the end.
    return bytes.size() >= deslocamento + assinatura.size() &&
           std::string_view(bytes).substr(deslocamento, assinatura.size()) == assinatura;
  };
  using namespace std::string_view_literals;
  if (comeca(0, "\x89PNG\r\n\x1A\n"sv)) return "png";
  if (comeca(0, "\xFF\xD8\xFF"sv)) return "jpg";
  if (comeca(0, "GIF87a"sv) || comeca(0, "GIF89a"sv)) return "gif";
  // RIFF is a container that other formats use too, so the name at byte 8 must match as well; the
  // four bytes between are a length and are skipped.
  if (bytes.size() >= 12 && comeca(0, "RIFF"sv) && comeca(8, "WEBP"sv)) return "webp";
  return "";
}

namespace {

// A remainder that is never negative, so that odd inputs still give digits.
int xnResto(int valor, int modulo) {
  const int r = valor % modulo;
  return r < 0 ? r + modulo : r;
}

}  // namespace

std::string xaHoraChat(const DataIso& data) {
  int hora = data.hora;
  int minuto = data.minuto;
  if (data.temFuso) {
    const auto instante = static_cast<std::time_t>(xnSegundosUtc(data));
    std::tm local{};
    // When the conversion fails, the hour and minute as received stay in use.
    if (localtime_r(&instante, &local)) {
      hora = local.tm_hour;
      minuto = local.tm_min;
    }
  }
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d", xnResto(hora, 24), xnResto(minuto, 60));
  return buffer;
}

std::string xaNomePrint(int ano, int mes, int dia, int hora, int minuto, int segundo) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "print-%04d%02d%02d-%02d%02d%02d.png", xnResto(ano, 10000),
                xnResto(mes, 100), xnResto(dia, 100), xnResto(hora, 100), xnResto(minuto, 100),
                xnResto(segundo, 100));
  return buffer;
}

int xnProximoTamanhoFonteChat(int atual, int direcao) {
  constexpr int kUltimo = static_cast<int>(TamanhosFonteChat.size()) - 1;
  int indice = 1;
  for (int i = 0; i <= kUltimo; ++i) {
    if (TamanhosFonteChat[i] == atual) indice = i;
  }
  if (direcao > 0) ++indice;
  if (direcao < 0) --indice;
  // At either end of the table the same size comes back; JanelaChat relies on this to see that no
  // further step exists.
  return TamanhosFonteChat[std::clamp(indice, 0, kUltimo)];
}

}  // namespace vantor
