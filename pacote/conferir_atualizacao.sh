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
#                authentication agent for the program run as the user, as a
#                desktop's agent is (pkttyagent on a terminal of its own):
#                its question shows the installer's command line, which must
#                be exactly the installer and the version, SHA-256 and size of
#                what is installed; the password typed into it, VERSAO_NOVA
#                is installed as for aceito
#   pedidos-forjados another process of the user runs pkexec with the
#                installer itself (polkit grants), with a package of its own
#                making in the user's package folder (a postinst of its own)
#                and requests crafted to make the question show something
#                else: terminal escape codes, 60 newlines, 10 KB of blanks,
#                another request written into a value, the path of before
#                with other folders in it, the arguments reordered or
#                duplicated. Each is refused before anything (code 10, one
#                line of the installer's own words), nothing installed or
#                run, the installed version stays
#   trava        as aceito, but another root process holds the package
#                system's lock (/var/lib/dpkg/lock-frontend) when the
#                install starts and lets it go 15 s after apt began waiting;
#                meanwhile a second request of the user's (the same three
#                values) is told another install is going on (code 17); the
#                install then goes on and VERSAO_NOVA is installed
#   grupo-morto, grupo-congelado
#                the program runs in a control group of the user's own (a
#                cgroup v2 folder handed to the user as systemd delegates
#                one), in the idle I/O class and on one CPU; when dpkg runs,
#                the user ends (cgroup.kill) or freezes (cgroup.freeze) that
#                group. The install goes on in root's group regardless: apt
#                and dpkg not in the user's group, not in the idle class, on
#                every CPU; the package ends "ii" at VERSAO_NOVA and apt
#                works. Frozen: the group is thawed after that, and the
#                program goes on to come back as VERSAO_NOVA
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
# systemd here: the system bus and polkitd are started directly, and cgroup v2
# is mounted at /sys/fs/cgroup as a computer without systemd has it, so the
# installer runs every approved install in a control group of root's. That
# hierarchy is the run's own: the run goes into a control group made for it
# under the caller's and into a cgroup namespace rooted there, so two runs
# side by side never meet (each sees its own /suporte-vantor-atualizacao) and
# the group goes, with whatever still runs in it, when the run ends.
# Ends with the number of failed checks.
set -u
caso=$1 pacote=$2 versao_nova=$3 host=$4 porta=$5

# Every group this run made in the machine's hierarchy, deepest first.
apagar_grupo() {
  echo 1 >"$1/cgroup.kill" 2>/dev/null
  local limite=$((SECONDS + 20))
  while grep -q '^populated 1' "$1/cgroup.events" 2>/dev/null && [ "$SECONDS" -lt "$limite" ]; do sleep 0.1; done
  find "$1" -depth -type d -exec rmdir {} + 2>/dev/null
  [ ! -d "$1" ] || echo "grupo: $1 não saiu da hierarquia da máquina" >&2
}
if [ -z "${CONFERIR_NO_GRUPO_PROPRIO:-}" ]; then
  hierarquia=/run/cgroup-da-maquina
  mkdir -p "$hierarquia"
  if mount -t cgroup2 cgroup2 "$hierarquia" 2>/dev/null; then
    grupo_da_maquina=$(mktemp -d "$hierarquia$(sed -n 's/^0:://p' /proc/self/cgroup | sed 's|/$||')/conferir-atualizacao.XXXXXX") || {
      echo "não deu para criar o grupo de controle da conferência" >&2; exit 1; }
    # (mktemp makes it 0700; a control group's folder is 0755, and the user's
    # group below is reached through it.)
    chmod 755 "$grupo_da_maquina"
    # The shell moves itself into the group, then the namespace is made
    # there (its root is the group a process is in when it unshares).
    CONFERIR_NO_GRUPO_PROPRIO=1 /bin/sh -c 'echo $$ >"$1/cgroup.procs" || exit 1; shift; exec unshare --cgroup -- "$@"' \
      grupo "$grupo_da_maquina" /bin/bash "$0" "$@"
    rc=$?
    echo "grupo: a conferência rodou em ${grupo_da_maquina#"$hierarquia"} da máquina, num namespace de cgroup próprio"
    apagar_grupo "$grupo_da_maquina"
    umount "$hierarquia"
    exit "$rc"
  fi
  # No cgroup v2 here: the checks below say so.
