# Shared by the benchmark scripts: stores movement rows for the benchmarks.
# shellcheck shell=bash

# skev_bench_load_movements MYCNF PASSWORD ROWS: 10,000 items and ROWS
# movement rows (a multiple of 10,000). Row n belongs to P00000 when n is a
# multiple of 1000 (ROWS/1000 rows), else to one of P00001..P09990 (ROWS/10000
# rows each); the k-th row of an item is a stock-out of 3 when k is a multiple
# of 4, else a stock-in of 2 at 1.50, so its balance is 2k - 5*floor(k/4); the
# last row of each item carries 'Y'.
skev_bench_load_movements() {
  local rows=$3
  echo "loading 10,000 items and $rows movement rows..."
  local start
  start=$(date +%s)
  skev_mariadb_sql "$1" "$2" <<SQL || return 1
USE verezover;
INSERT INTO tb_part (part_no, part_name, goods_model, mk_name, safety_num, location, status, indate, filler)
  SELECT CONCAT('P', LPAD(seq, 5, '0')), CONCAT('物品', seq), CONCAT('M-', seq % 97), CONCAT('厂商', seq % 31), 10,
         CONCAT('仓库', seq % 7), 'Y', '2026-01-01', 'admin'
  FROM seq_0_to_9999;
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
               IF(seq % 1000 = 0, $rows DIV 1000, $rows DIV 10000) AS last,
               TIMESTAMP('2026-01-01') + INTERVAL seq SECOND AS d
        FROM seq_1_to_$rows) t;
SET unique_checks = 1;
ANALYZE TABLE tb_part, tb_store;
SQL
  echo "loaded in $(( $(date +%s) - start )) s"
}
