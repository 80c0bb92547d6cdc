#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/sessao/RoteadorMensagens.h"

namespace vantor {
namespace {

MensagemServidor xoMensagem(TipoMensagem tipo, std::string codigo = {}) {
  MensagemServidor m;
  m.tipo = tipo;
  m.codigo = std::move(codigo);
  return m;
}

class Roteador : public ::testing::Test {
 protected:
  RoteadorMensagens::Tratador xoAnotar(const std::string& nome) {
    return [this, nome](const MensagemServidor& m) {
      ordem.push_back(nome + ":" + std::to_string(static_cast<int>(m.tipo)) + m.codigo);
    };
  }
  RoteadorMensagens roteador;
  std::vector<std::string> ordem;
};

TEST_F(Roteador, CadaTipoChegaASeusTratadoresNaOrdemDoRegistro) {
  roteador.xRegistrar(TipoMensagem::sinalVoz, xoAnotar("voz"));
  roteador.xRegistrar(TipoMensagem::mensagemChat, xoAnotar("chat"));
  roteador.xRegistrar(TipoMensagem::sinalVoz, xoAnotar("gravacao"));

  EXPECT_TRUE(roteador.xlEntregar(xoMensagem(TipoMensagem::sinalVoz)));
  EXPECT_TRUE(roteador.xlEntregar(xoMensagem(TipoMensagem::mensagemChat)));
  // A type nobody registered runs nothing and says so.
  EXPECT_FALSE(roteador.xlEntregar(xoMensagem(TipoMensagem::pedidoGravacao)));
  EXPECT_EQ(ordem, (std::vector<std::string>{"voz:7", "gravacao:7", "chat:11"}));
}

TEST_F(Roteador, ErrosVaoPeloCodigoExatoOuPeloComeco) {
  roteador.xRegistrarErro("sinalVozInvalido", xoAnotar("voz"));
  roteador.xRegistrarErrosComPrefixo("chat", xoAnotar("chat"));
  // "erro" by type would take every code: it is not registered.
  roteador.xRegistrar(TipoMensagem::erro, xoAnotar("todos"));
  roteador.xRegistrar(TipoMensagem::avaliacaoRegistrada, xoAnotar("avaliacao"));

  struct Caso {
    std::string codigo;
    bool entregue;
  };
  for (const Caso& c : std::vector<Caso>{{"sinalVozInvalido", true},
                                         {"sinalVozInvalidoX", false},  // exact, not a beginning
                                         {"sinalVoz", false},
                                         {"chatLimite", true},
                                         {"chat", true},
                                         {"semChat", false},
                                         {"", false}}) {
    EXPECT_EQ(roteador.xlEntregar(xoMensagem(TipoMensagem::erro, c.codigo)), c.entregue)
        << c.codigo;
  }
  // A code on a message of another type is not an error's code.
  EXPECT_TRUE(roteador.xlEntregar(xoMensagem(TipoMensagem::avaliacaoRegistrada, "chatLimite")));
  EXPECT_EQ(ordem, (std::vector<std::string>{"voz:9sinalVozInvalido", "chat:9chatLimite",
                                             "chat:9chat", "avaliacao:8chatLimite"}));
}

TEST_F(Roteador, ErroQueNinguemPeloCodigoTomaVaiAosRestantes) {
  // Registered first, it still runs only when no handler by code took the
  // message, and never for another type.
  roteador.xRegistrarErrosRestantes(xoAnotar("resto"));
  roteador.xRegistrarErro("sinalVozInvalido", xoAnotar("voz"));
  roteador.xRegistrarErrosComPrefixo("chat", xoAnotar("chat"));

  EXPECT_TRUE(roteador.xlEntregar(xoMensagem(TipoMensagem::erro, "sinalVozInvalido")));
  EXPECT_TRUE(roteador.xlEntregar(xoMensagem(TipoMensagem::erro, "chatLimite")));
  EXPECT_TRUE(roteador.xlEntregar(xoMensagem(TipoMensagem::erro, "chamadoInvalido")));
  EXPECT_TRUE(roteador.xlEntregar(xoMensagem(TipoMensagem::erro)));
  EXPECT_FALSE(roteador.xlEntregar(xoMensagem(TipoMensagem::mensagemChat, "chamadoInvalido")));
  EXPECT_EQ(ordem, (std::vector<std::string>{"voz:9sinalVozInvalido", "chat:9chatLimite",
                                             "resto:9chamadoInvalido", "resto:9"}));
}

TEST_F(Roteador, TodosOsErrosAntesDosOutrosSemSerDestino) {
  // Registered last, it still runs first; it is no destination, so the
  // others decide what is delivered.
  roteador.xRegistrarErro("sinalVozInvalido", xoAnotar("voz"));
  roteador.xRegistrarErrosRestantes(xoAnotar("resto"));
  roteador.xRegistrarTodosErros(xoAnotar("log"));

  EXPECT_TRUE(roteador.xlEntregar(xoMensagem(TipoMensagem::erro, "sinalVozInvalido")));
  EXPECT_TRUE(roteador.xlEntregar(xoMensagem(TipoMensagem::erro, "outro")));
  EXPECT_FALSE(roteador.xlEntregar(xoMensagem(TipoMensagem::ping)));
  EXPECT_EQ(ordem, (std::vector<std::string>{"log:9sinalVozInvalido", "voz:9sinalVozInvalido",
                                             "log:9outro", "resto:9outro"}));

  RoteadorMensagens soLog;
  soLog.xRegistrarTodosErros(xoAnotar("log"));
  EXPECT_FALSE(soLog.xlEntregar(xoMensagem(TipoMensagem::erro, "x")));
  EXPECT_EQ(ordem.back(), "log:9x");
}

TEST_F(Roteador, TratadorQueRegistraOutroDuranteAEntrega) {
  // Registering while a message is handed on (the vector grows under the
  // running handler) must neither crash nor run the new one for that message.
  roteador.xRegistrar(TipoMensagem::ping, [this](const MensagemServidor& m) {
    ordem.push_back("primeiro");
    for (int i = 0; i < 20; ++i) roteador.xRegistrar(m.tipo, xoAnotar("novo"));
  });
  EXPECT_TRUE(roteador.xlEntregar(xoMensagem(TipoMensagem::ping)));
  EXPECT_EQ(ordem, std::vector<std::string>{"primeiro"});
}

}  // namespace
}  // namespace vantor
