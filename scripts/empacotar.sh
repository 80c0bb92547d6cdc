#!/usr/bin/env bash
# Builds the Debian package for each Debian release (12 and 13) and checks
# it as a customer of that release would get it.
#
#   bash scripts/empacotar.sh                 both stages, both releases
#   bash scripts/empacotar.sh --rapido        the first stage only (CI runs this)
#   bash scripts/empacotar.sh --debian 13     one release only (with or without --rapido)
#   bash scripts/empacotar.sh --casos 'grupo-morto aceito'
#                                             the self-update's check runs only these
#                                             of its cases (below), in that order
#
# 1. For each release, in a clean build root of that release
#    (scripts/raiz-debian.sh: buildd + the Build-Depends, seen through an
#    overlay so every build starts from the same root), from a copy of the
#    tree (the tree itself is left as it is) whose changelog gets the
#    release's entry on top, as a rebuild for one release is versioned:
#    <version>~deb<N> (1.2.1-1~deb13; the tree's version carries the Debian
#    revision, so the release sorts inside it and 12's build before 13's),
#    builds suporte-vantor_<version>~deb<N>_<arq>.deb and its debug symbols
#    with `dpkg-buildpackage -us -uc -b`, then checks them with that
#    release's tools: the version agrees in every copy of it, lintian shows
#    no error or warning beyond the overrides in debian/, the desktop entry
#    passes desktop-file-validate, the AppStream metadata `appstreamcli
#    validate --no-net`, and the package holds what an installation needs
#    and nothing else. The packages land in build-pacote/.
# 2. For each release, in a clean root of that release (mmdebstrap, minbase)
#    that reaches only the Debian mirrors of this machine's apt sources:
#    installs the package with apt, starts the installed program under a
#    private Xvfb with a fresh HOME (the activation dialog shows, its log is
#    written, SIGTERM ends it with 0), checks `--help` against the manual
#    page, makes a WebRTC connection with the installed GStreamer plugins
#    under GST_DEBUG=2 (no element missing), the package's self-update
#    through the package's own installer and that release's polkit (below),
#    and checks that `apt purge`
#    leaves no file of the package.
#    Before the root, the same tree is built again as other versions, each
#    with only the changelog's new entry (and for the next version the one
#    edit of kVersaoApp): a Debian revision (<upstream>-2~deb<N>), a binNMU
#    (<version>+b1) and the next version N+1. In the root, the installed
#    program (N) is offered N+1 by a local support server and the offer is
#    answered from outside (pacote/conferir_atualizacao.sh): with polkit
#    granting the install, the package's installer (pkexec) installs N+1 and
#    the program comes back as N+1; with polkit refusing, with nobody to ask
#    the password, without pkexec, and with another package put at the
#    downloaded file's path while polkit waits, nothing else is installed,
#    the customer is told and the package stays where the text says; the
#    administrator's question, asked by an agent run as the user, shows the
#    installer with the version, SHA-256 and size and nothing else, and its
#    answer installs N+1; requests crafted to make the question lie are
#    refused before anything; with the program's file-size limit lowered,
#    over an update interrupted before (the package left "iHR"), with the
#    package system's lock held for a while, and with the program's control
#    group ended or frozen by the user while dpkg writes, N+1 installs and
#    apt works after.
# Prints each package's size, the installed size, the packages the install
# pulled and the time taken. SUPORTE_URL_SERVIDOR, when set, is compiled in.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"

rapido=
versoes_debian=()
todos_os_casos='outra-versao sem-pacote sem-servico sem-agente recusado troca-renomeada troca-link pergunta
  pedidos-forjados limite limite-rigido interrompida trava grupo-morto grupo-congelado aceito'
casos=$todos_os_casos
while [ $# -gt 0 ]; do
  case "$1" in
    --rapido) rapido=1; shift ;;
    --debian)
      case "${2:-}" in
        12 | 13) versoes_debian+=("$2"); shift 2 ;;
        *) echo "empacotar: --debian 12 ou --debian 13" >&2; exit 2 ;;
      esac
      ;;
    --casos)
      casos=${2:-}
      for caso in $casos; do
        [[ " $(echo $todos_os_casos) " == *" $caso "* ]] || { echo "empacotar: caso desconhecido: $caso" >&2; exit 2; }
      done
      [ -n "$casos" ] || { echo "empacotar: --casos sem caso" >&2; exit 2; }
      shift 2
      ;;
    *) echo "uso: bash scripts/empacotar.sh [--rapido] [--debian 12|13] [--casos 'caso…']" >&2; exit 2 ;;
  esac
