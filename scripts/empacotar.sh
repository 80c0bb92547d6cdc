#!/usr/bin/env bash
# Builds the Debian package and checks it as a customer would get it.
#
#   bash scripts/empacotar.sh           both stages
#   bash scripts/empacotar.sh --rapido  the first stage only (CI runs this)
#
# 1. In a copy of the tree (the tree itself is left as it is), builds
#    suporte-vantor_<versão>_<arq>.deb and its debug symbols with
#    `dpkg-buildpackage -us -uc -b`, then checks them: the version agrees in
#    every copy of it, lintian shows no error or warning beyond the overrides
#    in debian/, the desktop entry passes desktop-file-validate, the AppStream
#    metadata `appstreamcli validate --no-net`, and the package holds what an
#    installation needs and nothing else. The packages land in build-pacote/.
# 2. In a clean Debian 12 root (mmdebstrap, minbase) that reaches only the
#    Debian mirrors of this machine's apt sources: installs the package with
#    apt, starts the installed program under a private Xvfb with a fresh HOME
#    (the activation dialog shows, its log is written, SIGTERM ends it with 0),
#    checks `--help` against the manual page, makes a WebRTC connection with
#    the installed GStreamer plugins under GST_DEBUG=2 (no element missing),
#    and checks that `apt purge` leaves no file of the package.
# Prints the package's size, the installed size, the packages the install
# pulled and the time taken. SUPORTE_URL_SERVIDOR, when set, is compiled in.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"

rapido=
case "${1:-}" in
  --rapido) rapido=1 ;;
  "") ;;
  *) echo "uso: bash scripts/empacotar.sh [--rapido]" >&2; exit 2 ;;
esac
inicio=$SECONDS
falhas=()
falhar() { echo "FALHA: $*" >&2; falhas+=("$*"); }
etapa() { echo; echo "== $* ($((SECONDS - inicio)) s) =="; }

bash scripts/instalar-dependencias.sh
sh pacote/verificar-versao.sh
versao=$(dpkg-parsechangelog -l debian/changelog -S Version)
arquitetura=$(dpkg --print-architecture)
saida=$raiz/build-pacote
trabalho=$(mktemp -d /tmp/empacotar.XXXXXX)
raiz_limpa=
encerrar() {
  # The clean root's mounts live in namespaces of their own and end with them.
  rm -rf "$trabalho"
}
trap encerrar EXIT

# ---- 1. The package ---------------------------------------------------------
etapa "pacote: compilando em uma cópia da árvore"
copia=$trabalho/suporte-vantor-$versao
mkdir -p "$copia"
# The files of the tree as they are now (changes not yet committed included),
# without build folders and what git ignores.
if git -C "$raiz" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$raiz" ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$copia"
else
  tar --exclude='./build' --exclude='./build-*' --exclude='./obj-*' -cf - . | tar -xf - -C "$copia"
