#!/bin/sh
# The program's version is written once, in base/Fabrica.h (kVersaoApp); the
# build takes it from there for the project, the AppStream release and the
# executable's version mark. The package's changelog (its newest entry) is the
# one other place: this fails, naming it, when the entry's upstream part is not
# kVersaoApp. The entry may add a Debian revision ("1.2.1-2"), the Debian
# release the package is built for ("1.2.1-1~deb13", scripts/empacotar.sh adds
# that entry), a binNMU suffix ("1.2.1-1~deb13+b1") and an epoch ("1:1.2.1").
# A release suffix must name the release of the system this runs on (the
# build root), or OS_RELEASE's file when that is set.
#
#   sh pacote/verificar-versao.sh [debian/changelog]
set -eu
raiz=$(cd "$(dirname "$0")/.." && pwd)
changelog=${1:-$raiz/debian/changelog}

versao=$(sed -n 's/.*kVersaoApp = "\([0-9]*\.[0-9]*\.[0-9]*\)";.*/\1/p' "$raiz/base/Fabrica.h")
if [ -z "$versao" ]; then
  echo "verificar-versao: kVersaoApp não encontrada em base/Fabrica.h" >&2
  exit 1
fi
debian=$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$changelog")
# Without the epoch, then without a binNMU suffix, then without the release,
# then without the revision.
sem_binnmu=$(printf '%s\n' "$debian" | sed -e 's/^[0-9]*://' -e 's/+b[0-9]*$//')
release=$(printf '%s\n' "$sem_binnmu" | sed -n 's/^.*-[0-9A-Za-z.+]*~deb\([1-9][0-9]*\)$/\1/p')
upstream=$(printf '%s\n' "$sem_binnmu" | sed -e 's/-[0-9A-Za-z.+]*~deb[1-9][0-9]*$//' \
  -e 's/-[0-9A-Za-z.+~]*$//')
if [ "$upstream" != "$versao" ]; then
  echo "verificar-versao: $changelog diz \"$debian\" (versão $upstream), base/Fabrica.h diz \"$versao\"" >&2
  exit 1
fi
if [ -n "$release" ]; then
  os_release=${OS_RELEASE:-/etc/os-release}
  [ -r "$os_release" ] || os_release=/usr/lib/os-release
  daqui=$(. "$os_release" && [ "${ID:-}" = debian ] && printf '%s' "${VERSION_ID:-}")
  if [ "$release" != "$daqui" ]; then
    echo "verificar-versao: $changelog diz \"$debian\" (Debian $release), mas este sistema é o Debian ${daqui:-?}" >&2
    exit 1
  fi
fi