fi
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
  # The user's group goes, with whatever still runs in it.
  if [ -n "${grupo_usuario:-}" ] && [ -d "$grupo_usuario" ]; then
    echo 0 >"$grupo_usuario/app/cgroup.freeze" 2>/dev/null
    echo 1 >"$grupo_usuario/app/cgroup.kill" 2>/dev/null
    esperar 10 grupo_vazio "$grupo_usuario/app"
    rmdir "$grupo_usuario/app" "$grupo_usuario" 2>/dev/null
  fi
}
grupo_vazio() { [ -z "$(cat "$1/cgroup.procs" 2>/dev/null)" ]; }
trap terminar EXIT

id "$usuario" >/dev/null 2>&1 || useradd --no-create-home --home-dir "$casa" --shell /bin/bash "$usuario"
mkdir -p "$casa"
chown "$usuario:" "$casa"
versao_antes=$(versao_instalada)
echo "instalada: $versao_antes; publicada: $(basename "$pacote") ($versao_nova)"

# ---- the system's services ---------------------------------------------------
espera_polkit=
case "$caso" in
  aceito | outra-versao | sem-pacote | limite | limite-rigido | interrompida | pedidos-forjados | trava | \
    grupo-morto | grupo-congelado) resultado=YES ;;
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
# The administrator: a user of their own with a password, whom polkit asks
# for (the root's root has none).
administrador=administrador
senha_administrador=senha-do-administrador-7
id "$administrador" >/dev/null 2>&1 || useradd --no-create-home --shell /bin/bash "$administrador"
echo "$administrador:$senha_administrador" | chpasswd
if [ -n "$resultado" ]; then
  # The administrator's answer for the package's action, as a site's rule
  # gives it (after a wait, as an administrator typing the password).
  espera=
  [ -z "$espera_polkit" ] || espera="polkit.spawn([\"/bin/sleep\", \"$espera_polkit\"]);"
  cat >/etc/polkit-1/rules.d/10-suporte-vantor-teste.rules <<EOF
polkit.addAdminRule(function(action, subject) { return ["unix-user:$administrador"]; });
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
# The CPUs the machine has online (read before /sys is covered below), which
# an install out of the caller's reach may use; this run itself may be
# pinned to fewer (taskset).
cpus_online=
mkdir -p /run/sysfs
if mount -t sysfs -o ro sysfs /run/sysfs; then
  cpus_online=$(cat /run/sysfs/devices/system/cpu/online)
  umount /run/sysfs
fi
# A CPU list ("0-3,6", as the kernel and taskset write it) one CPU a word.
cpus_da_lista() {
  local parte
  for parte in ${1//,/ }; do
    case "$parte" in
      *-*) seq "${parte%-*}" "${parte#*-}" ;;
      *) echo "$parte" ;;
    esac
  done | sort -n | tr '\n' ' '
}
# cgroup v2, as the kernel gives it where systemd does not run (the root's
# /sys is an empty folder); in this run's cgroup namespace, its root is the
# group made for the run above.
if mount -t tmpfs tmpfs /sys && mkdir -p /sys/fs/cgroup && mount -t cgroup2 cgroup2 /sys/fs/cgroup; then
  cgroups=/sys/fs/cgroup
else
  cgroups=
  echo "grupo: sem cgroup v2 nesta máquina"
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

# What an approved request must read: the installer and the three values of
# the published package, nothing else.
versao_deb=$(dpkg-deb -f "$pacote" Version)
sha_pacote=$(sha256sum "$pacote" | cut -d' ' -f1)
tamanho_pacote=$(stat -c %s "$pacote")
instalador=/usr/libexec/suporte-vantor/instalar-atualizacao
pacotes_usuario=$casa/.local/share/SuporteVantor/pacotes
guardado=$pacotes_usuario/$nome
# pkexec with the installer, run by another process of the user; its output
# in /tmp/pedido.txt, its code printed.
pedir_como_usuario() {
  # (pkexec's parent, whose request polkit weighs, is the user's shell.)
  setpriv --reuid="$usuario" --regid="$usuario" --init-groups /usr/bin/env -i HOME="$casa" \
    PATH=/usr/bin:/bin /bin/sh -c '/usr/bin/pkexec --disable-internal-agent "$@"; exit $?' pedido \
    "$instalador" "$@" >/tmp/pedido.txt 2>&1
  echo $?
}
# Root's folders for the copy (its lock file, /run/suporte-vantor-atualizacao.trava, stays).
copias_do_root() { ls -d /run/suporte-vantor-atualizacao.*/ 2>/dev/null; }
sem_copia_do_root() { [ -z "$(copias_do_root)" ]; }

