#!/usr/bin/env bash
# Printed-report benchmark: builds bench_report, starts a private MariaDB
# (temporary data directory and port, like scripts/test), stores 300,000
# movement rows over 10,000 items, runs the benchmark and stops the server.
#   bash bench/run_report.sh [ROUNDS]   (build dir: $SKEV_BUILD_DIR or ./build)
#   SKEV_BENCH_BIN=/path/bench_report bash bench/run_report.sh
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=lib.sh
. "$root/bench/lib.sh"

skev_bench_prepare bench_report 25506 || exit 1
skev_bench_load "$cnf" "$pw" 300000 10000 || exit 1

"$bin" "$@"
