#pragma once

// The "Sistemas" page of the main window, shared by the parts that run tasks
// for the maker's systems (backups, actions, component updates, self-update):
// the situation line, the line of the checks kept for the attendant, the row
// of general actions, the notebook of the customer's systems and the
// "Andamento" box (gauge and text) that every task shows itself in.
//
// The page exists only when the catalogue of the maker's systems is not
// empty; otherwise every control is null and every operation does nothing.
// It is a tab of the main notebook while the customer has systems (see
// xAjustarAba). UI thread only.

#include <wx/colour.h>

#include <memory>
#include <string>

class wxGauge;
class wxNotebook;
class wxScrolledWindow;
class wxSizer;

namespace vantor {

class AnfitriaoVistas;
class SessaoComplementos;
class TextoAjustavel;

class PaginaSistemas {
 public:
  // Builds the page in the window's main notebook (shown as a tab when the
  // customer has systems).
  PaginaSistemas(SessaoComplementos& sessao, AnfitriaoVistas& anfitriao);
  PaginaSistemas(const PaginaSistemas&) = delete;
  PaginaSistemas& operator=(const PaginaSistemas&) = delete;

  // The text of the "Andamento" box in that colour (the window's normal text
  // colour when `cor` is not valid); the gauge is left as it is.
  void xTextoAndamento(const std::string& texto, const wxColour& cor = wxColour());
  // The gauge at `percentual` clamped to 0..100.
  void xBarraAndamento(int percentual);
  // One progress step: the gauge clamped, the text "etapa (N%)" with the
  // number as given.
  void xProgressoAndamento(int percentual, const std::string& etapa);
  // A task without steps: the gauge pulses, the text in the normal colour.
  void xPulsarAndamento(const std::string& texto);
  // The situation line ("Pasta do sistema: ..."), shown only when not empty;
  // nothing once the shut-down began.
  void xAtualizarSituacao();
  // Selects the page when it is in the main notebook.
  void xMostrar();
  // The page is a tab exactly while the customer has systems. True when it
  // is one now.
  bool xlAjustarAba();

  // The controls (null without a catalogue).
  wxNotebook* xoAbas() const { return abas; }
  wxScrolledWindow* xoPagina() const { return pagina; }
  wxSizer* xoSizerAcoesGerais() const { return sizerAcoesGerais; }
  wxNotebook* xoAbasSistemas() const { return abasSistemas; }
  wxGauge* xoBarraAndamento() const { return barraAndamento; }
  TextoAjustavel* xoTextoAndamento() const { return textoAndamento; }
  TextoAjustavel* xoTextoSituacao() const { return textoSituacao; }
  TextoAjustavel* xoTextoConferencias() const { return textoConferencias; }

 private:
  SessaoComplementos& sessao;
  AnfitriaoVistas& anfitriao;
  wxNotebook* abas = nullptr;
  wxScrolledWindow* pagina = nullptr;
  wxSizer* sizerAcoesGerais = nullptr;
  wxNotebook* abasSistemas = nullptr;
  wxGauge* barraAndamento = nullptr;
  TextoAjustavel* textoAndamento = nullptr;
  TextoAjustavel* textoSituacao = nullptr;
  TextoAjustavel* textoConferencias = nullptr;
};

}  // namespace vantor
