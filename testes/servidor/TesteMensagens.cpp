/*
 * Checks the exact text of the messages a client sends, as built by the xaMsg functions. Each
 * builder returns a JSON object without padding, its keys in byte order, or an empty string when
 * it refuses its arguments; the cases here fix which of the two happens. Texts meet one of three
 * treatments, depending on the field: refused as a whole, cleaned and cut, or replaced by a
 * fallback. The tests share only constants, so they can run in any order. Most compare the whole
 * message, while those on a single field cut its value out of the JSON by searching for its
 * neighbours.
 */
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/LeitorJson.h"
#include "servidor/Mensagens.h"
#include "testes/comum/TextoTeste.h"

namespace vantor {
namespace {

// A well-formed token: 64 hexadecimal digits. The refusal cases drop or add one digit, so its
// length matters.
const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// Two bytes but one character, which shows where a cut falls: 150 copies are 300 bytes, cut to 100
// copies (200 bytes) in the login names but to 127 copies (254 bytes) in a backup error.
const std::string kE = "\xC3\xA9";  // "é", two bytes

using testes::xaRepetir;

// ---------------------------------------------------------------------------
// Ids shared by every builder.

TEST(MensagensCliente, IdsForaDe1a4294967295SaoRecusados) {
  using Construtor = std::function<std::string(std::int64_t)>;
  // All arguments except the id are acceptable, so an empty result can only come from the id. The
  // update message has two rows because it carries two ids, each checked separately.
  // xaMsgEntradaTela is left out because it accepts ids above 4294967295.
  const std::vector<std::pair<const char*, Construtor>> construtores = {
      {"enviarChat", [](std::int64_t id) { return xaMsgEnviarChat(id, "oi", 0); }},
      {"chamarAtendente", [](std::int64_t id) { return xaMsgChamarAtendente(id); }},
      {"avaliarAtendimento", [](std::int64_t id) { return xaMsgAvaliarAtendimento(id, 4, ""); }},
      {"cancelarChamado", [](std::int64_t id) { return xaMsgCancelarChamado(id); }},
      {"progressoBackup", [](std::int64_t id) { return xaMsgProgressoBackup(id, 10); }},
      {"respostaBackup", [](std::int64_t id) { return xaMsgRespostaBackup(id, true); }},
      {"respostaGravacao", [](std::int64_t id) { return xaMsgRespostaGravacao(id, false); }},
      {"pararGravacao", [](std::int64_t id) { return xaMsgPararGravacao(id); }},
      {"erroBackup", [](std::int64_t id) { return xaMsgErroBackup(id, "falhou"); }},
      {"andamentoAtualizacao chamado",
       [](std::int64_t id) {
         return xaMsgAndamentoAtualizacao(id, 1, "ab", "voltar", "erro", 0, "");
       }},
      {"andamentoAtualizacao pedido",
       [](std::int64_t id) {
         return xaMsgAndamentoAtualizacao(1, id, "ab", "voltar", "erro", 0, "");
       }},
      {"resultadoConferencia",
       [](std::int64_t id) { return xaMsgResultadoConferencia(id, "t", true, "r", "d", "x"); }},
  };
  for (const auto& [nome, construir] : construtores) {
    // The values just outside the range also reveal a conversion to 32 bits before the check:
    // 4294967296 would turn into 0 and -1 into 4294967295. INT64_MIN and INT64_MAX are the ends of
    // the parameter's type.
    for (std::int64_t id :
         {std::int64_t{0}, std::int64_t{-1}, std::int64_t{4294967296}, INT64_MIN, INT64_MAX}) {
      EXPECT_EQ(construir(id), "") << nome << " com id " << id;
    }
    for (std::int64_t id : {std::int64_t{1}, std::int64_t{4294967295}}) {
      const std::string texto = construir(id);
      // The colon and comma make the whole number match, not just a part of it. The comma is
      // certain because "tipo" sorts after the id keys, so an id is never the last value.
      EXPECT_NE(texto.find(':' + std::to_string(id) + ','), std::string::npos)
          << nome << " com id " << id << ": " << texto;
    }
  }
}

// Keys come out sorted by name, not in argument order, so adding a key to a message can change its
// place among the others in these literals.
TEST(MensagensCliente, MensagensDeUmIdOuDeUmaResposta) {
  EXPECT_EQ(xaMsgChamarAtendente(42), R"({"atendenteId":42,"tipo":"chamarAtendente"})");
  EXPECT_EQ(xaMsgCancelarChamado(4294967295),
            R"({"chamadoId":4294967295,"tipo":"cancelarChamado"})");
  EXPECT_EQ(xaMsgPararGravacao(7), R"({"chamadoId":7,"tipo":"pararGravacao"})");
  EXPECT_EQ(xaMsgRespostaBackup(3, true),
            R"({"autorizado":true,"lote":3,"tipo":"respostaBackup"})");
  EXPECT_EQ(xaMsgRespostaBackup(3, false),
            R"({"autorizado":false,"lote":3,"tipo":"respostaBackup"})");
  EXPECT_EQ(xaMsgRespostaGravacao(8, false),
            R"({"autorizado":false,"chamadoId":8,"tipo":"respostaGravacao"})");
}

// ---------------------------------------------------------------------------
// Login.

TEST(MensagensCliente, AutenticarCliente) {
  // Both "confirma" keys are true although no argument supplies them. They are part of the login
  // message itself, also when the optional texts are missing.
  EXPECT_EQ(xaMsgAutenticarCliente(kToken, "1.2.1", "Debian GNU/Linux 12 (bookworm) 6.1.0 64 bits",
                                   "PC-Caixa"),
            R"({"confirmaBackup":true,"confirmaGravacao":true,"nomeComputador":"PC-Caixa",)"
            R"("sistemaOperacional":"Debian GNU/Linux 12 (bookworm) 6.1.0 64 bits",)"
            R"("tipo":"autenticarCliente","token":")" +
                kToken + R"(","versaoApp":"1.2.1"})");

