#!/usr/bin/env bash
# scripts/backup while a client writes, then scripts/restore after the schema
# is gone: every table comes back as it was, and the backup taken under load
# is one consistent moment. On an installation laid out as scripts/run makes
# it, with a database of its own reached through its socket only.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=../../scripts/lib.sh
. "$root/scripts/lib.sh"

inst=$(mktemp -d /tmp/skev-bk.XXXXXX)  # short: the socket path has a length limit
cnf=$inst/db/bin/my.ini
writer=''
cleanup() {
  touch "$inst/stop"
  [ -z "$writer" ] || wait "$writer" 2>/dev/null || true
  skev_mariadb_stop "$cnf"
  rm -rf "$inst"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$inst/db/bin"
skev_write_mycnf "$cnf" "$inst/db/data" 0 "$inst/s.sock" "$inst/mysqld.pid" "$inst/mysqld.err"
sed -i '/^\[mariadbd\]/a skip-networking' "$cnf"
skev_mariadb_init "$cnf"
skev_mariadb_start "$cnf"
pw="bk-$(skev_random_password)"
echo "ALTER USER root@localhost IDENTIFIED BY '$pw'; FLUSH PRIVILEGES;" | skev_mariadb_sql "$cnf" ''
skev_load_schema "$cnf" "$pw"
printf '[database]\npassword=%s\n' "$pw" > "$inst/installation.ini"
sql() { skev_as_root "$pw" mariadb --socket="$inst/s.sock" --default-character-set=utf8mb4 -N -B verezover; }

# Rows in every table, with Chinese text, NULLs and a time stamp.
sql <<'SQL'
INSERT INTO tb_user (user_id, user_name, user_desc, pwd, status, role, filler)
  VALUES ('u1', '张三', NULL, '$argon2id$x', 'Y', 3, 'admin');
INSERT INTO tb_part (part_no, part_name, part_desc, indate, filler) VALUES ('P1', '螺丝', NULL, '2024-5-6 07:08', 'u1');
INSERT INTO tb_part_old (part_no, part_name) VALUES ('P0', '旧件');
INSERT INTO tb_store (part_no, t_date, staff, actions, min_qty, balance, isBalance)
  VALUES ('P1', '2024-5-6 07:09', 'u1', 0, 5, 5, 'Y');
INSERT INTO tb_store_old (id, part_no, min_qty) VALUES (7, 'P0', -2);
INSERT INTO tb_exchg (id, cur_name, rate, islocal, isvalid) VALUES (99, 'USD', 7.1234, 'N', 'Y');
SQL
tables=$(echo "SELECT table_name FROM information_schema.tables WHERE table_schema='verezover' ORDER BY 1;" | sql)
[ "$(echo "$tables" | wc -l)" -ge 8 ] || fail "the schema has fewer than eight tables: $tables"
for t in tb_user tb_role tb_lang tb_part tb_part_old tb_store tb_store_old tb_exchg; do
  [ "$(echo "SELECT COUNT(*) FROM $t;" | sql)" -gt 0 ] || fail "no row in $t to compare"
done
# What is compared: every table's rows (checksum and count) and the next id.
state() {
  local t
  for t in $tables; do
    echo "$t $(echo "CHECKSUM TABLE $t; SELECT COUNT(*) FROM $t;" | sql | tr '\t\n' '  ')"
  done
  echo "SELECT table_name, auto_increment FROM information_schema.tables WHERE table_schema='verezover'
        AND auto_increment IS NOT NULL ORDER BY 1;" | sql
}

# A client that saves two rows in one transaction, over and over, until told to
# stop; the dump reads the first table long before the second.
(
  i=0
  while [ ! -e "$inst/stop" ]; do
    i=$((i + 1))
    echo "START TRANSACTION; INSERT INTO tb_exchg (id, cur_name, rate) VALUES (1000 + $i, 'W$i', 1);
          DO SLEEP(0.01); INSERT INTO tb_user (user_id, user_name) VALUES ('W$i', '写'); COMMIT;"
  done | sql >/dev/null 2>&1
) &
writer=$!
sleep 1
bash "$root/scripts/backup" --dir "$inst" "$inst/under-load.sql" >/dev/null
sleep 0.5
written=$(echo "SELECT COUNT(*) FROM tb_user WHERE user_id LIKE 'W%';" | sql)
touch "$inst/stop"; wait "$writer" || true; writer=''
[ "$written" -gt 20 ] || fail "the client wrote only $written rows during the backup"
[ "$(stat -c %a "$inst/under-load.sql")" = 600 ] || fail "the backup is readable by others"
! grep -q -- "$pw" "$inst/under-load.sql" || fail "the backup holds the database password"

# A quiet backup, the schema wiped, the backup restored: the same tables.
before=$(state)
bash "$root/scripts/backup" --dir "$inst" "$inst/quiet.sql" >/dev/null
echo "DROP DATABASE verezover;" | skev_mariadb_sql "$cnf" "$pw"
bash "$root/scripts/restore" --dir "$inst" "$inst/quiet.sql" >/dev/null
after=$(state)
[ "$before" = "$after" ] || fail "restored tables differ: $(diff <(echo "$before") <(echo "$after"))"

# The backup taken under load is one moment: each transaction whole or absent.
bash "$root/scripts/restore" --dir "$inst" "$inst/under-load.sql" >/dev/null
parts=$(echo "SELECT COUNT(*) FROM tb_exchg WHERE cur_name LIKE 'W%';" | sql)
whole=$(echo "SELECT COUNT(*) FROM tb_exchg e JOIN tb_user u ON u.user_id=e.cur_name;" | sql)
users=$(echo "SELECT COUNT(*) FROM tb_user WHERE user_id LIKE 'W%';" | sql)
[ "$parts" -gt 0 ] && [ "$parts" -lt "$written" ] || fail "the backup under load holds $parts of $written rows"
[ "$whole" = "$parts" ] && [ "$users" = "$parts" ] ||
  fail "the backup under load holds half transactions ($parts, $users)"

# A file that is not a complete backup is refused, and the schema is untouched.
head -n 30 "$inst/quiet.sql" > "$inst/cut.sql"
! bash "$root/scripts/restore" --dir "$inst" "$inst/cut.sql" 2>/dev/null || fail "a cut backup was restored"
[ "$(echo "SELECT COUNT(*) FROM tb_user WHERE user_id LIKE 'W%';" | sql)" = "$parts" ] || fail "the refusal changed data"
echo "backup and restore: ${written} rows written during the backup, ${parts} in it; every table restored"