fi
(cd "$copia" && dpkg-buildpackage -us -uc -b -j"$(nproc)") >"$trabalho/compilacao.log" 2>&1 || {
  tail -n 60 "$trabalho/compilacao.log" >&2
  echo "dpkg-buildpackage falhou (acima, o fim do registro)" >&2
  exit 1
}
mkdir -p "$saida"
rm -f "$saida"/*.deb "$saida"/*.changes "$saida"/*.buildinfo
cp "$trabalho"/*.deb "$trabalho"/*.changes "$trabalho"/*.buildinfo "$saida"/
deb=$saida/suporte-vantor_${versao}_${arquitetura}.deb
dbgsym=$saida/suporte-vantor-dbgsym_${versao}_${arquitetura}.deb
[ -f "$deb" ] || { echo "não veio $deb" >&2; exit 1; }
[ -f "$dbgsym" ] || falhar "o pacote de símbolos de depuração não foi feito"
echo "$deb"

etapa "pacote: lintian"
# The overrides sit next to the package's files (debian/*.lintian-overrides),
# each with the reason.
if ! lintian --fail-on error,warning --info "$saida/suporte-vantor_${versao}_${arquitetura}.changes"; then
  falhar "lintian"
fi

etapa "pacote: conteúdo, entrada do menu e metadados"
conteudo=$trabalho/conteudo
dpkg-deb -x "$deb" "$conteudo"
esperados=(
  usr/bin/SuporteVantor
  usr/share/applications/SuporteVantor.desktop
  usr/share/metainfo/br.com.sistemasvantor.SuporteVantor.metainfo.xml
  usr/share/man/man1/SuporteVantor.1.gz
  usr/share/doc/suporte-vantor/copyright
  usr/share/doc/suporte-vantor/changelog.gz
  usr/share/lintian/overrides/suporte-vantor
)
for lado in 16 22 24 32 48 64 128 256; do
  esperados+=("usr/share/icons/hicolor/${lado}x${lado}/apps/SuporteVantor.png")
done
for f in "${esperados[@]}"; do
  [ -f "$conteudo/$f" ] || falhar "o pacote não tem /$f"
done
# Nothing else: no headers, libraries or build leftovers.
while IFS= read -r f; do
  encontrado=
  for e in "${esperados[@]}"; do [ "$f" = "$e" ] && encontrado=1 && break; done
  [ -n "$encontrado" ] || falhar "arquivo a mais no pacote: /$f"
done < <(cd "$conteudo" && find . -type f -o -type l | sed 's|^\./||' | sort)
for lado in 16 22 24 32 48 64 128 256; do
  tamanho=$(file -b "$conteudo/usr/share/icons/hicolor/${lado}x${lado}/apps/SuporteVantor.png" | grep -o '[0-9]* x [0-9]*' || true)
  [ "$tamanho" = "$lado x $lado" ] || falhar "o ícone ${lado}x${lado} tem $tamanho"
done
desktop-file-validate "$conteudo/usr/share/applications/SuporteVantor.desktop" || falhar "desktop-file-validate"
appstreamcli validate --no-net "$conteudo/usr/share/metainfo/br.com.sistemasvantor.SuporteVantor.metainfo.xml" ||
  falhar "appstreamcli validate"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
echo "Recommends: $(dpkg-deb -f "$deb" Recommends)"
echo "Suggests: $(dpkg-deb -f "$deb" Suggests)"

tamanho_deb=$(stat -c %s "$deb")
tamanho_instalado=$(dpkg-deb -f "$deb" Installed-Size)
fim_etapa1=$((SECONDS - inicio))

resumo() {
  echo
  echo "== resumo =="
  printf 'pacote: %s (%s KiB)\n' "$(basename "$deb")" "$((tamanho_deb / 1024))"
  printf 'instalado: %s KiB (Installed-Size)\n' "$tamanho_instalado"
  [ -z "${pacotes_trazidos:-}" ] || printf 'pacotes trazidos à raiz minbase pelo apt install: %s (%s)\n' \
    "$pacotes_trazidos" "$tamanho_trazido"
  printf 'tempo: %s s (pacote e verificações: %s s)\n' "$((SECONDS - inicio))" "$fim_etapa1"
  if [ ${#falhas[@]} -gt 0 ]; then
    echo "falhas (${#falhas[@]}):"
    printf '  - %s\n' "${falhas[@]}"
    return 1
  fi
  echo "tudo certo"
}

if [ -n "$rapido" ]; then
  resumo
  exit $?
fi

# ---- 2. A clean Debian 12 root -------------------------------------------------
[ "$(id -u)" -eq 0 ] || { echo "a raiz limpa precisa de root (mmdebstrap, chroot)" >&2; exit 1; }
etapa "raiz limpa: mmdebstrap minbase"
# The machine's Debian sources only (its other repositories stay out).
fontes=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  grep -Eq '^[[:space:]]*(deb[[:space:]]|URIs:)' "$f" || continue
  # Every suite of the file is one of Debian 12's (bookworm, -updates, -security…).
  suites=$(sed -nE 's/^[[:space:]]*Suites:[[:space:]]*//p; s/^[[:space:]]*deb[[:space:]]+(\[[^]]*\][[:space:]]+)?[^[:space:]]+[[:space:]]+([^[:space:]]+).*/\2/p' "$f")
  fora=$(printf '%s\n' $suites | grep -Ev '^bookworm(-[a-z]+)?$' || true)
  [ -n "$suites" ] && [ -z "$fora" ] && fontes+=("$f")
