#!/usr/bin/env bash
# Printed-report benchmark: builds bench_report, starts a private MariaDB
# (temporary data directory and port, like scripts/test), stores 300,000
# movement rows over 10,000 items, runs the benchmark and stops the server.
#   bash bench/run_report.sh [ROUNDS]   (build dir: $SKEV_BUILD_DIR or ./build)
#   SKEV_BENCH_BIN=/path/bench_report bash bench/run_report.sh
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SKEV_BUILD_DIR:-$root/build}
# shellcheck source=../scripts/lib.sh
. "$root/scripts/lib.sh"
# shellcheck source=movements.sh
. "$root/bench/movements.sh"

bin=$(skev_bench_binary "$build" bench_report) || exit 1

tmp=$(mktemp -d /tmp/skev-bench.XXXXXX)
cnf=$tmp/my.cnf
cleanup() { skev_mariadb_stop "$cnf"; rm -rf "$tmp"; }
trap cleanup EXIT

# The whole table fits in memory, as on a database server of its own.
skev_private_server "$tmp" "${SKEV_BENCH_PORT:-25506}" 1G || exit 1
skev_bench_load_movements "$cnf" "$SKEV_TEST_DBPASSWORD" 300000 || exit 1

"$bin" "$@"
