#!/usr/bin/env bash
# skev_load_schema, the one way a database is made or upgraded: a new database
# and one in each layout an earlier schema made end with the same tables, keys
# and triggers and the same steps recorded; a step runs once; a failing step
# stays unrecorded; a restored backup of an earlier layout is upgraded too.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=../../scripts/lib.sh
. "$root/scripts/lib.sh"

# Laid out as an installation (db/bin/my.ini, installation.ini), for
# scripts/backup and scripts/restore.
inst=$(mktemp -d /tmp/skev-up.XXXXXX)  # short: the socket path has a length limit
cnf=$inst/db/bin/my.ini
trap 'skev_mariadb_stop "$cnf"; rm -rf "$inst"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$inst/db/bin"
skev_write_mycnf "$cnf" "$inst/db/data" 0 "$inst/s.sock" "$inst/mysqld.pid" "$inst/mysqld.err" 127.0.0.1 2
sed -i '/^\[mariadbd\]/a skip-networking' "$cnf"
skev_mariadb_init "$cnf"
skev_mariadb_start "$cnf"
pw="up-$(skev_random_password)"
echo "ALTER USER root@localhost IDENTIFIED BY '$pw'; FLUSH PRIVILEGES;" | skev_mariadb_sql "$cnf" ''
printf '[database]\npassword=%s\n' "$pw" > "$inst/installation.ini"
sql() { skev_mariadb_sql "$cnf" "$pw" -N -B "$@"; }

