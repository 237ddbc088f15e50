# Shared shell routines of the project's scripts: a MariaDB server on a data
# directory of our own, and the ODBC data source that points at it.
# shellcheck shell=bash

skev_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# skev_find_odbc_driver: the MariaDB ODBC driver of this system; its folder
# depends on the machine's architecture (Debian's multiarch folder).
skev_find_odbc_driver() {
  local multiarch f
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch 2>/dev/null || true)
  for f in ${multiarch:+/usr/lib/$multiarch/odbc/libmaodbc.so} /usr/lib/*/odbc/libmaodbc.so \
           /usr/lib*/odbc/libmaodbc.so /usr/lib*/libmaodbc.so /usr/local/lib*/libmaodbc.so; do
    [ -f "$f" ] && { echo "$f"; return 0; }
  done
  echo "no MariaDB ODBC driver (libmaodbc.so) found; install odbc-mariadb" >&2
  return 1
}

# A TCP port on $2 (default 127.0.0.1) that nobody listens on, from $1
# (default 3306) up.
skev_free_port() {
  local port=${1:-3306} host=${2:-127.0.0.1}
  while (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; do port=$((port + 1)); done
  echo "$port"
}

skev_random_password() {
  head -c 18 /dev/urandom | base64 | tr -d '/+=' | cut -c1-20
}

# Seconds after which the server ends a transaction that waits idle for its
# next statement (its connection is closed): a workstation that hangs in the
# middle of a save frees the item it locked. The client never waits on the
# user inside a transaction.
skev_idle_transaction_timeout=120

# skev_write_mycnf FILE DATADIR PORT SOCKET PIDFILE LOGFILE [BIND] [FLUSH]: the
# server listens on BIND (default 127.0.0.1) and flushes its log at every
# commit unless FLUSH is 2 (the tests' throw-away servers).
skev_write_mycnf() {
  cat > "$1" <<CNF
[mariadbd]
datadir=$2
tmpdir=$(dirname "$2")
port=$3
socket=$4
pid-file=$5
log-error=$6
bind-address=${7:-127.0.0.1}
user=$(id -un)
character-set-server=utf8mb4
collation-server=utf8mb4_general_ci
skip-name-resolve
innodb_buffer_pool_size=256M
innodb_flush_log_at_trx_commit=${8:-1}
idle_transaction_timeout=$skev_idle_transaction_timeout
[client]
port=$3
socket=$4
default-character-set=utf8mb4
CNF
}

# skev_mariadb_init MYCNF: a new data directory with a password-less root.
skev_mariadb_init() {
  local datadir
  datadir=$(sed -n 's/^datadir=//p' "$1")
  mkdir -p "$datadir"
  local out log
  log=$(sed -n 's/^log-error=//p' "$1")
  out=$(mariadb-install-db --defaults-file="$1" --auth-root-authentication-method=normal \
    --skip-test-db 2>&1) || {
    { echo "$out"; [ -f "$log" ] && cat "$log"; } | grep -E '\[ERROR\]|failed' | tail -n 8 >&2
    return 1
  }
}

# skev_mariadb_start MYCNF: starts the server as a daemon and waits until it
# answers (at most 60 s).
skev_mariadb_start() {
  local sock i
  sock=$(sed -n 's/^socket=//p' "$1" | head -n1)
  mariadbd --defaults-file="$1" >/dev/null 2>&1 &
  for i in $(seq 1 600); do
    # ping answers 0 once the server runs, even when it denies the account.
    mariadb-admin --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "MariaDB did not start; see $(sed -n 's/^log-error=//p' "$1")" >&2
  return 1
}

# skev_mariadb_stop MYCNF: ends the server of that option file and waits.
skev_mariadb_stop() {
  local pidfile pid i
  pidfile=$(sed -n 's/^pid-file=//p' "$1")
  [ -f "$pidfile" ] || return 0
  pid=$(cat "$pidfile" 2>/dev/null) || return 0
  kill "$pid" 2>/dev/null || return 0
  for i in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
}

# skev_write_client_cnf FILE PASSWORD: an option file (mode 0600) that logs the
# mariadb programs in as root with PASSWORD (none when empty), so a password is
# never on a command line or in the environment, where other processes see it.
skev_write_client_cnf() {
  local pw=${2//\\/\\\\}
  pw=${pw//\"/\\\"}
  (
    umask 077
    : > "$1"
    chmod 600 "$1"
    printf '[client]\nuser=root\n' > "$1"
    [ -z "$2" ] || printf 'password="%s"\n' "$pw" >> "$1"
  )
}

# skev_as_root PASSWORD PROGRAM ARGS...: runs a mariadb program (mariadb,
# mariadb-admin, ...) as root with PASSWORD through a temporary option file.
skev_as_root() {
  local pw=$1 prog=$2 cnf rc=0
  shift 2
  cnf=$(mktemp "${TMPDIR:-/tmp}/skev-client.XXXXXX") || return 1
  skev_write_client_cnf "$cnf" "$pw" || { rm -f "$cnf"; return 1; }
  "$prog" --defaults-file="$cnf" "$@" || rc=$?
  rm -f "$cnf"
  return "$rc"
}

# skev_mariadb_sql MYCNF PASSWORD [ARGS...]: runs standard input as root
# (ARGS go to mariadb).
skev_mariadb_sql() {
  local sock
  sock=$(sed -n 's/^socket=//p' "$1" | head -n1)
  skev_as_root "$2" mariadb --socket="$sock" --default-character-set=utf8mb4 "${@:3}"
}

# skev_load_schema MYCNF PASSWORD: the database verezover in the present
# layout, the one way every script and test makes or upgrades it. A server
# without it gets db/schema.sql, the texts and the seed data, recorded as
# holding every step of db/steps. A server with it gets, in the order of their
# numbers, the steps it has not recorded, each followed by its row in
# tb_schema_step (a line for each step applied).
skev_load_schema() {
  local steps has
  steps=$(skev_schema_steps) || return 1
  has=$(echo "SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name='verezover';" |
    skev_mariadb_sql "$1" "$2" -N) || return 1
  if [ "$has" = 0 ]; then
    skev_new_schema "$1" "$2" "$steps"
  else
    skev_apply_schema_steps "$1" "$2" "$steps"
  fi
}

# skev_schema_steps: the files of db/steps, one a line in the order of their
# numbers; refuses a name not NNNN-words.sql and two steps of one number (two
# branches that each added the next step).
skev_schema_steps() {
  local f name list='' twice
  for f in "$skev_root"/db/steps/*; do
    [ -e "$f" ] || continue
    name=$(basename "$f")
    [[ $name =~ ^[0-9]{4}-[a-z0-9-]+\.sql$ ]] || { echo "db/steps/$name is not named NNNN-words.sql" >&2; return 1; }
    list+="$f"$'\n'
  done
  twice=$(printf '%s' "$list" | sed 's|.*/||; s|-.*||' | uniq -d | head -n1)
  [ -z "$twice" ] || { echo "two schema steps are numbered $twice (db/steps)" >&2; return 1; }
  printf '%s' "$list"
}

# skev_step_row FILE: the step's number and name as the values of its row.
skev_step_row() {
  local name
  name=$(basename "$1")
  echo "($((10#${name%%-*})), '$name')"
}

# skev_new_schema MYCNF PASSWORD STEPS: see skev_load_schema.
skev_new_schema() {
  local f rows=''
  while IFS= read -r f; do
    [ -n "$f" ] && rows+="${rows:+, }$(skev_step_row "$f")"
  done <<< "$3"
  {
    cat "$skev_root/db/schema.sql"
    [ -f "$skev_root/db/lang.sql" ] && cat "$skev_root/db/lang.sql"
    for f in "$skev_root"/db/captions/*.sql; do [ -f "$f" ] && cat "$f"; done
    cat "$skev_root/db/seed.sql"
    [ -z "$rows" ] || echo "INSERT INTO verezover.tb_schema_step (step, name) VALUES $rows;"
  } | skev_mariadb_sql "$1" "$2"
}

# skev_apply_schema_steps MYCNF PASSWORD STEPS: see skev_load_schema. A step
# runs in one session inside a transaction that its row closes, and the first
# failing statement ends the session: a step of rows alone then leaves nothing
# behind. MariaDB commits each statement that changes the layout at once, so
# such statements of a failed step before the failing one stay done while its
# row stays absent; a step is therefore one such statement (atomic in MariaDB),
# or statements that can run again.
skev_apply_schema_steps() {
  local f name recorded='' has
  has=$(echo "SELECT COUNT(*) FROM information_schema.tables
              WHERE table_schema='verezover' AND table_name='tb_schema_step';" | skev_mariadb_sql "$1" "$2" -N) ||
    return 1
  if [ "$has" = 1 ]; then
    recorded=$(echo "SELECT step FROM verezover.tb_schema_step;" | skev_mariadb_sql "$1" "$2" -N) || return 1
  fi
  while IFS= read -r f; do
    [ -n "$f" ] || continue
    name=$(basename "$f")
    grep -qx "$((10#${name%%-*}))" <<< "$recorded" && continue
    {
      echo "USE verezover;"
      echo "START TRANSACTION;"
      cat "$f"
      echo
      echo "INSERT INTO tb_schema_step (step, name) VALUES $(skev_step_row "$f");"
      echo "COMMIT;"
    } | skev_mariadb_sql "$1" "$2" >/dev/null || {
      echo "schema step $name failed and is not recorded; a statement of it before the failing one that" \
        "changed the layout stays done (MariaDB commits such a statement at once): undo it, or make the step" \
        "able to run again, before the next run" >&2
      return 1
    }
    echo "schema step $name applied"
  done <<< "$3"
}

# skev_write_dsn FILE PORT [SERVER]: the data source `radivod` (only its
# section), on SERVER (default localhost; the client's serverName wins). It
# names no socket: the driver would then use it whatever server= says, so the
# programs add the local socket themselves when they connect to localhost.
# CONN_TIMEOUT is the driver's own connection time-out.
skev_write_dsn() {
  local file=$1 tmp driver
  driver=$(skev_find_odbc_driver) || return 1
  tmp=$(mktemp)
  if [ -f "$file" ]; then
    awk 'BEGIN{skip=0} /^\[/{skip=($0=="[radivod]")} !skip' "$file" > "$tmp"
  fi
  cat >> "$tmp" <<DSN
[radivod]
Driver=$driver
SERVER=${3:-localhost}
PORT=$2
DATABASE=verezover
CHARSET=utf8mb4
CONN_TIMEOUT=15
DSN
  mv "$tmp" "$file"
}

# skev_secure_root MYCNF PASSWORD: every root account of the server gets
# root@localhost's password (a new data directory also has root accounts for
# 127.0.0.1, ::1 and the host name without one); root accounts for other hosts
# and anonymous accounts go. The statements carry the password hash, never the
# password, and their output is not shown.
skev_secure_root() {
  skev_mariadb_sql "$1" "$2" >/dev/null 2>&1 <<'SQL'
SELECT authentication_string INTO @h FROM mysql.user WHERE user='root' AND host='localhost';
SELECT GROUP_CONCAT(CONCAT('''', user, '''@''', host, '''')) INTO @drop FROM mysql.user
  WHERE user='' OR (user='root' AND host NOT IN ('localhost', '127.0.0.1', '::1'));
SET @s = IF(@drop IS NULL, 'DO 0', CONCAT('DROP USER IF EXISTS ', @drop));
PREPARE s FROM @s; EXECUTE s; DEALLOCATE PREPARE s;
SET @s = CONCAT('ALTER USER IF EXISTS root@''127.0.0.1'' IDENTIFIED BY PASSWORD ''', @h, '''');
PREPARE s FROM @s; EXECUTE s; DEALLOCATE PREPARE s;
SET @s = CONCAT('ALTER USER IF EXISTS root@''::1'' IDENTIFIED BY PASSWORD ''', @h, '''');
PREPARE s FROM @s; EXECUTE s; DEALLOCATE PREPARE s;
FLUSH PRIVILEGES;
SQL
}

# skev_valid_range TEXT: an account host pattern for the workstations, such
# as 192.168.1.% (digits, letters, dots, one trailing %, or a /netmask).
skev_valid_range() { [[ $1 =~ ^[0-9A-Za-z.-]+(%|/[0-9.]+)?$ ]]; }

# The workstations' account: it reads and writes the tables of verezover and
# can do nothing else, so no workstation needs the root password.
skev_workstation_account=workstation

# skev_open_to_lan MYCNF PASSWORD RANGE WS_PASSWORD: the account
# workstation@RANGE with WS_PASSWORD and only SELECT, INSERT, UPDATE and DELETE
# on verezover; the account for any other range goes. Run after
# skev_secure_root, which drops root accounts for other hosts.
skev_open_to_lan() {
  skev_valid_range "$3" || { echo "not an address range: $3" >&2; return 1; }
  [[ $4 =~ ^[A-Za-z0-9]+$ ]] || { echo "the workstations' password must be letters and digits" >&2; return 1; }
  skev_close_to_lan "$1" "$2" "$3" || return 1
  skev_mariadb_sql "$1" "$2" >/dev/null 2>&1 <<SQL
CREATE OR REPLACE USER $skev_workstation_account@'$3' IDENTIFIED BY '$4';
GRANT SELECT, INSERT, UPDATE, DELETE ON verezover.* TO $skev_workstation_account@'$3';
FLUSH PRIVILEGES;
SQL
}

# skev_close_to_lan MYCNF PASSWORD [KEEP_RANGE]: drops the workstations'
# account for every range (but KEEP_RANGE).
skev_close_to_lan() {
  skev_mariadb_sql "$1" "$2" >/dev/null 2>&1 <<SQL
SELECT GROUP_CONCAT(CONCAT('''', user, '''@''', host, '''')) INTO @drop FROM mysql.user
  WHERE user='$skev_workstation_account' AND host<>'${3:-}';
SET @s = IF(@drop IS NULL, 'DO 0', CONCAT('DROP USER IF EXISTS ', @drop));
PREPARE s FROM @s; EXECUTE s; DEALLOCATE PREPARE s;
FLUSH PRIVILEGES;
SQL
}

# skev_set_option MYCNF KEY VALUE: sets KEY=VALUE in the option file (the
# server's section comes first); returns 0 when the file changed, so the
# server must start again.
skev_set_option() {
  local old
  old=$(sed -n "s/^$2=//p" "$1" | head -n1)
  [ "$old" = "$3" ] && return 1
  if grep -q "^$2=" "$1"; then
    sed -i "0,/^$2=.*/s||$2=$3|" "$1"
  else
    sed -i "0,/^\\[mariadbd\\]/s||[mariadbd]\\n$2=$3|" "$1"
  fi
  return 0
}

# skev_private_server DIR FIRST_PORT [BUFFER_POOL]: a MariaDB of our own on a
# data directory in DIR (a free port from FIRST_PORT on $SKEV_DB_BIND, default
# 127.0.0.1; the log flushed about once a second) with the schema, its texts
# and the seed data, a data source `radivod` for it in DIR/odbc.ini and the
# mariadb programs' option file DIR/client.cnf (root with the password);
# exports what the tests and benchmarks read (ODBCINI, SKEV_TEST_*). Stop it
# with skev_mariadb_stop DIR/my.cnf.
skev_private_server() {
  local dir=$1 port pw bind=${SKEV_DB_BIND:-127.0.0.1}
  port=$(skev_free_port "$2" "$bind")
  skev_write_mycnf "$dir/my.cnf" "$dir/data" "$port" "$dir/mysql.sock" "$dir/mysqld.pid" "$dir/mysqld.err" \
    "$bind" 2
  [ -n "${3:-}" ] && sed -i "s/^innodb_buffer_pool_size=.*/innodb_buffer_pool_size=$3/" "$dir/my.cnf"
  # Temporary tables of large sorts stay in DIR, away from cleaners of /tmp.
  mkdir -p "$dir/tmp" && sed -i "s|^\[mariadbd\]\$|&\ntmpdir=$dir/tmp|" "$dir/my.cnf"
  skev_mariadb_init "$dir/my.cnf" || return 1
  skev_mariadb_start "$dir/my.cnf" || return 1
  pw=$(skev_random_password)
  echo "ALTER USER root@localhost IDENTIFIED BY '$pw'; FLUSH PRIVILEGES;" | skev_mariadb_sql "$dir/my.cnf" "" || return 1
  skev_secure_root "$dir/my.cnf" "$pw" || return 1
  skev_load_schema "$dir/my.cnf" "$pw" || return 1
  skev_write_dsn "$dir/odbc.ini" "$port" || return 1
  skev_write_client_cnf "$dir/client.cnf" "$pw" || return 1
  export ODBCINI=$dir/odbc.ini
  export SKEV_TEST_DBPASSWORD=$pw SKEV_TEST_MYCNF=$dir/my.cnf SKEV_TEST_SOCKET=$dir/mysql.sock SKEV_TEST_PORT=$port
  export SKEV_TEST_CLIENTCNF=$dir/client.cnf
}

# skev_bench_binary BUILD TARGET: builds a benchmark program (unless
# SKEV_BENCH_BIN names one) and prints its path.
skev_bench_binary() {
  if [ -n "${SKEV_BENCH_BIN:-}" ]; then echo "$SKEV_BENCH_BIN"; return 0; fi
  [ -f "$1/build.ninja" ] || [ -f "$1/Makefile" ] || cmake -S "$skev_root" -B "$1" -G Ninja >/dev/null || return 1
  cmake --build "$1" --target "$2" -j3 >&2 || return 1
  echo "$1/bench/$2"
}

# skev_installation_db INST: sets skev_db_socket and skev_db_password from the
# local installation INST (its db/bin/my.ini and installation.ini), for the
# scripts that work on its database.
skev_installation_db() {
  local cnf=$1/db/bin/my.ini settings=$1/installation.ini
  [ -f "$cnf" ] && [ -f "$settings" ] || { echo "no installation in $1 (run bash scripts/run first)" >&2; return 1; }
  skev_db_socket=$(sed -n 's/^socket=//p' "$cnf" | head -n1)
  skev_db_password=$(awk -F= '/^\[/{on=($0=="[database]")} on && $1=="password" {sub(/^[^=]*=/, ""); print; exit}' \
    "$settings")
  [ -n "$skev_db_password" ] || { echo "$settings holds no [database] password" >&2; return 1; }
  mariadb-admin --no-defaults --socket="$skev_db_socket" -uroot --connect-timeout=2 ping >/dev/null 2>&1 ||
    { echo "the database of $1 is not running (start it with bash scripts/run --no-client)" >&2; return 1; }
}

# skev_lock_held FILE: true while a process holds FILE's exclusive lock (flock),
# as the programs hold their single-instance lock. It reads the kernel's table
# of locks and takes no lock itself: a probe that took it, even for a moment,
# could land on the program's own attempt and make it refuse to start.
skev_lock_held() {
  local key
  key=$(stat -L -c '%Hd %Ld %i' "$1" 2>/dev/null) || return 1
  # shellcheck disable=SC2086
  key=$(printf '%02x:%02x:%s' $key)
  awk -v key="$key" '$2 == "FLOCK" && $4 == "WRITE" && $6 == key { found = 1 } END { exit !found }' /proc/locks
}

# Desktop entries (freedesktop .desktop files) in the folders of the user
# running the script: the programs' menu entries in $XDG_DATA_HOME/applications,
# Skev_Server's start at login in $XDG_CONFIG_HOME/autostart.
skev_applications_dir() { echo "${XDG_DATA_HOME:-$HOME/.local/share}/applications"; }
skev_autostart_dir() { echo "${XDG_CONFIG_HOME:-$HOME/.config}/autostart"; }

# skev_exec_arg TEXT: TEXT as one quoted argument of a desktop entry's Exec.
skev_exec_arg() {
  local a=$1
  a=${a//\\/\\\\\\\\}; a=${a//\"/\\\\\"}; a=${a//\`/\\\\\`}; a=${a//\$/\\\\\$}
  printf '"%s"' "$a"
}

# skev_desktop_entry FILE NAME ZH_NAME PROGRAM ODBCINI: an entry that starts
# PROGRAM in its own folder (where it finds its Config.ini) with the data
# source file the scripts wrote (the driver manager would look in the home of
# the password file, not in $HOME), showing the program's icon (written beside
# the installation's programs, in its icons/ folder).
skev_desktop_entry() {
  local icon
  icon=$(dirname "$4")
  icon=${icon%/server}/icons/$(basename "$1" .desktop).png
  mkdir -p "$(dirname "$1")" "$(dirname "$icon")"
  QT_QPA_PLATFORM=offscreen "$4" --write-icon "$icon" >/dev/null 2>&1 || rm -f "$icon"
  {
    printf '[Desktop Entry]\nType=Application\nVersion=1.0\nName=%s\nName[zh_CN]=%s\n' "$2" "$3"
    [ -f "$icon" ] && printf 'Icon=%s\n' "$icon"
    printf 'Exec=env %s %s\n' "$(skev_exec_arg "ODBCINI=$5")" "$(skev_exec_arg "$4")"
    printf 'Path=%s\nTerminal=false\nCategories=Office;\n' "$(dirname "$4")"
  } > "$1.tmp"
  mv "$1.tmp" "$1"
}

# skev_write_desktop_entries INST ODBCINI [client]: the client's entry and, but
# for a workstation (client), the server program's entry and its autostart
# entry; the programs read the data source from ODBCINI.
skev_write_desktop_entries() {
  local apps auto odbcini
  apps=$(skev_applications_dir) auto=$(skev_autostart_dir) odbcini=$(realpath -m "$2")
  skev_desktop_entry "$apps/skev-client.desktop" "公司TovrikV5.0 Client" "公司Tovrik_客户端" "$1/Skev_Client" "$odbcini"
  [ "${3:-}" = client ] && return 0
  skev_desktop_entry "$apps/skev-server.desktop" "公司TovrikV5.0 Server" "公司Tovrik_服务端" "$1/server/Skev_Server" \
    "$odbcini"
  skev_desktop_entry "$auto/skev-server.desktop" "公司TovrikV5.0 Server" "公司Tovrik_服务端" "$1/server/Skev_Server" \
    "$odbcini"
}

skev_remove_desktop_entries() {
  rm -f "$(skev_applications_dir)/skev-client.desktop" "$(skev_applications_dir)/skev-server.desktop" \
    "$(skev_autostart_dir)/skev-server.desktop"
}
