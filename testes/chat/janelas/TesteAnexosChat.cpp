// Chat attachments through the chat window against the local support server:
// uploads of a chosen file and of a pasted image, downloads into the chosen
// folder, and the failures that must leave no file behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <wx/bitmap.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/image.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chat/janela/JanelaChat.h"
#include "testes/chat/janelas/ChatComJanela.h"
#include "testes/comum/PastaTeste.h"
#include "testes/comum/ServidorTeste.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/comum/gui/RespostasPerguntas.h"

namespace vantor {
namespace {

using json = nlohmann::json;
using testes::xlEsperarAte;
namespace fs = std::filesystem;

// Uploads and downloads share this path, so a rule or a search that concerns one of them also
// names the method where it matters.
constexpr const char* kCaminho = "/api/chat/anexo";

// A file that cannot be opened reads as an empty string, so a comparison with the expected content
// fails instead of throwing.
std::string xaLer(const fs::path& caminho) {
  std::ifstream entrada(caminho, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(entrada), {});
}

// What a folder holds, by name: a failed download leaves neither its target
// nor a temporary of the write (".vantor-<hex>-XXXXXX.tmp") behind.
std::vector<std::string> xoNomesNaPasta(const fs::path& pasta) {
  std::vector<std::string> nomes;
  for (const auto& e : fs::directory_iterator(pasta)) nomes.push_back(e.path().filename());
  // The directory iterator gives no fixed order; sorting makes the list comparable with a literal
  // one.
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

// While it lives, a file of this process cannot grow past `bytes`: a write
// beyond fails with EFBIG (SIGXFSZ, which would end the process, ignored).
class LimiteTamanhoArquivo {
 public:
  // The signal is ignored before the limit drops, so no write can meet the new limit while SIGXFSZ
  // still ends the process.
  explicit LimiteTamanhoArquivo(rlim_t bytes) {
    anterior = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &limite);
    rlimit menor = limite;
    // Only the soft limit is lowered: the hard one stays, which lets an unprivileged process raise
    // the soft one again in the destructor.
    menor.rlim_cur = bytes;
    ativo = ::setrlimit(RLIMIT_FSIZE, &menor) == 0;
  }
  // Undone in reverse order: the old limit returns first, and only then the old handling of the
  // signal.
  ~LimiteTamanhoArquivo() {
    ::setrlimit(RLIMIT_FSIZE, &limite);
    ::signal(SIGXFSZ, anterior);
  }
  // A copy would restore the limit and the signal a second time, perhaps while the original still
  // needs them.
  LimiteTamanhoArquivo(const LimiteTamanhoArquivo&) = delete;
  LimiteTamanhoArquivo& operator=(const LimiteTamanhoArquivo&) = delete;
  // Whether the lower limit took effect. A test must check it, since without the limit the write
  // would succeed and prove nothing.
  bool ativo = false;

 private:
  rlimit limite{};
  sighandler_t anterior = SIG_DFL;
};

// Joins a real chat window to a local server and replaces its outer edges: sent items, opened
// files and suggested names land in vectors, and the file chooser answers from two fields. A test
// sets the server's rule and the chooser's answer, starts the transfer, waits for its end and then
// compares the notice, the vectors and the files.
class AnexosChatTeste : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(servidor.xlAtivo()) << servidor.xaErro();
    // Real transfers: their progress on the system's clock, as the agenda.
    ConfigAnexosChat config(xoRelogioSistema());
    config.url = servidor.xaUrl(kCaminho);
    // The lambda reads the member at each call, so a test can change the token after SetUp and see
    // the new one in the request.
    config.token = [this] { return token; };
    config.pastaTemporaria = pasta.xoCaminho() / "temp";
    // Copied here once: a subclass that wants another limit must set it before SetUp runs.
    config.segundosTransferencia = segundosTransferencia;
    chat = std::make_unique<testes::ChatComJanela>(
        wxColour(150, 0, 120), std::move(config),
        [this](std::int64_t id, const std::string& texto, std::int64_t anexo) {
          // One string per item sent, as call|text|attachment: "42||900" is attachment 900 on call
          // 42 with no text.
          envios.push_back(std::to_string(id) + "|" + texto + "|" + std::to_string(anexo));
          return true;
        });
    janela = chat->janela;
    // Records the target instead of starting a program on the test machine.
    janela->xDefinirAbrir([this](const std::string& alvo) {
      abertos.push_back(alvo);
      return true;
    });
    // Stands in for the file dialog, which would block the test. The flag tells a save from an
    // upload, and the suggested name is kept for the download tests.
    janela->escolherArquivo = [this](bool salvar, const std::string& sugerido) {
      sugestoes.push_back(sugerido);
      return salvar ? destino : escolhido;
    };
    // Call 42 is the one the history items and the expected sends refer to.
    janela->xIniciarSessao(42, "Ana");
    janela->xDefinirConexao(true);
  }
  // The window goes first, while all that its callbacks capture is alive. Left to the members' own
  // destruction, the token, the vectors and the paths, declared after it, would be gone before it
  // closed.
  void TearDown() override { chat.reset(); }

