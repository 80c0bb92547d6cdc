/*
 * Exercises xoValidarMensagemServidor with whole message texts: what is accepted, how accepted
 * text is laid out in a MensagemServidor, and the exact wording of refusals. Table rows mostly
 * start from a sample message read by name, apply a list of small JSON edits, write the result
 * back to text and validate it; broken or oversized texts are given raw. Because refusal texts are
 * compared in full, the tables also fix the order in which the validator makes its checks. Many
 * limits are tested in pairs, the last accepted value next to the first refused one. The tests
 * share helpers and constant strings but no changing state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "FixturasMensagens.h"
#include "servidor/ValidacaoMensagens.h"

using namespace vantor;
using namespace vantor::testes;

namespace {

// A message as the program checks it: against the compiled catalogue.
ResultadoValidacao xoValidar(const std::string& texto) {
  // The expectations below depend on the contents of this catalogue: "pirel" must offer the
  // modality "img", and "ferlo" must offer "agora" but not "img". A change to those entries
  // changes the results of the backup cases.
  return xoValidarMensagemServidor(texto, xoCatalogoCompilado());
}

using Mudanca = std::function<void(json&)>;

// A bare literal handed to Def becomes a JSON string, so objects and lists written as text have to
// be parsed here first. Malformed text throws and fails the test that holds it.
json J(const char* texto) { return json::parse(texto); }

// Sets the value at a JSON pointer ("/dados/sdp"), creating the key.
Mudanca Def(const char* ponteiro, json valor) {
  // The pointer text and the value are copied into the closure, because the change runs later,
  // when the arguments of Def are gone. With an index in the path, such as "/atendentes/0", an
  // existing element is replaced and the list keeps its length.
  return [p = std::string(ponteiro), valor](json& j) { j[json::json_pointer(p)] = valor; };
}

// Removes one key from an object. The key must belong to an object, since erasing by name throws
// on a list. A missing parent throws as well, while an absent key is left as a silent no-op.
Mudanca Del(const char* ponteiro) {
  return [p = std::string(ponteiro)](json& j) {
    const json::json_pointer ptr(p);
    // The library erases by key and not by pointer, so the path is split: "/iceServers/0/urls"
    // becomes the parent "/iceServers/0" and the key "urls". Using at() for the parent makes a
    // mistyped path throw instead of creating it.
    j.at(ptr.parent_pointer()).erase(ptr.back());
  };
}

// A list of `n` elements made by `fazer(i)`, i from 1.
json Lista(int n, const std::function<json(int)>& fazer) {
  // Starting from an explicit array rather than a null value means that n = 0 would still give an
  // empty list.
  json lista = json::array();
  // Counting from 1 matters: the index is used as an id by several callers, and id 0 is refused.
  // Element 0 therefore has id 1.
  for (int i = 1; i <= n; ++i) lista.push_back(fazer(i));
  return lista;
}

// Builds an attendant with exactly the four keys the validator accepts. The name comes from the
// id, so Atendente(3) is called "A3", and distinct ids keep a long list clear of the repeated-id
// refusal.
json Atendente(int id) {
  return {{"id", id}, {"nome", 'A' + std::to_string(id)}, {"online", true}, {"ocupada", false}};
}
// Builds a minimal chat item for history lists. The default 1500 matches the chamadoId of the
// historicoChat sample; an item with another number would be refused as belonging to a different
// one.
json ItemChat(int id, int chamado = 1500) {
  // The empty nomeAutor is accepted for the author "cliente". There is no "anexo", so the text
  // must not be empty, and the optional "tipo" is left out.
  return {{"id", id},        {"chamadoId", chamado}, {"autor", "cliente"},
          {"nomeAutor", ""}, {"texto", "oi"},        {"criadoEm", "2024-05-10T14:00:00Z"}};
}
// The inner braces make "urls" a list of one string, which the validator requires; a plain string
// there is refused. Leaving out both username and credential is allowed, but giving one without
// the other is not.
json Stun(int i) { return {{"urls", {"stun:s" + std::to_string(i) + ".example.com"}}}; }

// One table row: a sample, the edits that turn it into a variant, and the verdict expected for
// that variant.
struct Caso {
  const char* descricao;
  // Serves twice: as the name of the sample to load and as the type the validator must report
  // back. For that reason the rows leave the top-level "tipo" alone; texts with another type are
  // tested in Envelope.
  const char* fixtura;
  // Applied in list order, and some rows need that order: they first replace "/dados" as a whole
  // and then set "/dados/candidato" inside the new object. Reversed, the second edit would wipe
  // out the first.
  std::vector<Mudanca> mudancas;
  std::string erro;  // "" when the variant must be accepted
};

// Runs the rows one after another. The checks are EXPECT and not ASSERT, so one wrong row does not
// hide the results of those after it, and the sample name and description printed with a failure
// tell which row it was.
void xConferirCasos(const std::vector<Caso>& casos) {
  for (const Caso& c : casos) {
    // A fresh copy for every row, so edits do not leak from one case into the next.
    json j = xoFixtura(c.fixtura);
    for (const Mudanca& m : c.mudancas) m(j);
    // The variant goes through text again, so parsing is tested along with the field checks.
    // Number kinds survive the trip: 1.0 is written as 1.0 and 1e3 as 1000.0, which is why both
    // still reach the validator as non-integers and are refused.
    const ResultadoValidacao r = xoValidar(j.dump());
    if (c.erro.empty()) {
      EXPECT_TRUE(r.valida) << c.fixtura << " / " << c.descricao << ": " << r.erro;
      // An accepted message must also leave the error text empty; a leftover reason next to valida
      // = true counts as a failure.
      EXPECT_EQ(r.erro, "") << c.fixtura << " / " << c.descricao;
    } else {
      EXPECT_FALSE(r.valida) << c.fixtura << " / " << c.descricao;
      EXPECT_EQ(r.erro, c.erro) << c.fixtura << " / " << c.descricao;
    }
    // Checked for refused variants too: the type is reported even when the fields that follow it
    // are wrong.
    EXPECT_EQ(r.tipoRecebido, c.fixtura) << c.descricao;
  }
}

// "é" takes two bytes in UTF-8, so this is 120 characters in 240 bytes. Its acceptance as a name
// shows that the limit of 120 counts characters and not bytes; an ASCII string could not tell the
// two apart.
const std::string kE120 = xaRepetir("é", 120);
// One character over the limit for names, in 242 bytes.
const std::string kE121 = xaRepetir("é", 121);

}  // namespace

// Each type of the one list has an accepted example of its own name, read as
// that type; and the examples' folder holds nothing else (an example whose
// type the list lost, or a type added without its example, fails here).
TEST(MensagensServidor, CadaTipoTemUmExemploAceito) {
  // Collects the names met while walking the type list, to be compared at the end with the files
  // in the folder.
  std::set<std::string> nomes;
  for (std::size_t i = 0; i < kQuantidadeTiposMensagem; ++i) {
    // The walk relies on the codes running from 0 without gaps up to kQuantidadeTiposMensagem - 1.
    // A gap would show up as an empty name in the next check.
    const auto tipo = static_cast<TipoMensagem>(i);
    const std::string nome(xaNomeTipoMensagem(tipo));
    // Stops the test here, since an empty name could not be used to look up a sample.
    ASSERT_FALSE(nome.empty()) << i;
    nomes.insert(nome);
    // Separates a missing sample from a refused one. Without this check, an absent file would show
    // up as a size error from the validator, which is harder to trace back to its cause.
    ASSERT_FALSE(xaFixtura(nome).empty()) << "sem exemplo: " << nome << ".json";
    const ResultadoValidacao r = xoValidar(xaFixtura(nome));
    EXPECT_TRUE(r.valida) << nome << ": " << r.erro;
    EXPECT_EQ(r.erro, "") << nome;
    EXPECT_EQ(r.tipoRecebido, nome);
    // The name read from the text must lead back to the very code the loop started from, so the
    // mapping is checked in both directions.
    EXPECT_EQ(r.mensagem.tipo, tipo) << nome;
  }
  // A set drops duplicates, so a smaller size here means that two types share one name.
  EXPECT_EQ(nomes.size(), kQuantidadeTiposMensagem);
  std::set<std::string> arquivos;
  for (const auto& entrada : std::filesystem::directory_iterator(SUPORTE_PASTA_MENSAGENS)) {
    // The file name without its extension is the type name: "ping.json" gives "ping". Other
    // entries placed in this folder count as well and would break the comparison below.
    arquivos.insert(entrada.path().stem().string());
  }
  EXPECT_EQ(arquivos, nomes);
  // The count is the first code past the end of the list, and -1 lies just before its start. Both
  // must give an empty name instead of reading outside the name table.
  EXPECT_EQ(xaNomeTipoMensagem(static_cast<TipoMensagem>(kQuantidadeTiposMensagem)), "");
  EXPECT_EQ(xaNomeTipoMensagem(static_cast<TipoMensagem>(-1)), "");
}

// The codes stay where the wire's fixed numbering puts them: a type moved in
// the list would move every code after it.
TEST(MensagensServidor, CodigosFixos) {
  // Sampling codes along the list is enough to notice an insertion. A type added at position 5,
  // for example, would leave autenticado at 0 but push erro from 9 to 10.
  EXPECT_EQ(static_cast<int>(TipoMensagem::autenticado), 0);
  EXPECT_EQ(static_cast<int>(TipoMensagem::erro), 9);
  EXPECT_EQ(static_cast<int>(TipoMensagem::ping), 10);
  EXPECT_EQ(static_cast<int>(TipoMensagem::entradaTela), 15);
  EXPECT_EQ(static_cast<int>(TipoMensagem::situacaoGravacao), 19);
  // A default message is a ping although ping is not code 0, so the default has to be set
  // explicitly in the type. The ping comparison in the next test relies on it.
  EXPECT_EQ(MensagemServidor().tipo, TipoMensagem::ping);
}

// Compares whole messages instead of single fields. The expected value starts from the defaults
// and gets just the fields its type carries, so a value written into a field of some other type
// makes the comparison fail.
TEST(MensagensServidor, CadaTipoPreencheSoOsSeusCampos) {
  // Reads a sample and hands back its message. ASSERT needs a function that returns void, so the
  // lambda uses EXPECT; after a refusal the comparison that follows still runs on whatever message
  // came back.
  const auto ler = [](const char* nome) {
    const ResultadoValidacao r = xoValidar(xaFixtura(nome));
    EXPECT_TRUE(r.valida) << nome << ": " << r.erro;
    return r.mensagem;
  };
  // Gives a message in which nothing but the type differs from the defaults. Reassigning `m` from
  // it in each block clears the values left by the previous type.
  const auto esperado = [](TipoMensagem tipo) {
    MensagemServidor m;
    m.tipo = tipo;
    return m;
  };

  MensagemServidor m = esperado(TipoMensagem::autenticado);
  m.clienteId = 42;
  m.nomeCliente = "Padaria São João Ltda";
  EXPECT_EQ(ler("autenticado"), m);

  m = esperado(TipoMensagem::listaAtendentes);
  m.atendentes = {{7, "Ana Souza", true, false}, {9, "Bruno", false, true}};
  EXPECT_EQ(ler("listaAtendentes"), m);

  m = esperado(TipoMensagem::chamadoAceito);
  m.chamadoId = 1500;
  m.atendenteNome = "Ana Souza";
  // The first server has no credentials and must come out with two empty strings. The second keeps
  // its two addresses in the order received, and the blank inside its credential is preserved.
  m.iceServers = {
      {{"stun:stun.example.com:3478"}, "", ""},
      {{"turn:turn.example.com:3478?transport=udp", "turns:turn.example.com:5349?transport=tcp"},
       "1700000000:cliente42",
       "s3nha secreta"}};
  EXPECT_EQ(ler("chamadoAceito"), m);

  m = esperado(TipoMensagem::chamadoEmFila);
  m.chamadoId = 1500;
  m.posicao = 3;
  EXPECT_EQ(ler("chamadoEmFila"), m);

  m = esperado(TipoMensagem::sessaoEncerrada);
  m.chamadoId = 1500;
  EXPECT_EQ(ler("sessaoEncerrada"), m);
  // Both types carry nothing but chamadoId, so the same expected message is reused with its type
  // swapped.
  m.tipo = TipoMensagem::avaliacaoRegistrada;
  EXPECT_EQ(ler("avaliacaoRegistrada"), m);

  m = esperado(TipoMensagem::gerarBackup);
  m.pedidoId = 88;
  m.sistema = "pirel";
  m.modalidade = "img";
  EXPECT_EQ(ler("gerarBackup"), m);

  m = esperado(TipoMensagem::sinalTela);
  m.chamadoId = 1500;
  // The line ends of the SDP must survive as CR LF. The last two values stay empty because a
  // "resposta" has no candidate and no mid.
  m.sinalTela = {"resposta", "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n", "", ""};
  EXPECT_EQ(ler("sinalTela"), m);

  m = esperado(TipoMensagem::sinalVoz);
  // The fields that belong to other kinds of voice signal, such as sdp, motivo and ativo, are left
  // at their defaults and so are checked as well.
  m.chamadoId = 1500;
  m.sinalVoz.tipo = "candidato";
  m.sinalVoz.candidato = "candidate:1 1 UDP 2122260223 192.168.0.10 54321 typ host";
  m.sinalVoz.mid = "0";
  EXPECT_EQ(ler("sinalVoz"), m);

  m = esperado(TipoMensagem::erro);
  m.chamadoId = 1500;
  m.codigo = "sinalVozInvalido";
  // The readable text of an error goes into `mensagem`, the field that entradaTela uses further
  // down for its data.
  m.mensagem = "Sinal de voz inválido.";
  EXPECT_EQ(ler("erro"), m);

  // A ping has no fields beyond its type, so it must equal a default message exactly.
  EXPECT_EQ(ler("ping"), MensagemServidor{});

  const MensagemServidor chat = ler("mensagemChat");
  // A single chat message is stored in the same list that a history fills, with one element.
  // ASSERT is needed because the next line indexes that list.
  ASSERT_EQ(chat.mensagensChat.size(), 1u);
  const MensagemChat& item = chat.mensagensChat[0];
  EXPECT_EQ(chat.chamadoId, 1500);
  EXPECT_EQ(item.id, 501);
  EXPECT_TRUE(item.daAtendente);
  EXPECT_FALSE(item.doSistema);
  EXPECT_EQ(item.nomeAutor, "Ana Souza");
  EXPECT_EQ(item.texto, "Olá! Segue o manual.");
  EXPECT_EQ(item.criadoEm, "2024-05-10T14:03:22.123-03:00");
  // The date is kept as written, with hour 14 and the offset beside it in minutes: "-03:00" gives
  // -3 x 60 = -180. The fraction ".123" survives in the criadoEm text but has no counterpart among
  // these values.
  EXPECT_EQ(item.criadoEmData, (DataIso{2024, 5, 10, 14, 3, 22, true, -180}));
  EXPECT_TRUE(item.temAnexo);
  // For an attachment that is not an image, width and height stay 0.
  EXPECT_EQ(item.anexo, (AnexoChat{77, "manual.pdf", 123456, "application/pdf", false, 0, 0}));
  // Once the fields checked above are reset in a copy, what is left must equal an otherwise
  // default message. This catches values written to fields that the single checks do not mention.
  m = chat;
  m.chamadoId = 0;
  m.mensagensChat.clear();
  EXPECT_EQ(m, esperado(TipoMensagem::mensagemChat));

  const MensagemServidor historico = ler("historicoChat");
  // The three items cover the attachment forms: key absent, key present but null, and a real
  // object. The first two must both end with temAnexo false.
  ASSERT_EQ(historico.mensagensChat.size(), 3u);
  EXPECT_EQ(historico.chamadoId, 1500);
  EXPECT_FALSE(historico.mensagensChat[0].temAnexo);
  EXPECT_EQ(historico.mensagensChat[0].criadoEmData, (DataIso{2024, 5, 10, 14, 0, 0, false, 0}));
  EXPECT_TRUE(historico.mensagensChat[1].doSistema);
  EXPECT_EQ(historico.mensagensChat[1].nomeAutor, "");  // a system item has no author name
  EXPECT_FALSE(historico.mensagensChat[1].temAnexo);    // "anexo": null
  // Empty text is accepted here because this item has an attachment; without one it would be
  // refused.
  EXPECT_EQ(historico.mensagensChat[2].texto, "");
  EXPECT_EQ(historico.mensagensChat[2].anexo,
            (AnexoChat{78, "tela.png", 2048, "image/png", true, 800, 600}));

  m = esperado(TipoMensagem::atualizarVersao);
  m.chamadoId = 1500;
  m.pedidoId = 91;
  m.sistema = "pirel";
  m.acao = "atualizar";
  EXPECT_EQ(ler("atualizarVersao"), m);

  m = esperado(TipoMensagem::sistemasCliente);
  // A separate flag records that a list came at all, since an empty `sistemas` alone could mean
  // either null or [].
  m.temSistemas = true;
  m.sistemas = {"pirel", "ferlo"};
  EXPECT_EQ(ler("sistemasCliente"), m);

  // Written again compactly with the keys in byte order, not as received.
  m = esperado(TipoMensagem::entradaTela);
  // For this type the "dados" object is not split into fields but kept as JSON text in `mensagem`.
  m.chamadoId = 1500;
  m.mensagem = R"({"t":"m","x":0.5,"y":0.25})";
  EXPECT_EQ(ler("entradaTela"), m);

  m = esperado(TipoMensagem::confirmarBackup);
  m.lote = 12;
  m.atendenteNome = "Ana Souza";
  m.segundos = 600;
  // The items keep the order received. The two differ in both request number and system, as the
  // validator refuses a repeated number as well as a repeated pair of system and modality.
  m.itens = {{101, "pirel", "agora"}, {102, "ferlo", "madrugada"}};
  EXPECT_EQ(ler("confirmarBackup"), m);

  m = esperado(TipoMensagem::confirmacaoBackupEncerrada);
  m.lote = 12;
  m.motivo = "expirado";
  EXPECT_EQ(ler("confirmacaoBackupEncerrada"), m);

  m = esperado(TipoMensagem::pedidoGravacao);
  m.chamadoId = 1500;
  m.atendenteNome = "Ana Souza";
  m.segundos = 60;
  EXPECT_EQ(ler("pedidoGravacao"), m);

  m = esperado(TipoMensagem::situacaoGravacao);
  m.chamadoId = 1500;
  m.situacao = "gravando";
  m.gravacaoId = 33;
  m.motivo = "pedidoAtendente";
  EXPECT_EQ(ler("situacaoGravacao"), m);
}

// Uses short texts written in place, so that the absent keys can be seen directly in each one.
TEST(MensagensServidor, CamposOpcionaisAusentesFicamNoPadrao) {
  ResultadoValidacao r = xoValidar(R"({"tipo":"erro","codigo":"sinalVozInvalido","mensagem":"x"})");
  ASSERT_TRUE(r.valida) << r.erro;
  // 0 can stand for "not given" because a chamadoId of 0 is refused when it does appear in a
  // message.
  EXPECT_EQ(r.mensagem.chamadoId, 0);

  r = xoValidar(R"({"tipo":"situacaoGravacao","chamadoId":5,"situacao":"encerrada"})");
  ASSERT_TRUE(r.valida) << r.erro;
  // An "encerrada" state may come without a recording id, while "gravando" is refused without one.
  EXPECT_EQ(r.mensagem.gravacaoId, 0);
  EXPECT_EQ(r.mensagem.motivo, "");

  r = xoValidar(R"({"tipo":"sistemasCliente","sistemas":null})");
  ASSERT_TRUE(r.valida) << r.erro;
  // null and [] both leave the list empty, and this flag is what separates them: false for null,
  // true for the empty list tested next.
  EXPECT_FALSE(r.mensagem.temSistemas);
  EXPECT_TRUE(r.mensagem.sistemas.empty());

  r = xoValidar(R"({"tipo":"sistemasCliente","sistemas":[]})");
  ASSERT_TRUE(r.valida) << r.erro;
  EXPECT_TRUE(r.mensagem.temSistemas);
  EXPECT_TRUE(r.mensagem.sistemas.empty());

  r = xoValidar(R"({"tipo":"sistemasCliente","sistemas":["ferlo","pirel","ferlo","abc9"]})");
  ASSERT_TRUE(r.valida) << r.erro;
  // A repeated name is dropped without refusing the message, and the first appearance sets the
  // order: ferlo, pirel, ferlo, abc9 becomes ferlo, pirel, abc9.
  EXPECT_EQ(r.mensagem.sistemas, (std::vector<std::string>{"ferlo", "pirel", "abc9"}));

  r = xoValidar(R"({"tipo":"sinalVoz","chamadoId":1,"dados":{"tipo":"mudo","ativo":true}})");
  ASSERT_TRUE(r.valida) << r.erro;
  // The sample for sinalVoz is a candidate, so the fields of "mudo" and "desligar" are read here
  // instead.
  EXPECT_TRUE(r.mensagem.sinalVoz.ativo);

  r = xoValidar(
      R"({"tipo":"sinalVoz","chamadoId":1,"dados":{"tipo":"desligar","motivo":"quedaCliente"}})");
  ASSERT_TRUE(r.valida) << r.erro;
  EXPECT_EQ(r.mensagem.sinalVoz.motivo, "quedaCliente");
}

// Chat text is cleaned where a name would be refused: U+202E inside nomeCliente rejects the
// message, but here it and U+FEFF are taken out. The five characters sent come back as the three
// letters "abc".
TEST(MensagensServidor, TextoDoChatPerdeOsControlesBidirecionais) {
  const std::string texto = xaVariante("mensagemChat", Def("/texto", "a\u202Eb\uFEFFc"));
  const ResultadoValidacao r = xoValidar(texto);
  ASSERT_TRUE(r.valida) << r.erro;
  EXPECT_EQ(r.mensagem.mensagensChat.at(0).texto, "abc");
}

// The raw string sends é as a six-character JSON escape, and the stored text must hold the
// character itself in UTF-8. Keys are put in byte order (b, s, t), list order is untouched and the
// inner null is kept.
TEST(MensagensServidor, EntradaTelaGuardaUtf8SemEscapes) {
  const ResultadoValidacao r = xoValidar(
      R"({"tipo":"entradaTela","chamadoId":3,"dados":{"t":"x","s":"\u00e9","b":[1,{"z":null}]}})");
  ASSERT_TRUE(r.valida) << r.erro;
  EXPECT_EQ(r.mensagem.mensagem, "{\"b\":[1,{\"z\":null}],\"s\":\"é\",\"t\":\"x\"}");
}

// Destroys the source before reading the copy. If the copy shared storage with it, the reads below
// would touch freed memory, which a memory checker reports even when the values happen to look
// right.
TEST(MensagensServidor, CopiaDeRegistroGrandeEIndependente) {
  const std::string texto =
      xaVariante("historicoChat", Def("/mensagens", Lista(200, [](int i) { return ItemChat(i); })));
  // Held by pointer so that reset() can end its life in the middle of the test, while the copy
  // goes on.
  auto origem = std::make_unique<ResultadoValidacao>(xoValidar(texto));
  ASSERT_TRUE(origem->valida) << origem->erro;
  const ResultadoValidacao copia = *origem;
  origem.reset();
  ASSERT_EQ(copia.mensagem.mensagensChat.size(), 200u);
  // Index 199 holds id 200, because Lista counts from 1.
  EXPECT_EQ(copia.mensagem.mensagensChat[199].id, 200);
  EXPECT_EQ(copia.mensagem.mensagensChat[199].texto, "oi");
}

// Rows with two faults fix which one is reported. An extra key wins over a missing one ("sobra e
// falta"), missing clienteId is named before missing nomeCliente, and a bad iceServers is reported
// before a bad chamadoId. In "erro", chamadoId is allowed with codes such as sinalVozInvalido and
// avaliacaoInvalida; with the code 5 it becomes an extra key, so the reply is "campo não
// permitido" and the bad code shows up once chamadoId is removed.
TEST(MensagensServidor, RecusasDosTiposSemCatalogo) {
  // Ids run from 1 to 4294967295 and must be written as integers: 1.0, "1" and true are refused.
  // Lists take up to 200 attendants, 8 ICE servers and 8 addresses per server; an empty server
  // list passes but an empty address list does not. Addresses take 6 to 512 bytes, so "stun:" plus
  // 507 letters is the longest accepted. The largest SDP is 4000 lines of 5 bytes, 20000 in total.
  // A candidate and its mid may be empty but must both be present.
  xConferirCasos({
      // autenticado
      {"sem chaves",
       "autenticado",
       {Del("/clienteId"), Del("/nomeCliente")},
       "campo obrigatório ausente: clienteId"},
      {"sobra e falta", "autenticado", {Del("/clienteId"), Def("/x", 1)}, "campo não permitido"},
      {"id máximo", "autenticado", {Def("/clienteId", 4294967295LL)}, ""},
      {"id 0", "autenticado", {Def("/clienteId", 0)}, "clienteId inválido"},
      {"id -1", "autenticado", {Def("/clienteId", -1)}, "clienteId inválido"},
      {"id 2^32", "autenticado", {Def("/clienteId", 4294967296LL)}, "clienteId inválido"},
      {"id 1.0", "autenticado", {Def("/clienteId", 1.0)}, "clienteId inválido"},
      {"id texto", "autenticado", {Def("/clienteId", "1")}, "clienteId inválido"},
      {"id booleano", "autenticado", {Def("/clienteId", true)}, "clienteId inválido"},
      {"nome 120", "autenticado", {Def("/nomeCliente", kE120)}, ""},
      {"nome 121", "autenticado", {Def("/nomeCliente", kE121)}, "nomeCliente inválido"},
      {"nome vazio", "autenticado", {Def("/nomeCliente", "")}, "nomeCliente inválido"},
      {"nome com LF", "autenticado", {Def("/nomeCliente", "a\nb")}, "nomeCliente inválido"},
      {"nome com RLO", "autenticado", {Def("/nomeCliente", "a\u202Eb")}, "nomeCliente inválido"},
      {"nome com NUL",
       "autenticado",
       {Def("/nomeCliente", std::string("a\0b", 3))},
       "nomeCliente inválido"},
      {"nome número", "autenticado", {Def("/nomeCliente", 5)}, "nomeCliente inválido"},
      // listaAtendentes
      {"lista vazia", "listaAtendentes", {Def("/atendentes", json::array())}, ""},
      {"200", "listaAtendentes", {Def("/atendentes", Lista(200, Atendente))}, ""},
      {"201",
       "listaAtendentes",
       {Def("/atendentes", Lista(201, Atendente))},
       "atendentes inválido"},
      {"objeto", "listaAtendentes", {Def("/atendentes", json::object())}, "atendentes inválido"},
      {"quinta chave tipo",
       "listaAtendentes",
       {Def("/atendentes/0/tipo", "a")},
       "atendente com campos inválidos"},
      {"sem ocupada",
       "listaAtendentes",
       {Del("/atendentes/0/ocupada")},
       "atendente com campos inválidos"},
      {"elemento número",
       "listaAtendentes",
       {Def("/atendentes/0", 7)},
       "atendente com campos inválidos"},
      {"id repetido",
       "listaAtendentes",
       {Def("/atendentes/1/id", 7)},
       "id de atendente inválido ou repetido"},
      {"id 0",
       "listaAtendentes",
       {Def("/atendentes/1/id", 0)},
       "id de atendente inválido ou repetido"},
      {"nome vazio",
       "listaAtendentes",
       {Def("/atendentes/1/nome", "")},
       "nome de atendente inválido"},
      {"online 1", "listaAtendentes", {Def("/atendentes/0/online", 1)}, "online/ocupada inválido"},
      {"ocupada texto",
       "listaAtendentes",
       {Def("/atendentes/1/ocupada", "false")},
       "online/ocupada inválido"},
      // chamadoAceito
      {"sem servidores", "chamadoAceito", {Def("/iceServers", json::array())}, ""},
      {"8 servidores", "chamadoAceito", {Def("/iceServers", Lista(8, Stun))}, ""},
      {"9 servidores",
       "chamadoAceito",
       {Def("/iceServers", Lista(9, Stun))},
       "iceServers inválido"},
      {"servidores objeto",
       "chamadoAceito",
       {Def("/iceServers", json::object())},
       "iceServers inválido"},
      {"ice antes do id",
       "chamadoAceito",
       {Def("/chamadoId", 0), Def("/iceServers", 1)},
       "iceServers inválido"},
      {"sem urls", "chamadoAceito", {Del("/iceServers/0/urls")}, "servidor ICE sem urls"},
      {"servidor texto",
       "chamadoAceito",
       {Def("/iceServers/0", "stun:x.example")},
       "servidor ICE sem urls"},
      {"servidor com tipo",
       "chamadoAceito",
       {Def("/iceServers/0/tipo", "x")},
       "campo não permitido no servidor ICE"},
      {"username só",
       "chamadoAceito",
       {Del("/iceServers/1/credential")},
       "servidor ICE com username sem credential (ou o contrário)"},
      {"credential só",
       "chamadoAceito",
       {Def("/iceServers/0/credential", "x")},
       "servidor ICE com username sem credential (ou o contrário)"},
      {"urls texto",
       "chamadoAceito",
       {Def("/iceServers/0/urls", "stun:x.example")},
       "urls do servidor ICE inválido"},
      {"urls vazia",
       "chamadoAceito",
       {Def("/iceServers/0/urls", json::array())},
       "urls do servidor ICE inválido"},
      {"8 urls",
       "chamadoAceito",
       {Def("/iceServers/0/urls", Lista(8, [](int) { return "stun:a.b"; }))},
       ""},
      {"9 urls",
       "chamadoAceito",
       {Def("/iceServers/0/urls", Lista(9, [](int) { return "stun:a.b"; }))},
       "urls do servidor ICE inválido"},
      {"esquema maiúsculo",
       "chamadoAceito",
       {Def("/iceServers/0/urls/0", "STUN:x.example")},
       "url de servidor ICE inválida"},
      {"stuns",
       "chamadoAceito",
       {Def("/iceServers/0/urls/0", "stuns:x.example")},
       "url de servidor ICE inválida"},
      {"url com branco",
       "chamadoAceito",
       {Def("/iceServers/0/urls/0", "stun:x .example")},
       "url de servidor ICE inválida"},
      {"url 5 bytes",
       "chamadoAceito",
       {Def("/iceServers/0/urls/0", "stun:")},
       "url de servidor ICE inválida"},
      {"url 6 bytes", "chamadoAceito", {Def("/iceServers/0/urls/0", "stun:a")}, ""},
      {"url 512",
       "chamadoAceito",
       {Def("/iceServers/0/urls/0", "stun:" + xaRepetir("a", 507))},
       ""},
      {"url 513",
       "chamadoAceito",
       {Def("/iceServers/0/urls/0", "stun:" + xaRepetir("a", 508))},
       "url de servidor ICE inválida"},
      {"url não ASCII",
       "chamadoAceito",
       {Def("/iceServers/0/urls/0", "stun:çá.example")},
       "url de servidor ICE inválida"},
      {"url número",
       "chamadoAceito",
       {Def("/iceServers/0/urls/0", 3478)},
       "url de servidor ICE inválida"},
      {"credential vazia",
       "chamadoAceito",
       {Def("/iceServers/1/credential", "")},
       "username/credential do servidor ICE inválido"},
      {"username 512", "chamadoAceito", {Def("/iceServers/1/username", xaRepetir("u", 512))}, ""},
      {"username 513",
       "chamadoAceito",
       {Def("/iceServers/1/username", xaRepetir("u", 513))},
       "username/credential do servidor ICE inválido"},
      {"credential com TAB",
       "chamadoAceito",
       {Def("/iceServers/1/credential", "a\tb")},
       "username/credential do servidor ICE inválido"},
      {"chamadoId texto", "chamadoAceito", {Def("/chamadoId", "1500")}, "chamadoId inválido"},
      {"atendente 121", "chamadoAceito", {Def("/atendenteNome", kE121)}, "atendenteNome inválido"},
      // chamadoEmFila, sessaoEncerrada, avaliacaoRegistrada
      {"posição 10000", "chamadoEmFila", {Def("/posicao", 10000)}, ""},
      {"posição 10001", "chamadoEmFila", {Def("/posicao", 10001)}, "posicao inválida"},
      {"posição 0", "chamadoEmFila", {Def("/posicao", 0)}, "posicao inválida"},
      {"chamado 0", "chamadoEmFila", {Def("/chamadoId", 0)}, "chamadoId inválido"},
      {"sem chamado",
       "sessaoEncerrada",
       {Del("/chamadoId")},
       "campo obrigatório ausente: chamadoId"},
      {"chave a mais", "sessaoEncerrada", {Def("/motivo", "x")}, "campo não permitido"},
      {"chamado 1e3", "avaliacaoRegistrada", {Def("/chamadoId", 1e3)}, "chamadoId inválido"},
      // sinalTela
      {"dados sem tipo", "sinalTela", {Del("/dados/tipo")}, "dados de sinalTela sem tipo"},
      {"dados lista", "sinalTela", {Def("/dados", json::array())}, "dados de sinalTela sem tipo"},
      {"tipo número", "sinalTela", {Def("/dados/tipo", 1)}, "dados de sinalTela sem tipo"},
      {"resposta sem sdp", "sinalTela", {Del("/dados/sdp")}, "campo obrigatório ausente: sdp"},
      {"oferta", "sinalTela", {Def("/dados/tipo", "oferta")}, "tipo de sinalTela não permitido"},
      {"Resposta",
       "sinalTela",
       {Def("/dados/tipo", "Resposta")},
       "tipo de sinalTela não permitido"},
      {"pronto", "sinalTela", {Def("/dados", J(R"({"tipo":"pronto"})"))}, ""},
      {"fim", "sinalTela", {Def("/dados", J(R"({"tipo":"fim"})"))}, ""},
      {"retransmitir", "sinalTela", {Def("/dados", J(R"({"tipo":"retransmitir"})"))}, ""},
      {"pronto com mid",
       "sinalTela",
       {Def("/dados", J(R"({"tipo":"pronto","mid":"0"})"))},
       "campo não permitido"},
      {"sdp 20000", "sinalTela", {Def("/dados/sdp", xaRepetir("v=0\r\n", 4000))}, ""},
      {"sdp 20001",
       "sinalTela",
       {Def("/dados/sdp", xaRepetir("v=0\r\n", 4000) + "x")},
       "sdp inválido"},
      {"sdp vazio", "sinalTela", {Def("/dados/sdp", "")}, "sdp inválido"},
      {"sdp com DEL", "sinalTela", {Def("/dados/sdp", "v=0\x7f")}, "sdp inválido"},
      {"sdp não ASCII", "sinalTela", {Def("/dados/sdp", "s=é")}, "sdp inválido"},
      {"candidato vazio",
       "sinalTela",
       {Def("/dados", J(R"({"tipo":"candidato","candidato":"","mid":""})"))},
       ""},
      {"candidato sem mid",
       "sinalTela",
       {Def("/dados", J(R"({"tipo":"candidato","candidato":""})"))},
       "campo obrigatório ausente: mid"},
      {"candidato 1000",
       "sinalTela",
       {Def("/dados", J(R"({"tipo":"candidato","mid":"0"})")),
        Def("/dados/candidato", xaRepetir("c", 1000))},
       ""},
      {"candidato 1001",
       "sinalTela",
       {Def("/dados", J(R"({"tipo":"candidato","mid":"0"})")),
        Def("/dados/candidato", xaRepetir("c", 1001))},
       "candidato inválido"},
      {"mid 64",
       "sinalTela",
       {Def("/dados", J(R"({"tipo":"candidato","candidato":"c"})")),
        Def("/dados/mid", xaRepetir("m", 64))},
       ""},
      {"mid 65",
       "sinalTela",
       {Def("/dados", J(R"({"tipo":"candidato","candidato":"c"})")),
        Def("/dados/mid", xaRepetir("m", 65))},
       "candidato inválido"},
      {"candidato com TAB",
       "sinalTela",
       {Def("/dados", J(R"({"tipo":"candidato","candidato":"a\tb","mid":""})"))},
       "candidato inválido"},
      {"chamado 0", "sinalTela", {Def("/chamadoId", 0)}, "chamadoId inválido"},
      // sinalVoz
      {"sem tipo",
       "sinalVoz",
       {Def("/dados", J(R"({"candidato":"","mid":""})"))},
       "dados de sinalVoz sem tipo"},
      {"dados texto", "sinalVoz", {Def("/dados", "chamar")}, "dados de sinalVoz sem tipo"},
      {"oferta",
       "sinalVoz",
       {Def("/dados", J(R"({"tipo":"oferta","sdp":"v=0"})"))},
       "tipo de sinalVoz não permitido"},
      {"resposta", "sinalVoz", {Def("/dados", J(R"({"tipo":"resposta","sdp":"v=0\r\n"})"))}, ""},
      {"resposta sdp vazio",
       "sinalVoz",
       {Def("/dados", J(R"({"tipo":"resposta","sdp":""})"))},
       "sdp inválido"},
      {"desligar", "sinalVoz", {Def("/dados", J(R"({"tipo":"desligar"})"))}, ""},
      {"desligar com motivo",
       "sinalVoz",
       {Def("/dados", J(R"({"tipo":"desligar","motivo":"atendenteOcupada"})"))},
       ""},
      {"motivo estranho",
       "sinalVoz",
       {Def("/dados", J(R"({"tipo":"desligar","motivo":"cansaco"})"))},
       "motivo inválido"},
      {"motivo número",
       "sinalVoz",
       {Def("/dados", J(R"({"tipo":"desligar","motivo":1})"))},
       "motivo inválido"},
      {"motivo em chamar",
       "sinalVoz",
       {Def("/dados", J(R"({"tipo":"chamar","motivo":"semResposta"})"))},
       "campo não permitido"},
      {"mudo com 1",
       "sinalVoz",
       {Def("/dados", J(R"({"tipo":"mudo","ativo":1})"))},
       "ativo inválido"},
      {"mudo sem ativo",
       "sinalVoz",
       {Def("/dados", J(R"({"tipo":"mudo"})"))},
       "campo obrigatório ausente: ativo"},
      {"chamar", "sinalVoz", {Def("/dados", J(R"({"tipo":"chamar"})"))}, ""},
      {"atender com chave",
       "sinalVoz",
       {Def("/dados", J(R"({"tipo":"atender","ativo":false})"))},
       "campo não permitido"},
      {"recusar", "sinalVoz", {Def("/dados", J(R"({"tipo":"recusar"})"))}, ""},
      {"candidato sem mid", "sinalVoz", {Del("/dados/mid")}, "campo obrigatório ausente: mid"},
      {"candidato vazio", "sinalVoz", {Def("/dados/candidato", ""), Def("/dados/mid", "")}, ""},
      {"candidato 1001",
       "sinalVoz",
       {Def("/dados/candidato", xaRepetir("c", 1001))},
       "candidato inválido"},
      {"chamado 0", "sinalVoz", {Def("/chamadoId", 0)}, "chamadoId inválido"},
      // erro
      {"chamado com outro código", "erro", {Def("/codigo", "chatLimite")}, "campo não permitido"},
      {"sem chamado", "erro", {Del("/chamadoId")}, ""},
      {"avaliacaoInvalida", "erro", {Def("/codigo", "avaliacaoInvalida")}, ""},
      {"chamado 0", "erro", {Def("/chamadoId", 0)}, "chamadoId inválido"},
      {"código 40", "erro", {Del("/chamadoId"), Def("/codigo", xaRepetir("c", 40))}, ""},
      {"código 41",
       "erro",
       {Del("/chamadoId"), Def("/codigo", xaRepetir("c", 41))},
       "codigo inválido"},
      {"código com hífen", "erro", {Del("/chamadoId"), Def("/codigo", "a-b")}, "codigo inválido"},
      {"código número", "erro", {Def("/codigo", 5)}, "campo não permitido"},
      {"código número sem chamado",
       "erro",
       {Del("/chamadoId"), Def("/codigo", 5)},
       "codigo inválido"},
      {"mensagem 255", "erro", {Def("/mensagem", xaRepetir("ã", 255))}, ""},
      {"mensagem 256", "erro", {Def("/mensagem", xaRepetir("ã", 256))}, "mensagem inválida"},
      {"sem mensagem", "erro", {Del("/mensagem")}, "campo obrigatório ausente: mensagem"},
      // ping
      {"chave a mais", "ping", {Def("/x", nullptr)}, "campo não permitido"},
  });
}

// An empty text needs an attachment object; absent or null does not count. Text made up of just
// U+200E is refused even with an attachment, although a plainly empty one passes. The text limit
// is in bytes: 2000 emoji of 4 bytes fill the 8000 exactly, and one more letter is refused. LF is
// allowed and CR is not. A system message may carry "anexo" if it is null.
TEST(MensagensServidor, RecusasDoChat) {
  // An image attachment without dimensions. The mensagemChat sample holds a non-image, for which a
  // width is refused outright, so the rows that test the range 1 to 100000 swap this one in first.
  // Otherwise they would fail for the wrong reason.
  const json anexoLargo =
      J(R"({"id":1,"nome":"a.png","tamanho":1,"tipo":"image/png","imagem":true})");
  // Attachment size may be 0, unlike ids, and goes up to 4294967295. The type must be lower case
  // with one slash and at most 100 characters: "a/" plus 98 letters fits. In a history, the reason
  // an item is refused is prefixed with "histórico: ", and the items must share the chamadoId of
  // the message and have distinct ids. An item may name its own type, but it has to be
  // "mensagemChat".
  xConferirCasos({
      {"chave a mais", "mensagemChat", {Def("/lido", true)}, "campo não permitido"},
      {"sem texto", "mensagemChat", {Del("/texto")}, "campo obrigatório ausente: texto"},
      {"id 0", "mensagemChat", {Def("/id", 0)}, "chamadoId/id do chat inválido"},
      {"chamado texto", "mensagemChat", {Def("/chamadoId", "1")}, "chamadoId/id do chat inválido"},
      {"Atendente", "mensagemChat", {Def("/autor", "Atendente")}, "autor do chat inválido"},
      {"autor número", "mensagemChat", {Def("/autor", 1)}, "autor do chat inválido"},
      {"cliente sem nome", "mensagemChat", {Def("/autor", "cliente"), Def("/nomeAutor", "")}, ""},
      {"nome 120", "mensagemChat", {Def("/nomeAutor", kE120)}, ""},
      {"nome 121", "mensagemChat", {Def("/nomeAutor", kE121)}, "nomeAutor inválido"},
      {"nome nulo", "mensagemChat", {Def("/nomeAutor", nullptr)}, "nomeAutor inválido"},
      {"sistema com anexo",
       "mensagemChat",
       {Def("/autor", "sistema")},
       "mensagem do sistema com anexo"},
      {"sistema anexo nulo",
       "mensagemChat",
       {Def("/autor", "sistema"), Def("/anexo", nullptr)},
       ""},
      {"texto vazio com anexo", "mensagemChat", {Def("/texto", "")}, ""},
      {"texto vazio sem anexo",
       "mensagemChat",
       {Def("/texto", ""), Del("/anexo")},
       "texto do chat inválido"},
      {"texto vazio anexo nulo",
       "mensagemChat",
       {Def("/texto", ""), Def("/anexo", nullptr)},
       "texto do chat inválido"},
      {"só LRM com anexo", "mensagemChat", {Def("/texto", "\u200E")}, "texto do chat inválido"},
      {"8000 bytes", "mensagemChat", {Def("/texto", xaRepetir("\U0001F600", 2000))}, ""},
      {"8001 bytes",
       "mensagemChat",
       {Def("/texto", xaRepetir("\U0001F600", 2000) + "a")},
       "texto do chat inválido"},
      {"texto com CR", "mensagemChat", {Def("/texto", "a\rb")}, "texto do chat inválido"},
      {"texto com LF", "mensagemChat", {Def("/texto", "a\nb")}, ""},
      {"texto número", "mensagemChat", {Def("/texto", 1)}, "texto do chat inválido"},
      {"z minúsculo",
       "mensagemChat",
       {Def("/criadoEm", "2024-05-10T14:03:22z")},
       "criadoEm inválido"},
      {"ano 1999", "mensagemChat", {Def("/criadoEm", "1999-12-31T23:59:59Z")}, "criadoEm inválido"},
      {"criadoEm número", "mensagemChat", {Def("/criadoEm", 1715349802)}, "criadoEm inválido"},
      // the attachment
      {"anexo lista", "mensagemChat", {Def("/anexo", json::array())}, "anexo não é objeto"},
      {"anexoId",
       "mensagemChat",
       {Def("/anexo/anexoId", 1), Del("/anexo/id")},
       "campo não permitido no anexo"},
      {"anexo sem imagem e nome",
       "mensagemChat",
       {Del("/anexo/nome"), Del("/anexo/imagem")},
       "campo obrigatório ausente no anexo: imagem"},
      {"anexo id 0", "mensagemChat", {Def("/anexo/id", 0)}, "id do anexo inválido"},
      {"nome 120", "mensagemChat", {Def("/anexo/nome", kE120)}, ""},
      {"nome 121", "mensagemChat", {Def("/anexo/nome", kE121)}, "nome do anexo inválido"},
      {"nome com barra invertida",
       "mensagemChat",
       {Def("/anexo/nome", "a\\b.pdf")},
       "nome do anexo inválido"},
      {"nome com barra",
       "mensagemChat",
       {Def("/anexo/nome", "../b.pdf")},
       "nome do anexo inválido"},
      {"tamanho 0", "mensagemChat", {Def("/anexo/tamanho", 0)}, ""},
      {"tamanho máximo", "mensagemChat", {Def("/anexo/tamanho", 4294967295LL)}, ""},
      {"tamanho -1", "mensagemChat", {Def("/anexo/tamanho", -1)}, "tamanho do anexo inválido"},
      {"tamanho 2^32",
       "mensagemChat",
       {Def("/anexo/tamanho", 4294967296LL)},
       "tamanho do anexo inválido"},
      {"image/png", "mensagemChat", {Def("/anexo/tipo", "image/png")}, ""},
      {"vnd", "mensagemChat", {Def("/anexo/tipo", "application/vnd.ms-excel+xml")}, ""},
      {"maiúscula", "mensagemChat", {Def("/anexo/tipo", "image/PNG")}, "tipo do anexo inválido"},
      {"termina em barra",
       "mensagemChat",
       {Def("/anexo/tipo", "image/")},
       "tipo do anexo inválido"},
      {"começa com barra", "mensagemChat", {Def("/anexo/tipo", "/png")}, "tipo do anexo inválido"},
      {"parâmetro",
       "mensagemChat",
       {Def("/anexo/tipo", "text/plain;charset=utf-8")},
       "tipo do anexo inválido"},
      {"duas barras", "mensagemChat", {Def("/anexo/tipo", "a/b/c")}, "tipo do anexo inválido"},
      {"sem barra", "mensagemChat", {Def("/anexo/tipo", "png")}, "tipo do anexo inválido"},
      {"subtipo com ponto",
       "mensagemChat",
       {Def("/anexo/tipo", "image/.png")},
       "tipo do anexo inválido"},
      {"tipo 100", "mensagemChat", {Def("/anexo/tipo", "a/" + xaRepetir("b", 98))}, ""},
      {"tipo 101",
       "mensagemChat",
       {Def("/anexo/tipo", "a/" + xaRepetir("b", 99))},
       "tipo do anexo inválido"},
      {"imagem texto", "mensagemChat", {Def("/anexo/imagem", "false")}, "imagem do anexo inválido"},
      {"largura sem imagem",
       "mensagemChat",
       {Def("/anexo/largura", 100)},
       "largura do anexo inválido"},
      {"largura nula", "mensagemChat", {Def("/anexo/largura", nullptr)}, ""},
      {"largura 0",
       "mensagemChat",
       {Def("/anexo", anexoLargo), Def("/anexo/largura", 0)},
       "largura do anexo inválido"},
      {"largura 100001",
       "mensagemChat",
       {Def("/anexo", anexoLargo), Def("/anexo/largura", 100001)},
       "largura do anexo inválido"},
      {"altura 100000",
       "mensagemChat",
       {Def("/anexo", anexoLargo), Def("/anexo/altura", 100000)},
       ""},
      {"altura 1.5",
       "mensagemChat",
       {Def("/anexo", anexoLargo), Def("/anexo/altura", 1.5)},
       "altura do anexo inválido"},
      // historicoChat
      {"vazio", "historicoChat", {Def("/mensagens", json::array())}, ""},
      {"200 itens",
       "historicoChat",
       {Def("/mensagens", Lista(200, [](int i) { return ItemChat(i); }))},
       ""},
      {"201 itens",
       "historicoChat",
       {Def("/mensagens", Lista(201, [](int i) { return ItemChat(i); }))},
       "mensagens inválido"},
      {"mensagens objeto",
       "historicoChat",
       {Def("/mensagens", json::object())},
       "mensagens inválido"},
      {"outro chamado",
       "historicoChat",
       {Def("/mensagens/1/chamadoId", 1501)},
       "histórico: chamadoId diferente ou id repetido"},
      {"id repetido",
       "historicoChat",
       {Def("/mensagens/2/id", 1)},
       "histórico: chamadoId diferente ou id repetido"},
      {"item ruim",
       "historicoChat",
       {Def("/mensagens/0/autor", "robo")},
       "histórico: autor do chat inválido"},
      {"item com tipo errado",
       "historicoChat",
       {Def("/mensagens/0/tipo", "historicoChat")},
       "histórico: tipo inválido na mensagem de chat"},
      {"item com tipo certo", "historicoChat", {Def("/mensagens/0/tipo", "mensagemChat")}, ""},
      {"item não objeto",
       "historicoChat",
       {Def("/mensagens/0", 1)},
       "histórico: mensagem de chat não é objeto"},
      {"chamado 0", "historicoChat", {Def("/chamadoId", 0)}, "chamadoId inválido"},
  });
}

// The catalogue plays no part here: atualizarVersao accepts "abc1" by its form alone, whereas
// gerarBackup refuses a system the catalogue lacks. Upper case and one-letter ids still fail that
// form.
TEST(MensagensServidor, RecusasDosDemaisTipos) {
  // The entradaTela limit is 256 bytes of compact JSON: the wrapping {"t":""} takes 8, so 248
  // letters fit and 249 do not. situacaoGravacao words its refusals differently from the other
  // types: an extra key gives "campo inesperado", and a missing chamadoId or situacao gets the
  // same text as a wrong one. Its motivo may be empty or hold up to 40 characters, with digits and
  // blanks refused. The time in pedidoGravacao runs from 1 to 3600 seconds.
  xConferirCasos({
      // atualizarVersao: any well-formed id, the catalogue is not asked
      {"fora do catálogo", "atualizarVersao", {Def("/sistema", "abc1")}, ""},
      {"maiúscula", "atualizarVersao", {Def("/sistema", "Pirel")}, "sistema inválido"},
      {"uma letra", "atualizarVersao", {Def("/sistema", "p")}, "sistema inválido"},
      {"sistema número", "atualizarVersao", {Def("/sistema", 1)}, "sistema inválido"},
      {"voltar", "atualizarVersao", {Def("/acao", "voltar")}, ""},
      {"Atualizar", "atualizarVersao", {Def("/acao", "Atualizar")}, "acao inválida"},
      {"pedido 0", "atualizarVersao", {Def("/pedidoId", 0)}, "chamadoId ou pedidoId inválido"},
      {"chamado -1", "atualizarVersao", {Def("/chamadoId", -1)}, "chamadoId ou pedidoId inválido"},
      {"sem acao", "atualizarVersao", {Del("/acao")}, "campo obrigatório ausente: acao"},
      // entradaTela
      {"256 bytes", "entradaTela", {Def("/dados", json{{"t", xaRepetir("a", 248)}})}, ""},
      {"257 bytes",
       "entradaTela",
       {Def("/dados", json{{"t", xaRepetir("a", 249)}})},
       "entradaTela grande demais"},
      {"dados lista",
       "entradaTela",
       {Def("/dados", json::array())},
       "dados de entradaTela inválidos"},
      {"dados texto", "entradaTela", {Def("/dados", "m")}, "dados de entradaTela inválidos"},
      {"chamado 0", "entradaTela", {Def("/chamadoId", 0)}, "chamadoId inválido"},
      // confirmacaoBackupEncerrada
      {"invalido", "confirmacaoBackupEncerrada", {Def("/motivo", "invalido")}, ""},
      {"com acento", "confirmacaoBackupEncerrada", {Def("/motivo", "inválido")}, "motivo inválido"},
      {"lote texto", "confirmacaoBackupEncerrada", {Def("/lote", "12")}, "lote inválido"},
      // pedidoGravacao
      {"segundos 0", "pedidoGravacao", {Def("/segundos", 0)}, "segundos inválido"},
      {"segundos 1", "pedidoGravacao", {Def("/segundos", 1)}, ""},
      {"segundos 3600", "pedidoGravacao", {Def("/segundos", 3600)}, ""},
      {"segundos 3601", "pedidoGravacao", {Def("/segundos", 3601)}, "segundos inválido"},
      {"atendente vazio", "pedidoGravacao", {Def("/atendenteNome", "")}, "atendenteNome inválido"},
      {"chamado 0", "pedidoGravacao", {Def("/chamadoId", 0)}, "chamadoId inválido"},
      // situacaoGravacao
      {"só encerrada",
       "situacaoGravacao",
       {Def("/situacao", "encerrada"), Del("/gravacaoId"), Del("/motivo")},
       ""},
      {"gravando sem id", "situacaoGravacao", {Del("/gravacaoId")}, "gravacaoId ausente"},
      {"chave a mais", "situacaoGravacao", {Def("/lote", 1)}, "campo inesperado"},
      {"sem chamado", "situacaoGravacao", {Del("/chamadoId")}, "chamadoId inválido"},
      {"sem situacao", "situacaoGravacao", {Del("/situacao")}, "situacao inválida"},
      {"Gravando", "situacaoGravacao", {Def("/situacao", "Gravando")}, "situacao inválida"},
      {"recusada", "situacaoGravacao", {Def("/situacao", "recusada")}, ""},
      {"gravacaoId 0", "situacaoGravacao", {Def("/gravacaoId", 0)}, "gravacaoId inválido"},
      {"motivo vazio", "situacaoGravacao", {Def("/motivo", "")}, ""},
      {"motivo 40", "situacaoGravacao", {Def("/motivo", xaRepetir("a", 40))}, ""},
      {"motivo 41", "situacaoGravacao", {Def("/motivo", xaRepetir("a", 41))}, "motivo inválido"},
      {"motivo com branco", "situacaoGravacao", {Def("/motivo", "a b")}, "motivo inválido"},
      {"motivo com dígito", "situacaoGravacao", {Def("/motivo", "a1")}, "motivo inválido"},
  });
}

// Changing the system alone can invalidate the modality. The gerarBackup sample is pirel with
// "img", so setting "ferlo" leaves a modality that ferlo does not offer, and the refusal names the
// modality and not the system.
TEST(MensagensServidor, RecusasQueConsultamOCatalogo) {
  // Builds a backup item with its three required keys, in the form the confirmarBackup list
  // expects.
  const auto item = [](int pedido, const char* sistema, const char* modalidade) {
    return json{{"pedidoId", pedido}, {"sistema", sistema}, {"modalidade", modalidade}};
  };
  // Ten identical pairs are refused as repeated and eleven as "itens inválido", which shows that
  // the count is checked first and that ten is within it. Repetition is judged two ways: the same
  // request number, or the same system and modality under a new number, as with 200 against 101.
  // An extra "tipo" in an item is tolerated, while another fourth key is not. In sistemasCliente,
  // names like "s1" pass by form and 20 of them is the maximum.
  xConferirCasos({
      // gerarBackup
      {"ferlo agora", "gerarBackup", {Def("/sistema", "ferlo"), Def("/modalidade", "agora")}, ""},
      {"pedido 0", "gerarBackup", {Def("/pedidoId", 0)}, "pedidoId inválido"},
      {"fora do catálogo", "gerarBackup", {Def("/sistema", "abc")}, "sistema inválido"},
      {"maiúscula", "gerarBackup", {Def("/sistema", "Pirel")}, "sistema inválido"},
      {"modalidade de outro",
       "gerarBackup",
       {Def("/sistema", "ferlo")},
       "modalidade do backup inválida"},
      {"modalidade vazia",
       "gerarBackup",
       {Def("/modalidade", "")},
       "modalidade do backup inválida"},
      {"modalidade número",
       "gerarBackup",
       {Def("/modalidade", 1)},
       "modalidade do backup inválida"},
      // sistemasCliente
      {"nulo", "sistemasCliente", {Def("/sistemas", nullptr)}, ""},
      {"repetido", "sistemasCliente", {Def("/sistemas", J(R"(["pirel","pirel"])"))}, ""},
      {"20",
       "sistemasCliente",
       {Def("/sistemas", Lista(20, [](int i) { return 's' + std::to_string(i); }))},
       ""},
      {"21",
       "sistemasCliente",
       {Def("/sistemas", Lista(21, [](int i) { return 's' + std::to_string(i); }))},
       "sistemas inválido"},
      {"asterisco", "sistemasCliente", {Def("/sistemas", J(R"(["*"])"))}, "sistemas inválido"},
      {"hífen", "sistemasCliente", {Def("/sistemas", J(R"(["-"])"))}, "sistemas inválido"},
      {"vazio", "sistemasCliente", {Def("/sistemas", J(R"([""])"))}, "sistemas inválido"},
      {"uma letra", "sistemasCliente", {Def("/sistemas", J(R"(["p"])"))}, "sistemas inválido"},
      {"vírgula",
       "sistemasCliente",
       {Def("/sistemas", J(R"(["pirel,ferlo"])"))},
       "sistemas inválido"},
      {"número", "sistemasCliente", {Def("/sistemas", J(R"([1])"))}, "sistemas inválido"},
      {"objeto", "sistemasCliente", {Def("/sistemas", json::object())}, "sistemas inválido"},
      // confirmarBackup
      {"segundos 0", "confirmarBackup", {Def("/segundos", 0)}, ""},
      {"segundos 172800", "confirmarBackup", {Def("/segundos", 172800)}, ""},
      {"segundos 172801", "confirmarBackup", {Def("/segundos", 172801)}, "segundos inválido"},
      {"segundos -1", "confirmarBackup", {Def("/segundos", -1)}, "segundos inválido"},
      {"itens vazio", "confirmarBackup", {Def("/itens", json::array())}, "itens inválido"},
      {"11 itens",
       "confirmarBackup",
       {Def("/itens", Lista(11, [&](int i) { return item(i, "pirel", "img"); }))},
       "itens inválido"},
      {"10 itens passam do tamanho",
       "confirmarBackup",
       {Def("/itens", Lista(10, [&](int i) { return item(i, "pirel", "img"); }))},
       "item do pedido de backup repetido"},
      {"mesmo par",
       "confirmarBackup",
       {Def("/itens/1", item(200, "pirel", "agora"))},
       "item do pedido de backup repetido"},
      {"mesmo pedido",
       "confirmarBackup",
       {Def("/itens/1/pedidoId", 101)},
       "item do pedido de backup repetido"},
      {"item com tipo", "confirmarBackup", {Def("/itens/0/tipo", "x")}, ""},
      {"quarta chave",
       "confirmarBackup",
       {Def("/itens/0/lote", 1)},
       "item do pedido de backup inválido"},
      {"sem modalidade",
       "confirmarBackup",
       {Del("/itens/0/modalidade")},
       "item do pedido de backup inválido"},
      {"fora do catálogo",
       "confirmarBackup",
       {Def("/itens/0/sistema", "abc")},
       "item do pedido de backup inválido"},
      {"modalidade de outro",
       "confirmarBackup",
       {Def("/itens/1/modalidade", "img")},
       "item do pedido de backup inválido"},
      {"item texto",
       "confirmarBackup",
       {Def("/itens/0", "pirel:img")},
       "item do pedido de backup inválido"},
      {"lote 0", "confirmarBackup", {Def("/lote", 0)}, "lote inválido"},
      {"atendente 121",
       "confirmarBackup",
       {Def("/atendenteNome", kE121)},
       "atendenteNome inválido"},
  });
}

// Tests what happens before the fields of a type are looked at: size, JSON syntax and the "tipo"
// key. The texts are raw because a parsed json value cannot hold a trailing comma, two objects in
// a row or a given amount of padding.
TEST(MensagensServidor, Envelope) {
  struct CasoTexto {
    const char* descricao;
    std::string texto;
    // Empty when the text must be accepted, as in Caso.
    std::string erro;
    // Stated per row, since here it may differ from the real type or be empty. Unknown types are
    // echoed up to 40 letters; one of 41 letters, one with a blank or an empty one is reported as
    // "".
    std::string tipoRecebido;
  };
  const std::string ping = R"({"tipo":"ping"})";
  // Pads an object with blanks before its closing brace to reach an exact size without changing
  // its meaning. The text must end in that brace and be no longer than `total`, or the unsigned
  // subtraction below would wrap around.
  const auto preencher = [](std::string inicio, std::size_t total) {
    inicio.pop_back();  // the closing brace, put back at the end
    // For the ping text of 15 bytes and a total of 65536, 14 bytes remain after the brace is
    // removed; 65536 - 14 - 1 = 65521 blanks are added, and the brace brings it to 65536.
    inicio.append(total - inicio.size() - 1, ' ');
    return inicio + "}";
  };
  // The limit is 65536 bytes for the other types tried and 8388608 for historicoChat. Just over 64
  // KiB the type is still reported, and the size error comes before "tipo desconhecido" or a field
  // error. Past 8 MiB the type comes back empty even for a history. Blanks after the object are
  // accepted, but a second object, a comment, a lone surrogate or invalid UTF-8 is not.
  const std::vector<CasoTexto> casos = {
      {"vazio", "", "tamanho fora do permitido", ""},
      {"lista", "[1]", "não é um objeto JSON válido", ""},
      {"dois objetos", ping + ping, "não é um objeto JSON válido", ""},
      {"comentário", R"({"tipo":"ping"/*x*/})", "não é um objeto JSON válido", ""},
      {"vírgula final", R"({"tipo":"ping",})", "não é um objeto JSON válido", ""},
      {"UTF-8 inválido", "{\"tipo\":\"ping\",\"x\":\"\xC3\x28\"}", "não é um objeto JSON válido",
       ""},
      {"UTF-8 longo demais", "{\"tipo\":\"ping\",\"x\":\"\xC0\xAF\"}",
       "não é um objeto JSON válido", ""},
      {"surrogate solto", R"({"tipo":"ping","x":"\ud800"})", "não é um objeto JSON válido", ""},
      {"branco depois", ping + " \n", "", "ping"},
      {"sem tipo", R"({"x":1})", "campo tipo ausente", ""},
      {"tipo número", R"({"tipo":10})", "campo tipo ausente", ""},
      {"tipo nulo", R"({"tipo":null})", "campo tipo ausente", ""},
      {"maiúscula", R"({"tipo":"Ping"})", "tipo desconhecido", "Ping"},
      {"41 letras", "{\"tipo\":\"" + xaRepetir("p", 41) + "\"}", "tipo desconhecido", ""},
      {"40 letras", "{\"tipo\":\"" + xaRepetir("p", 40) + "\"}", "tipo desconhecido",
       xaRepetir("p", 40)},
      {"tipo com branco", R"({"tipo":"pi ng"})", "tipo desconhecido", ""},
      {"tipo vazio", R"({"tipo":""})", "tipo desconhecido", ""},
      {"ping a mais", R"({"tipo":"ping","a":1})", "campo não permitido", "ping"},
      {"65536 bytes", preencher(ping, 65536), "", "ping"},
      {"65537 bytes", preencher(ping, 65537), "tamanho fora do permitido", "ping"},
      {"65537 desconhecido", preencher(R"({"tipo":"xyz"})", 65537), "tamanho fora do permitido",
       "xyz"},
      {"autenticado grande", xaVariante("autenticado", Def("/nomeCliente", xaRepetir("n", 70000))),
       "tamanho fora do permitido", "autenticado"},
      {"mensagemChat grande", xaVariante("mensagemChat", Def("/texto", xaRepetir("n", 70000))),
       "tamanho fora do permitido", "mensagemChat"},
      {"histórico de 8 MiB", preencher(xaFixtura("historicoChat"), 8388608), "", "historicoChat"},
      {"histórico acima de 8 MiB", preencher(xaFixtura("historicoChat"), 8388609),
       "tamanho fora do permitido", ""},
  };
  for (const CasoTexto& c : casos) {
    const ResultadoValidacao r = xoValidar(c.texto);
    // Derives the verdict from the error text, so a row cannot state two expectations that
    // contradict each other.
    EXPECT_EQ(r.valida, c.erro.empty()) << c.descricao << ": " << r.erro;
    EXPECT_EQ(r.erro, c.erro) << c.descricao;
    EXPECT_EQ(r.tipoRecebido, c.tipoRecebido) << c.descricao;
  }
}

