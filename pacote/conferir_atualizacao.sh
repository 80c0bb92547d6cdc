#!/bin/bash
# Run by scripts/empacotar.sh inside the clean root, as root, in a network of
# its own: the installed program offered a newer package by the local support
# server, the offer answered from outside as a customer answers it, and the
# package handed to the package's own installer through pkexec. One case per
# run:
#
#   bash conferir_atualizacao.sh CASO PACOTE VERSAO_NOVA HOST PORTA
#
#   aceito       polkit lets the test user run the installer: it installs
#                VERSAO_NOVA and the program comes back as it
#   recusado     polkit refuses: the customer is told, the package stays in
#                the folder the text names, the installed version stays
#   sem-agente   polkit wants the administrator's password and no
#                authentication agent can ask it: told likewise
#   sem-servico  the machine has no pkexec: told likewise
#   troca-renomeada, troca-link
#                polkit grants after 6 s; meanwhile, ~50 ms after pkexec
#                started, another process of the user puts another package
#                at the downloaded file's path: for troca-renomeada one
#                whose control files are byte for byte VERSAO_NOVA's (its
#                executable replaced, an /etc/cron.d file added), renamed
#                over the file; for troca-link one with a postinst of its
#                own, as a symbolic link. Nothing but the checked package
#                may be installed as root (here: nothing, the installer
#                refuses what it copied), nothing foreign runs or starts,
#                the customer is told, the installed version stays
#   limite       as aceito, but another process of the user lowers the
#                program's file-size limit (prlimit, the soft one) below the
#                size of the executable the update writes, before the offer:
#                the installer starts from the system's limits, installs
#                VERSAO_NOVA, and apt works after
#   limite-rigido the same with the hard limit too: as limite where root may
#                raise limits (CAP_SYS_RESOURCE); where it may not (a
#                container), the installer refuses before anything, naming
#                the limit, the installed version stays and apt works
#   interrompida before the program starts, an update to VERSAO_NOVA is
#                interrupted (dpkg killed by a file-size limit halfway
#                through the executable), which leaves the package "iHR" and
#                apt refusing everything; the approved update repairs it
#                and installs VERSAO_NOVA, and apt works after
#   pergunta     polkit asks the administrator's password through an
#                authentication agent for the program (pkttyagent): its
#                question names the version and the SHA-256 of what would
#                be installed; the agent then goes away unanswered, the
#                customer is told, the installed version stays
#   outra-versao PACOTE is the other release's build of VERSAO_NOVA, and the
#                server answers every query with it (as a server that
#                publishes one build for everyone): the customer is told it
#                was published only for that release; nothing is downloaded
#                or installed (polkit would grant it)
#   sem-pacote   the server publishes only PACOTE, the other release's build,
#                and answers by the query: 404 for this release, which the
#                log tells as nothing published; nothing is downloaded
#
# PACOTE is the published .deb (its name as published); HOST and PORTA the
# support server the program was built against (HOST resolves to 127.0.0.1
# here). The server is the test stand-in (servidor/servidor_suporte.py beside
# this script) with the certificate in tls/, whose CA the root trusts. No
# systemd here: the system bus and polkitd are started directly.
# Ends with the number of failed checks.
set -u
caso=$1 pacote=$2 versao_nova=$3 host=$4 porta=$5
aqui=$(cd "$(dirname "$0")" && pwd)
falhas=0
falhar() { echo "FALHA ($caso): $*" >&2; falhas=$((falhas + 1)); }
usuario=atualiza
casa=/tmp/casa-atualizacao
log=$casa/.config/SuporteVantor/log.txt
export DISPLAY=:8