  // Upper-case digits are accepted and copied as they are.
  std::string maiusculo = kToken;
  // The cast to unsigned char is needed because std::toupper has undefined behaviour for negative
  // values other than EOF, and plain char may be signed.
  for (char& c : maiusculo) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The login text with both optional keys absent, used for unusable values and for empty ones:
  // both lead to the same message.
  const std::string semExtras =
      R"({"confirmaBackup":true,"confirmaGravacao":true,"tipo":"autenticarCliente","token":")" +
      maiusculo + R"(","versaoApp":"1.2.1"})";
  // Blanks only, or an operating-system text over 4096 bytes, leave the key out.
  EXPECT_EQ(xaMsgAutenticarCliente(maiusculo, "1.2.1", std::string(4097, 'a'), "   "), semExtras);
  EXPECT_EQ(xaMsgAutenticarCliente(maiusculo, "1.2.1", "", ""), semExtras);

  // The informative texts are cleaned and cut to 100 characters.
  const std::string texto =
      xaMsgAutenticarCliente(kToken, "1.2.1", "\tLinux\r\n6.1 ", xaRepetir(kE, 150));
  // Tab, carriage return and line feed each become one blank and then the ends are trimmed, which
  // is why two blanks remain between "Linux" and "6.1".
  EXPECT_NE(texto.find(R"("sistemaOperacional":"Linux  6.1")"), std::string::npos) << texto;
  EXPECT_NE(texto.find(R"("nomeComputador":")" + xaRepetir(kE, 100) + "\""), std::string::npos)
      << texto;
}

TEST(MensagensCliente, AutenticarClienteRecusaTokenMalFormado) {
  // In order: 63 digits, 65 digits, then 64 characters ending in a letter beyond "f" or in a
  // blank, and finally nothing. The token is not trimmed or repaired; one bad character refuses
  // the login.
  for (const std::string& token : {kToken.substr(1), kToken + "0", std::string(63, 'a') + "g",
                                   std::string(63, 'a') + " ", std::string()}) {
    EXPECT_EQ(xaMsgAutenticarCliente(token, "1.2.1", "Linux", "pc"), "") << token;
  }
}

