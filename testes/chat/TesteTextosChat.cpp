/*
 * Checks the short texts and small choices of the chat window: sizes, times, attachment lines,
 * image types, screenshot names and font steps. Most are plain tables of input and result. The
 * time tests need a fixture, because local time depends on the TZ variable, which the whole
 * process shares.
 */
#include "chat/TextosChat.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace vantor {
namespace {

// Kilobytes round to the nearest, halves up: 1535 gives 1 KB and 1536 gives 2 KB. The unit is
// chosen before rounding, so 1048575 shows as 1024 KB and not as 1,0 MB. Negative sizes count as
// 0.
TEST(TextosChat, TamanhoLegivel) {
  const struct {
    int64_t bytes;
    const char* texto;
  } casos[] = {
      {-5, "0 bytes"},        {INT64_MIN, "0 bytes"}, {0, "0 bytes"},
      {1, "1 byte"},          {2, "2 bytes"},         {512, "512 bytes"},
      {1023, "1023 bytes"},   {1024, "1 KB"},         {1535, "1 KB"},
      {1536, "2 KB"},         {1048064, "1024 KB"},   {1048575, "1024 KB"},
      {1048576, "1,0 MB"},    {1572864, "1,5 MB"},    {20971520, "20,0 MB"},
      {1073741824, "1,0 GB"}, {3221225472, "3,0 GB"}, {INT64_MAX, "8589934592,0 GB"},
  };
  for (const auto& c : casos) EXPECT_EQ(xaTamanhoLegivel(c.bytes), c.texto) << c.bytes;
}

// Runs the test body with a fixed time zone and puts the old one back.
class HoraChat : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied because setenv may invalidate the pointer from getenv. The optional
    // stays empty if TZ was not set, so that TearDown removes it instead of leaving it blank.
    if (const char* tz = std::getenv("TZ")) antigo = tz;
    // POSIX counts this offset westwards, so a positive 3 means UTC-3.
    setenv("TZ", "<-03>3", 1);  // three hours behind UTC, no summer time
    tzset();
  }
  void TearDown() override {
    if (antigo) {
      setenv("TZ", antigo->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::optional<std::string> antigo;
};

DataIso xoData(int hora, int minuto, bool temFuso = false, int minutosFuso = 0) {
  DataIso d;
  d.ano = 2024;
  d.mes = 3;
  d.dia = 1;
  d.hora = hora;
  d.minuto = minuto;
  d.temFuso = temFuso;
  d.minutosFuso = minutosFuso;
  return d;
}

TEST_F(HoraChat, SemFusoMostraComoRecebido) {
  EXPECT_EQ(xaHoraChat(xoData(9, 5)), "09:05");
  EXPECT_EQ(xaHoraChat(xoData(0, 0)), "00:00");
  EXPECT_EQ(xaHoraChat(xoData(23, 59)), "23:59");
}

// The offset is in minutes east of UTC: 12:30 at +120 is 10:30 UTC and 07:30 here. 23:00 at -330
// is 04:30 UTC on the next day, so 01:30.
TEST_F(HoraChat, ComFusoConverteParaAHoraLocal) {
  EXPECT_EQ(xaHoraChat(xoData(12, 0, true, 0)), "09:00");      // "Z"
  EXPECT_EQ(xaHoraChat(xoData(12, 30, true, 120)), "07:30");   // +02:00
  EXPECT_EQ(xaHoraChat(xoData(1, 15, true, 0)), "22:15");      // the day before, locally
  EXPECT_EQ(xaHoraChat(xoData(21, 45, true, -180)), "21:45");  // already local
  EXPECT_EQ(xaHoraChat(xoData(23, 0, true, -330)), "01:30");   // -05:30, the next day
}

TEST(TextosChat, DescricaoDoAnexo) {
  AnexoChat a;
  a.nome = "foto.png";
  a.tamanho = 1572864;
  a.imagem = true;
  a.largura = 1920;
  a.altura = 1080;
  EXPECT_EQ(xaDescricaoAnexo(a),
            "Anexo: foto.png (1,5 MB) \u2014 imagem 1920\u00D7"
            "1080");

  a.altura = 0;  // a side unknown: no dimensions
  EXPECT_EQ(xaDescricaoAnexo(a), "Anexo: foto.png (1,5 MB)");

  a.altura = 1080;
  a.imagem = false;  // dimensions only for images
  a.nome = "relatório.pdf";
  a.tamanho = 1;
  EXPECT_EQ(xaDescricaoAnexo(a), "Anexo: relatório.pdf (1 byte)");
}

// The s suffix keeps the NULs of the RIFF cases, whose four size bytes are ignored; "WEBP" must
// follow them, so "WAVE" is refused.
TEST(TextosChat, TipoDeImagemPeloConteudo) {
  using namespace std::string_literals;
  const struct {
    std::string bytes;
    const char* tipo;
  } casos[] = {
      {"\x89PNG\r\n\x1A\n"s, "png"},
      {"\x89PNG\r\n\x1A"s, ""},  // 7 bytes
      {"\xFF\xD8\xFF"s, "jpg"},
      {"\xFF\xD8"s, ""},
      {"GIF87a"s, "gif"},
      {"GIF89a...."s, "gif"},
      {"GIF88a"s, ""},
      {"GIF87"s, ""},
      {"RIFF\0\0\0\0WEBP"s, "webp"},
      {"RIFF\0\0\0\0WEBPVP8 "s, "webp"},
      {"RIFF\0\0\0\0WAVE"s, ""},
      {"RIFF\0\0\0\0WEB"s, ""},
      {"<svg xmlns=...>"s, ""},
      {""s, ""},
  };
  for (const auto& c : casos) EXPECT_EQ(xaTipoImagemPorConteudo(c.bytes), c.tipo) << c.bytes;
}

// Fields are cut to their last digits and not checked as a date: 12025 becomes 2025 and minute 160
// becomes 60. The name keeps its length that way.
TEST(TextosChat, NomeDoPrint) {
  EXPECT_EQ(xaNomePrint(2024, 3, 7, 9, 5, 0), "print-20240307-090500.png");
  EXPECT_EQ(xaNomePrint(12025, 112, 131, 123, 160, 199), "print-20251231-236099.png");
  EXPECT_EQ(xaNomePrint(-1, -1, 0, 0, 0, 0), "print-99999900-000000.png");  // never a minus sign
}

// The steps are 85, 100, 115, 135 and 160, and only the sign of the direction counts. A size off
// the list is treated as 100, so 90 going up gives 115.
TEST(TextosChat, ProximoTamanhoDaFonte) {
  const struct {
    int atual, direcao, esperado;
  } casos[] = {
      {85, -1, 85},  {85, 1, 100},  {100, 0, 100},       {100, 1, 115},
      {135, 5, 160}, {160, 1, 160}, {160, -7, 135},      {70, -3, 85},
      {90, 1, 115},  {90, 0, 100},  {115, INT_MIN, 100}, {115, INT_MAX, 135},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(xnProximoTamanhoFonteChat(c.atual, c.direcao), c.esperado)
        << c.atual << " " << c.direcao;
  }
}

}  // namespace
}  // namespace vantor
