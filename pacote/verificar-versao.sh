#!/bin/sh
# The program's version is written once, in base/Fabrica.h (kVersaoApp). This
# fails, naming the file, when a copy of it elsewhere says otherwise: the
# package's changelog (the newest entry), the AppStream metadata (the newest
# release) and the version mark of the executable.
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
falhas=0
conferir() {  # conferir <arquivo> <versão achada nele>
  if [ "$2" != "$versao" ]; then
    echo "verificar-versao: $1 diz \"$2\", base/Fabrica.h diz \"$versao\"" >&2
    falhas=1
  fi
}
conferir "$changelog" "$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$changelog")"
conferir pacote/br.com.sistemasvantor.SuporteVantor.metainfo.xml \
  "$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' \
    "$raiz/pacote/br.com.sistemasvantor.SuporteVantor.metainfo.xml" | head -n 1)"
marca=$(sed -n 's/.*"SUPORTE-VERSAO-APP=\([^;"]*\);".*/\1/p' "$raiz/app/AppSuporte.cpp")
[ -z "$marca" ] || conferir app/AppSuporte.cpp "$marca"
exit "$falhas"