TEST(MensagensCliente, AutenticarClienteComVersaoForaDeUtf8NaoEnviaNada) {
  // Unlike the computer name and the system text, the version is required, so a byte that is not
  // UTF-8 refuses the whole message.
  EXPECT_EQ(xaMsgAutenticarCliente(kToken, "1.2\xFF", "Linux", "pc"), "");
}

// ---------------------------------------------------------------------------
// Chat and rating.

TEST(MensagensCliente, EnviarChat) {
  // Line feed, quote and backslash are escaped, while the accented letter stays as raw UTF-8
  // bytes.
  EXPECT_EQ(xaMsgEnviarChat(12, "Ol\xC3\xA1\n\"tudo\" \\ bem?", 0),
            "{\"chamadoId\":12,\"texto\":\"Ol\xC3\xA1\\n\\\"tudo\\\" \\\\ bem?\","
            "\"tipo\":\"enviarChat\"}");
  // An attachment id of 0 means no attachment and leaves the key out, as above. With a real
  // attachment the text may be empty, but its key is still written.
  EXPECT_EQ(xaMsgEnviarChat(12, "", 7),
            R"({"anexoId":7,"chamadoId":12,"texto":"","tipo":"enviarChat"})");
  // The text goes out byte for byte, blanks at the ends included.
  EXPECT_EQ(xaMsgEnviarChat(12, " veja ", 4294967295),
            R"({"anexoId":4294967295,"chamadoId":12,"texto":" veja ","tipo":"enviarChat"})");

  struct Caso {
    std::string texto;
    std::int64_t anexoId;
  };
  // An empty text needs an attachment, but a text of blanks only is refused even with one. A
  // carriage return is refused too, though a lone line feed passes above. An attachment id outside
  // 0 to 4294967295 is not treated as absent: it refuses the message, whatever the text.
  for (const Caso& caso : std::vector<Caso>{{"", 0},
                                            {"oi", -1},
                                            {"oi", 4294967296},
                                            {"oi", INT64_MIN},
                                            {"", -1},
                                            {"linha\r\nfim", 0},
                                            {"linha\r\nfim", 7},
                                            {" \n ", 0},
                                            {" \n ", 7},
                                            {"a\xFF", 7},
                                            {std::string(8001, 'a'), 0}}) {
    EXPECT_EQ(xaMsgEnviarChat(12, caso.texto, caso.anexoId), "")
        << "anexo " << caso.anexoId << ", texto de " << caso.texto.size() << " bytes";
  }
}

TEST(MensagensCliente, AvaliarAtendimento) {
  EXPECT_EQ(xaMsgAvaliarAtendimento(5, 5, "Muito bom"),
            R"({"chamadoId":5,"comentario":"Muito bom","nota":5,"tipo":"avaliarAtendimento"})");
  // An empty comment means none was given, so its key is left out.
  EXPECT_EQ(xaMsgAvaliarAtendimento(5, 1, ""),
            R"({"chamadoId":5,"nota":1,"tipo":"avaliarAtendimento"})");

  struct Caso {
    std::int32_t nota;
    std::string comentario;
  };
  // Grades run from 1 to 5. The comment must arrive already trimmed: blanks at either end refuse
  // the rating instead of being removed, and so does excess length.
  for (const Caso& caso : std::vector<Caso>{{0, ""},
                                            {6, ""},
                                            {-1, ""},
                                            {3, "   "},
                                            {3, " bom"},
                                            {3, "bom "},
                                            {3, xaRepetir(kE, 501)}}) {
    EXPECT_EQ(xaMsgAvaliarAtendimento(5, caso.nota, caso.comentario), "")
        << "nota " << caso.nota << ", comentário '" << caso.comentario << "'";
  }
  // The longest comment accepted here: 500 characters, 1000 bytes. One more is refused above, not
  // cut.
  EXPECT_NE(xaMsgAvaliarAtendimento(5, 3, xaRepetir(kE, 500)), "");
}