  std::string xaAviso() const { return janela->xaTextoAviso().utf8_string(); }
  // The notice has no error flag to ask for here, so its colour tells an error from plain
  // information.
  bool xlAvisoErro() const { return janela->xoRotuloAviso()->GetForegroundColour() == xoCorErro(); }
  bool xlEsperarFim() {
    return xlEsperarAte([&] { return !janela->xlOcupado(); });
  }
  // The customer's item that cites attachment `id` of `tamanho` bytes.
  void xAnexoNoHistorico(std::int64_t id, const std::string& nome, std::int64_t tamanho,
                         bool imagem = false) {
    // The message id is kept apart from the attachment id (950 gives 1050), so code that mixed up
    // the two would ask the server for the wrong one.
    MensagemChat item;
    item.id = 100 + id;
    // Must match the session opened in SetUp.
    item.chamadoId = 42;
    item.daAtendente = true;
    item.temAnexo = true;
    item.anexo = {id, nome, tamanho, imagem ? "image/png" : "application/pdf", imagem, 0, 0};
    janela->xAoHistorico({item});
  }
  json xoUltimoPost() {
    // Walks a copy of the received requests from the newest back, so GETs made after the upload
    // are skipped. With no POST the result is a null JSON, which is why callers check is_object()
    // before reading fields.
    for (auto r = servidor.xoRecebidos(); !r.empty(); r.pop_back()) {
      if (r.back().value("caminho", "") == kCaminho && r.back().value("metodo", "") == "POST") {
        return r.back();
      }
    }
    return nullptr;
  }

  // Long enough for a busy machine; the stalled-transfer test shortens it.
  long segundosTransferencia = 20;
  testes::ServidorTeste servidor;
  testes::PastaTemporaria pasta{"anexos"};
  std::unique_ptr<testes::ChatComJanela> chat;
  // Not owned: it belongs to chat and is valid until TearDown.
  JanelaChat* janela = nullptr;
  std::string token = std::string(64, 'a');
  std::vector<std::string> envios;
  std::vector<std::string> abertos;
  std::vector<std::string> sugestoes;
  // What the replaced chooser answers: escolhido for an upload, destino for a save. A test sets
  // them before it starts the transfer.
  fs::path escolhido;
  fs::path destino;
};

TEST_F(AnexosChatTeste, ArquivoEscolhidoSobeEECitadoNoChat) {
  escolhido = pasta.xoCaminho() / "relatório final.pdf";
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before it is chosen.
  std::ofstream(escolhido, std::ios::binary) << std::string(3000, 'p');
  ASSERT_TRUE(servidor.xlResponder({{"caminho", kCaminho},
                                    {"metodo", "POST"},
                                    {"status", 201},
                                    {"json",
                                     {{"anexoId", 900},
                                      {"nome", "relatório final.pdf"},
                                      {"tamanho", 3000},
                                      {"tipo", "application/pdf"},
                                      {"imagem", false}}}}));
  janela->xEscolherArquivo();
  // The window is busy as soon as the call returns, which makes the wait below meaningful: it
  // cannot end before the transfer has begun.
  EXPECT_TRUE(janela->xlOcupado());
  ASSERT_TRUE(xlEsperarFim());
  EXPECT_EQ(envios, std::vector<std::string>{"42||900"});
  // The end of the upload is not the end of the sending: the item citing attachment 900 has gone
  // out, and the notice stays until its echo comes back.
  EXPECT_EQ(xaAviso(), "Enviando...");
  EXPECT_TRUE(janela->xlAguardandoEco());

  // Checks the multipart form as the server got it: the call first, then the file with its
  // accented name and its bytes intact.
  const json post = xoUltimoPost();
  ASSERT_TRUE(post.is_object());
  EXPECT_EQ(testes::xaCabecalho(post, "Authorization"), "Bearer " + token);
  ASSERT_EQ(post["partes"].size(), 2u);
  EXPECT_EQ(post["partes"][0]["nome"], "chamadoId");
  EXPECT_EQ(testes::xaDeHex(post["partes"][0]["corpo_hex"]), "42");
  EXPECT_EQ(post["partes"][1]["nome"], "arquivo");
  EXPECT_EQ(post["partes"][1]["arquivo"], "relatório final.pdf");
  // The file is sent with the generic type, although the server's reply calls it a PDF.
  EXPECT_EQ(post["partes"][1]["tipo"], "application/octet-stream");
  EXPECT_EQ(testes::xaDeHex(post["partes"][1]["corpo_hex"]), std::string(3000, 'p'));

  // The echo cites it in the history and lists it.
  MensagemChat eco;
  // The echo carries the attachment id from the upload's reply; that is what ties it to the item
  // awaited.
  eco.id = 7;
  eco.chamadoId = 42;
  eco.temAnexo = true;
  eco.anexo = {900, "relatório final.pdf", 3000, "application/pdf", false, 0, 0};
  janela->xAoMensagem(eco);
  EXPECT_FALSE(janela->xlAguardandoEco());
  EXPECT_NE(janela->xoHistoricoTexto()->GetValue().utf8_string().find(
                "Anexo: relatório final.pdf (3 KB)  [Salvar...]"),
            std::string::npos);
}

