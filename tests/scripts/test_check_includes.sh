#!/usr/bin/env bash
# scripts/check-includes on a scratch tree of two libraries: each include
# that climbs out of a library's folder or reaches another folder's private
# headers is refused with its file and line, and no stamp is written; the
# includes the layers allow pass.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$tree/lib/a/sub" "$tree/lib/a/internal" "$tree/lib/b/internal"
# include text | refused?
cases=(
  '"../b/B.h"|yes'
  '"lib/a/../b/B.h"|yes'
  '<lib/a/../b/B.h>|yes'
  '"lib/b/internal/P.h"|yes'
  '"./../../x.h"|yes'
  '"lib/b/B.h"|no'
  '"lib/a/internal/P.h"|no'
  '"lib/a/sub/../A.h"|no'
  '<QString>|no'
)
for c in "${cases[@]}"; do
  inc=${c%|*} refused=${c#*|}
  rm -f "$tree"/lib/a/*.cpp "$tree/stamp"
  printf '#include "lib/a/A.h"\n\n  #  include %s\nint x;\n' "$inc" >"$tree/lib/a/A.cpp"
  out=$(bash "$root/scripts/check-includes" "$tree" "$tree/lib/a" "$tree/stamp" 2>&1)
  rc=$?
  if [ "$refused" = yes ]; then
    [ $rc -ne 0 ] || fail "$inc passed"
    [ ! -e "$tree/stamp" ] || fail "$inc: stamp written"
    grep -qF "lib/a/A.cpp:3: error: #  include $inc" <<<"$out" || fail "$inc: no file and line in: $out"
  else
    [ $rc -eq 0 ] || fail "$inc refused: $out"
    [ -e "$tree/stamp" ] || fail "$inc: no stamp"
  fi
done

# A file in a subfolder, and one private header reached from inside its folder.
printf '#include "../internal/P.h"\n' >"$tree/lib/a/sub/S.h"
bash "$root/scripts/check-includes" "$tree" "$tree/lib/a" "$tree/stamp" || fail "an include inside the folder refused"
echo "check-includes: ${#cases[@]} cases and a subfolder as expected"
