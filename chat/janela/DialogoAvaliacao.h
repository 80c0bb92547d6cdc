#pragma once

// The question put after a support call that the attendant ended: one to five
// stars (also with the keys 1 to 5 and the arrows) and an optional comment.
// Modal; "Enviar" only with a rating and an acceptable comment. UI thread.

#include <wx/colour.h>
#include <wx/dialog.h>

#include <string>
#include <vector>

class wxButton;
class wxKeyEvent;
class wxStaticText;
class wxTextCtrl;

namespace vantor {

class DialogoAvaliacao : public wxDialog {
 public:
  DialogoAvaliacao(wxWindow* pai, const std::string& nomeAtendente, const wxColour& corDestaque);

  // "" for 0, then "péssimo", "ruim", "regular", "bom", "ótimo"; above 5
  // the name of 5.
  static std::string xaNome(int nota);

  int xnNota() const { return nota; }
  // The comment as typed (UTF-8).
  std::string xaComentario() const;

  wxButton* xoEstrela(int n) const { return estrelas.at(static_cast<std::size_t>(n - 1)); }
  wxStaticText* xoTextoDica() const { return textoDica; }
  wxTextCtrl* xoCampoComentario() const { return campoComentario; }
  wxStaticText* xoTextoContador() const { return textoContador; }
  wxButton* xoBotaoEnviar() const { return botaoEnviar; }

 private:
  void xEscolher(int n);
  void xAtualizar();
  void xAoTecla(wxKeyEvent& evento);

  wxColour corDestaque;
  std::vector<wxButton*> estrelas;
  wxStaticText* textoDica = nullptr;
  wxTextCtrl* campoComentario = nullptr;
  wxStaticText* textoContador = nullptr;
  wxButton* botaoEnviar = nullptr;
  int nota = 0;
};

}  // namespace vantor
