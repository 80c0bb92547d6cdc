/*
 * Checks the writer and the reader of .desktop shortcuts against each other and then the reader
 * alone on hand-made texts. What is written must be read back unchanged, and the reader must take
 * its values from the main group of an application entry.
 */
#include "contratante/AtalhoDesktop.h"

#include <gtest/gtest.h>

namespace vantor::testes {
namespace {

using contratante::AtalhoDesktop;

TEST(AtalhoDesktop, WrittenShortcutReadsBackWhole) {
  AtalhoDesktop atalho;
  atalho.nome = "Pirel";
  atalho.comentario = "Sistemas Vantor - Pirel";
  // The arguments hold a space, quotes, a dollar sign, a backslash and a percent sign, which need
  // quoting or escaping in Exec. Comparing comando after reading proves that both directions
  // agree.
  atalho.comando = {"/srv/Meus Apps/pirel/Qbdz64", "--x=\"a\" $HOME\\b", "100%"};
  atalho.pastaTrabalho = "/srv/Meus Apps/pirel";
  atalho.icone = "/srv/Meus Apps/pirel/Qbdz64";
  std::string texto, erro;
  ASSERT_TRUE(contratante::xlEscreverAtalho(atalho, texto, erro));
  EXPECT_NE(texto.find("Exec=\"/srv/Meus Apps/pirel/Qbdz64\" "), std::string::npos) << texto;
  AtalhoDesktop lido;
  ASSERT_TRUE(contratante::xlLerAtalho(texto, lido));
  EXPECT_EQ(lido.nome, atalho.nome);
  EXPECT_EQ(lido.comentario, atalho.comentario);
  EXPECT_EQ(lido.comando, atalho.comando);
  EXPECT_EQ(lido.pastaTrabalho, atalho.pastaTrabalho);
  EXPECT_EQ(lido.icone, atalho.icone);

  // A line break would end the key early, so the writer refuses the name.
  atalho.nome = "duas\nlinhas";
  EXPECT_FALSE(contratante::xlEscreverAtalho(atalho, texto, erro));
}

TEST(AtalhoDesktop, ReadsOnlyTheApplicationEntry) {
  AtalhoDesktop a;
  EXPECT_FALSE(contratante::xlLerAtalho("[Desktop Entry]\nType=Link\nURL=x\n", a));
  EXPECT_FALSE(contratante::xlLerAtalho("Type=Application\nExec=/x\n", a));
  // Reading succeeds with CRLF endings and a leading comment line. The broken Exec leaves the
  // command empty, and neither Exec nor Path of the action group fills the gap.
  ASSERT_TRUE(
      contratante::xlLerAtalho("# c\n[Desktop Entry]\r\nType=Application\r\nExec=/opt/x \"a b\r\n"
                               "[Desktop Action Nova]\nExec=/outro\nPath=/errado\n",
                               a));
  EXPECT_TRUE(a.comando.empty());  // unclosed quote
  EXPECT_TRUE(a.pastaTrabalho.empty());
}

}  // namespace
}  // namespace vantor::testes
