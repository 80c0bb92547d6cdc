#!/usr/bin/env bash
# Test TLS material, made once and kept in a fixed folder (several test runs
# may share the machine at once), and prints that folder:
#   ca.crt                           a test CA, installed into the system store;
#                                    its key is thrown away once it has signed,
#                                    and it may only sign for localhost/loopback
#   localhost.crt, localhost.key     signed by that CA for DNS:localhost only
#                                    (so https://127.0.0.1 fails host verification)
#   autoassinado.crt, autoassinado.key   self-signed for localhost (untrusted)
# Everything is made again when a file is missing or expires within a day.
set -euo pipefail

pasta=${SUPORTE_TESTES_TLS:-/var/lib/suporte-vantor-testes}
instalado=/usr/local/share/ca-certificates/suporte-vantor-testes.crt
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

"${sudo_cmd[@]}" mkdir -p "$pasta"
"${sudo_cmd[@]}" chmod 755 "$pasta"
exec 8>>"$pasta/.trava" 2>/dev/null || exec 8>"/tmp/suporte-vantor-testes.trava"
flock 8

valido() {
  local f
  for f in ca.crt localhost.crt localhost.key autoassinado.crt autoassinado.key; do
    [ -s "$pasta/$f" ] || return 1
  done
  for f in ca.crt localhost.crt autoassinado.crt; do
    openssl x509 -in "$pasta/$f" -noout -checkend 86400 >/dev/null || return 1
  done
}

if ! valido; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
  openssl req -x509 "${ec[@]}" -keyout "$tmp/ca.key" -out "$tmp/ca.crt" -days 3650 \
    -subj "/CN=SuporteVantor CA de testes" \
    -addext "basicConstraints=critical,CA:TRUE,pathlen:0" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -addext "nameConstraints=critical,permitted;DNS:localhost,permitted;IP:127.0.0.0/255.0.0.0" \
    2>/dev/null
  openssl req "${ec[@]}" -keyout "$tmp/localhost.key" -out "$tmp/localhost.csr" \
    -subj "/CN=localhost" 2>/dev/null
  printf '%s\n' "subjectAltName=DNS:localhost" "basicConstraints=critical,CA:FALSE" \
    "keyUsage=critical,digitalSignature" "extendedKeyUsage=serverAuth" >"$tmp/ext"
  openssl x509 -req -in "$tmp/localhost.csr" -CA "$tmp/ca.crt" -CAkey "$tmp/ca.key" \
    -set_serial "0x$(openssl rand -hex 8)" -days 3650 -extfile "$tmp/ext" \
    -out "$tmp/localhost.crt" 2>/dev/null
  openssl req -x509 "${ec[@]}" -keyout "$tmp/autoassinado.key" -out "$tmp/autoassinado.crt" \
    -days 3650 -subj "/CN=localhost" -addext "subjectAltName=DNS:localhost" 2>/dev/null
  chmod 644 "$tmp"/*.crt "$tmp"/*.key
  for f in ca.crt localhost.crt localhost.key autoassinado.crt autoassinado.key; do
    "${sudo_cmd[@]}" install -m 644 "$tmp/$f" "$pasta/$f"
  done
fi

# Installed and trusted by the system store (what libcurl verifies against)?
if ! cmp -s "$pasta/ca.crt" "$instalado" ||
   ! openssl verify -CAfile /etc/ssl/certs/ca-certificates.crt "$pasta/localhost.crt" >/dev/null 2>&1; then
  "${sudo_cmd[@]}" install -m 644 "$pasta/ca.crt" "$instalado"
  "${sudo_cmd[@]}" update-ca-certificates >/dev/null 2>&1
  openssl verify -CAfile /etc/ssl/certs/ca-certificates.crt "$pasta/localhost.crt" >/dev/null
fi

echo "$pasta"