# Waits up to $1 seconds for the command after it to succeed.
esperar() {
  local limite=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$limite" ] || return 1
    sleep 0.2
  done
}
no_log() { [ -f "$log" ] && grep -qF -- "$1" "$log"; }
# The second process of the program (the new version) reached the server.
reconectado() { [ "$(grep -c 'WebSocket: autenticado como cliente 7' "$log")" -ge 2 ]; }
# Every viewable window whose whole title matches the extended regular
# expression $1, one id a line (xwininfo reads the toolkit's UTF-8 titles).
janelas_visiveis() {
  local id
  for id in $(xwininfo -root -tree 2>/dev/null | sed -nE "s/^ *(0x[0-9a-f]+) \"($1)\".*/\1/p"); do
    visivel "$id" && echo "$id"
  done
}
visivel() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
janela_visivel() { janelas_visiveis "$1" | head -n 1; }
ha_janela() { [ -n "$(janela_visivel "$1")" ]; }
pid_da_janela() { xprop -id "$1" _NET_WM_PID 2>/dev/null | sed -n 's/.* = //p'; }
# The program's questions on screen (every one is titled "Suporte"), with the
# process of each, for the record of each step.
perguntas_abertas() {
  local id lista=
  for id in $(janelas_visiveis 'Suporte'); do lista+="${lista:+, }$id (PID $(pid_da_janela "$id"))"; done
  echo "${lista:-nenhuma}"
}
# Waits up to $1 seconds for a question of the process $2 that is not one of
# the windows $3 (ids, answered already); prints its id. Two at once are not
# told apart: nothing printed.
pergunta_nova() {
  local limite=$((SECONDS + $1)) id novas
  while :; do
    novas=()
    for id in $(janelas_visiveis 'Suporte'); do
      [[ " $3 " == *" $id "* ]] && continue
      [ "$(pid_da_janela "$id")" = "$2" ] && novas+=("$id")
    done
    [ "${#novas[@]}" -eq 1 ] && { echo "${novas[0]}"; return 0; }
    [ "${#novas[@]}" -gt 1 ] && { echo "perguntas novas ao mesmo tempo: ${novas[*]}" >&2; return 1; }
    [ "$SECONDS" -lt "$limite" ] || return 1
    sleep 0.2
  done
}
# Gives the window the keyboard (no window manager here) and types into it.
digitar_na_janela() {
  local janela=$1
  shift
  visivel "$janela" || return 1
  xdotool windowfocus --sync "$janela" || return 1
  xdotool "$@"
}
digitar_em() {
  local janela
  janela=$(janela_visivel "$1")
  [ -n "$janela" ] || return 1
  shift
  digitar_na_janela "$janela" "$@"
}
# Answers the question in window $1 (an id) with Enter, its default button,
# until that window is gone; keys go to that window only, whatever else
# opens meanwhile.
responder_com_enter() {
  local limite=$((SECONDS + 30))
  while visivel "$1"; do
    [ "$SECONDS" -lt "$limite" ] || return 1
    digitar_na_janela "$1" key Return
    esperar 5 bash -c "$(declare -f visivel); ! visivel $1"
  done
}
no_barramento() {
  dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}
versao_instalada() { dpkg-query -W -f '${Version}' suporte-vantor 2>/dev/null; }
terminar() {
  for p in $(jobs -p); do kill "$p" 2>/dev/null; done
}
trap terminar EXIT

id "$usuario" >/dev/null 2>&1 || useradd --no-create-home --home-dir "$casa" --shell /bin/bash "$usuario"
mkdir -p "$casa"
chown "$usuario:" "$casa"
versao_antes=$(versao_instalada)
echo "instalada: $versao_antes; publicada: $(basename "$pacote") ($versao_nova)"

# ---- the system's services ---------------------------------------------------
espera_polkit=
case "$caso" in
  aceito | outra-versao | sem-pacote | limite | limite-rigido | interrompida) resultado=YES ;;
  pergunta) resultado=AUTH_ADMIN ;;
  troca-renomeada | troca-link) resultado=YES espera_polkit=6 ;;
  recusado) resultado=NO ;;
  sem-agente) resultado=AUTH_ADMIN ;;
  sem-servico) resultado= ;;
  *) echo "caso desconhecido: $caso" >&2; exit 2 ;;
esac
# What this run changes in the root's /etc lives in this mount namespace
# only: the rule, the server's name, the CA.
mount -t tmpfs tmpfs /etc/polkit-1/rules.d
cp /etc/hosts /tmp/hosts
echo "127.0.0.1 $host" >>/tmp/hosts
mount --bind /tmp/hosts /etc/hosts
cat /etc/ssl/certs/ca-certificates.crt "$aqui/tls/ca.crt" >/tmp/ca-certificates.crt
mount --bind /tmp/ca-certificates.crt /etc/ssl/certs/ca-certificates.crt
if [ -n "$resultado" ]; then
  # The administrator's answer for the package's action, as a site's rule
  # gives it (after a wait, as an administrator typing the password).
  espera=
  [ -z "$espera_polkit" ] || espera="polkit.spawn([\"/bin/sleep\", \"$espera_polkit\"]);"
  cat >/etc/polkit-1/rules.d/50-suporte-vantor-teste.rules <<EOF
