#!/usr/bin/env bash
# Starts or stops the throw-away PostgreSQL cluster the database tests reach through psqlODBC.
#   scripts/test-postgres.sh start DIR   prints the ODBC connection string of the cluster in DIR
#   scripts/test-postgres.sh stop DIR    stops it and removes DIR
# As root the server runs as the `postgres` system user (PostgreSQL refuses root). The server
# listens on a unix socket in DIR only, on a private port; the role tarkel_pw needs a password,
# every other one is trusted. Writes are not synced (fsync=off) unless TARKEL_PG_FSYNC=on, as the
# benchmarks set it.
set -euo pipefail
action=$1 dir=$2
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
as_owner() { if [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi; }

case "$action" in
start)
  mkdir -p "$dir"
  [[ $(id -u) -eq 0 ]] && chown postgres: "$dir"
  as_owner "$bin/initdb" -D "$dir/data" -U tarkel --auth-local=trust -E UTF8 >"$dir/initdb.log" 2>&1
  printf 'local all tarkel_pw scram-sha-256\nlocal all all trust\n' | as_owner tee "$dir/data/pg_hba.conf" >/dev/null
  port=$((20000 + RANDOM % 20000))
  as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
    -o "-c listen_addresses='' -c unix_socket_directories='$dir' -p $port -c fsync=${TARKEL_PG_FSYNC:-off}" start >/dev/null
  driver=$(dpkg -L odbc-postgresql | grep '/psqlodbcw\.so$' | head -n 1)
  # The driver named by its library: the registered entry turns on a communication log in /tmp.
  echo "Driver=$driver;Servername=$dir;Port=$port;Database=postgres;Username=tarkel"
  ;;
stop)
  [[ -d "$dir/data" ]] && as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir"
  ;;
*) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
