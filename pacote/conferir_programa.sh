#!/bin/bash
# Run by scripts/empacotar.sh inside the clean root, as root, in a network of
# its own: starts the installed program the way its menu entry does (the
# entry's Exec, found through PATH as a desktop finds it) as a new user with
# a fresh HOME on a private Xvfb, waits for the activation dialog, whose
# window class must be the entry's StartupWMClass, reads the log and ends the
# program with SIGTERM; then twice more, ended with SIGINT and SIGHUP. Each
# signal must end it with 0. Ends with the number of failed checks.
set -u
falhas=0
falhar() { echo "FALHA: $*" >&2; falhas=$((falhas + 1)); }

casa=/tmp/casa
useradd --create-home --home-dir "$casa" --shell /bin/bash cliente
Xvfb :7 -nolisten tcp -noreset -screen 0 1280x800x24 >/tmp/xvfb.log 2>&1 &
xvfb=$!
for _ in $(seq 1 100); do [ -e /tmp/.X11-unix/X7 ] && break; sleep 0.1; done
[ -e /tmp/.X11-unix/X7 ] || { echo "o Xvfb não iniciou" >&2; cat /tmp/xvfb.log >&2; exit 1; }

# The menu entry: its command, icon and window class.
entrada=/usr/share/applications/SuporteVantor.desktop
campo() { sed -n "s/^$1=//p" "$entrada" | head -n 1; }
comando_menu=$(campo Exec)
classe_menu=$(campo StartupWMClass)
echo "entrada do menu: Exec=$comando_menu TryExec=$(campo TryExec) Icon=$(campo Icon) StartupWMClass=$classe_menu"
PATH=/usr/bin:/bin command -v "$(campo TryExec)" >/dev/null || falhar "TryExec=$(campo TryExec) não está no PATH"
for lado in 48 256; do
  [ -f "/usr/share/icons/hicolor/${lado}x${lado}/apps/$(campo Icon).png" ] ||
    falhar "o ícone $(campo Icon) não está em hicolor/${lado}x${lado}"
done

# One start until the activation dialog, ended by signal $1.
iniciar_e_terminar() {
  local sinal=$1 inicio=$SECONDS programa janela id classe rc
  # shellcheck disable=SC2086 # the entry's Exec, split as a desktop splits it
  setpriv --reuid=cliente --regid=cliente --init-groups /usr/bin/env -i HOME="$casa" USER=cliente \
    LOGNAME=cliente PATH=/usr/bin:/bin DISPLAY=:7 LANG=C.UTF-8 $comando_menu \
    >>/tmp/programa.txt 2>&1 &
  programa=$!
  # The activation dialog: "Ativação — Suporte Sistemas Vantor".
  janela=
  for _ in $(seq 1 1200); do
    janela=$(DISPLAY=:7 xwininfo -root -tree 2>/dev/null | grep -m 1 '"Ativação — Suporte ' || true)
    [ -n "$janela" ] && break
    kill -0 "$programa" 2>/dev/null || break
    sleep 0.1
  done
  if [ -n "$janela" ]; then
    echo "janela de ativação em $((SECONDS - inicio)) s: $janela"
    id=$(awk '{print $1}' <<<"$janela")
    classe=$(DISPLAY=:7 xprop -id "$id" WM_CLASS 2>/dev/null || true)
    echo "$classe"
    grep -q ", \"$classe_menu\"\$" <<<"$classe" ||
      falhar "classe da janela: $classe (a entrada do menu diz $classe_menu)"
  else
    falhar "a janela de ativação não apareceu em 120 s ($sinal)"
    DISPLAY=:7 xwininfo -root -tree 2>/dev/null | grep '"' | head -n 20 >&2
  fi

  if kill -"$sinal" "$programa" 2>/dev/null; then
    for _ in $(seq 1 300); do kill -0 "$programa" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$programa" 2>/dev/null; then
      falhar "o programa não terminou 30 s depois do SIG$sinal"
      kill -KILL "$programa"
    fi
    wait "$programa"
    rc=$?
    echo "SIG$sinal: o programa terminou com $rc"
    [ "$rc" -eq 0 ] || falhar "depois do SIG$sinal, o programa terminou com $rc (esperado 0)"
  else
    wait "$programa"
    falhar "o programa terminou sozinho, com $?"
  fi
}
for sinal in TERM INT HUP; do iniciar_e_terminar "$sinal"; done
log=$casa/.config/SuporteVantor/log.txt
if [ -s "$log" ]; then
  echo "--- $log"
  cat "$log"
  [ "$(grep -c "iniciando SuporteVantor" "$log")" -eq 3 ] ||
    falhar "o registro não diz \"iniciando SuporteVantor\" uma vez por início (3)"
else
  falhar "o programa não escreveu $log"
fi
if [ -s /tmp/programa.txt ]; then
  echo "--- saída do programa"
  cat /tmp/programa.txt
fi
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit "$falhas"
