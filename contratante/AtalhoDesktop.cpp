/*
 * Turns the text of a desktop shortcut into its fields and back. The Exec key carries two layers
 * of escaping, and their order matters: reading first undoes the escapes of a string value, then
 * splits the command by its quotes, then reduces "%%" to "%". Writing goes the other way, quoting
 * each argument, joining them with blanks and escaping the whole as a string value. A change to
 * one direction needs its counterpart in the other, or a command no longer survives the round
 * trip.
 */
#include "contratante/AtalhoDesktop.h"

#include "base/EntradaDesktop.h"

namespace vantor::contratante {

namespace {

// Splits an Exec value (already unescaped as a string value) into arguments.
bool xlDividirExec(const std::string& exec, std::vector<std::string>& partes) {
  partes.clear();
  std::string atual;
  // Tells "no argument begun" from "an argument that is empty so far". Thus a pair of quotes with
  // nothing inside yields an empty argument, while a run of blanks yields none.
  bool temAtual = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (c == ' ' || c == '\t') {
      if (temAtual) partes.push_back(atual);
      atual.clear();
      temAtual = false;
    } else if (c == '"') {
      // Quotes do not end an argument: a"b c"d is the single argument ab cd.
      temAtual = true;
      bool fechou = false;
      for (++i; i < exec.size(); ++i) {
        if (exec[i] == '"') {
          fechou = true;
          break;
        }
        // Inside quotes a backslash is dropped only before a quote, backtick, dollar or backslash;
        // before other characters it stays, so \x keeps both characters.
        if (exec[i] == '\\' && i + 1 < exec.size() &&
            std::string("\"`$\\").find(exec[i + 1]) != std::string::npos) {
          ++i;
        }
        atual += exec[i];
      }
      if (!fechou) return false;
    } else {
      atual += c;
      temAtual = true;
    }
  }
  if (temAtual) partes.push_back(atual);
  return true;
}

// Bytes are read as unsigned so that those of accented UTF-8 letters, 0x80 and above, are not
// taken for negative values below 0x20. Tabs are refused along with line breaks.
bool xlCampoValido(const std::string& valor) {
  for (unsigned char c : valor) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

bool xlLerAtalho(const std::string& texto, AtalhoDesktop& atalho) {
  atalho = AtalhoDesktop{};
  bool achouGrupo = false, aplicativo = false;
  std::string exec;
  for (const auto& [chave, bruto] : xoChavesEntradaDesktop(texto, achouGrupo)) {
    // Shortcuts come from other programs too: an unknown escape is kept as written.
    std::string valor;
    xlDesescaparValorDesktop(bruto, valor);
    if (chave == "Type")
      aplicativo = valor == "Application";
    else if (chave == "Name")
      atalho.nome = valor;
    else if (chave == "Comment")
      atalho.comentario = valor;
    else if (chave == "Exec")
      exec = valor;
    else if (chave == "Path")
      atalho.pastaTrabalho = valor;
    else if (chave == "Icon")
      atalho.icone = valor;
  }
  if (!achouGrupo || !aplicativo) return false;
  std::vector<std::string> partes;
  if (xlDividirExec(exec, partes)) {
    for (std::string& parte : partes) {
      std::string semPercentual;
      // Appends the first percent sign and steps over its twin: "100%%" becomes "100%". A single
      // one, as in "%U", is kept as written.
      for (std::size_t i = 0; i < parte.size(); ++i) {
        semPercentual += parte[i];
        if (parte[i] == '%' && i + 1 < parte.size() && parte[i + 1] == '%') ++i;
      }
      parte = semPercentual;
    }
    atalho.comando = std::move(partes);
  }
  return true;
}

bool xlEscreverAtalho(const AtalhoDesktop& atalho, std::string& texto, std::string& erro) {
  // Everything is checked before `texto` is touched, so a refusal leaves it as it was and sets
  // `erro`. An empty command is refused too, since the file would have nothing to run.
  bool valido = xlCampoValido(atalho.nome) && xlCampoValido(atalho.comentario) &&
                xlCampoValido(atalho.pastaTrabalho) && xlCampoValido(atalho.icone) &&
                !atalho.comando.empty();
  for (const std::string& argumento : atalho.comando) valido = valido && xlCampoValido(argumento);
  if (!valido) {
    erro = "o atalho tem um campo que não cabe num arquivo .desktop";
    return false;
  }
  std::string exec;
  for (const std::string& argumento : atalho.comando) {
    if (!exec.empty()) exec += ' ';
    exec += xaArgumentoExec(argumento);
  }
  texto =
      "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + xaEscaparValorDesktop(atalho.nome) +
      "\n";
  if (!atalho.comentario.empty())
    texto += "Comment=" + xaEscaparValorDesktop(atalho.comentario) + "\n";
  // xaArgumentoExec has already quoted the arguments; this second escape is the string-value layer
  // that xlLerAtalho removes first.
  texto += "Exec=" + xaEscaparValorDesktop(exec) + "\n";
  if (!atalho.pastaTrabalho.empty())
    texto += "Path=" + xaEscaparValorDesktop(atalho.pastaTrabalho) + "\n";
  if (!atalho.icone.empty()) texto += "Icon=" + xaEscaparValorDesktop(atalho.icone) + "\n";
  texto += "Terminal=false\n";
  return true;
}

}  // namespace vantor::contratante
