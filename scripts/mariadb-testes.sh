#!/usr/bin/env bash
# Starts a private MariaDB server for the backup tests: its own data folder
# and socket under the folder given, listening on a free port of 127.0.0.1
# only, run as the current user (root included). Creates the database
# "sistema" with a small table, the user "backup" (password with a quote and
# a backslash, as customers have them) and the admin user whose client
# option file is <pasta>/admin.cnf. Prints "pid porta" once the server
# answers; the caller stops it by that pid.
set -euo pipefail
pasta=$1
mkdir -p "$pasta"
usuario=$(id -un)

mariadb-install-db --no-defaults --datadir="$pasta/dados" --user="$usuario" --skip-test-db \
  --auth-root-authentication-method=socket >"$pasta/instalacao.log" 2>&1

cat >"$pasta/inicio.sql" <<'SQL'
SET NAMES utf8mb4;
CREATE DATABASE sistema CHARACTER SET utf8mb4;
CREATE TABLE sistema.clientes (id INT PRIMARY KEY, nome VARCHAR(80)) ENGINE=InnoDB;
INSERT INTO sistema.clientes VALUES (1, 'Ana Souza'), (2, 'João Pereira'), (3, 'Zé do Ó');
CREATE TABLE sistema.notas (id INT PRIMARY KEY, texto VARCHAR(200)) ENGINE=InnoDB;
INSERT INTO sistema.notas VALUES (1, 'primeira nota'), (2, 'segunda nota');
CREATE USER 'backup'@'127.0.0.1' IDENTIFIED BY 's3nh\\a"do-b@nco';
GRANT SELECT, SHOW VIEW, TRIGGER, LOCK TABLES, EVENT ON sistema.* TO 'backup'@'127.0.0.1';
GRANT PROCESS ON *.* TO 'backup'@'127.0.0.1';
CREATE USER 'admin'@'127.0.0.1' IDENTIFIED BY 'admin-testes';
GRANT ALL ON *.* TO 'admin'@'127.0.0.1' WITH GRANT OPTION;
SQL

for tentativa in 1 2 3 4 5; do
  porta=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  mariadbd --no-defaults --datadir="$pasta/dados" --socket="$pasta/mariadb.sock" \
    --port="$porta" --bind-address=127.0.0.1 --skip-name-resolve --user="$usuario" \
    --pid-file="$pasta/mariadb.pid" --log-error="$pasta/erro.log" \
    --innodb-buffer-pool-size=32M --init-file="$pasta/inicio.sql" </dev/null >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 1 100); do
    if mariadb --no-defaults --protocol=TCP -h 127.0.0.1 -P "$porta" -u admin -padmin-testes \
         -e 'SELECT 1' >/dev/null 2>&1; then
      cat >"$pasta/admin.cnf" <<CNF
[client]
host=127.0.0.1
port=$porta
protocol=TCP
user=admin
password=admin-testes
CNF
      chmod 600 "$pasta/admin.cnf"
      echo "$pid $porta"
      exit 0
    fi
    kill -0 "$pid" 2>/dev/null || break  # the port was taken meanwhile: try another
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # A half-started server may have run the init file: start from a clean copy.
  rm -rf "$pasta/dados"
  mariadb-install-db --no-defaults --datadir="$pasta/dados" --user="$usuario" --skip-test-db \
    --auth-root-authentication-method=socket >>"$pasta/instalacao.log" 2>&1
done
echo "MariaDB de teste não iniciou; veja $pasta/erro.log" >&2
exit 1