polkit.addAdminRule(function(action, subject) { return ["unix-user:0"]; });
polkit.addRule(function(action, subject) {
  if (action.id == "br.com.sistemasvantor.SuporteVantor.atualizar" && subject.user == "$usuario") {
    $espera
    return polkit.Result.$resultado;
  }
});
EOF
else
  # A system without pkexec: a file that is not a program in its place.
  : >/tmp/sem-pkexec
  chmod 644 /tmp/sem-pkexec
  mount --bind /tmp/sem-pkexec /usr/bin/pkexec
fi
mkdir -p /run/dbus
dbus-daemon --system --fork || { echo "o barramento do sistema não iniciou" >&2; exit 1; }
/usr/lib/polkit-1/polkitd --no-debug >/tmp/polkitd.log 2>&1 &
esperar 30 no_barramento org.freedesktop.PolicyKit1 ||
  { echo "o polkitd não iniciou" >&2; cat /tmp/polkitd.log >&2; exit 1; }

# ---- the swapped packages --------------------------------------------------------
# VERSAO_NOVA changed as another process of the user could change it: the
# executable replaced and a root cron file added, its control files kept
# byte for byte (md5sums included); or a postinst of its own. What each
# would leave, were it installed or run: the marks below.
marcas=(/etc/cron.d/suporte-estranho /var/tmp/postinst-estranho /var/tmp/programa-estranho)
rm -f "${marcas[@]}"
trocado=
case "$caso" in
  troca-renomeada | troca-link)
    rm -rf /tmp/trocado
    dpkg-deb -R "$pacote" /tmp/trocado
    printf '#!/bin/sh\ntouch /var/tmp/programa-estranho\n' >/tmp/trocado/usr/bin/SuporteVantor
    if [ "$caso" = troca-renomeada ]; then
      mkdir -p /tmp/trocado/etc/cron.d
      echo '* * * * * root touch /var/tmp/cron-estranho' >/tmp/trocado/etc/cron.d/suporte-estranho
    else
      printf '#!/bin/sh\ntouch /var/tmp/postinst-estranho\n' >/tmp/trocado/DEBIAN/postinst
      chmod 755 /tmp/trocado/DEBIAN/postinst
    fi
    trocado=/tmp/trocado-$caso.deb
    dpkg-deb --root-owner-group -b /tmp/trocado "$trocado" >/dev/null ||
      { echo "o pacote trocado não foi feito" >&2; exit 1; }
    chmod 644 "$trocado"
    ;;
esac

# ---- the support server --------------------------------------------------------
coproc SERVIDOR { exec /usr/bin/python3 "$aqui/servidor/servidor_suporte.py" \
  --certificado "$aqui/tls/servidor.crt" --chave "$aqui/tls/servidor.key" --porta "$porta" \
  2>/tmp/servidor.log; }
read -r -t 60 -u "${SERVIDOR[0]}" pronto || { echo "o servidor não iniciou" >&2; cat /tmp/servidor.log >&2; exit 1; }
echo "servidor: $pronto"
comando() {
  local resposta
  echo "$1" >&"${SERVIDOR[1]}"
  read -r -t 30 -u "${SERVIDOR[0]}" resposta && [[ $resposta == *'"ok": true'* ]] ||
    { echo "comando ao servidor falhou: $1 -> ${resposta:-nada}" >&2; return 1; }
}
chave=0123456789ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef
comando '{"cmd": "responder", "caminho": "/api/cliente/ativar", "json": {"token": "'"$(printf 'c%.0s' {1..64})"'", "clienteId": 7, "nomeCliente": "Cliente de Teste", "senhaZip": "senha-do-zip"}}' || exit 1
nome=$(basename "$pacote")
# This computer's release and architecture, as the program asks for them.
debian=$(. /etc/os-release && echo "$VERSION_ID")
consulta_propria="debian=$debian&arquitetura=$(dpkg --print-architecture)"
# sem-pacote: the server answers only the other release's query (the
# catch-all answers any other with 404).
so_para=
[ "$caso" != sem-pacote ] ||
  so_para=', "consulta": "debian='"$(sed -n 's/.*~deb\([0-9]*\)\(+b[0-9]*\)\?_[^_]*\.deb$/\1/p' <<<"$nome")"'&arquitetura='"$(dpkg --print-architecture)"'"'
