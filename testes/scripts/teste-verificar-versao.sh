#!/usr/bin/env bash
# pacote/verificar-versao.sh against changelogs whose newest entry carries
# kVersaoApp with a Debian revision, the Debian release of the system it
# runs on, a binNMU suffix or an epoch (accepted), and other versions or
# another release (refused, naming the changelog); and the version mark the
# executable carries is built from kVersaoApp, not written again.
set -uo pipefail
raiz=$(cd "$(dirname "$0")/../.." && pwd)
versao=$(sed -n 's/.*kVersaoApp = "\([0-9]*\.[0-9]*\.[0-9]*\)";.*/\1/p' "$raiz/base/Fabrica.h")
IFS=. read -r maior menor revisao <<<"$versao"
pasta=$(mktemp -d)
trap 'rm -rf "$pasta"' EXIT

# The system the check runs on, as a build root of Debian 13 says.
printf 'PRETTY_NAME="Debian GNU/Linux 13 (trixie)"\nID=debian\nVERSION_ID="13"\n' >"$pasta/os-release"
export OS_RELEASE=$pasta/os-release

falhas=0
falhar() { echo "FALHOU: $*" >&2; falhas=$((falhas + 1)); }

# version of the newest entry | expected
casos=(
  "$versao|aceita"
  "$versao-1|aceita"
  "$versao-2|aceita"
  "$versao+b1|aceita"
  "$versao-2+b3|aceita"
  "1:$versao-1|aceita"
  "$versao-1~deb13|aceita"
  "$versao-2~deb13+b1|aceita"
  "$versao-1~deb12|recusa"
  "$versao-1~deb14|recusa"
  "$versao~deb13|recusa"
  "$maior.$menor.$((revisao + 1))|recusa"
  "$maior.$menor.$((revisao + 1))-1|recusa"
  "$versao.1|recusa"
  "$versao~rc1|recusa"
  "$maior.$menor|recusa"
)
for caso in "${casos[@]}"; do
  IFS='|' read -r debian esperado <<<"$caso"
  {
    echo "suporte-vantor ($debian) bookworm; urgency=medium"
    echo
    echo "  * Entrada nova."
    echo
    echo " -- Sistemas Vantor <suporte@sistemasvantor.com.br>  Tue, 15 Dec 2026 04:24:56 +0000"
    echo
    cat "$raiz/debian/changelog"
  } >"$pasta/changelog"
  saida=$(sh "$raiz/pacote/verificar-versao.sh" "$pasta/changelog" 2>&1) && rc=0 || rc=$?
  if [ "$esperado" = aceita ] && [ "$rc" -ne 0 ]; then
    falhar "$debian recusada: $saida"
  elif [ "$esperado" = recusa ]; then
    if [ "$rc" -eq 0 ]; then
      falhar "$debian aceita"
    elif ! grep -qF "$pasta/changelog diz \"$debian\"" <<<"$saida"; then
      falhar "$debian: a recusa não diz o que o changelog diz: $saida"
    fi
  fi
done

# The tree's own changelog agrees, and no other file repeats the version.
sh "$raiz/pacote/verificar-versao.sh" || falhar "o debian/changelog da árvore foi recusado"
repetida=$(cd "$raiz" && grep -rlF --exclude-dir=.git --exclude-dir='build*' \
  --exclude=changelog --exclude=Fabrica.h -e "\"$versao\"" -e "=$versao;" \
  app base pacote debian CMakeLists.txt)
[ -z "$repetida" ] || falhar "a versão escrita de novo em: $repetida"

[ "$falhas" -eq 0 ] && echo "verificar-versao: ${#casos[@]} changelogs conferidos"
exit "$((falhas > 0))"
