# shellcheck shell=bash
# What the tests of scripts/run share: an installation folder of their own
# under a temporary folder, a HOME that is not the account's home (so the
# programs find the data source only where the scripts name it), no ODBCINI,
# the desktop entries under that HOME, and the installation's database as root.
# Source it with FIXTURE_PREFIX (a short name: the socket path has a length
# limit) and FIXTURE_PORT_OFFSET (added to SKEV_TEST_PORT); define cleanup_more
# for what the test itself must end.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=../../scripts/lib.sh
. "$root/scripts/lib.sh"

tmp=$(mktemp -d "/tmp/$FIXTURE_PREFIX.XXXXXX")
inst=$tmp/local
cleanup() {
  cleanup_more || true
  [ ! -x "$inst/server/skev_service" ] || "$inst/server/skev_service" --services "$inst/services" stop mysql \
    >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT
trap "exit 1" TERM INT
fail() { echo "FAIL: $*" >&2; exit 1; }

export HOME=$tmp/home SKEV_LOCAL_DIR=$inst SKEV_BUILD_DIR=${SKEV_BUILD_DIR:-$root/build}
export SKEV_DB_PORT=$((${SKEV_TEST_PORT:-23306} + FIXTURE_PORT_OFFSET)) XDG_RUNTIME_DIR=$tmp/xdg
unset ODBCINI XDG_DATA_HOME XDG_CONFIG_HOME DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
[ "$HOME" != "$(getent passwd "$(id -u)" | cut -d: -f6)" ] || fail "HOME is the account's home"

# After the first run: the database's socket and root password.
sql() { skev_as_root "$skev_db_password" mariadb --socket="$skev_db_socket" -N -B; }
# The connections of the programs (every one but this query's).
connections() {
  echo "SELECT COUNT(*) FROM information_schema.processlist WHERE id<>CONNECTION_ID() AND command<>'Daemon'
        AND user='root';" | sql
}
wait_connections() {
  for _ in $(seq 1 300); do [ "$(connections)" -ge "$1" ] && return 0; sleep 0.1; done
  return 1
}
# end_pid PID: ends a process this test started and waits for it.
end_pid() {
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 1 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$1" 2>/dev/null || true
}