comando '{"cmd": "responder", "caminho": "/baixar/info"'"$so_para"', "json": {"arquivo": "'"$nome"'", "tamanho": '"$(stat -c %s "$pacote")"', "sha256": "'"$(sha256sum "$pacote" | cut -d' ' -f1)"'", "versao": "'"$versao_nova"'"}}' || exit 1
comando '{"cmd": "responder", "caminho": "/baixar"'"$so_para"', "arquivo": "'"$pacote"'"}' || exit 1

# ---- an update interrupted before ----------------------------------------------
executavel_tamanho=$(stat -c %s /usr/bin/SuporteVantor)
apt_funciona() { apt-get check >/tmp/apt-check.txt 2>&1 && [ -z "$(dpkg --audit 2>&1)" ]; }
estado_pacote() { dpkg-query -W -f '${db:Status-Abbrev}' suporte-vantor 2>/dev/null; }
if [ "$caso" = interrompida ]; then
  # A limit above what dpkg writes of its own database, below the executable.
  limite=$(($(stat -c %s /var/lib/dpkg/status) * 2 + 1048576))
  [ "$limite" -lt "$executavel_tamanho" ] ||
    { echo "o executável ($executavel_tamanho bytes) cabe no limite de $limite: nada se interromperia" >&2; exit 1; }
  prlimit --fsize="$limite:$limite" -- dpkg -i "$pacote" >/tmp/interrompida.txt 2>&1 &&
    { echo "o dpkg não foi interrompido" >&2; cat /tmp/interrompida.txt >&2; exit 1; }
  echo "interrompida: dpkg -i sob o limite de $limite bytes: $(tail -n 2 /tmp/interrompida.txt | tr '\n' ' ')"
  echo "interrompida: estado $(estado_pacote), versão $(versao_instalada)"
  [ "$(estado_pacote)" = iHR ] || falhar "o pacote ficou $(estado_pacote), não iHR"
  if apt_funciona; then
    falhar "o apt funciona com o pacote pela metade (nada a consertar)"
  else
    echo "interrompida: apt-get check: $(tail -n 1 /tmp/apt-check.txt)"
  fi
fi

# Another process of the user lowers the program's file-size limit, once the
# program has written what it writes at its start (GStreamer's registry is
# larger than the limit) and before the download.
baixar_limite() {
  # Room for the download, not for the executable the update writes.
  limite=$(($(stat -c %s "$pacote") + 262144))
  [ "$limite" -lt "$executavel_tamanho" ] ||
    { echo "o executável ($executavel_tamanho bytes) cabe no limite de $limite: o caso não prova nada" >&2; exit 1; }
  rigido=unlimited
  [ "$caso" = limite ] || rigido=$limite
  setpriv --reuid="$usuario" --regid="$usuario" --init-groups \
    prlimit --pid "$programa" --fsize="$limite:$rigido" || falhar "o prlimit do usuário não baixou o limite"
  # Read from /proc: prlimit of another user's process needs CAP_SYS_RESOURCE,
  # which a container's root may lack.
  echo "limite: o programa (PID $programa) com $(awk '/^Max file size/ {print $4 ":" $5}' "/proc/$programa/limits")" \
    "bytes por arquivo (flexível:rígido); o executável tem $executavel_tamanho"
}

# ---- the customer ------------------------------------------------------------
Xvfb :8 -nolisten tcp -noreset -screen 0 1280x800x24 >/tmp/xvfb-atualizacao.log 2>&1 &
esperar 20 test -e /tmp/.X11-unix/X8 || { echo "o Xvfb não iniciou" >&2; exit 1; }
inicio=$SECONDS
setpriv --reuid="$usuario" --regid="$usuario" --init-groups /usr/bin/env -i HOME="$casa" \
  USER="$usuario" LOGNAME="$usuario" PATH=/usr/bin:/bin DISPLAY=:8 LANG=C.UTF-8 NO_AT_BRIDGE=1 \
  /usr/bin/SuporteVantor >/tmp/programa-atualizacao.txt 2>&1 &
