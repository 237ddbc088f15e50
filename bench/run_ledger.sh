#!/usr/bin/env bash
# Ledger benchmark: builds bench_ledger, starts a private MariaDB (temporary
# data directory and port, like scripts/test), and at each size (100,000,
# 300,000 and 1,000,000 movement rows, 100 rows an item) loads the rows and
# runs the benchmark; then prints how the append times grew, and stops the
# server. The lines named with their size count at each size, the others
# (round trips, the recount at 10,000 items, the growth) at the largest.
#   bash bench/run_ledger.sh            (build dir: $SKEV_BUILD_DIR or ./build)
#   SKEV_BENCH_BIN=/path/bench_ledger bash bench/run_ledger.sh
#   SKEV_BENCH_PORT=25306 (the first port tried), SKEV_BENCH_ROWS="1000000"
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=lib.sh
. "$root/bench/lib.sh"

skev_bench_prepare bench_ledger 25306 || exit 1
skev_bench_sweep 1.5 "an append's time at the largest size over the smallest: 1 is flat, 10 would be linear" || exit 1