TEST_F(AnexosChatTeste, ImagemColadaSobeComoPngDepoisDaPergunta) {
  // Small and of uneven sides, so the question's "8×6" also shows that width and height are not
  // swapped.
  wxImage imagem(8, 6);
  imagem.SetRGB(wxRect(0, 0, 8, 6), 200, 30, 30);
  ASSERT_TRUE(wxTheClipboard->Open());
  wxTheClipboard->SetData(new wxBitmapDataObject(wxBitmap(imagem)));
  // The clipboard owns the data object from SetData on, and must be closed before the window can
  // open it.
  wxTheClipboard->Close();
  ASSERT_TRUE(servidor.xlResponder({{"caminho", kCaminho},
                                    {"status", 200},
                                    {"json",
                                     {{"anexoId", 901},
                                      {"nome", "print.png"},
                                      {"tamanho", 100},
                                      {"tipo", "image/png"},
                                      {"imagem", true}}}}));
  testes::RespostasPerguntas respostas;
  // The answer has to be ready beforehand, because the question is asked within xlColarImagem.
  respostas.xResponder(true);
  ASSERT_TRUE(janela->xlColarImagem());
  ASSERT_EQ(respostas.xoFeitas().size(), 1u);
  EXPECT_EQ(respostas.xoFeitas()[0].pergunta, "Enviar a imagem colada para Ana?");
  // Only the start is compared; the rest of the detail is left open.
  EXPECT_EQ(respostas.xoFeitas()[0].detalhe.rfind("Imagem de 8×6, ", 0), 0u);
  ASSERT_TRUE(xlEsperarFim());
  EXPECT_EQ(envios, std::vector<std::string>{"42||901"});
  const json post = xoUltimoPost();
  ASSERT_TRUE(post.is_object());
  const json& arquivo = post["partes"][1];
  EXPECT_EQ(arquivo["tipo"], "image/png");
  // The name is made up by the window, and the test fixes just its prefix. The "print.png" above
  // is the server's name for it.
  EXPECT_EQ(arquivo["arquivo"].get<std::string>().rfind("print-", 0), 0u);
  // The eight bytes of the PNG signature show that the bitmap was encoded and not sent raw.
  EXPECT_EQ(testes::xaDeHex(arquivo["corpo_hex"]).substr(0, 8), std::string("\x89PNG\r\n\x1a\n"));

  // Text on the clipboard is left to the ordinary paste.
  ASSERT_TRUE(wxTheClipboard->Open());
  wxTheClipboard->SetData(new wxTextDataObject("só texto"));
  wxTheClipboard->Close();
  // False means that nothing was taken from the clipboard.
  EXPECT_FALSE(janela->xlColarImagem());
}