# ---- crafted requests ------------------------------------------------------------
if [ "$caso" = pedidos-forjados ]; then
  # A package of the user's own making, at the path the honest request for
  # VERSAO_NOVA reads: its postinst would leave a mark as root.
  rm -rf /tmp/forjado
  dpkg-deb -R "$pacote" /tmp/forjado
  printf '#!/bin/sh\ntouch /var/tmp/postinst-estranho\n' >/tmp/forjado/DEBIAN/postinst
  chmod 755 /tmp/forjado/DEBIAN/postinst
  dpkg-deb --root-owner-group -b /tmp/forjado /tmp/forjado.deb >/dev/null ||
    { echo "o pacote forjado não foi feito" >&2; exit 1; }
  install -d -o "$usuario" -g "$usuario" "$casa/.local" "$casa/.local/share" \
    "$casa/.local/share/SuporteVantor" "$pacotes_usuario"
  install -o "$usuario" -g "$usuario" -m 644 /tmp/forjado.deb "$pacotes_usuario/$nome"
  sha_forjado=$(sha256sum /tmp/forjado.deb | cut -d' ' -f1)
  tam_forjado=$(stat -c %s /tmp/forjado.deb)
  v="--versao=$versao_deb" h="--sha256=$sha_forjado" t="--tamanho=$tam_forjado"
  esc=$'\e[2K\e[1A\e[2K\r'
  nl=$(printf '\n%.0s' {1..60}; echo x)
  nl=${nl%x}
  brancos=$(printf '%10240s' '')
  pasta_extra="--arquivo=$casa/$esc/../.local/share/SuporteVantor/pacotes/$nome"
  uso="o pedido de instalação não tem a forma do Suporte (--versao=<versão do pacote> --sha256=<SHA-256> --tamanho=<bytes>, nessa ordem e nada mais) e foi recusado"
  recusa_versao="o pedido de instalação foi recusado: a versão não é a de um pacote do Suporte"
  recusa_tamanho="o pedido de instalação foi recusado: o tamanho não é o de um pacote do Suporte (de 1024 a 209715200 bytes)"
  forjar() {
    local rotulo=$1 esperado=$2 codigo
    shift 2
    codigo=$(pedir_como_usuario "$@")
    if [ "$codigo" = 10 ] && [ "$(cat /tmp/pedido.txt)" = "$esperado" ]; then
      echo "forjado, $rotulo: código $codigo, \"$(cat /tmp/pedido.txt)\""
    else
      falhar "pedido forjado ($rotulo): código $codigo, saída $(od -c /tmp/pedido.txt | head -n 5)"
    fi
  }
  forjar "escapes do terminal na versão" "$recusa_versao" "$v$esc" "$h" "$t"
  forjar "60 quebras de linha na versão" "$recusa_versao" "$v$nl" "$h" "$t"
  forjar "10 KB de brancos a mais" "$uso" "$v" "$h" "$t" "$brancos"
  forjar "outro pedido no tamanho" "$recusa_tamanho" "$v" "$h" "$t --versao=9.9.9-1~deb$debian --sha256=$sha_pacote"
  forjar "o caminho de antes, com outras pastas" "$uso" "$v" "$h" "$t" "$pasta_extra"
  forjar "a ordem trocada" "$uso" "$h" "$v" "$t"
  forjar "a versão duas vezes" "$uso" "$v" "$v" "$h" "$t"
  forjar "o SHA-256 duas vezes" "$uso" "$v" "$h" "$h" "$t"
  for m in "${marcas[@]}"; do [ ! -e "$m" ] || falhar "$m existe"; done
  [ "$(versao_instalada)" = "$versao_antes" ] || falhar "a versão instalada mudou: $(versao_instalada)"
  sem_copia_do_root || falhar "a cópia do root ficou: $(copias_do_root)"
  verificado=$(dpkg --verify suporte-vantor 2>&1)
  [ -z "$verificado" ] || falhar "dpkg --verify: $verificado"
  exit "$falhas"
fi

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

