#include <gtest/gtest.h>

#include "app/partes/AgendaConsultaVersao.h"

namespace vantor {
namespace {

TEST(AgendaConsultaVersao, PrimeiraEm20sDepoisACada6HorasNuncaDuasJuntas) {
  AgendaConsultaVersao agenda;
  // Without the connection nothing is scheduled.
  EXPECT_FALSE(agenda.xlConsultarAgora(1000, false, false));
  EXPECT_EQ(agenda.xnProxima(), 0);
  // The first authenticated tick only schedules.
  std::int64_t agora = 5000;
  EXPECT_FALSE(agenda.xlConsultarAgora(agora, true, false));
  EXPECT_EQ(agenda.xnProxima(), agora + 20000);
  agora += 19999;
  EXPECT_FALSE(agenda.xlConsultarAgora(agora, true, false));
  agora += 1;
  // A query still runs: try on the next tick.
  EXPECT_FALSE(agenda.xlConsultarAgora(agora, true, true));
  EXPECT_TRUE(agenda.xlConsultarAgora(agora, true, false));
  EXPECT_EQ(agenda.xnProxima(), agora + 21600000);
  EXPECT_FALSE(agenda.xlConsultarAgora(agora + 1000, true, false));
  // A fall of the connection keeps the schedule.
  EXPECT_FALSE(agenda.xlConsultarAgora(agora + 21600000, false, false));
  EXPECT_TRUE(agenda.xlConsultarAgora(agora + 21600000, true, false));
}

}  // namespace
}  // namespace vantor