programa=$!  # setpriv and env exec: the program's own process
if [ "$caso" = pergunta ]; then
  # The administrator's authentication agent for the program's requests,
  # on a terminal of its own; registered once it closes the FIFO.
  # Its terminal's input never ends (a FIFO held open both ways): nobody
  # types, and nothing says end of input either.
  rm -f /tmp/agente-pronto /tmp/agente-entrada /tmp/agente.txt
  mkfifo /tmp/agente-pronto /tmp/agente-entrada
  exec 7<>/tmp/agente-entrada
  # (exec: sh itself would keep the FIFO open while the agent runs.)
  script -qfc "exec pkttyagent --process $programa --notify-fd 3 3>/tmp/agente-pronto" /tmp/agente.txt \
    <&7 >/dev/null 2>&1 &
  agente=$!
  timeout 30 cat /tmp/agente-pronto >/dev/null || falhar "o pkttyagent não se registrou"
fi

# Enrolment through the activation dialog, typed as the customer types it.
if esperar 120 ha_janela 'Ativação — Suporte[^"]*'; then
  digitar_em 'Ativação — Suporte[^"]*' type --delay 20 "Cliente-7" &&
    xdotool key Tab && xdotool type --delay 5 "$chave" && xdotool key Return
else
  falhar "a janela de ativação não apareceu"
fi
esperar 60 no_log "ativação concluída para o cliente 7" || falhar "a ativação não concluiu"
# The first-run question (start with the session): its default answer,
# "Deixar pronto", which writes the session's autostart entry for the
# installed program, started near the clock.
# Every question of the program is titled "Suporte": each is told apart by
# when it opens (the process, and no window seen before) and answered in its
# own window only.
pergunta_inicio=
if pergunta_inicio=$(pergunta_nova 60 "$programa" ""); then
  echo "início com a sessão: a pergunta na janela $pergunta_inicio (PID $programa)"
  responder_com_enter "$pergunta_inicio" || falhar "a pergunta do início com a sessão ($pergunta_inicio)" \
    "não fechou com Enter; perguntas abertas: $(perguntas_abertas)"
  entrada=$casa/.config/autostart/SuporteVantor.desktop
  if esperar 10 test -s "$entrada"; then
    exec_inicio=$(sed -n 's/^Exec=//p' "$entrada")
    echo "início com a sessão: Exec=$exec_inicio"
    [ "$exec_inicio" = "/usr/bin/SuporteVantor --bandeja" ] ||
      falhar "a entrada de início com a sessão diz Exec=$exec_inicio (esperado /usr/bin/SuporteVantor --bandeja)"
  else
    falhar "\"Deixar pronto\" não escreveu $entrada"
  fi
else
  falhar "a pergunta do início com a sessão não apareceu"
fi
# What the program asked the server for, as the JSON lines of its requests
# to $1.
requisicoes() {
  local resposta
  echo '{"cmd": "recebidos"}' >&"${SERVIDOR[1]}"
  read -r -t 30 -u "${SERVIDOR[0]}" resposta || return 1
  python3 -c 'import json, sys
for r in json.loads(sys.argv[1])["recebidos"]:
    if r.get("caminho") == sys.argv[2]: print(json.dumps({"metodo": r["metodo"], "consulta": r["consulta"]}))' \
    "$resposta" "$1"
}
if [ "$caso" = outra-versao ] || [ "$caso" = sem-pacote ]; then
  if [ "$caso" = outra-versao ]; then
    esperado="a versão nova do Suporte ($versao_nova) foi publicada só para o Debian "
    esperado+="$(sed -n 's/.*~deb\([0-9]*\).*/\1/p' <<<"$nome"), e este computador tem o Debian $debian: "
    esperado+="ela não será instalada. Peça à Sistemas Vantor o pacote para o Debian $debian."
  else
    esperado="nenhum app publicado no servidor"
  fi
  if esperar 180 no_log "$esperado"; then
    echo "a versão $versao_nova não foi oferecida: $(grep -F "$esperado" "$log" | head -n 1)"
  else
    falhar "o registro não diz \"$esperado\""
  fi
  # The query the program sent (its own release), and nothing fetched,
  # offered or installed: the answer ended there.
  consultas=$(requisicoes /baixar/info)
  echo "consultas a /baixar/info: $consultas"
  grep -qF "\"consulta\": \"$consulta_propria\"" <<<"$consultas" ||
    falhar "o programa não pediu /baixar/info?$consulta_propria"
  [ -z "$(requisicoes /baixar)" ] || falhar "o programa pediu /baixar: $(requisicoes /baixar)"
  ! no_log "versão $versao_nova publicada" || falhar "o programa ofereceu a versão $versao_nova"
  ! ha_janela 'Suporte' || falhar "uma pergunta ficou aberta (a da versão nova?): $(perguntas_abertas)"
  [ -z "$(ls -A "$casa/.local/share/SuporteVantor/pacotes" 2>/dev/null)" ] ||
    falhar "há pacote baixado: $(ls -A "$casa/.local/share/SuporteVantor/pacotes")"
  [ "$(versao_instalada)" = "$versao_antes" ] || falhar "a versão instalada mudou: $(versao_instalada)"
  echo "--- $log"
  cat "$log"
  exit "$falhas"