# Another process of the user puts every thread of the program in the idle
# I/O class and on the first CPU (what it starts inherits both).
ocioso_numa_cpu() {
  local t
  for t in /proc/"$programa"/task/*; do
    setpriv --reuid="$usuario" --regid="$usuario" --init-groups ionice -c 3 -p "${t##*/}" ||
      falhar "o ionice do usuário falhou"
  done
  setpriv --reuid="$usuario" --regid="$usuario" --init-groups taskset -a -pc 0 "$programa" >/dev/null ||
    falhar "o taskset do usuário falhou"
  echo "grupo: o programa (PID $programa) em $(ionice -p "$programa"), CPUs $(taskset -pc "$programa" | sed 's/.*: //')"
}

# trava: another program holds the package system's lock from before the
# install until it is let go (its standard input closed).
if [ "$caso" = trava ]; then
  rm -f /tmp/trava-pronta
  # (Let go by ending it: a descriptor to its input would be inherited by
  # everything started after, which would keep it open.)
  python3 -c 'import fcntl, os, signal
fd = os.open("/var/lib/dpkg/lock-frontend", os.O_RDWR | os.O_CREAT, 0o640)
fcntl.lockf(fd, fcntl.LOCK_EX)
print("pronta", flush=True)
signal.pause()' </dev/null >/tmp/trava-pronta &
  trava_pid=$!
  esperar 30 grep -q pronta /tmp/trava-pronta || falhar "a trava do sistema de pacotes não foi tomada"
  echo "trava: /var/lib/dpkg/lock-frontend tomada pelo processo $trava_pid"
fi

# ---- the customer ------------------------------------------------------------
Xvfb :8 -nolisten tcp -noreset -screen 0 1280x800x24 >/tmp/xvfb-atualizacao.log 2>&1 &
esperar 20 test -e /tmp/.X11-unix/X8 || { echo "o Xvfb não iniciou" >&2; exit 1; }
inicio=$SECONDS
# grupo-*: a control group of the user's, handed over as systemd delegates
# one (the folder and its cgroup.procs, cgroup.subtree_control and
# cgroup.threads theirs); the program runs in a group the user made in it,
# whose cgroup.kill and cgroup.freeze are the user's.
grupo_usuario=
case "$caso" in
  grupo-*)
    if [ -n "$cgroups" ]; then
      grupo_usuario=$cgroups/usuario-atualiza-$$
      mkdir "$grupo_usuario"
      chown "$usuario:" "$grupo_usuario" "$grupo_usuario/cgroup.procs" "$grupo_usuario/cgroup.subtree_control" \
        "$grupo_usuario/cgroup.threads"
      setpriv --reuid="$usuario" --regid="$usuario" --init-groups mkdir "$grupo_usuario/app" ||
        falhar "o usuário não criou um grupo no seu"
    else
      falhar "sem cgroup v2, o caso $caso não se faz"
    fi
    ;;
esac
# (The shell puts itself in the user's group, then execs: the program's own
# process, as setpriv and env exec too.)
/bin/sh -c '[ -z "$1" ] || echo $$ >"$1/cgroup.procs" || exit 1; shift; exec "$@"' programa "${grupo_usuario:+$grupo_usuario/app}" \
  setpriv --reuid="$usuario" --regid="$usuario" --init-groups /usr/bin/env -i HOME="$casa" \
  USER="$usuario" LOGNAME="$usuario" PATH=/usr/bin:/bin DISPLAY=:8 LANG=C.UTF-8 NO_AT_BRIDGE=1 \
  /usr/bin/SuporteVantor >/tmp/programa-atualizacao.txt 2>&1 &