done
[ ${#fontes[@]} -gt 0 ] || { echo "nenhuma fonte do Debian 12 em /etc/apt" >&2; exit 1; }
echo "fontes: ${fontes[*]}"
opcoes_apt=()
while IFS= read -r linha; do
  opcoes_apt+=(--aptopt="$linha")
done < <(apt-config dump | grep -E '^Acquire::(Check-Valid-Until|Check-Date|https?::Proxy) ' || true)
raiz_limpa=$trabalho/raiz
mmdebstrap --variant=minbase --mode=root "${opcoes_apt[@]}" bookworm "$raiz_limpa" "${fontes[@]}" \
  >"$trabalho/mmdebstrap.log" 2>&1 || { tail -n 30 "$trabalho/mmdebstrap.log" >&2; exit 1; }
cp /etc/resolv.conf "$raiz_limpa/etc/resolv.conf" 2>/dev/null || true

# A command in the root, in mount and process namespaces of its own (its
# /proc, /dev, /run and /tmp go when it ends); --rede-propria: in a network
# of its own with loopback only.
na_raiz() {
  local rede=()
  if [ "$1" = --rede-propria ]; then rede=(--net); shift; fi
  unshare --mount --pid --fork --kill-child "${rede[@]}" /bin/bash -c '
    set -e
    r=$1 rede=$2; shift 2
    mount -t proc proc "$r/proc"
    mount --rbind /dev "$r/dev"
    mount -t tmpfs tmpfs "$r/tmp"
    mount -t tmpfs tmpfs "$r/run"
    [ -z "$rede" ] || ip link set lo up
    exec chroot "$r" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
      DEBIAN_FRONTEND=noninteractive "$@"
  ' na_raiz "$raiz_limpa" "${rede[*]}" "$@"
}

etapa "raiz limpa: apt install ./$(basename "$deb")"
mkdir -p "$raiz_limpa/var/tmp/pacote"
cp "$deb" "$raiz_limpa/var/tmp/pacote/"
antes=$(na_raiz dpkg-query -W -f '${binary:Package}\n' | sort)
# Every path of the root before the package came (the purge check below
# compares the whole root with it); the mounts each command gets and this
# script's own folder aside.
arquivos_raiz() {
  (cd "$raiz_limpa" && find . -xdev \( -path ./proc -o -path ./dev -o -path ./run -o -path ./tmp -o \
    -path ./var/tmp/pacote \) -prune -o -print) | LC_ALL=C sort
}
arquivos_raiz >"$trabalho/raiz-antes.txt"
inicio_apt=$SECONDS
na_raiz apt-get update -q >"$trabalho/apt.log" 2>&1
na_raiz apt-get install -y -q "/var/tmp/pacote/$(basename "$deb")" >>"$trabalho/apt.log" 2>&1 || {
  tail -n 30 "$trabalho/apt.log" >&2; exit 1; }
tempo_apt=$((SECONDS - inicio_apt))
depois=$(na_raiz dpkg-query -W -f '${binary:Package}\n' | sort)
pacotes_trazidos=$(comm -13 <(echo "$antes") <(echo "$depois") | grep -vc '^suporte-vantor$' || true)
tamanho_trazido=$(grep -Eo 'Need to get [^ ]+ [kMG]?B' "$trabalho/apt.log" | tail -n 1 | sed 's/Need to get /baixados /')
tamanho_trazido="$tamanho_trazido; $(grep -Eo '[0-9.,]+ [kMG]?B of additional disk space' "$trabalho/apt.log" |
  sed 's/ of additional disk space/ em disco/'); $tempo_apt s"
echo "pacotes trazidos: $pacotes_trazidos ($tamanho_trazido)"
arquivos_pacote=$(na_raiz dpkg -L suporte-vantor)

# What the checks below use, not the package: installed after the count.
na_raiz apt-get install -y -q --no-install-recommends xvfb x11-utils gstreamer1.0-tools python3-gi \
  gir1.2-gstreamer-1.0 gir1.2-gst-plugins-base-1.0 gir1.2-gst-plugins-bad-1.0 procps \
  >>"$trabalho/apt.log" 2>&1 || { tail -n 30 "$trabalho/apt.log" >&2; exit 1; }

etapa "raiz limpa: o programa instalado sob um Xvfb próprio, HOME novo"
cp pacote/conferir_programa.sh pacote/conferir_rtc.py "$raiz_limpa/var/tmp/pacote/"
na_raiz --rede-propria /bin/bash /var/tmp/pacote/conferir_programa.sh ||
  falhar "o programa instalado (acima)"

etapa "raiz limpa: --help e a página de manual"
ajuda=$(na_raiz --rede-propria timeout 20 /usr/bin/SuporteVantor --help 2>&1) && rc=0 || rc=$?
echo "$ajuda"
if [ "$rc" -ne 0 ]; then
  falhar "SuporteVantor --help terminou com $rc"
else
  # Every option of the manual page is in the help text.
  while IFS= read -r opcao; do
    grep -qF -- "$opcao" <<<"$ajuda" || falhar "--help não fala de $opcao (a página de manual fala)"
  done < <(awk '/^\.SH OPÇÕES/ {s = 1; next} /^\.SH / {s = 0} s && tp {print; tp = 0} s && /^\.TP/ {tp = 1}' \
    pacote/SuporteVantor.1 | sed 's/\\//g' | grep -Eo -- '--[a-z-]+')
fi

etapa "raiz limpa: conexão WebRTC com os plugins instalados (GST_DEBUG=2)"
# The elements webrtcbin and the program create by name, each by its package:
# the program's own table.
mapfile -t elementos < <(sh pacote/elementos-midia.sh) || falhar "tabela de elementos"
[ "${#elementos[@]}" -gt 0 ] || falhar "tabela de elementos vazia"
for par in "${elementos[@]}"; do
  # (--exists would also ask for the core's version of every plugin.)
  if ! na_raiz gst-inspect-1.0 "${par%%:*}" >/dev/null 2>&1; then
    falhar "elemento ${par%%:*} ausente (pacote ${par#*:})"
  fi
done
if na_raiz --rede-propria env GST_DEBUG=2 HOME=/tmp /usr/bin/python3 /var/tmp/pacote/conferir_rtc.py \
  >"$trabalho/rtc.log" 2>&1; then
  tail -n 1 "$trabalho/rtc.log"
else
  tail -n 20 "$trabalho/rtc.log" >&2
  falhar "conexão WebRTC na raiz limpa"
fi
if sed 's/\x1b\[[0-9;]*m//g' "$trabalho/rtc.log" |
  grep -Ei 'elements are not available|no such element|no element "|missing (element|plugin)|could not (create|make)|failed to create'; then
  falhar "GST_DEBUG=2 mostrou elemento ausente (acima)"
fi

etapa "raiz limpa: apt purge"
na_raiz apt-get purge -y -q suporte-vantor >>"$trabalho/apt.log" 2>&1 || falhar "apt purge"
while IFS= read -r f; do
  [ -n "$f" ] || continue
  # Folders the package shared with others (/usr/bin…) stay; its files go.
  if [ -e "$raiz_limpa$f" ] && ! [ -d "$raiz_limpa$f" ]; then falhar "ficou depois do purge: $f"; fi
done <<<"$arquivos_pacote"
# The whole root against what it held before the install: a path new since
# then belongs to a package still installed (the checks' tools, by dpkg's
# lists and alternatives), is state the package tools and their triggers keep
# (caches, logs, dpkg's and apt's own files, the backups of /etc's account
# files), or is a user's own file of the program (their HOME: theirs, not the
# package's). Anything else is a leftover of the package.
arquivos_raiz >"$trabalho/raiz-depois.txt"
cat "$raiz_limpa"/var/lib/dpkg/info/*.list | sed 's|^/|./|' | LC_ALL=C sort -u >"$trabalho/de-pacotes.txt"
(cd "$raiz_limpa" && find . -xdev -lname '/etc/alternatives/*' -print) | LC_ALL=C sort >>"$trabalho/de-pacotes.txt"
LC_ALL=C sort -u -o "$trabalho/de-pacotes.txt" "$trabalho/de-pacotes.txt"
estado='^\./(var/(lib/(dpkg|apt|systemd|ucf|dbus|python|polkit-1)|cache|log|mail|spool)(/|$)|etc/(alternatives/|ld\.so\.cache$|[a-z]+-$|ssl/certs/|machine-id$|fonts/conf\.d/)|usr/lib/locale/|.*/__pycache__(/|$)|usr/share/(mime|icons/[^/]+/icon-theme\.cache$|applications/mimeinfo\.cache$|glib-2\.0/schemas/gschemas\.compiled$|info/dir)|usr/lib/[^/]+/(gdk-pixbuf-2\.0/.*/loaders\.cache|gio/modules/giomodule\.cache|gtk-3\.0/.*/immodules\.cache)$)'
do_usuario='^\./(root|home/[^/]+)/(\.config/(SuporteVantor|autostart/SuporteVantor\.desktop)|\.cache/SuporteVantor|\.local/share/SuporteVantor)(/|$)'
sobras=$(LC_ALL=C comm -13 "$trabalho/raiz-antes.txt" "$trabalho/raiz-depois.txt" |
  LC_ALL=C comm -23 - "$trabalho/de-pacotes.txt" | grep -Ev "$estado|$do_usuario" || true)
[ -z "$sobras" ] || falhar "ficou depois do purge: $(echo $sobras | head -c 2000)"
# And nothing anywhere bears the package's or the program's name.
nomes=$(cd "$raiz_limpa" && find . -xdev \( -path ./var/tmp/pacote -o -path ./proc -o -path ./tmp \) -prune -o \
  \( -iname '*suportevantor*' -o -iname '*suporte-vantor*' \) -print | grep -Ev "$do_usuario" || true)
[ -z "$nomes" ] || falhar "ficou depois do purge: $(echo $nomes)"
[ ! -d "$raiz_limpa/usr/share/doc/suporte-vantor" ] || falhar "ficou /usr/share/doc/suporte-vantor"

resumo