TEST_F(AnexosChatTeste, RecusasDoEnvioViramAvisos) {
  escolhido = pasta.xoCaminho() / "a.bin";
  std::ofstream(escolhido, std::ios::binary) << "abc";
  struct Caso {
    json regra;
    std::string aviso;
  };
  // A 2xx status alone is not success: 200 without an anexoId and 204 are both refused. For 413
  // the text is fixed, while for 401 the server's own message is shown.
  const std::vector<Caso> casos = {
      {{{"status", 200}, {"corpo", "{}"}},
       "O anexo não foi enviado: resposta inválida do servidor (campo obrigatório ausente no "
       "anexo: anexoId)"},
      {{{"status", 413}}, "O anexo não foi enviado: arquivo grande demais para o servidor"},
      {{{"status", 204}}, "O anexo não foi enviado: o servidor recusou (HTTP 204)"},
      {{{"status", 401}, {"json", {{"erro", "token inválido"}}}},
       "O anexo não foi enviado: token inválido"},
  };
  for (const Caso& caso : casos) {
    json regra = caso.regra;
    regra["caminho"] = kCaminho;
    // Each rule serves one request, so the next case meets its own reply.
    regra["vezes"] = 1;
    ASSERT_TRUE(servidor.xlResponder(regra));
    janela->xEscolherArquivo();
    ASSERT_TRUE(xlEsperarFim());
    EXPECT_EQ(xaAviso(), caso.aviso);
    EXPECT_TRUE(xlAvisoErro());
  }
  // No refused upload may leave an item in the chat.
  EXPECT_TRUE(envios.empty());

  // Files refused before any transfer.
  std::ofstream(escolhido, std::ios::binary | std::ios::trunc);
  janela->xEscolherArquivo();
  EXPECT_EQ(xaAviso(), "O arquivo está vazio.");
  // 20 × 1048576 + 1, one byte over the limit. Rounded to one decimal it reads 20,0 MB, the same
  // as the limit in the notice.
  fs::resize_file(escolhido, 20971521);
  janela->xEscolherArquivo();
  EXPECT_EQ(xaAviso(), "Arquivo grande demais (20,0 MB); o limite é 20,0 MB.");
  // These refusals come before any worker starts, so there is nothing to wait for.
  EXPECT_FALSE(janela->xlOcupado());
}

TEST_F(AnexosChatTeste, DownloadSalvaNoDestinoComONomeSeguro) {
  // The colon and the question mark are each replaced by an underscore in the suggested name.
  xAnexoNoHistorico(950, "nota:fiscal?.pdf", 70000);
  destino = pasta.xoCaminho() / "salvos" / "nota.pdf";
  // The save writes into an existing folder, so the test creates it first.
  fs::create_directories(destino.parent_path());
  ASSERT_TRUE(servidor.xlResponder({{"caminho", kCaminho}, {"metodo", "GET"}, {"tamanho", 70000}}));
  token = std::string(64, 'c');  // read at the start of the transfer
  janela->xBaixarAnexo(false);
  ASSERT_TRUE(xlEsperarFim());
  EXPECT_EQ(sugestoes, std::vector<std::string>{"nota_fiscal_.pdf"});
  EXPECT_EQ(xaAviso(), "Anexo salvo em " + destino.string());
  // The size alone would not show a damaged body, so the whole content is compared.
  EXPECT_EQ(xaLer(destino), testes::xaCorpoPadrao(70000));
  const auto recebidos = servidor.xoRecebidos();
  ASSERT_FALSE(recebidos.empty());
  EXPECT_EQ(recebidos.back()["consulta"], "id=950");
  EXPECT_EQ(testes::xaCabecalho(recebidos.back(), "Authorization"), "Bearer " + token);
}

// A name as long as the file system takes (255 bytes in 89 code points,
// which the safe name keeps whole) is saved under that name, with nothing
// left beside it.
TEST_F(AnexosChatTeste, DownloadComNomeNoLimiteDoSistemaDeArquivos) {
  std::string nome = "ab";
  // 83 characters of 3 bytes are 249; with "ab" and ".pdf" the name reaches 2 + 249 + 4 = 255
  // bytes.
  for (int i = 0; i < 83; ++i) nome += "\xE6\x96\x87";  // "文"
  nome += ".pdf";
  ASSERT_EQ(nome.size(), 255u);
  xAnexoNoHistorico(952, nome, 3000);
  destino = pasta.xoCaminho() / "salvos" / nome;
  fs::create_directories(destino.parent_path());
  ASSERT_TRUE(servidor.xlResponder({{"caminho", kCaminho}, {"metodo", "GET"}, {"tamanho", 3000}}));
  janela->xBaixarAnexo(false);
  ASSERT_TRUE(xlEsperarFim());
  EXPECT_EQ(sugestoes, std::vector<std::string>{nome});
  EXPECT_EQ(xaAviso(), "Anexo salvo em " + destino.string());
  EXPECT_FALSE(xlAvisoErro());
  EXPECT_EQ(xaLer(destino), testes::xaCorpoPadrao(3000));
  // A temporary named by adding to the target's name would exceed 255 bytes and fail here; the
  // write must use a short name of its own.
  EXPECT_EQ(xoNomesNaPasta(destino.parent_path()), std::vector<std::string>{nome});
}