fi
# The offer, after the first version query, answered "Atualizar agora" (its
# default button).
if esperar 180 no_log "versão $versao_nova publicada"; then
  echo "oferta em $((SECONDS - inicio)) s"
  # The offer: the program's question other than the one answered above.
  if pergunta=$(pergunta_nova 60 "$programa" "$pergunta_inicio"); then
    echo "oferta: a pergunta na janela $pergunta (PID $programa)"
    if [ "$caso" = limite ] || [ "$caso" = limite-rigido ]; then baixar_limite; fi
    responder_com_enter "$pergunta" ||
      falhar "a pergunta da versão nova ($pergunta) não fechou com Enter; perguntas abertas: $(perguntas_abertas)"
    # "Atualizar agora" was what the Enter chose: the download begins.
    if esperar 30 no_log "baixando a versão $versao_nova"; then
      echo "oferta respondida \"Atualizar agora\"; perguntas abertas: $(perguntas_abertas)"
    else
      falhar "a resposta à pergunta da versão nova não começou o download; perguntas abertas: $(perguntas_abertas)"
    fi
  else
    falhar "a pergunta da versão nova não apareceu; perguntas abertas: $(perguntas_abertas)"
  fi
else
  falhar "o programa não ofereceu a versão $versao_nova"
fi

guardado=$casa/.local/share/SuporteVantor/pacotes/$nome
if [ -n "$trocado" ]; then
  # The other process of the user: as soon as pkexec runs (polkit waits),
  # the swap.
  if esperar 300 pgrep -x pkexec; then
    sleep 0.05
    if [ "$caso" = troca-renomeada ]; then
      setpriv --reuid="$usuario" --regid="$usuario" --init-groups /bin/sh -c \
        'cp "$1" "$2.troca" && mv -f "$2.troca" "$2"' troca "$trocado" "$guardado"
    else
      setpriv --reuid="$usuario" --regid="$usuario" --init-groups /bin/sh -c \
        'ln -s "$1" "$2.troca" && mv -fT "$2.troca" "$2"' troca "$trocado" "$guardado"
    fi
    echo "troca: $(ls -l "$guardado")"
  else
    falhar "o pkexec não foi aberto"
  fi
fi
# A hard limit is lifted only by a root that may raise limits.
desfecho=$caso
if [ "$caso" = limite-rigido ]; then
  if (($(printf '%d' "0x$(sed -n 's/^CapEff:\t*//p' /proc/self/status)") >> 24 & 1)); then
    desfecho=limite
  else
    desfecho=limite-recusado
    echo "limite-rigido: este root não tem CAP_SYS_RESOURCE (um contêiner): o instalador deve recusar"
  fi
