// The history as styled text: headers, message pieces, code blocks with
// their "[Copiar]", attachment lines, the clickable stretches and what the
// mouse does over them; the copy of a code block and the link confirmation.

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/Log.h"
#include "base/ProcessoSolto.h"
#include "chat/SegmentacaoChat.h"
#include "chat/TextosChat.h"
#include "chat/UrlChat.h"
#include "chat/janela/JanelaChat.h"

namespace vantor {

namespace {

constexpr int kRecuoProprio = 60;  // tenths of a millimetre
// Added to the message's own indent: a block in the customer's message sits at 60 + 40 = 100, one
// in the attendant's at 0 + 40 = 40.
constexpr int kRecuoBloco = 40;
// Makes xEstilo set no indent at all, unlike 0, which sets an indent of zero.
constexpr int kSemRecuo = -1;

const wxColour kPreto(0, 0, 0);
// Used as an explicit background after code. A null colour in SetDefaultStyle keeps the previous
// background, so the grey of a code stretch would run on into the text that follows.
const wxColour kBranco(255, 255, 255);
const wxColour kAzulLink(0, 90, 200);
const wxColour kTextoCodigo(40, 40, 40);
const wxColour kFundoCodigo(238, 238, 238);
const wxColour kDestaqueLink(0, 70, 160);

wxFont xoFonteCodigo(const wxFont& base) {
  return wxFont(
      wxFontInfo(base.GetPointSize()).Family(wxFONTFAMILY_TELETYPE).FaceName("Monospace"));
}

// One point smaller than the text but not under 6: a base of 10 gives 9, and a base of 6 stays 6.
wxFont xoFonteCopiar(const wxFont& base) {
  wxFont fonte = base;
  fonte.SetUnderlined(true);
  fonte.SetPointSize(std::max(6, base.GetPointSize() - 1));
  return fonte;
}

}  // namespace

// Affects only text appended afterwards, so each change of look needs its xEstilo call before the
// xEscrever that uses it.
void JanelaChat::xEstilo(const wxColour& cor, const wxColour& fundo, const wxFont& fonte,
                         int alinhamento, int recuo) {
  wxTextAttr atributo(cor, fundo, fonte, static_cast<wxTextAttrAlignment>(alinhamento));
  if (recuo != kSemRecuo) atributo.SetLeftIndent(recuo, 0);
  historicoTexto->SetDefaultStyle(atributo);
}

// Keeps `noInicioDeLinha` in step with the text, which holds only while the history is written
// through here. Empty text returns early: it moves nothing, and back() on an empty string is
// undefined.
void JanelaChat::xEscrever(const std::string& texto) {
  if (texto.empty()) return;
  historicoTexto->AppendText(wxString::FromUTF8(texto));
  noInicioDeLinha = texto.back() == '\n';
}

void JanelaChat::xMostrarHistorico(const std::vector<MensagemChat>& novos) {
  itens = novos;
  xRenderizarTudo();
}

// Appends without redrawing the rest. The item also goes into `itens`, or the next full rendering
// would lose it.
void JanelaChat::xAcrescentarNoFim(const MensagemChat& item) {
  itens.push_back(item);
  xAcrescentar(item);
  xRolarParaFim();
}

// Draws everything again from `itens`. The stretches are cleared together with the text because
// they hold positions in it; old ones would make clicks act on unrelated words. Freezing avoids
// showing the intermediate states.
void JanelaChat::xRenderizarTudo() {
  historicoTexto->Freeze();
  historicoTexto->Clear();
  regioes.clear();
  noInicioDeLinha = true;
  for (const MensagemChat& item : itens) xAcrescentar(item);
  historicoTexto->Thaw();
  xRolarParaFim();
  xAtualizarListaAnexos();
}

void JanelaChat::xAcrescentar(const MensagemChat& item) {
  const wxFont base = historicoTexto->GetFont();
  const std::string hora = xaHoraChat(item.criadoEmData);
  // A system item is a single centred line: it returns before the author, the code and link
  // splitting and the attachment are considered.
  if (item.doSistema) {
    wxFont italico = base;
    italico.SetStyle(wxFONTSTYLE_ITALIC);
    xEstilo(xoCorSistema(), wxNullColour, italico, wxTEXT_ALIGNMENT_CENTRE, kSemRecuo);
    xEscrever(item.texto + "  (" + hora + ")\n\n");
    return;
  }
  const bool proprio = !item.daAtendente;
  const int recuo = proprio ? kRecuoProprio : 0;
  std::string autor = "Você";
  if (!proprio) {
    // The item's own author name comes first, then the name of the session's attendant, then a
    // fixed word, so the header has a name even when both are empty.
    autor = !item.nomeAutor.empty()             ? item.nomeAutor
            : !estado.nomeAtendente.empty() ? estado.nomeAtendente
                                            : std::string("Atendente");
  }
  wxFont negrito = base;
  negrito.SetWeight(wxFONTWEIGHT_BOLD);
  xEstilo(proprio ? xoCorPropria() : corAtendente, wxNullColour, negrito, wxTEXT_ALIGNMENT_LEFT,
          recuo);
  xEscrever(autor + "  " + hora + "\n");
  if (!item.texto.empty()) {
    xEstilo(kPreto, wxNullColour, base, wxTEXT_ALIGNMENT_LEFT, recuo);
    xAcrescentarTextoMensagem(item.texto, base, recuo);
  }
  if (item.temAnexo) {
    wxFont semSublinhado = base;
    semSublinhado.SetUnderlined(false);
    xEstilo(xoCorAnexo(), wxNullColour, semSublinhado, wxTEXT_ALIGNMENT_LEFT, recuo);
    xEscrever(xaDescricaoAnexo(item.anexo) + "  ");
    wxFont link = base;
    link.SetUnderlined(true);
    link.SetWeight(wxFONTWEIGHT_BOLD);
    xEstilo(kAzulLink, wxNullColour, link, wxTEXT_ALIGNMENT_LEFT, recuo);
    RegiaoClicavel regiao;
    // The position is read before and after writing, so the stretch covers exactly the label. If
    // the text ends at 120, "[Ver imagem]" has 12 characters and the stretch is 120 to 132, the
    // end not included.
    regiao.inicio = static_cast<std::int32_t>(historicoTexto->GetLastPosition());
    xEscrever(item.anexo.imagem ? "[Ver imagem]" : "[Salvar...]");
    regiao.fim = static_cast<std::int32_t>(historicoTexto->GetLastPosition());
    regiao.anexoId = item.anexo.id;
    regiao.imagem = item.anexo.imagem;
    regioes.push_back(regiao);
    // Leaves the link style before the line feed, so that the underline stays on the label.
    xEstilo(xoCorAnexo(), wxNullColour, semSublinhado, wxTEXT_ALIGNMENT_LEFT, recuo);
    xEscrever("\n");
  }
  xEscrever("\n");
}

// Writes the message piece by piece, recording a clickable stretch for each link and each block's
// "[Copiar]". It expects to start on a fresh line, as it does after the header, and it ends on
// one.
void JanelaChat::xAcrescentarTextoMensagem(const std::string& texto, const wxFont& base,
                                           int recuo) {
  noInicioDeLinha = true;
  const auto simples = [&] { xEstilo(kPreto, kBranco, base, wxTEXT_ALIGNMENT_LEFT, recuo); };
  for (const TrechoChat& trecho : xoSegmentarTextoChat(texto)) {
    switch (trecho.tipo) {
      case TrechoChat::Tipo::texto:
        simples();
        xEscrever(trecho.texto);
        break;
      case TrechoChat::Tipo::link: {
        wxFont sublinhada = base;
        sublinhada.SetUnderlined(true);
        xEstilo(kAzulLink, kBranco, sublinhada, wxTEXT_ALIGNMENT_LEFT, recuo);
        RegiaoClicavel regiao;
        regiao.inicio = static_cast<std::int32_t>(historicoTexto->GetLastPosition());
        xEscrever(trecho.texto);
        regiao.fim = static_cast<std::int32_t>(historicoTexto->GetLastPosition());
        // The stretch keeps the piece's address rather than the text shown, and it is this address
        // that the confirmation displays and opens.
        regiao.texto = trecho.endereco;
        regioes.push_back(regiao);
        break;
      }
      case TrechoChat::Tipo::codigo:
        xEstilo(kTextoCodigo, kFundoCodigo, xoFonteCodigo(base), wxTEXT_ALIGNMENT_LEFT, recuo);
        xEscrever(trecho.texto);
        break;
      case TrechoChat::Tipo::bloco: {
        // A block starts on its own line. After "veja:" a line feed is added first; after text
        // that already ends in one, nothing is, so no blank line appears.
        if (!noInicioDeLinha) {
          simples();
          xEscrever("\n");
        }
        xEstilo(kTextoCodigo, kFundoCodigo, xoFonteCodigo(base), wxTEXT_ALIGNMENT_LEFT,
                recuo + kRecuoBloco);
        // An empty block is written as one space so that its line has something to show in grey.
        // The stretch below keeps the original empty text for copying.
        xEscrever((trecho.texto.empty() ? std::string(" ") : trecho.texto) + "\n");
        xEstilo(kAzulLink, kBranco, xoFonteCopiar(base), wxTEXT_ALIGNMENT_LEFT,
                recuo + kRecuoBloco);
        RegiaoClicavel regiao;
        regiao.inicio = static_cast<std::int32_t>(historicoTexto->GetLastPosition());
        xEscrever("[Copiar]");
        regiao.fim = static_cast<std::int32_t>(historicoTexto->GetLastPosition());
        regiao.codigo = true;
        regiao.texto = trecho.texto;
        regioes.push_back(regiao);
        // GTK gives a whole line the indent of the text that ends it: the
        // line feed keeps the block's indent so that "[Copiar]" keeps it too.
        xEstilo(kPreto, kBranco, base, wxTEXT_ALIGNMENT_LEFT, recuo + kRecuoBloco);
        xEscrever("\n");
        break;
      }
    }
  }
  // Closes an unfinished last line, so that the line feed xAcrescentar writes at the end makes a
  // blank line between messages: "oi" becomes "oi", an end of line and an empty line.
  if (!noInicioDeLinha) {
    simples();
    xEscrever("\n");
  }
}

// The returned pointer goes into `regioes` and is good only until the next item is added or the
// history is redrawn; copy the stretch to keep it longer.
const JanelaChat::RegiaoClicavel* JanelaChat::xoRegiaoEm(long posicao) const {
  for (const RegiaoClicavel& regiao : regioes) {
    if (regiao.inicio <= posicao && posicao < regiao.fim) return &regiao;
  }
  return nullptr;
}

void JanelaChat::xAoMoverHistorico(wxMouseEvent& evento) {
  evento.Skip();
  long posicao = 0;
  // Only a hit on the text itself counts, so the empty area beyond the end of a line does not show
  // the hand even if the nearest character is a link.
  const bool sobre = historicoTexto->HitTest(evento.GetPosition(), &posicao) == wxTE_HT_ON_TEXT &&
                     xoRegiaoEm(posicao) != nullptr;
  historicoTexto->SetCursor(sobre ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
}

void JanelaChat::xAoCliqueHistorico(wxMouseEvent& evento) {
  evento.Skip();
  long de = 0;
  long ate = 0;
  historicoTexto->GetSelection(&de, &ate);
  // A selection means the user dragged to mark text, perhaps across a link, and that must not
  // trigger the link.
  if (de != ate) return;
  long posicao = 0;
  if (historicoTexto->HitTest(evento.GetPosition(), &posicao) != wxTE_HT_ON_TEXT) return;
  xlClicarPosicao(posicao);
}

bool JanelaChat::xlClicarPosicao(long posicao) {
  const RegiaoClicavel* achada = xoRegiaoEm(posicao);
  if (achada == nullptr) return false;
  // The action runs after the mouse event, with its own copy of the stretch.
  const RegiaoClicavel regiao = *achada;
  postagem.xPostar([this, regiao] {
    // The order of the tests tells the kinds apart: an attachment has a positive id, a code block
    // has its flag, and what remains is a link.
    if (regiao.anexoId > 0) {
      xBaixarAnexoId(regiao.anexoId, regiao.imagem);
    } else if (regiao.codigo) {
      xCopiarCodigo(regiao.texto);
    } else {
      xConfirmarAbrirLink(regiao.texto);
    }
  });
  return true;
}

void JanelaChat::xCopiarCodigo(const std::string& texto) {
  if (!wxTheClipboard->Open()) {
    xAviso("Não foi possível usar a área de transferência.", true);
    return;
  }
  // The clipboard takes ownership of the data object, so it must not be deleted here.
  wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(texto)));
  wxTheClipboard->Close();
  xAviso("Código copiado.", false);
}