TEST_F(AnexosChatTeste, DownloadComFalhaNaoDeixaArquivo) {
  // The history announces 5000 bytes; the sizes served below are judged against it.
  xAnexoNoHistorico(951, "dados.pdf", 5000);
  const fs::path salvos = pasta.xoCaminho() / "salvos";
  fs::create_directories(salvos);
  destino = salvos / "dados.pdf";
  // Refused before anything is written.
  struct Caso {
    json regra;
    std::string aviso;  // a prefix
  };
  // One byte less and one byte more than announced are both refused, so the size must match
  // exactly.
  const std::vector<Caso> casos = {
      {{{"tamanho", 4999}}, "O anexo baixado não confere com o tamanho informado pelo servidor."},
      {{{"tamanho", 5001}}, "O anexo baixado não confere com o tamanho informado pelo servidor."},
      {{{"status", 401}, {"json", {{"erro", "sessão expirada"}}}},
       "Não foi possível baixar o anexo: sessão expirada"},
  };
  for (const Caso& caso : casos) {
    json regra = caso.regra;
    regra["caminho"] = kCaminho;
    regra["vezes"] = 1;
    ASSERT_TRUE(servidor.xlResponder(regra));
    janela->xBaixarAnexo(false);
    ASSERT_TRUE(xlEsperarFim());
    EXPECT_EQ(xaAviso().rfind(caso.aviso, 0), 0u) << xaAviso();
    EXPECT_TRUE(xlAvisoErro());
    // Checked after each case, so a leftover is blamed on the case that made it.
    EXPECT_EQ(xoNomesNaPasta(salvos), std::vector<std::string>{});
  }

  // The write fails after its temporary was made: the file system takes
  // only part of the body, or the target's name is a folder that the
  // whole temporary cannot replace. The temporary goes with the failure.
  const std::string naoSalvo = "Não foi possível salvar o anexo: ";
  ASSERT_TRUE(servidor.xlResponder({{"caminho", kCaminho}, {"vezes", 1}, {"tamanho", 5000}}));
  {
    // The body has 5000 bytes, so the write stops partway. The block covers the wait too, because
    // the write happens during the transfer, and it lifts the limit before the next step writes
    // again.
    LimiteTamanhoArquivo limite(1000);
    ASSERT_TRUE(limite.ativo);
    janela->xBaixarAnexo(false);
    ASSERT_TRUE(xlEsperarFim());
  }
  EXPECT_EQ(xaAviso(), naoSalvo + "falha ao gravar o arquivo temporário");
  EXPECT_TRUE(xlAvisoErro());
  EXPECT_EQ(xoNomesNaPasta(salvos), std::vector<std::string>{});

  // An empty folder now holds the target's name: the temporary can be written in full, but a file
  // cannot be renamed over a folder.
  fs::create_directory(destino);
  ASSERT_TRUE(servidor.xlResponder({{"caminho", kCaminho}, {"vezes", 1}, {"tamanho", 5000}}));
  janela->xBaixarAnexo(false);
  ASSERT_TRUE(xlEsperarFim());
  // Only the prefix is compared, since the system's reason follows it.
  EXPECT_EQ(xaAviso().rfind(naoSalvo + "falha ao substituir o arquivo", 0), 0u) << xaAviso();
  EXPECT_TRUE(xlAvisoErro());
  // The folder is all that remains, and it is still empty: the temporary is neither beside it nor
  // inside.
  EXPECT_EQ(xoNomesNaPasta(salvos), std::vector<std::string>{"dados.pdf"});
  EXPECT_TRUE(fs::is_empty(destino));
}

class AnexosChatLimiteCurto : public AnexosChatTeste {
 protected:
  // The constructor runs before SetUp, which copies the value into the configuration; setting it
  // in a test body would be too late.
  AnexosChatLimiteCurto() { segundosTransferencia = 3; }
};