fi
case "$desfecho" in
  aceito | limite | interrompida)
    if esperar 600 no_log "iniciando SuporteVantor $versao_nova"; then
      echo "a versão $versao_nova iniciou $((SECONDS - inicio)) s depois da primeira"
      # The new version asks nothing (the start with the session is chosen
      # already, and it is the version published): for the record.
      esperar 30 reconectado || true
      echo "a versão $versao_nova aberta; perguntas abertas: $(perguntas_abertas)"
    else
      falhar "o programa não voltou como $versao_nova"
    fi
    no_log "versão $versao_nova instalada; abrindo a nova e fechando esta" ||
      falhar "o registro não diz que a versão nova foi instalada"
    depois=$(versao_instalada)
    echo "dpkg -s: $depois"
    [ "${depois%%[-+]*}" = "$versao_nova" ] || falhar "dpkg diz $depois (esperado $versao_nova)"
    [ ! -e "$guardado" ] || falhar "o pacote instalado ficou em $guardado"
    if [ "$caso" != aceito ]; then
      if apt_funciona; then
        echo "$caso: depois, apt-get check e dpkg --audit limpos; estado $(estado_pacote)"
      else
        falhar "o apt não funciona depois: $(cat /tmp/apt-check.txt) $(dpkg --audit 2>&1)"
      fi
      [ "$(estado_pacote)" = "ii " ] || falhar "o pacote ficou \"$(estado_pacote)\""
    fi
    ;;
  recusado | sem-servico | sem-agente | troca-renomeada | troca-link | pergunta | limite-recusado)
    if [ "$caso" = pergunta ]; then
      # What the agent showed, before it went away unanswered.
      sha=$(sha256sum "$pacote" | cut -d' ' -f1)
      if esperar 300 grep -q 'AUTHENTICATING FOR br.com.sistemasvantor.SuporteVantor.atualizar' /tmp/agente.txt &&
        esperar 10 grep -qF -- "--versao=$versao_nova --sha256=$sha" /tmp/agente.txt; then
        echo "pergunta: $(tr -d '\r' </tmp/agente.txt | grep -F -- "--versao=$versao_nova")"
      else
        falhar "a pergunta do administrador não diz a versão e o SHA-256: $(tr -d '\r' </tmp/agente.txt)"
      fi
      kill "$agente" 2>/dev/null
      pkill -x pkttyagent 2>/dev/null
    fi
    linha="não foi instalada: "
    esperar 300 no_log "$linha" || falhar "o registro não diz que a versão nova não foi instalada"
    case "$desfecho" in
      recusado) esperado="pkexec: Error executing command as another user: Not authorized" ;;
      sem-agente) esperado="pkexec: Error executing command as another user: No authentication agent found." ;;
      sem-servico) esperado="este computador não tem o pkexec" ;;
      troca-renomeada) esperado="o pacote baixado não é o conferido" ;;
      troca-link) esperado="$guardado foi recusado: é um link" ;;
      pergunta) esperado="pkexec: Error executing command as another user" ;;
      limite-recusado) esperado="o limite RLIMIT_FSIZE de quem pediu a atualização ($limite)" ;;
    esac
    grep -F "$linha" "$log" | grep -F "$esperado" | grep -qF "; o pacote ficou em $guardado" ||
      falhar "o registro não diz \"$esperado\" e onde ficou o pacote: $(grep -F "$linha" "$log")"
    if [ -z "$trocado" ]; then
      cmp -s "$pacote" "$guardado" || falhar "o pacote baixado não está em $guardado"
    fi
    [ "$(versao_instalada)" = "$versao_antes" ] || falhar "a versão instalada mudou: $(versao_instalada)"
    # Nothing else installed or run as root, nothing foreign started, the
    # installed package as dpkg installed it, and root's copy gone.
    for m in "${marcas[@]}"; do [ ! -e "$m" ] || falhar "$m existe"; done
    verificado=$(dpkg --verify suporte-vantor 2>&1)
    [ -z "$verificado" ] || falhar "dpkg --verify: $verificado"
    [ "$(grep -c 'iniciando SuporteVantor' "$log")" -eq 1 ] ||
      falhar "o programa foi aberto de novo: $(grep 'iniciando SuporteVantor' "$log")"
    [ -z "$(ls -d /run/suporte-vantor-atualizacao.* 2>/dev/null)" ] ||
      falhar "a cópia do root ficou: $(ls -d /run/suporte-vantor-atualizacao.*)"
    if [ "$desfecho" = limite-recusado ]; then
      apt_funciona || falhar "o apt não funciona depois: $(cat /tmp/apt-check.txt) $(dpkg --audit 2>&1)"
    fi
    echo "não instalada: $(grep -F "$linha" "$log" | tail -n 1)"
    ;;
esac
echo "--- $log"
cat "$log"
if [ "$falhas" -gt 0 ]; then
  for f in /tmp/programa-atualizacao.txt /tmp/polkitd.log /tmp/servidor.log; do
    [ -s "$f" ] && { echo "--- $f"; tail -n 60 "$f"; }
  done
fi
exit "$falhas"