# Each table's text with its columns in order and its keys as a set (a key
# added later comes last in the text), then every trigger whole.
layout() {
  local shows
  shows=$(sql -r -e "SELECT CONCAT('SHOW CREATE TABLE verezover.', table_name, CHAR(92), 'G') FROM information_schema.tables
                  WHERE table_schema='verezover' ORDER BY table_name")
  sql -r -e "$shows SELECT trigger_name, event_manipulation, event_object_table, action_timing, action_order,
                 sql_mode, definer, action_statement FROM information_schema.triggers
          WHERE trigger_schema='verezover' ORDER BY 1\\G" |
    sed 's/ AUTO_INCREMENT=[0-9]*//; s/,$//' |
    awk '/^ *(PRIMARY|UNIQUE|KEY|CONSTRAINT) / {print | "sort"; next} {close("sort"); print}'
}
# The record of current rows, the current rows' low_balance, the steps recorded.
state() {
  sql -e "SELECT GROUP_CONCAT(CONCAT(part_no, ':', id) ORDER BY part_no) FROM verezover.tb_store_current;
          SELECT GROUP_CONCAT(CONCAT(part_no, ':', low_balance) ORDER BY part_no) FROM verezover.tb_store
            WHERE isBalance = 'Y';
          SELECT GROUP_CONCAT(CONCAT(step, ' ', name) ORDER BY step SEPARATOR ' ') FROM verezover.tb_schema_step" |
    tr '\n' '|'
}
same_layout() {
  local got
  got=$(layout)
  [ "$got" = "$want" ] || { diff <(echo "$want") <(echo "$got") >&2 || true; fail "$1: the layout differs"; }
}

# A new database: what schema.sql makes, every step recorded as held.
skev_load_schema "$cnf" "$pw" >/dev/null
want=$(layout)
grep -q 'CREATE TABLE `tb_store_current`' <<< "$want" && grep -q 'tb_store_current_upd' <<< "$want" ||
  fail "schema.sql lacks the record of current rows"
all_steps=$(for f in "$root"/db/steps/*.sql; do n=$(basename "$f"); printf '%d %s ' "$((10#${n%%-*}))" "$n"; done)
all_steps=${all_steps% }
[ "$(state)" = "NULL|NULL|$all_steps|" ] || fail "a new database holds $(state), not the steps $all_steps"

# What each earlier layout lacked of the present one; none of them recorded steps.
undo_current="DROP TRIGGER tb_store_current_ins; DROP TRIGGER tb_store_current_upd;
  DROP TRIGGER tb_store_current_del; DROP TABLE tb_store_current;
  ALTER TABLE tb_store DROP KEY ix_store_balance, ADD UNIQUE KEY ux_store_one_balance (balance_key);"
undo_low_stock="ALTER TABLE tb_part DROP KEY ix_part_safety;
  ALTER TABLE tb_store DROP KEY ix_store_low_balance, DROP COLUMN low_balance;"
undo_cost="ALTER TABLE tb_store DROP KEY ix_store_part_cost;"
undo_rate="ALTER TABLE tb_store DROP KEY ix_store_ori_bz;"
layouts=(
  "the first schema" "$undo_current $undo_low_stock $undo_cost $undo_rate"
  "with the rate key" "$undo_current $undo_low_stock $undo_cost"
  "with the cost key" "$undo_current $undo_low_stock"
  "with the low-stock keys" "$undo_current"
  "with the current-row record but no low-stock keys" "$undo_low_stock"
  "the present layout, unrecorded" ""
)
# Two items, A with an earlier row (id 1) and its current row (id 2), B with
# its current row (id 3).
older() {
  sql -e "DROP DATABASE verezover"
  sql < "$root/db/schema.sql"
  sql verezover -e "DROP TABLE tb_schema_step; $1
    INSERT INTO tb_part (part_no) VALUES ('A'), ('B');
    INSERT INTO tb_store (part_no, actions, min_qty, balance, isBalance)
      VALUES ('A', 1, 5, 5, 'N'), ('A', 1, 2, 7, 'Y'), ('B', 1, 3, 3, 'Y');"
}
steps=$(ls "$root"/db/steps/*.sql | wc -l)
for ((i = 0; i < ${#layouts[@]}; i += 2)); do
  name=${layouts[i]}
  older "${layouts[i + 1]}"
  out=$(skev_load_schema "$cnf" "$pw")
  [ "$(grep -c applied <<< "$out")" = "$steps" ] || fail "$name: steps applied: $out"
  same_layout "$name"
  [ "$(state)" = "A:2,B:3|A:7,B:3|$all_steps|" ] || fail "$name: record, low_balance, steps: $(state)"
  ! sql -e "UPDATE verezover.tb_store SET isBalance='Y' WHERE id=1" 2>/dev/null ||
    fail "$name: a second current row of A was taken"
done

# A backup of an earlier layout, restored: the restored database gets the steps.
older "${layouts[1]}"
bash "$root/scripts/backup" --dir "$inst" "$inst/old.sql" >/dev/null
sql -e "DROP DATABASE verezover"
bash "$root/scripts/restore" --dir "$inst" "$inst/old.sql" >/dev/null
same_layout "a restored backup of the first schema"
[ "$(state)" = "A:2,B:3|A:7,B:3|$all_steps|" ] || fail "the restored backup holds $(state)"

# Steps of this test in a copy of the tree, each unsafe to run twice.
tree=$inst/tree
mkdir -p "$tree"
cp -r "$root/scripts" "$root/db" "$tree/"
load() { (. "$tree/scripts/lib.sh" && skev_load_schema "$cnf" "$pw") 2>&1; }
roles() { sql -e "SELECT GROUP_CONCAT(role_id ORDER BY role_id) FROM verezover.tb_role WHERE role_id >= 90"; }
step() { printf '%s\n' "$2" > "$tree/db/steps/$1.sql"; }

step 0900-probe "CREATE TABLE tb_probe (n INT); INSERT INTO tb_role (role_id, chgErrDays) VALUES (90, 0);"
out=$(load) || fail "the probe step failed: $out"
[ "$out" = "schema step 0900-probe.sql applied" ] || fail "not only the missing step ran: $out"
out=$(load) || fail "a second run failed (a step ran again?): $out"
[ -z "$out" ] && [ "$(roles)" = 90 ] || fail "a second run applied again: $out, roles $(roles)"

# A failing step of rows alone leaves nothing: its transaction ends unclosed.
step 0901-mended "INSERT INTO tb_role (role_id, chgErrDays) VALUES (91, 0); INSERT INTO no_such_table VALUES (1);"
step 0902-after "INSERT INTO tb_role (role_id, chgErrDays) VALUES (92, 0);"
! out=$(load) || fail "a failing step passed: $out"
grep -q '0901-mended.sql failed' <<< "$out" || fail "the failure does not name its step: $out"
[ "$(roles)" = 90 ] || fail "the failed step or the one after it wrote: $(roles)"
[ "$(sql -e "SELECT MAX(step) FROM verezover.tb_schema_step")" = 900 ] || fail "the failed step was recorded"

# A failing step that changed the layout first: MariaDB committed that
# statement as it ran, so it stays; the step stays unrecorded and runs again
# once mended (here to a statement that can run again).
step 0901-mended "CREATE TABLE tb_probe_kept (n INT); INSERT INTO no_such_table VALUES (1);"
! out=$(load) || fail "a failing step passed: $out"
[ "$(sql -e "SELECT MAX(step) FROM verezover.tb_schema_step")" = 900 ] || fail "the failed step was recorded"
[ "$(sql -e "SELECT COUNT(*) FROM information_schema.tables WHERE table_name='tb_probe_kept'")" = 1 ] ||
  fail "the committed statement of the failed step is gone (the test's premise)"
step 0901-mended "CREATE TABLE IF NOT EXISTS tb_probe_kept (n INT); INSERT INTO tb_role (role_id, chgErrDays) VALUES (91, 0);"
out=$(load) || fail "the mended step failed: $out"
[ "$(grep -c applied <<< "$out")" = 2 ] && [ "$(roles)" = 90,91,92 ] || fail "after mending: $out, roles $(roles)"

# Two steps of one number (two branches that each added the next) are refused
# before anything runs.
step 0903-one "INSERT INTO tb_role (role_id, chgErrDays) VALUES (93, 0);"
step 0903-other "INSERT INTO tb_role (role_id, chgErrDays) VALUES (94, 0);"
! out=$(load) || fail "two steps numbered 0903 ran: $out"
grep -q 'numbered 0903' <<< "$out" && [ "$(roles)" = 90,91,92 ] || fail "two steps of one number: $out, $(roles)"
echo "schema: new and upgraded layouts alike, steps once each, a failed step unrecorded"
