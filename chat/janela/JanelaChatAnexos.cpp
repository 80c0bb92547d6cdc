// The window's side of chat attachments: the list and its choice, choosing a
// file or where to save one, and pasting an image. The transfers themselves
// are the conversation's (chat/ConversaChat.h), which the user's choice is
// handed to.

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/datetime.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/panel.h>

#include <system_error>

#include "base/Arquivos.h"
#include "base/ForaDaVerificacaoVazamento.h"
#include "base/Log.h"
#include "chat/NomeArquivoSeguro.h"
#include "chat/TextosChat.h"
#include "chat/janela/JanelaChat.h"
#include "dialogos/Pergunta.h"

namespace vantor {

namespace {

// "*.*" would leave out the many Linux files without a dot.
const char* const kFiltroTodos = "Todos os arquivos (*.*)|*";

// An empty path means the user gave up, and both callers stop on it. Saving starts from the
// suggested name and asks before overwriting; opening accepts only a file that exists.
std::filesystem::path xoEscolherArquivoPadrao(wxWindow* pai, bool salvar,
                                              const std::string& nomeSugerido) {
  wxFileDialog dialogo(
      pai, wxString::FromUTF8(salvar ? "Salvar anexo" : "Anexar arquivo"), wxEmptyString,
      wxString::FromUTF8(nomeSugerido), wxString::FromUTF8(kFiltroTodos),
      salvar ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN | wxFD_FILE_MUST_EXIST,
      wxDefaultPosition, wxDefaultSize, "filedlg");
  // GTK's file chooser never frees the names it completes as a path is
  // typed (copies its file list makes in handlers with no exported name).
  // Sanitized builds leave what this thread allocates while the chooser is
  // open out of the leak check; handlers of ours that the dialog's loop runs
  // meanwhile are checked by the tests that run them with no chooser open.
  int resposta = wxID_CANCEL;
  {
    const ForaDaVerificacaoVazamento foraDaVerificacao;
    resposta = dialogo.ShowModal();
  }
  if (resposta != wxID_OK) return {};
  return xoCaminho(dialogo.GetPath().utf8_string());
}

}  // namespace

// Rebuilds the attachments from the history items. The vector and the choice are filled in the
// same order, so an index in the choice is used directly on the vector; a change to one must be
// made to the other.
void JanelaChat::xAtualizarListaAnexos() {
  // The chosen id has to be read before the vector is emptied, since the selection is only an
  // index into the old contents. Zero stands for no earlier choice.
  std::int64_t anterior = 0;
  const int selecao = escolhaAnexo->GetSelection();
  if (selecao >= 0 && static_cast<std::size_t>(selecao) < anexos.size()) {
    anterior = anexos[static_cast<std::size_t>(selecao)].id;
  }
  const std::size_t antes = anexos.size();
  anexos.clear();
  for (const MensagemChat& item : itens) {
    if (item.temAnexo) anexos.push_back(item.anexo);
  }
  escolhaAnexo->Clear();
  for (const AnexoChat& anexo : anexos) {
    escolhaAnexo->Append(
        wxString::FromUTF8(anexo.nome + " (" + xaTamanhoLegivel(anexo.tamanho) + ")"));
  }
  if (!anexos.empty()) {
    // The newest attachment is chosen, unless the list has not grown and the earlier choice is
    // still in it. With three attachments and the first chosen, a rebuild that again finds three
    // keeps index 0, while one that finds four moves to index 3.
    int escolhida = static_cast<int>(anexos.size()) - 1;
    if (anterior != 0 && anexos.size() <= antes) {
      for (std::size_t i = 0; i < anexos.size(); ++i) {
        if (anexos[i].id == anterior) escolhida = static_cast<int>(i);
      }
    }
    escolhaAnexo->SetSelection(escolhida);
  }
  if (painelAnexos->IsShown() != !anexos.empty()) {
    painelAnexos->Show(!anexos.empty());
    painel->Layout();
  }
  xAtualizarControles();
}

// Returns a copy, so the caller can keep it across a dialog during which the list may be rebuilt.
// No selection, or an index outside the vector, gives nullopt.
std::optional<AnexoChat> JanelaChat::xoAnexoSelecionado() const {
  if (escolhaAnexo == nullptr) return std::nullopt;
  const int selecao = escolhaAnexo->GetSelection();
  if (selecao < 0 || static_cast<std::size_t>(selecao) >= anexos.size()) return std::nullopt;
  return anexos[static_cast<std::size_t>(selecao)];
}

// The conversation decides, and an empty reason means an attachment may go. Without a conversation
// the answer is false and no notice appears, even with `avisar`.
bool JanelaChat::xlPodeEnviarAnexo(bool avisar) {
  if (conversa == nullptr) return false;
  const std::string motivo = conversa->xaMotivoSemAnexo();
  if (motivo.empty()) return true;
  if (avisar) xAviso(motivo, true);
  return false;
}

void JanelaChat::xEscolherArquivo() {
  if (!xlPodeEnviarAnexo(true)) return;
  const std::filesystem::path caminho =
      escolherArquivo ? escolherArquivo(false, "") : xoEscolherArquivoPadrao(this, false, "");
  // Asked again because the dialog runs its own event loop, in which the session can change before
  // a file is picked.
  if (caminho.empty() || !xlPodeEnviarAnexo(true)) return;
  std::error_code erro;
  // The form with an error code does not throw for a file that vanished or cannot be examined, so
  // the failure ends in a notice.
  const std::uintmax_t tamanho = std::filesystem::file_size(caminho, erro);
  if (erro) {
    xAviso("Não foi possível ler o arquivo escolhido.", true);
    return;
  }
  if (tamanho == 0) {
    xAviso("O arquivo está vazio.", true);
    return;
  }
  const std::int64_t limite = configAnexos.limite;
  if (tamanho > static_cast<std::uintmax_t>(limite)) {
    xAviso("Arquivo grande demais (" + xaTamanhoLegivel(static_cast<std::int64_t>(tamanho)) +
               "); o limite é " + xaTamanhoLegivel(limite) + ".",
           true);
    return;
  }
  // Only the path goes along here, with no type and no bytes; a pasted image goes the other way
  // round, as bytes with an empty path.
  xEnviarAnexo(xaNomeArquivoSeguro(xaTextoCaminho(caminho.filename())), "", nullptr, caminho);
}

// The result tells whether the paste was dealt with here. It is also true after a refusal, an
// error notice or the user's cancel; false means the clipboard gave no image to handle.
bool JanelaChat::xlColarImagem() {
  if (!wxTheClipboard->Open()) return false;
  const bool temImagem = wxTheClipboard->IsSupported(wxDF_BITMAP);
  const bool temTexto =
      wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT);
  // Text wins when the clipboard offers both, so such a paste is left to the caller as a text
  // paste.
  if (!temImagem || temTexto) {
    wxTheClipboard->Close();
    return false;
  }
  wxBitmapDataObject dados;
  const bool lido = wxTheClipboard->GetData(dados);
  // Closed before any notice or question, or the clipboard would stay held for as long as the user
  // takes to answer.
  wxTheClipboard->Close();
  const wxBitmap bitmap = dados.GetBitmap();
  if (!lido || !bitmap.IsOk()) return false;

