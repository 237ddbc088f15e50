#!/usr/bin/env bash
# An installation made by an earlier version, brought up to date with the
# README's command: a package today's setup needs and the old one did not is
# installed (dpkg-query and apt-get are stand-ins on PATH), the build's
# progress is shown, the desktop entries come with the programs' Chinese names,
# their icons and the data source file the scripts wrote, and the server
# program's old log is no longer readable by others. HOME is not the account's
# home, so the programs find the data source only through the entries' ODBCINI.
set -euo pipefail
client=''
cleanup_more() { end_pid "$client"; }
FIXTURE_PREFIX=skev-up FIXTURE_PORT_OFFSET=100
# shellcheck source=installation_fixture.sh
. "$(dirname "${BASH_SOURCE[0]}")/installation_fixture.sh"
apps=$HOME/.local/share/applications autostart=$HOME/.config/autostart

bash "$root/scripts/run" --no-client > "$tmp/first.out" 2>&1 || fail "the first run failed: $(tail -n 20 "$tmp/first.out")"

# What the earlier version left: no desktop entries (its setup wrote none) and
# no record of them, Skev_Server's output beside the database's log, readable
# by all, and a package of today's setup missing.
rm -f "$apps"/skev-*.desktop "$autostart"/skev-*.desktop
rm -rf "$inst/icons"
sed -i '/^\[desktop\]$/,$d' "$inst/installation.ini"
printf 'ConnectLocalDb: connection failed\n' > "$inst/db/log/server.log"
chmod 644 "$inst/db/log/server.log"
mkdir -p "$tmp/bin"
cat > "$tmp/bin/dpkg-query" <<'SH'
#!/bin/sh
case " $* " in *" libmariadb-dev "*) exit 1 ;; esac
exec /usr/bin/dpkg-query "$@"
SH
printf '#!/bin/sh\necho "$*" >> "%s"\n' "$tmp/apt.log" > "$tmp/bin/apt-get"
printf '#!/bin/sh\nexec "$@"\n' > "$tmp/bin/sudo"
chmod 755 "$tmp/bin"/*

PATH=$tmp/bin:$PATH bash "$root/scripts/run" --no-client > "$tmp/up.out" 2>&1 ||
  fail "the upgrade failed: $(tail -n 20 "$tmp/up.out")"
grep -q "install .*libmariadb-dev" "$tmp/apt.log" 2>/dev/null ||
  fail "the missing package was not installed: $(cat "$tmp/apt.log" 2>/dev/null)"
grep -Eq '^(\[[0-9]+/[0-9]+\] |ninja: )' "$tmp/up.out" || fail "the build showed nothing: $(cat "$tmp/up.out")"

[ ! -e "$inst/db/log/server.log" ] || fail "the old log is still beside the database's"
[ "$(cat "$inst/log/server.log.1")" = "ConnectLocalDb: connection failed" ] || fail "the old log was not kept"
[ "$(stat -c %a "$inst/log/server.log.1")" = 600 ] || fail "the old log is readable by others"

# The entries: valid, named and drawn as the programs are, and starting them
# with the data source file the scripts wrote.
entry_value() { sed -n "s/^$2=//p" "$1" | head -n1; }
for f in "$apps/skev-client.desktop:公司Tovrik_客户端:skev-client" \
         "$apps/skev-server.desktop:公司Tovrik_服务端:skev-server" \
         "$autostart/skev-server.desktop:公司Tovrik_服务端:skev-server"; do
  IFS=: read -r file name icon <<< "$f"
  [ -f "$file" ] || fail "no entry $file after the upgrade"
  out=$(desktop-file-validate "$file" 2>&1) || fail "$file is not a valid entry: $out"
  [ "$(entry_value "$file" 'Name\[zh_CN\]')" = "$name" ] || fail "$file is not named $name: $(cat "$file")"
  [ "$(entry_value "$file" Icon)" = "$inst/icons/$icon.png" ] || fail "$file shows no icon of ours: $(cat "$file")"
  [ "$(identify -format '%m %wx%h' "$inst/icons/$icon.png")" = "PNG 64x64" ] || fail "$icon.png is not a 64 px picture"
  entry_value "$file" Exec | grep -qF "\"ODBCINI=$HOME/.odbc.ini\"" || fail "$file does not name the data source file"
done
cmp -s "$inst/icons/skev-client.png" "$inst/icons/skev-server.png" && fail "both programs show the same icon"

# The client's entry started as a desktop starts it: in its folder, with its
# Exec line. It connects at once, before its login window.
skev_installation_db "$inst"
[ "$(connections)" = 0 ] || fail "something else is connected already"
exec_line=$(entry_value "$apps/skev-client.desktop" Exec)
(cd "$(entry_value "$apps/skev-client.desktop" Path)" && eval "QT_QPA_PLATFORM=offscreen exec $exec_line") \
  > "$tmp/client.out" 2>&1 &
client=$!
wait_connections 1 || fail "the client of the entry did not connect: $(cat "$tmp/client.out")"
end_pid "$client"; client=''

# Removed entries stay removed on the next runs.
bash "$root/scripts/run" --remove-desktop-entries >/dev/null
bash "$root/scripts/run" --no-client > "$tmp/again.out" 2>&1 || fail "the next run failed: $(tail -n 20 "$tmp/again.out")"
[ ! -e "$apps/skev-client.desktop" ] || fail "removed entries came back"
echo "upgrade: the missing package installed, the entries written and valid, the old log moved"