// ---------------------------------------------------------------------------
// Backup.

TEST(MensagensCliente, ProgressoBackup) {
  EXPECT_EQ(xaMsgProgressoBackup(9, 0),
            R"({"pedidoId":9,"percentual":0,"tipo":"progressoBackup"})");
  EXPECT_EQ(xaMsgProgressoBackup(9, 100),
            R"({"pedidoId":9,"percentual":100,"tipo":"progressoBackup"})");
  // Out-of-range values are refused here, whereas the update message limits them to 0 or 100.
  EXPECT_EQ(xaMsgProgressoBackup(9, -1), "");
  EXPECT_EQ(xaMsgProgressoBackup(9, 101), "");
}

TEST(MensagensCliente, ErroBackup) {
  // Wraps the text as it stands, so callers must pass it already escaped for JSON.
  auto mensagem = [](const std::string& texto) {
    return "{\"mensagem\":\"" + texto + "\",\"pedidoId\":9,\"tipo\":\"erroBackup\"}";
  };
  struct Caso {
    const char* nome;
    std::string entrada;
    std::string escrito;  // as it appears inside the JSON string
  };
  // The text is cut to 255 bytes without splitting a character: 127 two-byte characters take 254
  // bytes and a 128th would not fit. In the last row the cut backs up over continuation bytes to
  // the lead byte and leaves nothing; the fallback text does not appear there, as it serves only
  // empty input. The literals are split after \xFF and \xBD because a following "b" would be read
  // as another hexadecimal digit.
  const std::vector<Caso> casos = {
      {"normal", "Disco cheio", "Disco cheio"},
      {"vazia", "", "erro desconhecido"},
      {"255 bytes", std::string(255, 'x'), std::string(255, 'x')},
      {"256 bytes", std::string(256, 'x'), std::string(255, 'x')},
      {"150 de dois bytes", xaRepetir(kE, 150), xaRepetir(kE, 127)},
      {"0xFF solto",
       "a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"sequência cortada no fim", "a\xC3", "a\xEF\xBF\xBD"},
      {"controles escapados, sem aparar", " a\tb\x01\x7F ", " a\\tb\\u0001\x7F "},
      {"só continuações após o corte", '\xC3' + std::string(255, '\x80'), ""},
  };
  for (const Caso& caso : casos) {
    EXPECT_EQ(xaMsgErroBackup(9, caso.entrada), mensagem(caso.escrito)) << caso.nome;
  }
}

// ---------------------------------------------------------------------------
// Update progress.

TEST(MensagensCliente, AndamentoAtualizacao) {
  EXPECT_EQ(xaMsgAndamentoAtualizacao(3, 9, "a1", "atualizar", "andamento", 37, "Baixando"),
            R"({"acao":"atualizar","chamadoId":3,"etapa":"andamento","mensagem":"Baixando",)"
            R"("pedidoId":9,"percentual":37,"sistema":"a1","tipo":"andamentoAtualizacao"})");
  // The five accepted stages, spelled exactly so, in lower case and without accents.
  for (const char* etapa : {"aguardando", "recusado", "andamento", "concluido", "erro"}) {
    EXPECT_NE(xaMsgAndamentoAtualizacao(3, 9, "vantor", "voltar", etapa, 0, ""), "") << etapa;
  }

  struct Caso {
    std::string sistema, acao, etapa;
  };
  // Action and stage must match exactly, with no trimming or change of case. A system name needs
  // at least two characters, starts with a lower-case letter and has no upper case; 21 letters are
  // too many. Each row breaks one rule and keeps the other two fields valid.
  for (const Caso& caso : std::vector<Caso>{{"ab", "atualizar", "Andamento"},
                                            {"ab", "atualizar",
                                             "conclu\xC3\xAD"
                                             "do"},
                                            {"ab", "atualizar", ""},
                                            {"ab", "Atualizar", "erro"},
                                            {"ab", "voltar ", "erro"},
                                            {"ab", "", "erro"},
                                            {"a", "voltar", "erro"},
                                            {"aB", "voltar", "erro"},
                                            {"1a", "voltar", "erro"},
                                            {std::string(21, 'a'), "voltar", "erro"}}) {
    EXPECT_EQ(xaMsgAndamentoAtualizacao(3, 9, caso.sistema, caso.acao, caso.etapa, 0, ""), "")
        << caso.sistema << "/" << caso.acao << "/" << caso.etapa;
  }
}

TEST(MensagensCliente, AndamentoAtualizacaoLimitaPercentual) {
  auto percentual = [](std::int32_t valor) {
    const std::string texto = xaMsgAndamentoAtualizacao(3, 9, "ab", "voltar", "erro", valor, "");
    // 13 is the length of the searched key with its quotes and colon. The value ends at the next
    // comma, since "sistema" follows it.
    const auto inicio = texto.find("\"percentual\":") + 13;
    return texto.substr(inicio, texto.find(',', inicio) - inicio);
  };
  EXPECT_EQ(percentual(150), "100");
  // Out-of-range values are moved to the nearest limit, so a progress message still goes out.
  EXPECT_EQ(percentual(-5), "0");
  EXPECT_EQ(percentual(37), "37");
  EXPECT_EQ(percentual(INT32_MIN), "0");
}

TEST(MensagensCliente, AndamentoAtualizacaoLimpaMensagem) {
  auto mensagem = [](const std::string& entrada) {
    const std::string texto = xaMsgAndamentoAtualizacao(3, 9, "ab", "voltar", "erro", 0, entrada);
    const std::string chave = "\"mensagem\":\"";
    // Relies on "pedidoId" being the next key after "mensagem" in sorted order; a new key between
    // the two would end up in the extracted text.
    const auto inicio = texto.find(chave) + chave.size();
    return texto.substr(inicio, texto.find("\",\"pedidoId\"") - inicio);
  };
  EXPECT_EQ(mensagem("  palavra\r\noutra\t"), "palavra  outra");
  EXPECT_EQ(mensagem(""), "");
  // A message with nothing left after trimming stays empty; no fallback text is put in, unlike in
  // the backup error.
  EXPECT_EQ(mensagem(" \t \n"), "");
  // 0x7F and 0x01 each become a blank, whereas the backup error keeps the first and escapes the
  // second.
  EXPECT_EQ(mensagem("a\x7F"
                     "b\x01"
                     "c"),
            "a b c");
  // Encoded C1 controls are above 0x7F and pass.
  EXPECT_EQ(mensagem("a\xC2\x85"
                     "b"),
            "a\xC2\x85"
            "b");
  // The limit is 500 bytes, not characters: 250 two-byte characters fill it exactly, and a 251st
  // is dropped whole.
  EXPECT_EQ(mensagem(std::string(600, 'm')), std::string(500, 'm'));
  EXPECT_EQ(mensagem(xaRepetir(kE, 250)), xaRepetir(kE, 250));
  EXPECT_EQ(mensagem(xaRepetir(kE, 251)), xaRepetir(kE, 250));
  // Cut after trimming and not trimmed again.
  EXPECT_EQ(mensagem("  " + std::string(499, 'm') + " m"), std::string(499, 'm') + " ");
  EXPECT_EQ(mensagem("ok\xFF"), "ok\xEF\xBF\xBD");
}

// ---------------------------------------------------------------------------
// Check report.

TEST(MensagensCliente, ResultadoConferencia) {
  EXPECT_EQ(xaMsgResultadoConferencia(4, "Servidor", true, "2 avisos", "linha 1\nlinha 2", "x"),
            R"({"chamadoId":4,"detalhes":"linha 1\nlinha 2","ok":true,"reservado":"x",)"
            R"("resumo":"2 avisos","tipo":"resultadoConferencia","titulo":"Servidor"})");
  // Only title and summary have a fallback when nothing is left after cleaning; details and the
  // reserved field are written as empty strings.
  EXPECT_EQ(xaMsgResultadoConferencia(4, " ", false, "", "", "\n"),
            R"({"chamadoId":4,"detalhes":"","ok":false,"reservado":"","resumo":"-",)"
            R"("tipo":"resultadoConferencia","titulo":"Conferência"})");
}

TEST(MensagensCliente, ResultadoConferenciaLimpaCadaCampo) {
  // Each field alone, the others given plain values; the expected text is the
  // field's value as it appears inside the JSON string.
  auto campo = [](const std::string& chave, const std::string& texto) {
    const std::string chaveJson = "\"" + chave + "\":\"";
    // The end is found by the next quote, comma and quote, so test values must not contain that
    // sequence. For the title, the two characters dropped are the closing quote and brace.
    const auto inicio = texto.find(chaveJson) + chaveJson.size();
    // "titulo" is the last key; every other value is followed by another key.
    const auto fim = chave == "titulo" ? texto.size() - 2 : texto.find("\",\"", inicio);
    return texto.substr(inicio, fim - inicio);
  };
  auto titulo = [&](const std::string& v) {
    return campo("titulo", xaMsgResultadoConferencia(1, v, true, "r", "d", "x"));
  };
  auto resumo = [&](const std::string& v) {
    return campo("resumo", xaMsgResultadoConferencia(1, "t", true, v, "d", "x"));
  };
  auto detalhes = [&](const std::string& v) {
    return campo("detalhes", xaMsgResultadoConferencia(1, "t", true, "r", v, "x"));
  };
  auto reservado = [&](const std::string& v) {
    return campo("reservado", xaMsgResultadoConferencia(1, "t", true, "r", "d", v));
  };

  EXPECT_EQ(titulo(""), "Conferência");
  EXPECT_EQ(titulo("\t\t"), "Conferência");
  EXPECT_EQ(titulo("a\nb"), "a b");
  EXPECT_EQ(titulo(std::string(100, 't')), std::string(80, 't'));
  // The limit is 80 bytes: 79 letters plus a two-byte character make 81, so the character goes
  // whole. With 78 letters, in the next case, it just fits.
  EXPECT_EQ(titulo(std::string(79, 't') + kE), std::string(79, 't'));
  EXPECT_EQ(titulo(std::string(78, 't') + kE), std::string(78, 't') + kE);
  EXPECT_EQ(titulo("T\xFF"), "T\xEF\xBF\xBD");

  EXPECT_EQ(resumo(""), "-");
  EXPECT_EQ(resumo(" \r\n "), "-");
  EXPECT_EQ(resumo(std::string(501, 'r')), std::string(500, 'r'));

  // Line feeds survive in this field, written as \n, but the carriage return before one becomes a
  // blank. In the title a line feed is turned into a blank as well.
  EXPECT_EQ(detalhes("a\r\nb"), "a \\nb");
  // Line feeds are kept only between other text; at the ends they are trimmed like blanks.
  EXPECT_EQ(detalhes("\n\nx\n"), "x");
  EXPECT_EQ(detalhes("x\t\x1F"
                     "y"),
            "x  y");
  // The text has 6001 bytes and loses only its "z". The line feed now at the end stays, because
  // trimming happened before the cut.
  EXPECT_EQ(detalhes(std::string(5999, 'd') + "\nz"), std::string(5999, 'd') + "\\n");
  EXPECT_EQ(detalhes(std::string(6001, 'd')), std::string(6000, 'd'));

  EXPECT_EQ(reservado(""), "");
  EXPECT_EQ(reservado("1\n2"), "1\\n2");
  // The two-byte character after 1000 letters is dropped whole, leaving no half of it behind.
  EXPECT_EQ(reservado(std::string(1000, 'x') + kE), std::string(1000, 'x'));
}

// ---------------------------------------------------------------------------
// Remote-screen data.

TEST(MensagensCliente, EntradaTelaReescreveObjeto) {
  // This id is one above the limit of the other builders and is accepted here. The data is parsed
  // and written anew, which removes the blanks and sorts the keys.
  EXPECT_EQ(xaMsgEntradaTela(4294967296, R"( { "b" : 1 , "a" : [ true , null , "x" ] } )"),
            R"({"chamadoId":4294967296,"dados":{"a":[true,null,"x"],"b":1},"tipo":"entradaTela"})");
  EXPECT_EQ(xaMsgEntradaTela(1, "{}"), R"({"chamadoId":1,"dados":{},"tipo":"entradaTela"})");
  // Library's own form: escapes resolved, last of a repeated key kept.
  EXPECT_EQ(xaMsgEntradaTela(1, R"({"s":"\u00e9\/\n","n":2,"n":3,"f":1.50})"),
            "{\"chamadoId\":1,\"dados\":{\"f\":1.5,\"n\":3,\"s\":\"\xC3\xA9/\\n\"},"
            "\"tipo\":\"entradaTela\"}");
  // Byte order: upper case before lower case, non-ASCII after both.
  EXPECT_EQ(xaMsgEntradaTela(1, "{\"\xC3\xA9\":1,\"z\":2,\"Z\":3}"),
            "{\"chamadoId\":1,\"dados\":{\"Z\":3,\"z\":2,\"\xC3\xA9\":1},"
            "\"tipo\":\"entradaTela\"}");
}

TEST(MensagensCliente, EntradaTelaRecusa) {
  EXPECT_EQ(xaMsgEntradaTela(0, "{}"), "");
  EXPECT_EQ(xaMsgEntradaTela(-1, "{}"), "");
  // Only one complete JSON object is accepted: no other kind of value, no empty text, nothing
  // after the object, no comments and no trailing comma. Content that cannot be represented also
  // refuses everything: a byte outside UTF-8, a lone surrogate, or a number too large for a
  // double. Nothing is repaired here, unlike in the message texts, where a bad byte is replaced.
  for (const std::string& json :
       {std::string("[]"), std::string("5"), std::string("\"x\""), std::string("null"),
        std::string("true"), std::string(""), std::string(" "), std::string("{} {}"),
        std::string("{} // nota"), std::string("{/* c */}"), std::string("{\"a\":1"),
        std::string("{\"a\":1,}"), std::string("{\"a\":\"\xFF\"}"),
        std::string("{\"a\":\"\\ud800\"}"), std::string("{\"a\":1e999}")}) {
    EXPECT_EQ(xaMsgEntradaTela(1, json), "") << json;
  }
  // Nesting is bounded before the text is parsed and written again.
  const auto aninhado = [](int niveis) {
    // The innermost {} counts as a level, so 3 gives {"a":{"a":{}}}: two openings from the loop,
    // the empty object and two closing braces. The count must be at least 1, since 0 would ask for
    // a string of negative length.
    std::string texto;
    for (int i = 1; i < niveis; ++i) texto += "{\"a\":";
    texto += "{}";
    return texto + std::string(niveis - 1, '}');
  };
  // The limit itself is still accepted and one level more is refused, so the two cases together
  // fix the boundary.
  EXPECT_NE(xaMsgEntradaTela(1, aninhado(kProfundidadeMaximaJson)), "");
  EXPECT_EQ(xaMsgEntradaTela(1, aninhado(kProfundidadeMaximaJson + 1)), "");
  // Deep enough that code recursing once per level could exhaust the stack; the expected outcome
  // is an ordinary refusal.
  EXPECT_EQ(xaMsgEntradaTela(1, aninhado(100000)), "");
}

}  // namespace
}  // namespace vantor