  if (!xlPodeEnviarAnexo(true)) return true;
  wxImage imagem = bitmap.ConvertToImage();
  if (!imagem.IsOk()) {
    xAviso("Não foi possível ler a imagem copiada.", true);
    return true;
  }
  // An alpha channel that is zero at every pixel would make the PNG wholly invisible, so it is
  // dropped and the colours show. A single non-zero value keeps the channel.
  if (imagem.HasAlpha()) {
    const unsigned char* alfa = imagem.GetAlpha();
    const std::size_t n = static_cast<std::size_t>(imagem.GetWidth()) * imagem.GetHeight();
    if (std::all_of(alfa, alfa + n, [](unsigned char a) { return a == 0; })) imagem.ClearAlpha();
  }
  wxMemoryOutputStream saida;
  if (!imagem.SaveFile(saida, wxBITMAP_TYPE_PNG)) {
    xAviso("Não foi possível converter a imagem copiada em PNG.", true);
    return true;
  }
  auto png = std::make_shared<std::string>(saida.GetLength(), '\0');
  saida.CopyTo(png->data(), png->size());
  // The limit is compared with the encoded PNG, which is what gets sent, not with the size of the
  // bitmap in memory.
  if (static_cast<std::int64_t>(png->size()) > configAnexos.limite) {
    xAviso(
        "Imagem grande demais (" + xaTamanhoLegivel(static_cast<std::int64_t>(png->size())) + ").",
        true);
    return true;
  }
  // The wall clock of the transfers' settings names the print.
  const wxDateTime agora(
      static_cast<time_t>(configAnexos.relogio.get().xnAgoraParedeSegundos()));
  // wxDateTime counts months from 0, so January needs the 1 added here.
  const std::string nome =
      xaNomePrint(agora.GetYear(), static_cast<int>(agora.GetMonth()) + 1, agora.GetDay(),
                  agora.GetHour(), agora.GetMinute(), agora.GetSecond());
  const std::string& atendente = estado.nomeAtendente;
  const std::string para = atendente.empty() ? "a atendente" : atendente;
  const bool sim = xlPerguntar(this, "Enviar a imagem colada para " + para + "?",
                               "Imagem de " + std::to_string(imagem.GetWidth()) + "×" +
                                   std::to_string(imagem.GetHeight()) + ", " +
                                   xaTamanhoLegivel(static_cast<std::int64_t>(png->size())) + ".",
                               "Enviar", "Cancelar", false, wxICON_QUESTION);
  if (sim && xlPodeEnviarAnexo(true)) xEnviarAnexo(nome, "image/png", png, {});
  return true;
}

