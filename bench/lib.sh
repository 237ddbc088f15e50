# Shared routines of the benchmarks (sourced by bench/run_*.sh, which need
# only this file).
# shellcheck shell=bash

# shellcheck source=../scripts/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
build=${SKEV_BUILD_DIR:-$skev_root/build}

# skev_bench_prepare TARGET FIRST_PORT: builds TARGET into $bin (unless
# SKEV_BENCH_BIN names it), then starts a private MariaDB on a temporary
# directory $tmp ($cnf, password $pw) from $SKEV_BENCH_PORT or FIRST_PORT on,
# stopped and removed on exit. The whole table fits in memory, as on a
# database server of its own.
skev_bench_prepare() {
  bin=$(skev_bench_binary "$build" "$1") || return 1
  tmp=$(mktemp -d /tmp/skev-bench.XXXXXX)
  cnf=$tmp/my.cnf
  trap skev_bench_cleanup EXIT
  skev_private_server "$tmp" "${SKEV_BENCH_PORT:-$2}" 1G || return 1
  pw=$SKEV_TEST_DBPASSWORD
}
skev_bench_cleanup() { skev_mariadb_stop "$cnf"; rm -rf "$tmp"; }

# skev_bench_load MYCNF PASSWORD ROWS [ITEMS]: ROWS movement rows over ITEMS
# items (default ROWS/100; ITEMS a multiple of 1,000 and ROWS of ITEMS, so
# that the split is exact). With M = 0.999 * ITEMS: row n belongs to
# P00000 when n is a multiple of 1000 (ROWS/1000 rows), else to one of
# P00001..P<M> (ROWS/ITEMS rows each); the k-th row of an item is a stock-out
# of 3 when k is a multiple of 4, else a stock-in of 2 at 1.50, so its balance
# is 2k - 5*floor(k/4); the last row of each item carries 'Y'. The items after
# P<M> have no rows.
skev_bench_load() {
  local rows=$3 items=${4:-$(($3 / 100))} start used
  used=$((items - items / 1000))
  echo "loading $items items and $rows movement rows..."
  start=$(date +%s)
  skev_mariadb_sql "$1" "$2" <<SQL || return 1
USE verezover;
DELETE FROM tb_store;
DELETE FROM tb_part;
INSERT INTO tb_part (part_no, part_name, goods_model, mk_name, safety_num, location, status, indate, filler)
  SELECT CONCAT('P', LPAD(seq, 5, '0')), CONCAT('物品', seq), CONCAT('M-', seq % 97), CONCAT('厂商', seq % 31), 10,
         CONCAT('仓库', seq % 7), 'Y', '2026-01-01', 'admin'
  FROM seq_0_to_$((items - 1));
SET unique_checks = 0;
INSERT INTO tb_store (id, part_no, t_date, staff, actions, min_qty, menu, balance, filler, fill_date,
                      isBalance, ori_bz, ori_price, ori_bz_rate, local_price, local_money)
  SELECT n, CONCAT('P', LPAD(item, 5, '0')), d, 'u1', IF(k % 4 = 0, 2, 1), IF(k % 4 = 0, 3, 2),
         CONCAT('D', n), 2 * k - 5 * FLOOR(k / 4), 'u1', d, IF(k = last, 'Y', 'N'),
         IF(k % 4 = 0, NULL, '人民币'), IF(k % 4 = 0, NULL, 1.5), IF(k % 4 = 0, NULL, 1), 1.5,
         IF(k % 4 = 0, 4.5, 3)
  FROM (SELECT seq AS n,
               IF(seq % 1000 = 0, 0, 1 + (seq - FLOOR(seq / 1000) - 1) % $used) AS item,
               IF(seq % 1000 = 0, seq DIV 1000, 1 + (seq - FLOOR(seq / 1000) - 1) DIV $used) AS k,
               IF(seq % 1000 = 0, $rows DIV 1000, $((rows / items))) AS last,
               TIMESTAMP('2026-01-01') + INTERVAL seq SECOND AS d
        FROM seq_1_to_$rows) t;
SET unique_checks = 1;
ANALYZE TABLE tb_part, tb_store;
-- Writes the loaded pages out now, so that flushing them does not run
-- beside the measures that follow.
FLUSH TABLES tb_part, tb_store FOR EXPORT;
UNLOCK TABLES;
SQL
  echo "loaded in $(( $(date +%s) - start )) s"
}

# skev_bench_sizes: the row counts to run at ($SKEV_BENCH_ROWS, default
# 100,000, 300,000 and 1,000,000; the goals are read at the last one).
skev_bench_sizes() { echo "${SKEV_BENCH_ROWS:-100000 300000 1000000}"; }

# skev_bench_at_sizes MYCNF PASSWORD OUT COMMAND...: at each size loads the
# rows and runs COMMAND, its output also appended to OUT. A "bench:" line
# whose name ends in the size ("...-100000") counts at every size; the other
# lines count at the largest size only and are marked with their size below it.
skev_bench_at_sizes() {
  local cnf=$1 pw=$2 out=$3 sizes last rows tag
  shift 3
  sizes=$(skev_bench_sizes)
  last=${sizes##* }
  for rows in $sizes; do
    skev_bench_load "$cnf" "$pw" "$rows" || return 1
    echo "== $rows movement rows"
    tag=$([ "$rows" = "$last" ] && echo "bench: " || echo "  at $rows rows: ")
    "$@" | sed "/^bench: [^ ]*-$rows /!s/^bench: /$tag/" | tee -a "$out"
  done
}

# skev_bench_sweep GOAL CAPTION: after skev_bench_prepare, runs $bin at each
# size, then prints CAPTION and how its figures grew against GOAL.
skev_bench_sweep() {
  skev_bench_at_sizes "$cnf" "$pw" "$tmp/out" "$bin" || return 1
  echo "== growth ($2)"
  skev_bench_growth "$1" "$tmp/out"
}

# skev_bench_growth GOAL FILE: from FILE's lines "growth: <figure> <rows>
# <value> [flat]" (sizes in rising order), prints each figure by size and one
# bench line per figure: for a figure that should grow with the rows, its
# value per row at the largest size over that at the smallest (1 is linear);
# for a "flat" one, its value at the largest size over that at the smallest.
skev_bench_growth() {
  awk -v goal="$1" '
    $1 == "growth:" { f = $2; if (!(f in first)) { order[++n] = f; first[f] = $3; v0[f] = $4 }
                      last[f] = $3; v1[f] = $4; flat[f] = ($5 == "flat"); by[f] = by[f] sprintf("  %9s: %s", $3, $4) }
    END {
      for (i = 1; i <= n; i++) printf "  %-24s%s\n", order[i], by[order[i]]
      for (i = 1; i <= n; i++) {
        f = order[i]
        if (first[f] == last[f] || v0[f] <= 0) continue
        ratio = flat[f] ? v1[f] / v0[f] : (v1[f] / last[f]) / (v0[f] / first[f])
        printf "bench: %s-growth ratio %.2f goal <= %s\n", f, ratio, goal
      }
    }' "$2"
}