done
[ ${#versoes_debian[@]} -gt 0 ] || versoes_debian=(12 13)
inicio=$SECONDS
falhas=()
falhar() { echo "FALHA: $*" >&2; falhas+=("$*"); }
# Each step's line of the closing table: ✔ or ✗ (a failure during it), its
# name and the seconds it took.
tabela=()
passo=
fechar_etapa() {
  [ -n "$passo" ] || return 0
  local marca=✔
  [ "${#falhas[@]}" -eq "$falhas_antes_passo" ] || marca=✗
  tabela+=("$marca | $passo | $((SECONDS - inicio_passo)) s")
  passo=
}
etapa() {
  fechar_etapa
  passo=$* inicio_passo=$SECONDS falhas_antes_passo=${#falhas[@]}
  echo; echo "== $* ($((SECONDS - inicio)) s) =="
}

bash scripts/instalar-dependencias.sh --empacotar
sh pacote/verificar-versao.sh
versao_arvore=$(dpkg-parsechangelog -l debian/changelog -S Version)
arquitetura=$(dpkg --print-architecture)
saida=$raiz/build-pacote
mkdir -p "$saida"
trabalho=$(mktemp -d /tmp/empacotar.XXXXXX)
# The compiler cache of each release's build root, kept between runs (the
# root's compiler differs from the machine's). debhelper moves HOME into the
# build copy, so the cache's folder is named for the compiler explicitly.
caches=${SUPORTE_CACHE_PACOTES:-/var/cache/suporte-vantor/ccache}
# The copies the packages were built from go at the end (the compiler cache
# keeps what they could serve again).
# Only this run's copies: a run for the other release may share build-pacote/.
trap 'rm -rf "$trabalho"; for v in "${versoes_debian[@]}"; do rm -rf "$saida/obra-deb$v"; done' EXIT
# Jobs: DEB_BUILD_OPTIONS' own parallel=N, else what the machine has.
paralelo=$(nproc)
opcoes_deb=
for opcao in ${DEB_BUILD_OPTIONS:-}; do
  case "$opcao" in
    parallel=*) paralelo=${opcao#parallel=} ;;
    *) opcoes_deb="$opcoes_deb $opcao" ;;
  esac
done
opcoes_deb="parallel=$paralelo$opcoes_deb"

codinome() { case "$1" in 12) echo bookworm ;; 13) echo trixie ;; esac; }
# One second after the newest entry of the changelog $1, as a changelog writes it.
data_seguinte() {
  LC_ALL=C date -u -R -d "@$(($(date -d "$(dpkg-parsechangelog -l "$1" -S Date)" +%s) + 1))"
}

