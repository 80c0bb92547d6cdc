// The window's side of chat attachments: the list and its choice, choosing a
// file, pasting an image, and the worker that runs one transfer at a time.
// Results come back through the window's `postagem`, tagged with the
// window's generation: those of an ended session are stale and dropped.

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

void JanelaChat::xAtualizarListaAnexos() {
  std::int64_t anterior = 0;
  const int selecao = escolhaAnexo->GetSelection();
  if (selecao >= 0 && static_cast<std::size_t>(selecao) < anexos.size()) {
    anterior = anexos[static_cast<std::size_t>(selecao)].id;
  }
  const std::size_t antes = anexos.size();
  anexos.clear();
  for (const MensagemChat& item : historico.xoItens()) {
    if (item.temAnexo) anexos.push_back(item.anexo);
  }
  escolhaAnexo->Clear();
  for (const AnexoChat& anexo : anexos) {
    escolhaAnexo->Append(
        wxString::FromUTF8(anexo.nome + " (" + xaTamanhoLegivel(anexo.tamanho) + ")"));
  }
  if (!anexos.empty()) {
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

std::optional<AnexoChat> JanelaChat::xoAnexoSelecionado() const {
  if (escolhaAnexo == nullptr) return std::nullopt;
  const int selecao = escolhaAnexo->GetSelection();
  if (selecao < 0 || static_cast<std::size_t>(selecao) >= anexos.size()) return std::nullopt;
  return anexos[static_cast<std::size_t>(selecao)];
}

bool JanelaChat::xlPodeEnviarAnexo(bool avisar) {
  const char* motivo = nullptr;
  if (chamadoId == 0) {
    motivo = "O chat só funciona durante o atendimento.";
  } else if (!conectado) {
    motivo = "Sem conexão com o servidor: o anexo não foi enviado.";
  } else if (aguardandoEco || ocupado) {
    motivo = "Aguarde o envio em andamento terminar.";
  }
  if (motivo == nullptr) return true;
  if (avisar) xAviso(motivo, true);
  return false;
}

void JanelaChat::xEscolherArquivo() {
  if (!xlPodeEnviarAnexo(true)) return;
  const std::filesystem::path caminho =
      escolherArquivo ? escolherArquivo(false, "") : xoEscolherArquivoPadrao(this, false, "");
  if (caminho.empty() || !xlPodeEnviarAnexo(true)) return;
  std::error_code erro;
  const std::uintmax_t tamanho = std::filesystem::file_size(caminho, erro);
  if (erro) {
    xAviso("Não foi possível ler o arquivo escolhido.", true);
    return;
  }
  if (tamanho == 0) {
    xAviso("O arquivo está vazio.", true);
    return;
  }
  if (tamanho > static_cast<std::uintmax_t>(configAnexos.limite)) {
    xAviso("Arquivo grande demais (" + xaTamanhoLegivel(static_cast<std::int64_t>(tamanho)) +
               "); o limite é " + xaTamanhoLegivel(configAnexos.limite) + ".",
           true);
    return;
  }
  xEnviarAnexo(xaNomeArquivoSeguro(xaTextoCaminho(caminho.filename())), "", nullptr, caminho);
}

bool JanelaChat::xlColarImagem() {
  if (!wxTheClipboard->Open()) return false;
  const bool temImagem = wxTheClipboard->IsSupported(wxDF_BITMAP);
  const bool temTexto =
      wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT);
  if (!temImagem || temTexto) {
    wxTheClipboard->Close();
    return false;
  }
  wxBitmapDataObject dados;
  const bool lido = wxTheClipboard->GetData(dados);
  wxTheClipboard->Close();
  const wxBitmap bitmap = dados.GetBitmap();
  if (!lido || !bitmap.IsOk()) return false;

  if (!xlPodeEnviarAnexo(true)) return true;
  wxImage imagem = bitmap.ConvertToImage();
  if (!imagem.IsOk()) {
    xAviso("Não foi possível ler a imagem copiada.", true);
    return true;
  }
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
  if (static_cast<std::int64_t>(png->size()) > configAnexos.limite) {
    xAviso(
        "Imagem grande demais (" + xaTamanhoLegivel(static_cast<std::int64_t>(png->size())) + ").",
        true);
    return true;
  }
  const wxDateTime agora = wxDateTime::Now();
  const std::string nome =
      xaNomePrint(agora.GetYear(), static_cast<int>(agora.GetMonth()) + 1, agora.GetDay(),
                  agora.GetHour(), agora.GetMinute(), agora.GetSecond());
  const std::string para = nomeAtendente.empty() ? "a atendente" : nomeAtendente;
  const bool sim = xlPerguntar(this, "Enviar a imagem colada para " + para + "?",
                               "Imagem de " + std::to_string(imagem.GetWidth()) + "×" +
                                   std::to_string(imagem.GetHeight()) + ", " +
                                   xaTamanhoLegivel(static_cast<std::int64_t>(png->size())) + ".",
                               "Enviar", "Cancelar", false, wxICON_QUESTION);
  if (sim && xlPodeEnviarAnexo(true)) xEnviarAnexo(nome, "image/png", png, {});
  return true;
}

void JanelaChat::xIniciarTarefaAnexo(std::function<void()> trabalho) {
  if (tarefa.joinable()) tarefa.join();
  cancelarTarefa->exchange(false);
  ocupado = true;
  xAtualizarControles();
  tarefa = std::thread(std::move(trabalho));
}

void JanelaChat::xEnviarAnexo(const std::string& nome, const std::string& tipo,
                              std::shared_ptr<const std::string> bytes,
                              const std::filesystem::path& caminho) {
  xAviso("Enviando anexo " + nome + "...", false);
  xLogInfo("chat: enviando anexo (chamado " + std::to_string(chamadoId) + ")");
  const std::uint32_t geracaoTarefa = geracao;
  xIniciarTarefaAnexo([this, geracaoTarefa, config = configAnexos, id = chamadoId, nome, tipo,
                       bytes, caminho, cancelar = cancelarTarefa] {
    const auto progresso = [this, geracaoTarefa](const std::string& texto) {
      postagem.xPostar([this, geracaoTarefa, texto] { xAoProgressoAnexo(geracaoTarefa, texto); });
    };
    const ResultadoEnvioAnexo resultado =
        xoEnviarAnexo(config, id, nome, tipo, bytes, caminho, progresso, cancelar.get());
    postagem.xPostar([this, geracaoTarefa, resultado] {
      xAoFimEnvioAnexo(geracaoTarefa, resultado.erro.empty(), resultado.erro, resultado.anexo);
    });
  });
}

void JanelaChat::xAoProgressoAnexo(std::uint32_t geracaoTarefa, const std::string& texto) {
  if (geracaoTarefa == geracao && ocupado) xAviso(texto, false);
}

void JanelaChat::xAoFimEnvioAnexo(std::uint32_t geracaoTarefa, bool sucesso,
                                  const std::string& erro, const AnexoChat& anexo) {
  if (geracaoTarefa != geracao) return;
  ocupado = false;
  if (sucesso) {
    xLogInfo("chat: anexo " + std::to_string(anexo.id) + " enviado (" +
             std::to_string(anexo.tamanho) + " bytes)");
    if (chamadoId != 0 && conectado && !aguardandoEco && enviar &&
        enviar(chamadoId, "", anexo.id)) {
      aguardandoEco = true;
      textoPendente.clear();
      xAviso("Enviando...", false);
      prazoEco.StartOnce(prazoEcoMs);
      xAtualizarControles();
      return;
    }
    xAviso(
        "O anexo chegou ao servidor, mas não foi possível citá-lo no chat (sem conexão). "
        "Envie de novo.",
        true);
  } else {
    xLogAviso("chat: anexo não enviado: " + erro);
    xAviso("O anexo não foi enviado: " + erro, true);
  }
  xAtualizarControles();
}

void JanelaChat::xBaixarAnexo(bool abrirImagem) {
  const std::optional<AnexoChat> anexo = xoAnexoSelecionado();
  if (!anexo || ocupado || chamadoId == 0) return;
  if (abrirImagem && !anexo->imagem) return;
  std::filesystem::path alvo;
  if (!abrirImagem) {
    const std::string sugerido = xaNomeArquivoSeguro(anexo->nome);
    alvo = escolherArquivo ? escolherArquivo(true, sugerido)
                           : xoEscolherArquivoPadrao(this, true, sugerido);
    if (alvo.empty() || ocupado || chamadoId == 0) return;
  }
  const std::uint64_t limite = xnLimiteDownloadAnexo(configAnexos.limite, anexo->tamanho);
  xAviso("Baixando " + anexo->nome + "...", false);
  const std::uint32_t geracaoTarefa = geracao;
  xIniciarTarefaAnexo([this, geracaoTarefa, config = configAnexos, anexo = *anexo, abrirImagem,
                       alvo, limite, cancelar = cancelarTarefa] {
    const auto progresso = [this, geracaoTarefa](const std::string& texto) {
      postagem.xPostar([this, geracaoTarefa, texto] { xAoProgressoAnexo(geracaoTarefa, texto); });
    };
    const ResultadoDownloadAnexo resultado =
        xoBaixarAnexo(config, anexo, abrirImagem, alvo, limite, progresso, cancelar.get());
    postagem.xPostar([this, geracaoTarefa, resultado] {
      xAoFimDownload(geracaoTarefa, resultado.sucesso, resultado.texto, resultado.caminho);
    });
  });
}

void JanelaChat::xAoFimDownload(std::uint32_t geracaoTarefa, bool sucesso, const std::string& texto,
                                const std::filesystem::path& caminho) {
  if (geracaoTarefa != geracao) return;
  ocupado = false;
  xAtualizarControles();
  if (!sucesso) {
    xLogAviso("chat: anexo não baixado: " + texto);
    xAviso(texto, true);
  } else if (!caminho.empty()) {
    xAviso("", false);
    if (!abrir || !abrir(xaTextoCaminho(caminho))) {
      xAviso("Não há programa para abrir esta imagem; use Salvar...", true);
    }
  } else {
    xAviso(texto, false);
  }
}

void JanelaChat::xBaixarAnexoId(std::int64_t id, bool abrirImagem) {
  xAtualizarListaAnexos();
  const auto achado = std::find_if(anexos.begin(), anexos.end(),
                                   [id](const AnexoChat& anexo) { return anexo.id == id; });
  if (achado == anexos.end()) return;
  escolhaAnexo->SetSelection(static_cast<int>(achado - anexos.begin()));
  xAtualizarControles();
  if (ocupado) {
    xAviso("Aguarde o anexo anterior terminar; depois use [Ver imagem] na mensagem.", false);
  } else {
    xBaixarAnexo(abrirImagem);
  }
}

}  // namespace vantor
