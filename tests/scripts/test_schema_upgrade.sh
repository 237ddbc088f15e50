#!/usr/bin/env bash
# db/upgrade.sql on a database laid out by the schema before the record of
# current rows (a unique key on tb_store, no low-stock column, no triggers):
# afterwards it has what a new installation has, its current rows are in the
# record, a second current row of an item is refused, and a second run
# changes nothing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=../../scripts/lib.sh
. "$root/scripts/lib.sh"

dir=$(mktemp -d /tmp/skev-up.XXXXXX)  # short: the socket path has a length limit
cnf=$dir/my.cnf
trap 'skev_mariadb_stop "$cnf"; rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

skev_write_mycnf "$cnf" "$dir/data" 0 "$dir/s.sock" "$dir/mysqld.pid" "$dir/mysqld.err" 127.0.0.1 2
sed -i '/^\[mariadbd\]/a skip-networking' "$cnf"
skev_mariadb_init "$cnf"
skev_mariadb_start "$cnf"
sql() { mariadb --no-defaults --socket="$dir/s.sock" -uroot --default-character-set=utf8mb4 -N -B "$@"; }
layout() {
  { sql -e "SHOW CREATE TABLE verezover.tb_store\\G SHOW CREATE TABLE verezover.tb_part\\G" |
      sed 's/ AUTO_INCREMENT=[0-9]*//' | grep -E '^ +(`|KEY|PRIMARY|UNIQUE)' | sort
    sql -e "SHOW TRIGGERS FROM verezover" | cut -f1-3 | sort
    sql -e "SHOW TABLES FROM verezover"; }
}

# What a new installation has.
cat "$root/db/schema.sql" "$root/db/upgrade.sql" | sql
want=$(layout)

# The older layout, with rows.
sql <<'SQL'
DROP DATABASE verezover;
SQL
sql < "$root/db/schema.sql"
sql verezover <<'SQL'
ALTER TABLE tb_part DROP KEY ix_part_safety;
ALTER TABLE tb_store DROP KEY ix_store_low_balance, DROP COLUMN low_balance, DROP KEY ix_store_balance,
  DROP KEY ix_store_part_cost, ADD UNIQUE KEY ux_store_one_balance (balance_key);
INSERT INTO tb_part (part_no) VALUES ('A'), ('B');
INSERT INTO tb_store (part_no, actions, min_qty, balance, isBalance)
  VALUES ('A', 1, 5, 5, 'N'), ('A', 1, 2, 7, 'Y'), ('B', 1, 3, 3, 'Y');
SQL

sql < "$root/db/upgrade.sql"
[ "$(layout)" = "$want" ] || { diff <(echo "$want") <(layout) >&2 || true; fail "the upgraded layout differs"; }
got=$(sql -e "SELECT CONCAT(part_no, ':', id) FROM verezover.tb_store_current ORDER BY part_no" | tr '\n' ' ')
[ "$got" = "A:2 B:3 " ] || fail "current rows in the record: $got"
got=$(sql -e "SELECT CONCAT(part_no, ':', low_balance) FROM verezover.tb_store WHERE isBalance='Y' ORDER BY part_no" |
  tr '\n' ' ')
[ "$got" = "A:7 B:3 " ] || fail "low_balance: $got"
if sql -e "UPDATE verezover.tb_store SET isBalance='Y' WHERE id=1" 2>/dev/null; then
  fail "a second current row of A was taken"
fi

sql < "$root/db/upgrade.sql"
[ "$(layout)" = "$want" ] || fail "a second run changed the layout"
echo "schema upgrade: ok"
