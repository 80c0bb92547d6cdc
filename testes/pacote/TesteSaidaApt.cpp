// What the customer reads of a failed install: apt's and dpkg's error
// lines with dpkg's reasons, never their progress; a package system held by
// another program is told apart.

#include <gtest/gtest.h>

#include <string>

#include "pacote/SaidaApt.h"

namespace vantor::testes {
namespace {

// Passes captured apt and dpkg output to xaErrosApt and xlSistemaPacotesOcupado and checks the
// summary and the busy verdict. Error lines are joined with " / ", and the indented reason under a
// dpkg error is kept without its indent, while the "Errors were encountered" line and the path
// below it are dropped. Without an error line the last line that is not progress is used, or an
// empty text if there is none. With seven errors the last five remain, E: 3 to E: 7.
TEST(SaidaApt, SoAsLinhasDeErro) {
  struct Caso {
    const char* nome;
    std::string saida;
    std::string esperado;
  };
  // Each element names Caso because a bare nested brace list would give the loop no type to
  // deduce. The samples mix \r and \n since progress is redrawn with \r on one line, and one ends
  // in the middle of a progress line with no line break.
  for (const Caso& caso : {
           Caso{"dpkg morto no meio",
                "Reading package lists...\nBuilding dependency tree...\n"
                "(Reading database ... \r(Reading database ... 5%\r(Reading database ... 100%\r"
                "(Reading database ... 10342 files and directories currently installed.)\n"
                "Preparing to unpack .../pacote.deb ...\nUnpacking suporte-vantor (1.2.2-1~deb12) "
                "over (1.2.1-1~deb12) ...\n"
                "dpkg: error processing archive /run/x/pacote.deb (--unpack):\n"
                " cannot copy extracted data for './usr/bin/SuporteVantor' to "
                "'/usr/bin/SuporteVantor.dpkg-new': File too large\n"
                "Errors were encountered while processing:\n /run/x/pacote.deb\n"
                "E: Sub-process /usr/bin/dpkg returned an error code (1)\n",
                "dpkg: error processing archive /run/x/pacote.deb (--unpack): / cannot copy "
                "extracted data for './usr/bin/SuporteVantor' to '/usr/bin/SuporteVantor.dpkg-new': "
                "File too large / E: Sub-process /usr/bin/dpkg returned an error code (1)"},
           Caso{"apt sem poder começar",
                "E: dpkg was interrupted, you must manually run 'dpkg --configure -a' to correct "
                "the problem. \n",
                "E: dpkg was interrupted, you must manually run 'dpkg --configure -a' to correct "
                "the problem."},
           Caso{"sem linha de erro: a última que não é progresso",
                "Reading package lists...\nSetting up suporte-vantor (1.2.2-1~deb12) ...\r\n"
                "(Reading database ... 45%",
                "Setting up suporte-vantor (1.2.2-1~deb12) ..."},
           Caso{"só progresso", "Reading package lists...\r(Reading database ... 5%\n", ""},
           Caso{"as cinco últimas", "E: 1\nE: 2\nE: 3\nE: 4\nE: 5\nE: 6\nE: 7\n",
                "E: 3 / E: 4 / E: 5 / E: 6 / E: 7"},
       }) {
    SCOPED_TRACE(caso.nome);
    EXPECT_EQ(xaErrosApt(caso.saida), caso.esperado);
    // Failures that must not be taken for a held lock, the interrupted dpkg among them: it asks
    // for a repair, so waiting for another program would not help.
    EXPECT_FALSE(xlSistemaPacotesOcupado(caso.saida));
  }
}

// apt after its wait (DPkg::Lock::Timeout), and dpkg, which does not wait.
TEST(SaidaApt, SistemaOcupado) {
  // Two wordings of the same condition, one from each program; the second has no line starting
  // with "E:", so recognising apt's form alone would miss it.
  for (const char* saida : {
           "Reading package lists...\nE: Could not get lock /var/lib/dpkg/lock-frontend. It is "
           "held by process 4242 (apt-get)\nE: Unable to acquire the dpkg frontend lock "
           "(/var/lib/dpkg/lock-frontend), is another process using it?\n",
           "dpkg: error: dpkg frontend lock was locked by another process with pid 4242\nNote: "
           "removing the lock file is always wrong, can damage the locked area\n",
       }) {
    EXPECT_TRUE(xlSistemaPacotesOcupado(saida)) << saida;
  }
}

}  // namespace
}  // namespace vantor::testes