void JanelaChat::xEnviarAnexo(const std::string& nome, const std::string& tipo,
                              std::shared_ptr<const std::string> bytes,
                              const std::filesystem::path& caminho) {
  // Refused while an attachment cannot go: the reason is shown.
  if (conversa != nullptr && !conversa->xlEnviarAnexo(nome, tipo, std::move(bytes), caminho)) {
    xlPodeEnviarAnexo(true);
  }
}

// Works on the current selection. An image to be opened goes on with an empty target; otherwise
// the user picks where to save, and the session is checked again after that dialog because events
// ran meanwhile.
void JanelaChat::xBaixarAnexo(bool abrirImagem) {
  const std::optional<AnexoChat> anexo = xoAnexoSelecionado();
  if (!anexo || conversa == nullptr || estado.ocupado || estado.chamadoId == 0) return;
  if (abrirImagem && !anexo->imagem) return;
  std::filesystem::path alvo;
  if (!abrirImagem) {
    const std::string sugerido = xaNomeArquivoSeguro(anexo->nome);
    alvo = escolherArquivo ? escolherArquivo(true, sugerido)
                           : xoEscolherArquivoPadrao(this, true, sugerido);
    if (alvo.empty() || conversa == nullptr || estado.ocupado || estado.chamadoId == 0) return;
  }
  // Refused only for what was checked above, where it stops quietly too.
  conversa->xlBaixarAnexo(*anexo, abrirImagem, alvo);
}

// xAcrescentarNoFim adds an item without rebuilding the list, so the list is refreshed before the
// id is looked up. An id that is not found is ignored.
void JanelaChat::xBaixarAnexoId(std::int64_t id, bool abrirImagem) {
  xAtualizarListaAnexos();
  const auto achado = std::find_if(anexos.begin(), anexos.end(),
                                   [id](const AnexoChat& anexo) { return anexo.id == id; });
  if (achado == anexos.end()) return;
  // xBaixarAnexo reads the selection, so the wanted attachment must be selected first. Setting it
  // from code sends no event, hence the explicit update of the controls.
  escolhaAnexo->SetSelection(static_cast<int>(achado - anexos.begin()));
  xAtualizarControles();
  if (estado.ocupado) {
    xAviso("Aguarde o anexo anterior terminar; depois use [Ver imagem] na mensagem.", false);
  } else {
    xBaixarAnexo(abrirImagem);
  }
}

}  // namespace vantor