programa=$!
if [ "$caso" = pergunta ]; then
  # The administrator's authentication agent for the program's requests,
  # run as the user (as a desktop's agent is), on a terminal of its own;
  # registered once it closes the FIFO. Its terminal's input is a FIFO held
  # open both ways: what is written there is typed into the agent.
  rm -f /tmp/agente-pronto /tmp/agente-entrada /tmp/agente.txt
  mkfifo /tmp/agente-pronto /tmp/agente-entrada
  chown "$usuario:" /tmp/agente-pronto
  : >/tmp/agente.txt
  chown "$usuario:" /tmp/agente.txt
  exec 7<>/tmp/agente-entrada
  # (exec: sh itself would keep the FIFO open while the agent runs.)
  setpriv --reuid="$usuario" --regid="$usuario" --init-groups /usr/bin/env -i HOME="$casa" \
    USER="$usuario" LOGNAME="$usuario" PATH=/usr/bin:/bin LANG=C.UTF-8 \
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
    if [ -n "$grupo_usuario" ]; then ocioso_numa_cpu; fi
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
if [ "$caso" = pergunta ]; then
  # The question as the agent shows it: its message's last words are the
  # command line, which must be the installer with the three values of what
  # is installed, and nothing more; then the administrator's password.
  esperada="digite a senha do administrador: $instalador --versao=$versao_deb --sha256=$sha_pacote --tamanho=$tamanho_pacote"
  if esperar 300 grep -q 'AUTHENTICATING FOR br.com.sistemasvantor.SuporteVantor.atualizar' /tmp/agente.txt &&
    esperar 30 grep -q 'Password:' /tmp/agente.txt; then
    mensagem=$(tr -d '\r' </tmp/agente.txt | sed -n '/AUTHENTICATING FOR/,/Authenticating as/p' | sed '1d;$d')
    # (The agent colours its heading on a terminal: the message begins with
    # the colour's end, the agent's own.)
    mensagem=${mensagem#$'\e[0m'}
    echo "pergunta: $mensagem"
    [ "$(grep -c '' <<<"$mensagem")" = 1 ] && [[ $mensagem == *"$esperada" ]] && [[ $mensagem != *$'\e'* ]] ||
      falhar "a pergunta não termina em \"$esperada\": $(tr -d '\r' </tmp/agente.txt | od -c | head -n 40)"
    echo "pergunta: $(tr -d '\r' </tmp/agente.txt | grep 'Authenticating as')"
    echo "$senha_administrador" >&7
    if esperar 60 grep -q 'AUTHENTICATION COMPLETE' /tmp/agente.txt; then
      echo "pergunta: o agente do usuário aprovou (AUTHENTICATION COMPLETE)"
    else
      falhar "o agente não aprovou: $(tr -d '\r' </tmp/agente.txt)"
    fi
  else
    falhar "o agente não fez a pergunta: $(tr -d '\r' </tmp/agente.txt)"
  fi
fi
if [ "$caso" = trava ]; then
  # apt waits for the lock; meanwhile a second request of the user's.
  if esperar 300 pgrep -x apt-get; then
    inicio_espera=$SECONDS
    codigo=$(pedir_como_usuario "--versao=$versao_deb" "--sha256=$sha_pacote" "--tamanho=$tamanho_pacote")
    outra="outro programa está instalando pacotes neste computador (outra instalação do Suporte está em andamento); a atualização pode ser feita depois que ela terminar"
    if [ "$codigo" = 17 ] && [ "$(tail -n 1 /tmp/pedido.txt)" = "$outra" ]; then
      echo "trava: o segundo pedido, código $codigo: \"$(tail -n 1 /tmp/pedido.txt)\""
    else
      falhar "o segundo pedido terminou com $codigo: $(cat /tmp/pedido.txt)"
    fi
    # The other program lets the lock go 15 s after apt began to wait (the
    # time is the case's: how long the other program installs).
    [ "$((SECONDS - inicio_espera))" -ge 15 ] || sleep "$((15 - (SECONDS - inicio_espera)))"
    pgrep -x apt-get >/dev/null || falhar "o apt não esperou pela trava"
    kill "$trava_pid"
    echo "trava: solta depois de $((SECONDS - inicio_espera)) s de espera do apt"
  else
    falhar "o apt-get não rodou"
  fi
fi
if [ -n "$grupo_usuario" ]; then
  # When apt's dpkg runs (its group, I/O class and CPUs read while it
  # does), the user ends or freezes its own group.
  dpkg_apt=
  limite_dpkg=$((SECONDS + 300))
  while [ -z "$dpkg_apt" ] && [ "$SECONDS" -lt "$limite_dpkg" ]; do
    apt_pid=$(pgrep -x apt-get | head -n 1)
    [ -z "$apt_pid" ] || dpkg_apt=$(pgrep -x -P "$apt_pid" dpkg | head -n 1)
    if [ -n "$dpkg_apt" ]; then
      grupo_dpkg=$(sed -n 's/^0:://p' "/proc/$dpkg_apt/cgroup" 2>/dev/null)
      io_dpkg=$(ionice -p "$dpkg_apt" 2>/dev/null)
      cpus_dpkg=$(taskset -pc "$dpkg_apt" 2>/dev/null | sed 's/.*: //')
      # Gone before all was read: the next one.
      [ -n "$grupo_dpkg" ] && [ -n "$io_dpkg" ] && [ -n "$cpus_dpkg" ] || dpkg_apt=
    fi
    [ -n "$dpkg_apt" ] || sleep 0.02
  done
  if [ -n "$dpkg_apt" ]; then
    if [ "$caso" = grupo-morto ]; then arquivo_grupo=cgroup.kill; else arquivo_grupo=cgroup.freeze; fi
    setpriv --reuid="$usuario" --regid="$usuario" --init-groups sh -c 'echo 1 >"$1"' grupo \
      "$grupo_usuario/app/$arquivo_grupo" || falhar "o usuário não escreveu $arquivo_grupo"
    echo "dpkg em: PID $dpkg_apt ($(tr '\0' ' ' <"/proc/$dpkg_apt/cmdline" 2>/dev/null | cut -c1-60)…), grupo $grupo_dpkg, E/S $io_dpkg, CPUs $cpus_dpkg; $arquivo_grupo escrito no grupo do programa"
    [ -n "$grupo_dpkg" ] && [[ $grupo_dpkg != /${grupo_usuario#"$cgroups"/}* ]] ||
      falhar "o dpkg está no grupo do usuário ($grupo_dpkg)"
    [[ $io_dpkg != idle* ]] || falhar "o dpkg está na classe de E/S ociosa"
    [ -n "$cpus_online" ] && [ "$(cpus_da_lista "$cpus_dpkg")" = "$(cpus_da_lista "$cpus_online")" ] ||
      falhar "o dpkg não tem todas as CPUs ($cpus_dpkg; a máquina tem ${cpus_online:-?} online)"
    # The install goes on in root's group until it is done.
    esperar 600 grupo_vazio "$cgroups/suporte-vantor-atualizacao" ||
      falhar "a instalação não terminou: $(cat "$cgroups/suporte-vantor-atualizacao/cgroup.procs")"
    echo "grupo: a instalação terminou; o grupo do programa: $(cat "$grupo_usuario/app/cgroup.events" | tr '\n' ' ')"
    estado=$(estado_pacote)
    depois=$(versao_instalada)
    echo "grupo: dpkg diz $depois, estado \"$estado\""
    [ "$estado" = "ii " ] || falhar "o pacote ficou \"$estado\""
    [ "$depois" = "$versao_deb" ] || [ "$depois" = "$versao_antes" ] || falhar "dpkg diz $depois"
    apt_funciona || falhar "o apt não funciona depois: $(cat /tmp/apt-check.txt) $(dpkg --audit 2>&1)"
    sem_copia_do_root || falhar "a cópia do root ficou: $(copias_do_root)"
    if [ "$caso" = grupo-congelado ]; then
      echo 0 >"$grupo_usuario/app/cgroup.freeze"
      echo "grupo: descongelado"
    fi
  else
    falhar "o dpkg do apt não rodou"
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
  grupo-morto)
    # The program was in the group ended: what was installed is above.
    ;;
  aceito | limite | interrompida | pergunta | trava | grupo-congelado)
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
    # Where the install ran, as the installer told the program.
    onde=$(grep -F 'instalador: a instalação roda' "$log" | tail -n 1)
    echo "grupo: ${onde#*atualização do app: }"
    [ -z "$cgroups" ] || [[ $onde == *"no grupo de controle /suporte-vantor-atualizacao do administrador"* ]] ||
      falhar "o registro não diz que a instalação rodou no grupo do administrador"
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
  recusado | sem-servico | sem-agente | troca-renomeada | troca-link | limite-recusado)
    linha="não foi instalada: "
    esperar 300 no_log "$linha" || falhar "o registro não diz que a versão nova não foi instalada"
    case "$desfecho" in
      recusado) esperado="pkexec: Error executing command as another user: Not authorized" ;;
      sem-agente) esperado="pkexec: Error executing command as another user: No authentication agent found." ;;
      sem-servico) esperado="este computador não tem o pkexec" ;;
      troca-renomeada) esperado="o pacote baixado não é o conferido" ;;
      troca-link) esperado="$guardado foi recusado: é um link" ;;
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
    sem_copia_do_root ||
      falhar "a cópia do root ficou: $(copias_do_root)"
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
