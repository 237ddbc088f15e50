#!/usr/bin/env bash
# Movement-list benchmark: builds bench_lists, starts a private MariaDB
# (temporary data directory and port, like scripts/test), stores 1,000,000
# movement rows over 10,000 items, runs the benchmark and stops the server.
#   bash bench/run_lists.sh             (build dir: $SKEV_BUILD_DIR or ./build)
#   SKEV_BENCH_BIN=/path/bench_lists bash bench/run_lists.sh
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SKEV_BUILD_DIR:-$root/build}
# shellcheck source=../scripts/lib.sh
. "$root/scripts/lib.sh"

bin=$(skev_bench_binary "$build" bench_lists) || exit 1

tmp=$(mktemp -d /tmp/skev-bench.XXXXXX)
cnf=$tmp/my.cnf
cleanup() { skev_mariadb_stop "$cnf"; rm -rf "$tmp"; }
trap cleanup EXIT

# The whole table fits in memory, as on a database server of its own.
skev_private_server "$tmp" 25406 1G || exit 1
pw=$SKEV_TEST_DBPASSWORD

echo "loading 10,000 items and 1,000,000 movement rows..."
start=$(date +%s)
skev_mariadb_sql "$cnf" "$pw" <<'SQL' || exit 1
USE verezover;
INSERT INTO tb_part (part_no, part_name, goods_model, mk_name, safety_num, location, status, indate, filler)
  SELECT CONCAT('P', LPAD(seq, 5, '0')), CONCAT('物品', seq), CONCAT('M-', seq % 97), CONCAT('厂商', seq % 31), 10,
         CONCAT('仓库', seq % 7), 'Y', '2026-01-01', 'admin'
  FROM seq_0_to_9999;
-- Row n belongs to P00000 when n is a multiple of 1000 (1,000 rows), else to
-- one of P00001..P09990 (100 rows each); the k-th row of an item is a stock-out
-- of 3 when k is a multiple of 4, else a stock-in of 2 at 1.50, so its balance
-- is 2k - 5*floor(k/4); the last row of each item carries 'Y'.
SET unique_checks = 0;
INSERT INTO tb_store (id, part_no, t_date, staff, actions, min_qty, menu, balance, filler, fill_date,
                      isBalance, ori_bz, ori_price, ori_bz_rate, local_price, local_money)
  SELECT n, CONCAT('P', LPAD(item, 5, '0')), d, 'u1', IF(k % 4 = 0, 2, 1), IF(k % 4 = 0, 3, 2),
         CONCAT('D', n), 2 * k - 5 * FLOOR(k / 4), 'u1', d, IF(k = last, 'Y', 'N'),
         IF(k % 4 = 0, NULL, '人民币'), IF(k % 4 = 0, NULL, 1.5), IF(k % 4 = 0, NULL, 1), 1.5,
         IF(k % 4 = 0, 4.5, 3)
  FROM (SELECT seq AS n,
               IF(seq % 1000 = 0, 0, 1 + (seq - FLOOR(seq / 1000) - 1) % 9990) AS item,
               IF(seq % 1000 = 0, seq DIV 1000, 1 + (seq - FLOOR(seq / 1000) - 1) DIV 9990) AS k,
               IF(seq % 1000 = 0, 1000, 100) AS last,
               TIMESTAMP('2026-01-01') + INTERVAL seq SECOND AS d
        FROM seq_1_to_1000000) t;
SET unique_checks = 1;
ANALYZE TABLE tb_part, tb_store;
SQL
echo "loaded in $(( $(date +%s) - start )) s"

"$bin"
"$bin" --recordset
