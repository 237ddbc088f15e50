#!/usr/bin/env bash
# Movement-list benchmark: builds bench_lists, starts a private MariaDB
# (temporary data directory and port, like scripts/test), and at each size
# (100,000, 300,000 and 1,000,000 movement rows, 100 rows an item) loads the
# rows and runs the benchmark; then prints how time and memory grew, and
# stops the server. Every size has its own lines, each read against its goal.
#   bash bench/run_lists.sh             (build dir: $SKEV_BUILD_DIR or ./build)
#   SKEV_BENCH_BIN=/path/bench_lists bash bench/run_lists.sh
#   SKEV_BENCH_PORT=25406 (the first port tried), SKEV_BENCH_ROWS="1000000"
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=lib.sh
. "$root/bench/lib.sh"

skev_bench_prepare bench_lists 25406 || exit 1
skev_bench_sweep 1.3 "value per row at the largest size over the smallest; 1 is linear" || exit 1