// Opens nothing without the user's consent: the dialog shows the host apart from the full address,
// and only its "Abrir" button goes on. An address that xlUrlAbrivel rejects ends here with no
// dialog.
void JanelaChat::xConfirmarAbrirLink(const std::string& endereco) {
  if (!xlUrlAbrivel(endereco)) return;
  const std::string host = xaDominioUrl(endereco);

  wxDialog dialogo(this, wxID_ANY, wxString::FromUTF8("Abrir endereço"));
  auto* vertical = new wxBoxSizer(wxVERTICAL);
  auto* pergunta = new wxStaticText(&dialogo, wxID_ANY, wxString::FromUTF8("Abrir este endereço?"));
  pergunta->SetFont(pergunta->GetFont().Bold());
  vertical->Add(pergunta, 0, wxALL, 10);
  vertical->Add(new wxStaticText(&dialogo, wxID_ANY, wxString::FromUTF8("Site:")), 0,
                wxLEFT | wxRIGHT, 10);
  auto* site = new wxStaticText(&dialogo, wxID_ANY, wxString::FromUTF8(host));
  wxFont fonteSite = dialogo.GetFont().Bold();
  fonteSite.SetPointSize(fonteSite.GetPointSize() + 3);
  site->SetFont(fonteSite);
  site->SetForegroundColour(kDestaqueLink);
  site->SetName("site");
  vertical->Add(site, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
  vertical->Add(new wxStaticText(&dialogo, wxID_ANY, wxString::FromUTF8("Endereço completo:")), 0,
                wxLEFT | wxRIGHT, 10);
  auto* completo =
      new wxTextCtrl(&dialogo, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(440, 70),
                     wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxTE_WORDWRAP);
  completo->SetName("endereco");
  const wxString largo = wxString::FromUTF8(endereco);
  completo->SetValue(largo);
  const int esquema = largo.Find("://");
  if (esquema != wxNOT_FOUND) {
    const long inicio = esquema + 3;
    const long fim = inicio + static_cast<long>(wxString::FromUTF8(host).length());
    completo->SetStyle(inicio, fim,
                       wxTextAttr(kDestaqueLink, wxNullColour, dialogo.GetFont().Bold()));
  }
  vertical->Add(completo, 1, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
  vertical->Add(new wxStaticText(&dialogo, wxID_ANY,
                                 wxString::FromUTF8("Só abra se você reconhece o site. O endereço "
                                                    "abre no seu navegador.")),
                0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
  auto* botoes = new wxBoxSizer(wxHORIZONTAL);
  botoes->AddStretchSpacer(1);
  botoes->Add(new wxButton(&dialogo, wxID_OK, wxString::FromUTF8("Abrir")), 0, wxRIGHT, 6);
  auto* cancelar = new wxButton(&dialogo, wxID_CANCEL, wxString::FromUTF8("Cancelar"));
  botoes->Add(cancelar, 0);
  vertical->Add(botoes, 0, wxALL | wxEXPAND, 10);
  dialogo.SetSizerAndFit(vertical);
  // Enter cancels: the safe answer is the default.
  cancelar->SetDefault();
  dialogo.SetDefaultItem(cancelar);
  // Escape and closing the dialog's window give the same answer as "Cancelar".
  dialogo.SetEscapeId(wxID_CANCEL);
  cancelar->SetFocus();
  dialogo.CentreOnParent();
  if (dialogo.ShowModal() != wxID_OK || !xlUrlAbrivel(endereco)) return;
  // Only the host goes to the log, since the rest of an address can carry private data.
  xLogInfo("chat: link aberto no navegador (" + host + ")");
  if (!abrir || !abrir(endereco)) xAviso("Não foi possível abrir o navegador.", true);
}

// Has the shape of FuncaoAbrir, so it can serve as the window's opener. A failure is logged with
// its reason and returned as false, leaving any notice to the caller.
bool xlAbrirComXdgOpen(const std::string& alvo) {
  std::string erro;
  if (xlAbrirProcessoSolto("/usr/bin/xdg-open", {alvo}, erro)) return true;
  xLogAviso("xdg-open não iniciado: " + erro);
  return false;
}

}  // namespace vantor