// The server stops sending: the transfer's time limit ends it.
TEST_F(AnexosChatLimiteCurto, DownloadParadoTerminaNoLimiteSemDeixarArquivo) {
  xAnexoNoHistorico(951, "dados.pdf", 5000);
  const fs::path salvos = pasta.xoCaminho() / "salvos";
  fs::create_directories(salvos);
  destino = salvos / "dados.pdf";
  // The server sends 100 of the 5000 bytes and then goes quiet with the reply unfinished, so only
  // the 3-second limit can end the wait.
  ASSERT_TRUE(servidor.xlResponder(
      {{"caminho", kCaminho}, {"vezes", 1}, {"tamanho", 5000}, {"parar_apos", 100}}));
  janela->xBaixarAnexo(false);
  ASSERT_TRUE(xlEsperarFim());
  const std::string semConexao = "Não foi possível baixar o anexo: sem conexão com o servidor (";
  // The text in parentheses comes from the transfer itself and is not fixed here.
  EXPECT_EQ(xaAviso().rfind(semConexao, 0), 0u) << xaAviso();
  EXPECT_TRUE(xlAvisoErro());
  EXPECT_EQ(xoNomesNaPasta(salvos), std::vector<std::string>{});
}

TEST_F(AnexosChatTeste, ImagemDaAtendenteEAbertaDaPastaTemporaria) {
  // The 8 bytes of the PNG signature plus 40 bytes of filler make 48, the size the item announces
  // below.
  std::string hex = "89504e470d0a1a0a";
  for (int i = 0; i < 40; ++i) hex += "7a";
  ASSERT_TRUE(servidor.xlResponder({{"caminho", kCaminho}, {"corpo_hex", hex}}));
  MensagemChat item;
  item.id = 3;
  item.chamadoId = 42;
  item.daAtendente = true;
  item.temAnexo = true;
  item.anexo = {960, "foto.png", 48, "image/png", true, 0, 0};
  // The arrival of the item is enough: the image is fetched and opened without any further action
  // in the test.
  janela->xAoMensagem(item);
  ASSERT_TRUE(xlEsperarAte([&] { return !abertos.empty(); }));
  // The file is named after the attachment id, not after the "foto.png" that came with the
  // message.
  const fs::path esperado = pasta.xoCaminho() / "temp" / "chat" / "anexo-960.png";
  EXPECT_EQ(abertos, std::vector<std::string>{esperado.string()});
  EXPECT_EQ(xaLer(esperado).substr(0, 8), std::string("\x89PNG\r\n\x1a\n"));
  // The folder must be closed to the group and to others, since it holds images from the
  // conversation.
  EXPECT_EQ(fs::status(esperado.parent_path()).permissions() & fs::perms::all,
            fs::perms::owner_all);
}

TEST_F(AnexosChatTeste, FimDaSessaoDuranteOEnvioDescartaOResultado) {
  escolhido = pasta.xoCaminho() / "lento.bin";
  std::ofstream(escolhido, std::ios::binary) << "xyz";
  const json resposta = {{"anexoId", 970},
                         {"nome", "lento.bin"},
                         {"tamanho", 3},
                         {"tipo", "application/octet-stream"},
                         {"imagem", false}};
  // The delay keeps the upload unanswered long enough for the session to end in the middle of it.
  ASSERT_TRUE(servidor.xlResponder(
      {{"caminho", kCaminho}, {"vezes", 1}, {"atraso", 1.5}, {"json", resposta}}));
  janela->xEscolherArquivo();
  // The request must have reached the server first; otherwise the session could end before there
  // was a transfer to discard.
  ASSERT_TRUE(xlEsperarAte([&] { return xoUltimoPost().is_object(); }));
  janela->xEncerrarSessao();
  EXPECT_FALSE(janela->xlOcupado());
  EXPECT_TRUE(janela->xoAnexos().empty());
  // 2 seconds outlast the 1.5 of the delay, so the late reply comes in while events are still
  // handled and must change nothing.
  testes::xBombearDurante(std::chrono::milliseconds(2000));
  EXPECT_EQ(xaAviso(), "");
  EXPECT_TRUE(envios.empty());

  // The next session's upload waits for the old worker and goes through.
  janela->xIniciarSessao(43, "Ana");
  janela->xDefinirConexao(true);
  ASSERT_TRUE(servidor.xlResponder({{"caminho", kCaminho}, {"json", resposta}}));
  janela->xEscolherArquivo();
  ASSERT_TRUE(xlEsperarFim());
  // A single send, on call 43: the old upload's result did not slip into the new session.
  EXPECT_EQ(envios, std::vector<std::string>{"43||970"});
}

}  // namespace
}  // namespace vantor
