#!/usr/bin/env bash
# scripts/run starting Skev_Server 20 times in a row on a busy computer, each
# time as a first start on a running database (the start during which the
# script watches the program most closely): the program starts every time,
# holds its single-instance lock and connects; then the client the script
# starts connects too. HOME is not the account's home and ODBCINI is not set,
# so the programs find the data source only because the script names it.
set -euo pipefail
load=() run_pid=''
# The Skev_Server processes of this installation (scripts/run starts them on
# its own), and the one of them that holds its single-instance lock.
servers() {
  local e
  for e in /proc/[0-9]*/exe; do
    [ "$e" -ef "$inst/server/Skev_Server" ] && { e=${e#/proc/}; echo "${e%/exe}"; }
  done
  return 0
}
holder() {
  local p
  for p in $(awk '$2 == "FLOCK" && $4 == "WRITE" { print $5 }' /proc/locks); do
    [ "/proc/$p/exe" -ef "$inst/server/Skev_Server" ] && { echo "$p"; return 0; }
  done
  return 0
}
cleanup_more() {
  local p
  for p in "${load[@]}"; do kill "$p" 2>/dev/null || true; done
  end_pid "$run_pid"
  for p in $(servers); do end_pid "$p"; done
}
FIXTURE_PREFIX=skev-st FIXTURE_PORT_OFFSET=101
# shellcheck source=installation_fixture.sh
. "$(dirname "${BASH_SOURCE[0]}")/installation_fixture.sh"
export QT_QPA_PLATFORM=offscreen
state=$inst/services/server-state.ini

# run ARGS...: scripts/run in the background; Skev_Server's first-start notice
# (nobody answers it here) is taken as answered once the script waits for it.
run() {
  : > "$tmp/run.out"
  bash "$root/scripts/run" "$@" > "$tmp/run.out" 2>&1 &
  run_pid=$!
  for _ in $(seq 1 1200); do
    grep -q "first-start notice" "$tmp/run.out" && break
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
  done
  printf '[FirstRun]\ncomputer_%s=done\n' "$(hostname)" > "$state"
}

for _ in $(seq 1 "$(nproc)"); do (while :; do :; done) & load+=($!); done

for i in $(seq 1 20); do
  rm -f "$state"
  run --no-client
  rc=0; wait "$run_pid" || rc=$?; run_pid=''
  [ "$rc" = 0 ] || fail "start $i: scripts/run ended with $rc: $(tail -n 20 "$tmp/run.out")"
  [ "$i" -gt 1 ] || skev_installation_db "$inst"
  server=$(holder)
  [ -n "$server" ] || fail "start $i: Skev_Server does not hold its lock (it refused to start): $(cat "$tmp/run.out")"
  wait_connections 1 || fail "start $i: Skev_Server did not connect; its log: $(tail -n 5 "$inst/log/server.log")"
  for p in $(servers); do end_pid "$p"; done
  echo "start $i: Skev_Server started and connected"
done

# The client the script starts (it takes the script's place).
rm -f "$state"
run
wait_connections 2 || fail "the client did not connect: $(cat "$tmp/run.out")"
[ -n "$(holder)" ] || fail "Skev_Server does not hold its lock"
echo "starts: Skev_Server started and connected 20 times under load; the client connected"
