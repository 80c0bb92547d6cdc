#!/usr/bin/env bash
# scripts/verificar-camadas.sh on a copy of this tree: the tree as it is
# passes; each include planted against the order (in a new file of a real
# folder) is caught with its file and line, and those the order allows pass.
set -uo pipefail
raiz=$(cd "$(dirname "$0")/../.." && pwd)
verificar="$raiz/scripts/verificar-camadas.sh"
copia=$(mktemp -d)
trap 'rm -rf "$copia"' EXIT

# The tree's folders, less git and the build folders.
tar -C "$raiz" --exclude=./.git --exclude='./build*' -cf - . | tar -C "$copia" -xf -

falhas=0
falhar() { echo "FALHOU: $*" >&2; falhas=$((falhas + 1)); }

saida=$(bash "$verificar" "$copia" 2>&1) || falhar "a árvore como está foi recusada: $saida"

# file | include (quoted unless written with <>) | expected: "aceita" or the
# text the refusal must carry
casos=(
  'voz/Plantado.cpp|tela/MotorTela.h|"tela/MotorTela.h": voz não pode incluir tela'
  'chat/janela/Plantado.cpp|app/janelas/JanelaPrincipal.h|chat não pode incluir app'
  'base/Plantado.h|servidor/ClienteWs.h|base não pode incluir servidor'
  'midia/Plantado.cpp|dialogos/Pergunta.h|midia não pode incluir dialogos'
  'backup/Plantado.cpp|contratante/Plataforma.h|backup não pode incluir contratante'
  'midia/rtc/Plantado.cpp|../../tela/MotorTela.h|midia não pode incluir tela'
  'tela/Plantado.cpp|tela/x11/TelaLocalX11.h|não inclui suas subpastas (tela/x11)'
  'base/Plantado.cpp|testes/comum/PastaTeste.h|só os testes incluem testes/'
  'testes/voz/Plantado.cpp|testes/tela/TelaLocalFalsa.h|voz não pode incluir tela'
  'testes/tela/Plantado.cpp|tela/x11/TelaLocalX11.h|os testes da biblioteca de tela não incluem'
  'testes/comum/Plantado.h|app/janelas/JanelaPrincipal.h|testes/comum só inclui até'
  'novapasta/Plantado.cpp|base/Log.h|a pasta novapasta não está na ordem'
  'chat/Plantado.cpp|<app/janelas/JanelaPrincipal.h>|<app/janelas/JanelaPrincipal.h>: chat não pode incluir app'
  'tela/Plantado.cpp|<tela/x11/TelaLocalX11.h>|não inclui suas subpastas (tela/x11)'
  'app/Plantado.cpp|app/desktop/IconeBandejaSistema.h|a biblioteca de app não inclui o código de dispositivo de app (app/desktop/IconeBandejaSistema.h)'
  'app/Plantado.cpp|<app/desktop/OutraCopiaX11.cpp>|a biblioteca de app não inclui o código de dispositivo'
  'app/desktop/Programa.cpp|app/desktop/IconeBandejaSistema.h|aceita'
  'app/desktop/IconeBandejaClassica.cpp|app/desktop/IconeBandejaSistema.h|aceita'
  'app/Plantado.cpp|<wx/frame.h>|aceita'
  'app/sessao/SessaoSuporte.cpp|<wx/timer.h>|<wx/timer.h>: a sessão não inclui o toolkit'
  'app/sessao/TarefaJanela.h|dialogos/ThreadUi.h|a sessão não inclui dialogos'
  'app/sessao/SessaoSuporteTela.cpp|app/janelas/JanelaPrincipal.h|a sessão só inclui de app os arquivos da sessão'
  'app/sessao/SessaoSuporte.cpp|app/sessao/MaquinaChamado.h|aceita'
  'app/partes/ComplementoVoz.cpp|<wx/button.h>|<wx/button.h>: a lógica de uma parte não inclui o toolkit'
  'app/partes/VistaBackup.h|<wx/colour.h>|a lógica de uma parte não inclui o toolkit'
  'app/partes/ComplementoBackup.cpp|dialogos/Pergunta.h|a lógica de uma parte não inclui dialogos'
  'app/partes/ComplementoVoz.cpp|voz/janela/JanelasVozWx.h|a lógica de uma parte não inclui janelas (voz/janela)'
  'app/partes/ComplementoSistemas.cpp|app/janelas/PaginaSistemas.h|a lógica de uma parte só inclui de app a sessão e as partes'
  'app/partes/ComplementoChat.cpp|app/janelas/VistaChatJanela.h|a lógica de uma parte só inclui de app a sessão e as partes'
  'app/janelas/VistaVozJanela.cpp|<wx/button.h>|aceita'
  'app/partes/ComplementoAtualizacao.cpp|app/partes/AtualizacaoApp.h|aceita'
  'base/Plantado.cpp|<string>|aceita'
  'contratante/Plantado.cpp|backup/Tus.h|aceita'
  'app/Plantado.cpp|contratante/Plataforma.h|aceita'
  'tela/x11/Plantado.cpp|tela/TelaLocal.h|aceita'
  'testes/app/Plantado.cpp|testes/voz/pulse/ServidorPulseTeste.h|aceita'
  'testes/base/Plantado.cpp|testes/comum/PastaTeste.h|aceita'
  'testes/voz/Plantado.cpp|testes/midia/ConexaoRtcFalsa.h|aceita'
)
for caso in "${casos[@]}"; do
  IFS='|' read -r arquivo incluido esperado <<<"$caso"
  pasta="$copia/$(dirname "$arquivo")"
  criada=""
  [ -d "$pasta" ] || { criada=$pasta; mkdir -p "$pasta"; }
  escrito=$incluido
  [[ "$incluido" == "<"* ]] || escrito="\"$incluido\""
  # A real file of the tree keeps its text: the include goes after it, and
  # is put back afterwards.
  original=""
  linha=3
  if [ -e "$copia/$arquivo" ]; then
    original=$(mktemp)
    cp "$copia/$arquivo" "$original"
    printf '\n#include %s\n' "$escrito" >>"$copia/$arquivo"
    linha=$(wc -l <"$copia/$arquivo")
  else
    # The include on line 3, after a comment and a blank line.
    printf '// planted\n\n#include %s\n' "$escrito" >"$copia/$arquivo"
  fi
  if saida=$(bash "$verificar" "$copia" 2>&1); then
    [ "$esperado" = aceita ] || falhar "$arquivo com \"$incluido\" passou"
  elif [ "$esperado" = aceita ]; then
    falhar "$arquivo com \"$incluido\" foi recusado: $saida"
  else
    # Refused for this include only, named by file and line.
    linhas=$(grep -c "^$arquivo:" <<<"$saida" || true)
    nome="$arquivo:$linha: $escrito"
    [[ "$esperado" == "a pasta "* ]] && nome="$arquivo: "
    [[ "$saida" == *"$nome"* ]] || falhar "$arquivo não foi nomeado: $saida"
    [[ "$saida" == *"$esperado"* ]] || falhar "$arquivo: esperado \"$esperado\", veio: $saida"
    [ "$linhas" -eq 1 ] || falhar "$arquivo: recusou mais do que o plantado: $saida"
  fi
  if [ -n "$original" ]; then
    mv "$original" "$copia/$arquivo"
  else
    rm -f "$copia/$arquivo"
  fi
  [ -z "$criada" ] || rm -rf "$criada"
done

[ "$falhas" -eq 0 ] || exit 1
echo "verificar-camadas: ${#casos[@]} casos e a árvore como está: certo"
