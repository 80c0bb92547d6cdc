// The old-backups delete dialog as the customer meets it: marking in the check
// list, the summary and button that follow, and the confirmation loop.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include "contratante/DialogoExcluirArquivos.h"
#include "testes/comum/gui/EsperaGui.h"
#include "testes/comum/gui/RespostasPerguntas.h"

namespace vantor {
namespace {

// The reason decides the protection: an empty one leaves the item deletable. The path is always
// directly under /srv/melvo, even for children, so "11" inside "2023" is /srv/melvo/11; the
// expected paths below rely on that.
ItemArquivo xoItem(const std::string& nome, bool pasta, std::uint64_t tamanho,
                   const std::string& motivo, std::vector<ItemArquivo> filhos = {}) {
  ItemArquivo i;
  i.caminho = "/srv/melvo/" + nome;
  i.nome = nome;
  i.pasta = pasta;
  i.tamanho = tamanho;
  i.protegido = !motivo.empty();
  i.motivo = motivo;
  i.filhos = std::move(filhos);
  return i;
}

// 2023/ { 11/ {a.zip}, 12/ (protected) {b.zip} }, solto.zip
ListaParaExcluir xoLista() {
  // Sizes add up the tree: 1536 + 512 = 2048 for the year. Shown in full, the rows are 0 for 2023,
  // 1 for 11, 2 for a.zip, 3 for 12, 4 for b.zip and 5 for solto.zip; the tests use these numbers.
  ListaParaExcluir lista;
  lista.ok = true;
  lista.titulo = "Backups antigos (Melvo)";
  lista.texto = "Marque os arquivos e as pastas que quer EXCLUIR de /srv/melvo.";
  lista.itens.push_back(xoItem(
      "2023", true, 2048, "tem mês recente",
      {xoItem("11", true, 1536, "", {xoItem("a.zip", false, 1536, "")}),
       xoItem("12", true, 512, "mês recente", {xoItem("b.zip", false, 512, "mês recente")})}));
  lista.itens.push_back(xoItem("solto.zip", false, 10, ""));
  return lista;
}

// What the customer does with the mouse: the box changes, then the event.
void xMarcar(DialogoExcluir& dialogo, unsigned linha, bool marcada) {
  // Check() changes the box without raising an event, so the event is built by hand. It is handled
  // before the call returns, so callers can look at the result at once.
  dialogo.listaMarcavel->Check(linha, marcada);
  wxCommandEvent evento(wxEVT_CHECKLISTBOX, dialogo.listaMarcavel->GetId());
  evento.SetInt(static_cast<int>(linha));
  evento.SetEventObject(dialogo.listaMarcavel);
  dialogo.listaMarcavel->ProcessWindowEvent(evento);
}

TEST(DialogoExcluir, MarkingAYearMarksItsDeletableSubtree) {
  const ListaParaExcluir lista = xoLista();
  DialogoExcluir dialogo(nullptr, lista);
  dialogo.Show();
  testes::xBombearEventos();
  ASSERT_EQ(dialogo.listaMarcavel->GetCount(), 6u);
  // The indent shows the depth: b.zip lies two levels below the top. A protected line also gives
  // its reason.
  EXPECT_EQ(dialogo.listaMarcavel->GetString(4).ToStdString(wxConvUTF8),
            std::string(12, ' ') + "b.zip   512 bytes   (mantido: mês recente)");
  EXPECT_FALSE(dialogo.botaoExcluir->IsEnabled());

  xMarcar(dialogo, 0, true);
  // The year has a reason of its own, so its box falls back to unmarked while the mark still
  // reaches 11 and a.zip. Folder 12 and b.zip are protected, and solto.zip is outside the year.
  const std::vector<bool> esperado = {false, true, true, false, false, false};
  for (unsigned i = 0; i < esperado.size(); ++i)
    EXPECT_EQ(dialogo.listaMarcavel->IsChecked(i), esperado[i]) << i;
  // Only a.zip counts as a file: 1536 / 1024 = 1,5 KB. Folder 11 is counted apart.
  EXPECT_EQ(dialogo.textoMarcados->GetLabel().ToStdString(wxConvUTF8),
            "Marcados: 1 arquivo(s), 1,5 KB e 1 pasta(s) (saem se ficarem vazias).");
  EXPECT_TRUE(dialogo.botaoExcluir->IsEnabled());

  xMarcar(dialogo, 4, true);  // a protected line never stays marked
  EXPECT_FALSE(dialogo.listaMarcavel->IsChecked(4));
  // Row 0 is already unmarked here, yet unmarking it must still clear the rows below it.
  xMarcar(dialogo, 0, false);
  for (unsigned i = 0; i < 6; ++i) EXPECT_FALSE(dialogo.listaMarcavel->IsChecked(i)) << i;
  EXPECT_EQ(dialogo.textoMarcados->GetLabel().ToStdString(wxConvUTF8), "Nada marcado.");
  EXPECT_FALSE(dialogo.botaoExcluir->IsEnabled());
}

// Acts on the modal dialog once it is shown: each step runs on one showing.
class Roteiro : public wxTimer {
 public:
  explicit Roteiro(std::vector<std::function<void(DialogoExcluir&)>> passos)
      : passos(std::move(passos)) {
    // The timer starts before any dialog exists; the dialog's own modal loop is what later
    // delivers its ticks.
    Start(50);
  }
  void Notify() override {
    for (wxWindow* janela : wxTopLevelWindows) {
      auto* dialogo = dynamic_cast<DialogoExcluir*>(janela);
      // Passes over other windows, a dialog not yet in its modal loop, and any showing after the
      // steps have run out.
      if (dialogo == nullptr || !dialogo->IsModal() || proximo >= passos.size()) continue;
      // The index moves on before the step runs, so a tick that arrives during the step cannot run
      // it twice.
      passos[proximo++](*dialogo);
      return;
    }
  }
  std::vector<std::function<void(DialogoExcluir&)>> passos;
  std::size_t proximo = 0;
};

TEST(DialogoExcluir, DeclinedConfirmationShowsTheSameMarksAgain) {
  const ListaParaExcluir lista = xoLista();
  testes::RespostasPerguntas respostas;
  respostas.xResponder(false);  // "Cancelar": back to the dialog
  respostas.xResponder(true);   // "Excluir"
  bool marcasMantidas = false;
  Roteiro roteiro({[](DialogoExcluir& d) {
                     xMarcar(d, 0, true);
                     xMarcar(d, 5, true);
                     d.EndModal(wxID_OK);
                   },
                   [&](DialogoExcluir& d) {
                     // The second showing marks nothing itself: it only reads whether a.zip and
                     // solto.zip are still marked from the first.
                     marcasMantidas =
                         d.listaMarcavel->IsChecked(2) && d.listaMarcavel->IsChecked(5);
                     d.EndModal(wxID_OK);
                   }});
  // Starts with an entry of its own to prove that accepting replaces the list instead of adding to
  // it.
  std::vector<std::string> escolhidos{"antes"};
  ASSERT_TRUE(xlEscolherParaExcluir(nullptr, lista, escolhidos));
  EXPECT_TRUE(marcasMantidas);
  // Folder 11 is listed along with its file; 2023 and 12 are protected and stay out.
  EXPECT_EQ(escolhidos, (std::vector<std::string>{"/srv/melvo/11", "/srv/melvo/a.zip",
                                                  "/srv/melvo/solto.zip"}));
  ASSERT_EQ(respostas.xoFeitas().size(), 2u);
  // 1536 + 10 = 1546 bytes, still shown as 1,5 KB.
  EXPECT_EQ(respostas.xoFeitas()[0].pergunta,
            "Excluir 2 arquivo(s) (1,5 KB) e 1 pasta(s) vazia(s)?");
  EXPECT_EQ(respostas.xoFeitas()[0].detalhe, "Não pode ser desfeito.");
  EXPECT_EQ(respostas.xoFeitas()[0].sim, "Excluir");
  EXPECT_TRUE(respostas.xoFeitas()[0].naoPadrao);

  // Closed: false, and the list is left alone.
  Roteiro fechar({[](DialogoExcluir& d) { d.EndModal(wxID_CANCEL); }});
  // The first script's timer is still alive, but both its steps are used up, so only the closing
  // one acts on this dialog.
  EXPECT_FALSE(xlEscolherParaExcluir(nullptr, lista, escolhidos));
  EXPECT_EQ(escolhidos.size(), 3u);
}

}  // namespace
}  // namespace vantor
