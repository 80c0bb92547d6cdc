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
  'app/desktop/Plantado.cpp|app/desktop/IconeBandejaSistema.h|a biblioteca de app não inclui o código de dispositivo de app (app/desktop/IconeBandejaSistema.h)'
  'app/desktop/Plantado.cpp|<app/desktop/OutraCopiaX11.cpp>|a biblioteca de app não inclui o código de dispositivo'
  'app/desktop/Programa.cpp|app/desktop/IconeBandejaSistema.h|aceita'
  'app/desktop/IconeBandejaClassica.cpp|app/desktop/IconeBandejaSistema.h|aceita'
  'app/janelas/Plantado.cpp|<wx/frame.h>|aceita'
  'app/Plantado.cpp|base/Log.h|o código de app fica nas suas salas'
  'app/outra/Plantado.cpp|base/Log.h|o código de app fica nas suas salas'
  'app/partes/Plantado.cpp|app/janelas/Cor.h|app/partes não inclui app/janelas'
  'app/janelas/Plantado.h|app/desktop/MontagemPrincipal.h|app/janelas não inclui app/desktop'
  'app/sessao/SessaoSuporteTela.cpp|app/janelas/JanelaPrincipal.h|app/sessao não inclui app/janelas'
  'app/sessao/Plantado.cpp|app/partes/VistaChat.h|app/sessao não inclui app/partes'
  'app/partes/ComplementoChat.cpp|app/janelas/VistaSistemasJanela.h|app/partes não inclui app/janelas'
  'app/desktop/Plantado.cpp|app/sessao/SessaoSuporte.h|aceita'
  'app/partes/ComplementoVoz.cpp|<wx/button.h>|<wx/button.h>: a lógica de uma parte não inclui o toolkit'
  'app/partes/VistaBackup.h|<wx/colour.h>|a lógica de uma parte não inclui o toolkit'
  'app/partes/ComplementoBackup.cpp|dialogos/Pergunta.h|a lógica de uma parte não inclui dialogos'
  'app/partes/ComplementoVoz.cpp|voz/janela/JanelaCamera.h|a lógica de uma parte não inclui janelas (voz/janela)'
  'app/partes/ComplementoSistemas.cpp|app/janelas/PaginaSistemas.h|app/partes não inclui app/janelas'
  'app/janelas/VistaVozJanela.cpp|<wx/button.h>|aceita'
  'app/partes/ComplementoAtualizacao.cpp|app/partes/AtualizacaoApp.h|aceita'
  'app/janelas/Plantado.cpp|app/partes/VistaChat.h|aceita'
  'app/sessao/SessaoSuporte.cpp|<wx/timer.h>|<wx/timer.h>: a sessão não inclui o toolkit'
  'app/sessao/TarefaJanela.h|dialogos/ThreadUi.h|a sessão não inclui dialogos'
  'app/sessao/SessaoSuporte.cpp|app/sessao/MaquinaChamado.h|aceita'
  'testes/app/sessao/Plantado.cpp|<wx/event.h>|a sessão não inclui o toolkit'
  'testes/app/sessao/Plantado.cpp|app/janelas/Cor.h|os testes da sessão só incluem de app a sessão'
  'testes/app/sessao/Plantado.cpp|app/sessao/SessaoSuporte.h|aceita'
  'testes/app/Plantado.cpp|app/partes/ComplementoVoz.h|aceita'
  'testes/app/janelas/Plantado.cpp|app/desktop/Ativacao.h|aceita'
  'base/Plantado.cpp|<string>|aceita'
  'contratante/Plantado.cpp|backup/Tus.h|aceita'
  'app/partes/Plantado.cpp|contratante/Plataforma.h|aceita'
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
    [[ "$esperado" == "a pasta "* || "$esperado" == "o código de app fica"* ]] && nome="$arquivo: "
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

# An upward include between app/'s rooms that the code has dropped is named
# until it leaves the script's list (the first of the list, taken out of its
# file).
subida=$(sed -n '/^SUBIDAS_APP="/{s/^SUBIDAS_APP="//;s/[" ].*//;p;q}' "$verificar")
if [ -n "$subida" ]; then
  de=app/${subida%%:*}
  para=app/${subida#*:}
  original=$(mktemp)
  cp "$copia/$de" "$original"
  sed -i "\|#include \"$para\"|d" "$copia/$de"
  if saida=$(bash "$verificar" "$copia" 2>&1); then
    falhar "$de sem \"$para\" passou"
  elif [[ "$saida" != *"$de não inclui mais $para: tire-a de SUBIDAS_APP"* ]]; then
    falhar "$de sem \"$para\": veio $saida"
  fi
  mv "$original" "$copia/$de"
fi

[ "$falhas" -eq 0 ] || exit 1
echo "verificar-camadas: ${#casos[@]} casos e a árvore como está: certo"