# ---- 1. The package of one release ------------------------------------------
# Sets, for release $1: raiz_compilacao, camada, obra (the host folder bound
# at /obra in the root, with the copy at obra/suporte-vantor, always at the
# same path: the compiler cache serves what did not change since the last run
# and between the versions built below), deb and dbgsym.
# $1: release; $2: the changelog entry's version; $3: extra words of its
# header line; $4: its text; $5: the changelog the entry goes on top of.
# The package made is left in $obra; its path in $pacote_feito.
compilar_na_raiz() {
  local v=$1 versao_pacote=$2 extra=$3 texto=$4 base=$5 data
  pacote_feito=
  # The entry is a second newer than the one below it: the same tree built
  # twice gives the same package, and the newest entry is the newest.
  data=$(data_seguinte "$base")
  {
    printf 'suporte-vantor (%s) %s; urgency=medium%s\n\n  * %s\n\n' "$versao_pacote" "$(codinome "$v")" \
      "$extra" "$texto"
    printf ' -- Sistemas Vantor <suporte@sistemasvantor.com.br>  %s\n\n' "$data"
    cat "$base"
  } >"$obra/suporte-vantor/debian/changelog"
  rm -f "$obra"/*.deb "$obra"/*.changes "$obra"/*.buildinfo
  if ! bash scripts/raiz-debian.sh executar "$raiz_compilacao" "$camada" \
    --montar "$obra:/obra" --montar "$caches/deb$v:/ccache" -- \
    env CCACHE_DIR=/ccache CCACHE_BASEDIR=/obra CCACHE_NOHASHDIR=1 \
    DEB_BUILD_OPTIONS="$opcoes_deb" \
    ${SUPORTE_URL_SERVIDOR:+SUPORTE_URL_SERVIDOR="$SUPORTE_URL_SERVIDOR"} \
    ${SUPORTE_AVISOS_COMO_ERROS:+SUPORTE_AVISOS_COMO_ERROS="$SUPORTE_AVISOS_COMO_ERROS"} \
    /bin/sh -c 'cd /obra/suporte-vantor && dpkg-buildpackage -us -uc -b' \
    >"$trabalho/compilacao-$versao_pacote.log" 2>&1; then
    tail -n 60 "$trabalho/compilacao-$versao_pacote.log" >&2
    falhar "dpkg-buildpackage da versão $versao_pacote no Debian $v (acima, o fim do registro)"
    return 1
  fi
  pacote_feito=$obra/suporte-vantor_${versao_pacote}_${arquitetura}.deb
  if [ ! -f "$pacote_feito" ]; then
    falhar "a compilação da versão $versao_pacote não fez $(basename "$pacote_feito")"
    pacote_feito=
    return 1
  fi
  [ "$(dpkg-deb -f "$pacote_feito" Version)" = "$versao_pacote" ] ||
    falhar "$(basename "$pacote_feito") diz Version $(dpkg-deb -f "$pacote_feito" Version)"
}

# A command in the release's build root (its lintian, desktop-file-validate,
# appstreamcli), with build-pacote/ at /saida.
na_raiz_compilacao() {
  bash scripts/raiz-debian.sh executar "$raiz_compilacao" "$camada" --montar "$saida:/saida" -- "$@"
}

pacote_da_versao() {
  local v=$1
  etapa "Debian $v: a raiz de compilação"
  raiz_compilacao=$(bash scripts/raiz-debian.sh preparar "$v" compilar) || {
    falhar "a raiz de compilação do Debian $v"; return 1; }
  camada=$trabalho/camada-deb$v
  obra=$saida/obra-deb$v
  mkdir -p "$caches/deb$v"
  versao=$versao_arvore~deb$v

  etapa "Debian $v: pacote $versao, compilado em uma cópia da árvore"
  rm -rf "$obra"
  mkdir -p "$obra/suporte-vantor"
  # The files git tracks, as they are now (changes not yet committed
  # included): nothing else of the checkout (build folders, a work folder
  # left beside the sources) goes into the copy.
  if git -C "$raiz" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$raiz" ls-files -z --cached |
      while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
      tar --null -T - -cf - | tar -xf - -C "$obra/suporte-vantor"
  else
    tar --exclude='./build' --exclude='./build-*' --exclude='./obj-*' -cf - . |
      tar -xf - -C "$obra/suporte-vantor"
  fi
  cp "$obra/suporte-vantor/debian/changelog" "$trabalho/changelog.arvore"
  compilar_na_raiz "$v" "$versao" "" "Compilado para o Debian $v." "$trabalho/changelog.arvore" || return 1
  rm -f "$saida"/suporte-vantor*_"$versao"_*
  cp "$obra"/*.deb "$obra"/*.changes "$obra"/*.buildinfo "$saida"/
  deb=$saida/suporte-vantor_${versao}_${arquitetura}.deb
  dbgsym=$saida/suporte-vantor-dbgsym_${versao}_${arquitetura}.deb
  [ -f "$dbgsym" ] || falhar "Debian $v: o pacote de símbolos de depuração não foi feito"
  echo "$deb"

  etapa "Debian $v: lintian"
  # The overrides sit next to the package's files (debian/*.lintian-overrides),
  # each with the reason. This release's lintian, in its root.
  na_raiz_compilacao lintian --fail-on error,warning --info \
    "/saida/suporte-vantor_${versao}_${arquitetura}.changes" || falhar "Debian $v: lintian"

  etapa "Debian $v: conteúdo, entrada do menu e metadados"
  local conteudo=$trabalho/conteudo-deb$v f e encontrado lado tamanho
  dpkg-deb -x "$deb" "$conteudo"
  local esperados=(
    usr/bin/SuporteVantor
    usr/share/applications/SuporteVantor.desktop
    usr/share/metainfo/br.com.sistemasvantor.SuporteVantor.metainfo.xml
    usr/share/man/man1/SuporteVantor.1.gz
    usr/share/doc/suporte-vantor/copyright
    usr/share/lintian/overrides/suporte-vantor
    usr/libexec/suporte-vantor/instalar-atualizacao
    usr/share/polkit-1/actions/br.com.sistemasvantor.SuporteVantor.policy
  )
  for lado in 16 22 24 32 48 64 128 256; do
    esperados+=("usr/share/icons/hicolor/${lado}x${lado}/apps/SuporteVantor.png")
  done
  # The changelog under the name the release's debhelper gives it (Debian
  # 13's gives a version with a revision changelog.Debian.gz).
  if [ -f "$conteudo/usr/share/doc/suporte-vantor/changelog.Debian.gz" ]; then
    esperados+=(usr/share/doc/suporte-vantor/changelog.Debian.gz)
  else
    esperados+=(usr/share/doc/suporte-vantor/changelog.gz)
  fi
  for f in "${esperados[@]}"; do
    [ -f "$conteudo/$f" ] || falhar "Debian $v: o pacote não tem /$f"
  done
  # Nothing else: no headers, libraries, tests or build leftovers.
  while IFS= read -r f; do
    encontrado=
    for e in "${esperados[@]}"; do [ "$f" = "$e" ] && encontrado=1 && break; done
    [ -n "$encontrado" ] || falhar "Debian $v: arquivo a mais no pacote: /$f"
  done < <(cd "$conteudo" && find . -type f -o -type l | sed 's|^\./||' | sort)
  for lado in 16 22 24 32 48 64 128 256; do
    tamanho=$(file -b "$conteudo/usr/share/icons/hicolor/${lado}x${lado}/apps/SuporteVantor.png" | grep -o '[0-9]* x [0-9]*' || true)
    [ "$tamanho" = "$lado x $lado" ] || falhar "Debian $v: o ícone ${lado}x${lado} tem $tamanho"
  done
  mkdir -p "$saida/conteudo-deb$v"
  cp "$conteudo/usr/share/applications/SuporteVantor.desktop" \
    "$conteudo/usr/share/metainfo/br.com.sistemasvantor.SuporteVantor.metainfo.xml" "$saida/conteudo-deb$v/"
  na_raiz_compilacao desktop-file-validate "/saida/conteudo-deb$v/SuporteVantor.desktop" ||
    falhar "Debian $v: desktop-file-validate"
  na_raiz_compilacao appstreamcli validate --no-net \
    "/saida/conteudo-deb$v/br.com.sistemasvantor.SuporteVantor.metainfo.xml" ||
    falhar "Debian $v: appstreamcli validate"
  rm -rf "$saida/conteudo-deb$v"
  echo "Depends: $(dpkg-deb -f "$deb" Depends)"
  echo "Recommends: $(dpkg-deb -f "$deb" Recommends)"
  echo "Suggests: $(dpkg-deb -f "$deb" Suggests)"
  resumos+=("$(printf '%s: %s KiB, instalado %s KiB (Installed-Size)' "$(basename "$deb")" \
    "$(($(stat -c %s "$deb") / 1024))" "$(dpkg-deb -f "$deb" Installed-Size)")")
}

resumos=()
resumo() {
  fechar_etapa
  echo
  echo "== resumo ($(date -u '+%Y-%m-%d %H:%M UTC')) =="
  printf '%s\n' "${tabela[@]}"
  printf '%s\n' "${resumos[@]}"
  printf 'tempo: %s s\n' "$((SECONDS - inicio))"
  if [ ${#falhas[@]} -gt 0 ]; then
    echo "falhas (${#falhas[@]}):"
    printf '  - %s\n' "${falhas[@]}"
    return 1
  fi
  echo "tudo certo"
}

if [ -n "$rapido" ]; then
  for v in "${versoes_debian[@]}"; do pacote_da_versao "$v" || true; done
  resumo
  exit $?
fi

[ "$(id -u)" -eq 0 ] || { echo "a raiz limpa precisa de root (mmdebstrap, chroot)" >&2; exit 1; }

# ---- Other versions of the same tree, for one release -------------------------------
# Built in the same copy and build root (the same paths: the compiler cache
# serves what did not change), each with a changelog entry on top of the
# tree's. Sets deb_novo (N+1) and versao_nova.
variantes_da_versao() {
  local v=$1 upstream maior menor revisao variantes=$trabalho/variantes-deb$v
  mkdir -p "$variantes"
  cp "$obra/suporte-vantor/base/Fabrica.h" "$trabalho/Fabrica.h.original"
  guardar() { [ -n "$pacote_feito" ] && mv "$pacote_feito" "$variantes/" && pacote_feito=$variantes/$(basename "$pacote_feito") && echo "$pacote_feito"; }
  # The upstream part of the version (as pacote/verificar-versao.sh reads it)
  # and the next one.
  upstream=$(sed -n 's/.*kVersaoApp = "\([0-9]*\.[0-9]*\.[0-9]*\)";.*/\1/p' base/Fabrica.h)
  IFS=. read -r maior menor revisao <<<"$upstream"
  versao_nova=$maior.$menor.$((revisao + 1))

  etapa "Debian $v: revisão do Debian ($upstream-2~deb$v)"
  compilar_na_raiz "$v" "$upstream-2~deb$v" "" "Nova revisão do pacote, sem mudança no programa." \
    "$trabalho/changelog.arvore" && guardar || true
  etapa "Debian $v: binNMU ($versao+b1)"
  # A binNMU goes on top of the release's own entry.
  {
    printf 'suporte-vantor (%s) %s; urgency=medium\n\n  * Compilado para o Debian %s.\n\n' "$versao" \
      "$(codinome "$v")" "$v"
    printf ' -- Sistemas Vantor <suporte@sistemasvantor.com.br>  %s\n\n' \
      "$(data_seguinte "$trabalho/changelog.arvore")"
    cat "$trabalho/changelog.arvore"
  } >"$trabalho/changelog.versao"
  compilar_na_raiz "$v" "$versao+b1" ", binary-only=yes" "Recompilação sem mudança no código." \
    "$trabalho/changelog.versao" && guardar || true
  etapa "Debian $v: a próxima ($versao_nova-1~deb$v), uma edição de kVersaoApp e a entrada do changelog"
  sed -i "s/kVersaoApp = \"$upstream\";/kVersaoApp = \"$versao_nova\";/" "$obra/suporte-vantor/base/Fabrica.h"
  [ "$(diff "$trabalho/Fabrica.h.original" "$obra/suporte-vantor/base/Fabrica.h" | grep -c '^[<>]')" = 2 ] ||
    falhar "a versão nova não é a troca de uma linha de base/Fabrica.h"
  {
    printf 'suporte-vantor (%s-1) unstable; urgency=medium\n\n  * Versão nova, publicada para a atualização pelo programa.\n\n' \
      "$versao_nova"
    printf ' -- Sistemas Vantor <suporte@sistemasvantor.com.br>  %s\n\n' "$(date -R)"
    cat "$trabalho/changelog.arvore"
  } >"$trabalho/changelog.nova"
  deb_novo=
  if compilar_na_raiz "$v" "$versao_nova-1~deb$v" "" "Compilado para o Debian $v." "$trabalho/changelog.nova"; then
    guardar
    deb_novo=$pacote_feito
  fi
  cp "$trabalho/changelog.arvore" "$obra/suporte-vantor/debian/changelog"
  cp "$trabalho/Fabrica.h.original" "$obra/suporte-vantor/base/Fabrica.h"
}
# ---- 2. A clean root of one release -------------------------------------------
raiz_limpa_da_versao() {
  local v=$1
  etapa "Debian $v, raiz limpa: mmdebstrap minbase e os pacotes das instalações baixados"
  # The machine's Debian mirrors only (its other repositories stay out), with
  # the release's suites.
  mapfile -t fontes < <(bash scripts/raiz-debian.sh fontes "$v")
  printf 'fonte: %s\n' "${fontes[@]}"
  opcoes_apt=()
  while IFS= read -r linha; do
    opcoes_apt+=(--aptopt="$linha")
  done < <(apt-config dump | grep -E '^Acquire::(Check-Valid-Until|Check-Date|https?::Proxy) ' || true)
  raiz_limpa=$trabalho/raiz-deb$v
  mmdebstrap --variant=minbase --mode=root --dpkgopt=force-unsafe-io "${opcoes_apt[@]}" "$(codinome "$v")" \
    "$raiz_limpa" "${fontes[@]}" >"$trabalho/mmdebstrap-deb$v.log" 2>&1 || {
    tail -n 30 "$trabalho/mmdebstrap-deb$v.log" >&2; falhar "Debian $v: mmdebstrap"; return 1; }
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

  # What the checks below use besides the package (not counted with it), and
  # what the self-update's check adds.
  ferramentas=(xvfb x11-utils gstreamer1.0-tools python3-gi gir1.2-gstreamer-1.0
    gir1.2-gst-plugins-base-1.0 gir1.2-gst-plugins-bad-1.0 procps)
  ferramentas_atualizacao=(dbus polkitd pkexec xdotool python3-aiohttp)

  mkdir -p "$raiz_limpa/var/tmp/pacote"
  cp "$deb" "$raiz_limpa/var/tmp/pacote/"
  antes=$(na_raiz dpkg-query -W -f '${binary:Package}\n' | sort)
  # Every path of the root (the purge check below compares the whole root
  # with what it held without the package); the mounts each command gets and
  # this script's own folder aside.
  arquivos_raiz() {
    (cd "$raiz_limpa" && find . -xdev \( -path ./proc -o -path ./dev -o -path ./run -o -path ./tmp -o \
      -path ./var/tmp/pacote \) -prune -o -print) | LC_ALL=C sort
  }
  # The making of the root ends with the archives every install below needs
  # in apt's cache, fetched from the mirrors; from here on every command runs
  # in a network of its own with loopback only (the installs read the cache).
  inicio_apt=$SECONDS
  baixar() {
    na_raiz apt-get install -y -q --download-only "$@" >>"$trabalho/apt-baixar-deb$v.log" 2>&1 || {
      tail -n 30 "$trabalho/apt-baixar-deb$v.log" >&2; falhar "Debian $v: apt-get --download-only $* (acima)"; return 1; }
  }
  : >"$trabalho/apt-baixar-deb$v.log"
  na_raiz apt-get update -q >>"$trabalho/apt-baixar-deb$v.log" 2>&1 || {
    tail -n 30 "$trabalho/apt-baixar-deb$v.log" >&2; falhar "Debian $v: apt-get update (acima)"; return 1; }
  baixar "/var/tmp/pacote/$(basename "$deb")" || return 1
  tamanho_trazido=$(grep -Eo 'Need to get [^ ]+ [kMG]?B' "$trabalho/apt-baixar-deb$v.log" | head -n 1 | sed 's/Need to get /baixados /')
  baixar --no-install-recommends "${ferramentas[@]}" "${ferramentas_atualizacao[@]}" || return 1
  echo "pacotes baixados para o cache do apt em $((SECONDS - inicio_apt)) s ($tamanho_trazido para o pacote)"

  etapa "Debian $v, raiz limpa: apt install ./$(basename "$deb") (sem rede)"
  inicio_apt=$SECONDS
  na_raiz --rede-propria apt-get install -y -q "/var/tmp/pacote/$(basename "$deb")" >"$trabalho/apt-deb$v.log" 2>&1 || {
    tail -n 30 "$trabalho/apt-deb$v.log" >&2; falhar "Debian $v: apt install (acima)"; return 1; }
  tempo_apt=$((SECONDS - inicio_apt))
  depois=$(na_raiz dpkg-query -W -f '${binary:Package}\n' | sort)
  pacotes_trazidos=$(comm -13 <(echo "$antes") <(echo "$depois") | grep -vc '^suporte-vantor$' || true)
  tamanho_trazido="$tamanho_trazido; $(grep -Eo '[0-9.,]+ [kMG]?B of additional disk space' "$trabalho/apt-deb$v.log" |
    sed 's/ of additional disk space/ em disco/'); instalados em $tempo_apt s"
  echo "pacotes trazidos: $pacotes_trazidos ($tamanho_trazido)"
  arquivos_pacote=$(na_raiz dpkg -L suporte-vantor)

  # What the checks below use, not the package: installed after the count.
  na_raiz --rede-propria apt-get install -y -q --no-install-recommends "${ferramentas[@]}" \
    "${ferramentas_atualizacao[@]}" >>"$trabalho/apt-deb$v.log" 2>&1 ||
    { tail -n 30 "$trabalho/apt-deb$v.log" >&2; falhar "Debian $v: apt-get (acima)"; return 1; }
  # The root without the package, everything else in place, for the purge
  # check: the package purged and installed again (dpkg, offline). What the
  # other packages' maintainer scripts made (/etc/hosts, catalogs, fonts.dir,
  # init links…) is then in the picture, and a path the package's own
  # life leaves is not.
  na_raiz --rede-propria dpkg --purge suporte-vantor >>"$trabalho/apt-deb$v.log" 2>&1 ||
    falhar "Debian $v: dpkg --purge antes do retrato da raiz"
  arquivos_raiz >"$trabalho/raiz-antes.txt"
  na_raiz --rede-propria dpkg -i "/var/tmp/pacote/$(basename "$deb")" >>"$trabalho/apt-deb$v.log" 2>&1 || {
    tail -n 30 "$trabalho/apt-deb$v.log" >&2; falhar "Debian $v: dpkg -i depois do retrato da raiz (acima)"; return 1; }

  etapa "Debian $v, raiz limpa: o programa instalado sob um Xvfb próprio, HOME novo"
  cp pacote/conferir_programa.sh pacote/conferir_rtc.py "$raiz_limpa/var/tmp/pacote/"
  na_raiz --rede-propria /bin/bash /var/tmp/pacote/conferir_programa.sh ||
    falhar "Debian $v: o programa instalado (acima)"

  etapa "Debian $v, raiz limpa: --help e a página de manual"
  ajuda=$(na_raiz --rede-propria timeout 20 /usr/bin/SuporteVantor --help 2>&1) && rc=0 || rc=$?
  echo "$ajuda"
  if [ "$rc" -ne 0 ]; then
    falhar "Debian $v: SuporteVantor --help terminou com $rc"
  else
    # Every option of the manual page is in the help text.
    while IFS= read -r opcao; do
      grep -qF -- "$opcao" <<<"$ajuda" || falhar "Debian $v: --help não fala de $opcao (a página de manual fala)"
    done < <(awk '/^\.SH OPÇÕES/ {s = 1; next} /^\.SH / {s = 0} s && tp {print; tp = 0} s && /^\.TP/ {tp = 1}' \
      pacote/SuporteVantor.1 | sed 's/\\//g' | grep -Eo -- '--[a-z-]+')
  fi

  etapa "Debian $v, raiz limpa: conexão WebRTC com os plugins instalados (GST_DEBUG=2)"
  # The elements webrtcbin and the program create by name, each by its package:
  # the program's own table.
  mapfile -t elementos < <(sh pacote/elementos-midia.sh) || falhar "Debian $v: tabela de elementos"
  [ "${#elementos[@]}" -gt 0 ] || falhar "Debian $v: tabela de elementos vazia"
  for par in "${elementos[@]}"; do
    # (--exists would also ask for the core's version of every plugin.)
    if ! na_raiz --rede-propria gst-inspect-1.0 "${par%%:*}" >/dev/null 2>&1; then
      falhar "Debian $v: elemento ${par%%:*} ausente (pacote ${par#*:})"
    fi
  done
  if na_raiz --rede-propria env GST_DEBUG=2 HOME=/tmp /usr/bin/python3 /var/tmp/pacote/conferir_rtc.py \
    >"$trabalho/rtc-deb$v.log" 2>&1; then
    tail -n 1 "$trabalho/rtc-deb$v.log"
  else
    tail -n 20 "$trabalho/rtc-deb$v.log" >&2
    falhar "Debian $v: conexão WebRTC na raiz limpa"
  fi
  if sed 's/\x1b\[[0-9;]*m//g' "$trabalho/rtc-deb$v.log" |
    grep -Ei 'elements are not available|no such element|no element "|missing (element|plugin)|could not (create|make)|failed to create'; then
    falhar "Debian $v: GST_DEBUG=2 mostrou elemento ausente (acima)"
  fi

  etapa "Debian $v, raiz limpa: a versão nova pelo programa, instalada pelo instalador do pacote"
  # The support server the program was built against, played by the test
  # stand-in on loopback, with a certificate for its name from a CA of this run
  # (the root trusts it only inside each check's own mounts).
  url_servidor=${SUPORTE_URL_SERVIDOR:-$(sed -n 's/^set(SUPORTE_URL_SERVIDOR "\([^"]*\)".*/\1/p' CMakeLists.txt)}
  host_servidor=${url_servidor#https://}
  porta_servidor=443
  case "$host_servidor" in *:*) porta_servidor=${host_servidor##*:}; host_servidor=${host_servidor%:*} ;; esac
  if [ -z "$deb_novo" ]; then
    falhar "Debian $v: sem o pacote da versão $versao_nova, a atualização não foi conferida"
  elif ! [[ $host_servidor =~ ^[a-z0-9.-]+$ ]]; then
    falhar "Debian $v: atualização não conferida: o servidor $url_servidor não é um nome que a raiz possa resolver"
  else
    conferencia=$raiz_limpa/var/tmp/pacote
    mkdir -p "$conferencia/servidor" "$conferencia/tls"
    cp pacote/conferir_atualizacao.sh "$conferencia/"
    cp testes/comum/servidor_suporte.py testes/comum/reinicio_servidor.py testes/comum/tus_servidor.py \
      "$conferencia/servidor/"
    cp "$deb_novo" "$conferencia/"
    tls=$conferencia/tls
    ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
    openssl req -x509 "${ec[@]}" -keyout "$trabalho/ca.key" -out "$tls/ca.crt" -days 2 \
      -subj "/CN=SuporteVantor CA do empacotar.sh" \
      -addext "basicConstraints=critical,CA:TRUE,pathlen:0" -addext "keyUsage=critical,keyCertSign" \
      -addext "nameConstraints=critical,permitted;DNS:$host_servidor" 2>/dev/null
    openssl req "${ec[@]}" -keyout "$tls/servidor.key" -out "$trabalho/servidor.csr" \
      -subj "/CN=$host_servidor" 2>/dev/null
    printf '%s\n' "subjectAltName=DNS:$host_servidor" "basicConstraints=critical,CA:FALSE" \
      "keyUsage=critical,digitalSignature" "extendedKeyUsage=serverAuth" >"$trabalho/servidor.ext"
    openssl x509 -req -in "$trabalho/servidor.csr" -CA "$tls/ca.crt" -CAkey "$trabalho/ca.key" \
      -set_serial "0x$(openssl rand -hex 8)" -days 2 -extfile "$trabalho/servidor.ext" \
      -out "$tls/servidor.crt" 2>/dev/null
    chmod 644 "$tls"/*
    # N+1 as the other release's build: the same package under the other
    # release's version and name (what a server that publishes only for that
    # release holds). The program must never fetch it.
    outro=$((v == 12 ? 13 : 12))
    deb_outro=$conferencia/suporte-vantor_$versao_nova-1~deb${outro}_$arquitetura.deb
    rm -rf "$trabalho/outro"
    dpkg-deb -R "$deb_novo" "$trabalho/outro"
    sed -i "s/^Version: .*/Version: $versao_nova-1~deb$outro/" "$trabalho/outro/DEBIAN/control"
    dpkg-deb -b "$trabalho/outro" "$deb_outro" >/dev/null
    # Only the other release's N+1 published (as one build for every release,
    # then answered by the query: none for this one); without pkexec; nobody
    # to ask the password; refused; another package put at the downloaded
    # file's path while polkit waits (renamed over it, or a link); granted
    # (which leaves N+1 installed).
    # The administrator's question, answered by the user's agent; crafted
    # requests; the program's file-size limit lowered before the update; an
    # update interrupted before; the package system's lock held; the
    # program's control group ended or frozen while dpkg writes.
    for caso in $casos; do
      etapa "Debian $v, raiz limpa: atualização, caso $caso"
      # Each case begins with N installed: the one before may have left N+1.
      if [ "$(na_raiz dpkg-query -W -f '${Version}' suporte-vantor 2>/dev/null)" != "$versao" ]; then
        na_raiz --rede-propria dpkg -i "/var/tmp/pacote/$(basename "$deb")" >>"$trabalho/apt-deb$v.log" 2>&1 ||
          falhar "Debian $v: a versão $versao não voltou antes do caso $caso"
      fi
      publicado=$deb_novo
      case "$caso" in outra-versao | sem-pacote) publicado=$deb_outro ;; esac
      inicio_caso=$SECONDS
      if na_raiz --rede-propria /bin/bash /var/tmp/pacote/conferir_atualizacao.sh "$caso" \
        "/var/tmp/pacote/$(basename "$publicado")" "$versao_nova" "$host_servidor" "$porta_servidor" \
        >"$trabalho/atualizacao-$caso.log" 2>&1; then
        grep -E '^(instalada|oferta|a versão|dpkg -s|início com a sessão|consultas|troca|pergunta|forjado|limite|interrompida|trava|grupo|dpkg em|não instalada)|: depois, apt-get|não foi instalada|só para o Debian|nenhum app publicado|iniciando' \
          "$trabalho/atualizacao-$caso.log" || true
      else
        cat "$trabalho/atualizacao-$caso.log" >&2
        falhar "Debian $v: atualização pelo instalador do pacote, caso $caso (acima)"
      fi
      echo "caso $caso: $((SECONDS - inicio_caso)) s"
    done
    rm -rf "$tls"
    # The files of the package installed now, for the purge check.
    arquivos_pacote=$(na_raiz dpkg -L suporte-vantor)
  fi

  etapa "Debian $v, raiz limpa: apt purge"
  na_raiz --rede-propria apt-get purge -y -q suporte-vantor >>"$trabalho/apt-deb$v.log" 2>&1 || falhar "Debian $v: apt purge"
  while IFS= read -r f; do
    [ -n "$f" ] || continue
    # Folders the package shared with others (/usr/bin…) stay; its files go.
    if [ -e "$raiz_limpa$f" ] && ! [ -d "$raiz_limpa$f" ]; then falhar "Debian $v: ficou depois do purge: $f"; fi
  done <<<"$arquivos_pacote"
  # The whole root against what it held without the package: a path new since
  # then belongs to a package still installed (by dpkg's lists, under both
  # names where /bin, /sbin and /lib are links into /usr, and alternatives), is
  # state the package tools and their triggers keep (caches, logs, dpkg's and
  # apt's own files, the backups of /etc's account files), or is a user's own
  # file (their HOME's XDG folders, the program's settings and logs there,
  # GStreamer's registry; theirs, not the package's). Anything else is a
  # leftover of the package.
  arquivos_raiz >"$trabalho/raiz-depois.txt"
  cat "$raiz_limpa"/var/lib/dpkg/info/*.list | sed 's|^/|./|' |
    sed -E 'p; s#^\./(bin|sbin|lib|lib32|lib64|libx32)(/|$)#./usr/\1\2#' | LC_ALL=C sort -u >"$trabalho/de-pacotes.txt"
  (cd "$raiz_limpa" && find . -xdev -lname '/etc/alternatives/*' -print) | LC_ALL=C sort >>"$trabalho/de-pacotes.txt"
  LC_ALL=C sort -u -o "$trabalho/de-pacotes.txt" "$trabalho/de-pacotes.txt"
  estado='^\./(var/(lib/(dpkg|apt|systemd|ucf|dbus|python|polkit-1|PackageKit)|cache|log|mail|spool)(/|$)|etc/(alternatives/|ld\.so\.cache$|[a-z]+-$|ssl/certs/|machine-id$|fonts/conf\.d/)|usr/lib/locale/|.*/__pycache__(/|$)|usr/share/(mime|icons/[^/]+/icon-theme\.cache$|applications/mimeinfo\.cache$|glib-2\.0/schemas/gschemas\.compiled$|info/dir)|usr/lib/[^/]+/(gdk-pixbuf-2\.0/.*/loaders\.cache|gio/modules/giomodule\.cache|gtk-3\.0/.*/immodules\.cache)$)'
  do_usuario='^\./(root|home/[^/]+)/((\.config|\.cache|\.local|\.local/share)$|(\.config/(SuporteVantor|autostart/SuporteVantor\.desktop)|\.cache/(SuporteVantor|gstreamer-1\.0)|\.local/share/SuporteVantor)(/|$))'
  sobras=$(LC_ALL=C comm -13 "$trabalho/raiz-antes.txt" "$trabalho/raiz-depois.txt" |
    LC_ALL=C comm -23 - "$trabalho/de-pacotes.txt" | grep -Ev "$estado|$do_usuario" || true)
  [ -z "$sobras" ] || falhar "Debian $v: ficou depois do purge: $(echo $sobras | head -c 2000)"
  # And nothing anywhere bears the package's or the program's name.
  nomes=$(cd "$raiz_limpa" && find . -xdev \( -path ./var/tmp/pacote -o -path ./proc -o -path ./tmp \) -prune -o \
    \( -iname '*suportevantor*' -o -iname '*suporte-vantor*' \) -print | grep -Ev "$do_usuario" || true)
  [ -z "$nomes" ] || falhar "Debian $v: ficou depois do purge: $(echo $nomes)"
  [ ! -d "$raiz_limpa/usr/share/doc/suporte-vantor" ] || falhar "Debian $v: ficou /usr/share/doc/suporte-vantor"
  resumos+=("Debian $v: pacotes trazidos à raiz minbase pelo apt install: ${pacotes_trazidos:-?} (${tamanho_trazido:-?})")
}

for v in "${versoes_debian[@]}"; do
  pacote_da_versao "$v" || continue
  variantes_da_versao "$v"
  raiz_limpa_da_versao "$v" || true
done
resumo