// Uses real content where Envelope uses blanks: 200 items of 400 "ç" at 2 bytes come to 160000
// bytes of text alone. Each item holds 800 bytes, well below the 8000 allowed per chat text.
TEST(MensagensServidor, HistoricoAcimaDe64KiB) {
  json itens = Lista(200, [](int i) {
    json item = ItemChat(i);
    item["texto"] = xaRepetir("ç", 400);
    return item;
  });
  const std::string texto = xaVariante("historicoChat", Def("/mensagens", itens));
  // Guards the premise of the test. If the message shrank below the ordinary limit, its acceptance
  // would say nothing about the larger one for histories.
  ASSERT_GT(texto.size(), 65536u);
  const ResultadoValidacao r = xoValidar(texto);
  EXPECT_TRUE(r.valida) << r.erro;
  EXPECT_EQ(r.mensagem.mensagensChat.size(), 200u);
}

// The limit is 32 levels, and it is applied before the fields are checked, so the rows below can
// tell by the error text which stage refused them.
TEST(MensagensServidor, AninhamentoProfundoERecusadoAntesDeMontar) {
  // With niveis = 32 it writes 31 objects inside the message. That is 31 x 5 + 1 + 31 = 187 bytes
  // of "dados", and 193 for 33 levels, so the 256-byte limit of entradaTela does not interfere.
  const auto aninhado = [](int niveis) {
    // The message object is the first level.
    return R"({"tipo":"entradaTela","chamadoId":1,"dados":)" + xaRepetir("{\"a\":", niveis - 1) +
           "1" + xaRepetir("}", niveis - 1) + "}";
  };
  ResultadoValidacao r = xoValidar(aninhado(32));
  EXPECT_TRUE(r.valida) << r.erro;
  r = xoValidar(aninhado(33));
  EXPECT_FALSE(r.valida);
  // One level more and the message is refused for its depth, although its keys and size are as
  // valid as in the accepted one.
  EXPECT_EQ(r.erro, "JSON aninhado demais");

  // Brackets inside strings, escaped quotes included, are not nesting.
  r = xoValidar(R"({"tipo":"ping","x":"\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})");
  // The refusal is about the extra key "x", which proves that the text got past the depth check
  // and was parsed. A count that ended the string at the escaped quote would have reported nesting
  // instead.
  EXPECT_EQ(r.erro, "campo não permitido");

  // Millions of open brackets are refused without parsing them.
  r = xoValidar(std::string(8388608, '['));
  // The text is exactly 8388608 bytes, the largest size let through for a history, so it is the
  // depth check and not the size check that answers.
  EXPECT_EQ(r.erro, "JSON aninhado demais");
  // Lists count as levels too: the message plus 40 brackets makes 41. The JSON is well formed and
  // "x" is not a permitted key, yet depth is what gets reported, so that check comes before the
  // one on keys.
  r = xoValidar(R"({"tipo":"ping","x":)" + xaRepetir("[", 40) + xaRepetir("]", 40) + "}");
  EXPECT_EQ(r.erro, "JSON aninhado demais");
}
