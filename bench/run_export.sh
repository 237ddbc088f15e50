#!/usr/bin/env bash
# Export benchmark: builds bench_export (its floor inside it), starts a
# private MariaDB (temporary data directory and port, like scripts/test),
# stores 100,000 movement rows over 1,000 items, runs the benchmark and stops
# the server.
#   bash bench/run_export.sh            (build dir: $SKEV_BUILD_DIR or ./build)
#   SKEV_BENCH_PORT=25506 (the first port tried)
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=lib.sh
. "$root/bench/lib.sh"

skev_bench_prepare bench_export 25506 || exit 1
skev_bench_load "$cnf" "$pw" 100000 || exit 1
# The workbook goes to the temporary folder, as for a user.
TMPDIR=$tmp "$bin"
