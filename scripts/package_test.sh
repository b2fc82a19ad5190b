#!/bin/sh
# The Debian package, tested as a sysop meets it (ctest runs this as the
# test "debian_package"): `cpack -G DEB` builds it from the release build;
# `dpkg-deb --contents` holds what docs/sysop-guide.md says it installs;
# lintian reports no error; and the programs, unpacked with dpkg-deb -x
# into a temporary root, make and run a fresh data directory with
# `axsysop init`. Exits 77 (skipped) when dpkg-deb, cpack or lintian is
# missing.
#   scripts/package_test.sh <build directory> <source directory>
set -eu
BUILD=$1
SRC=$2
for tool in dpkg-deb lintian cpack; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (Debian: apt-get install dpkg lintian cmake)"
    exit 77
  fi
done
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# The BBS user (nobody here) reaches the unpacked programs, as it would /usr/lib/astrarch.
chmod 755 "$WORK"
fail() { echo "FAILED: $*"; exit 1; }

cpack -G DEB -B "$WORK/pkg" --config "$BUILD/CPackConfig.cmake" >"$WORK/cpack.log" 2>&1 || { cat "$WORK/cpack.log"; fail "cpack"; }
DEB=$(ls "$WORK"/pkg/astrarch_*.deb)
dpkg-deb --contents "$DEB" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' >"$WORK/contents"

# What the sysop's guide lists under "The Debian package", one path a line.
sed -n '/^<!-- package contents -->$/,/^<!-- end of package contents -->$/p' "$SRC/docs/sysop-guide.md" |
  grep '^    /' | awk '{print $1}' >"$WORK/documented"
[ -s "$WORK/documented" ] || fail "docs/sysop-guide.md lists no package contents"
while read -r path; do
  grep -qx "$path" "$WORK/contents" || fail "the package lacks $path, which the guide lists"
done <"$WORK/documented"
# ... and the package holds nothing the guide does not list (directories aside).
dpkg-deb --contents "$DEB" | grep -v '^d' | awk '{print $6}' | sed 's|^\./|/|' | while read -r path; do
  grep -qx "$path" "$WORK/documented" || fail "the package holds $path, which the guide does not list"
done

lintian --tag-display-limit 0 "$DEB" >"$WORK/lintian.txt" 2>&1 || true
cat "$WORK/lintian.txt"
if grep -q '^E:' "$WORK/lintian.txt"; then fail "lintian reports errors"; fi

# The programs from the unpacked package, against a fresh data directory.
ROOT="$WORK/root"
dpkg-deb -x "$DEB" "$ROOT"
LIB="$ROOT/usr/lib/astrarch"
"$LIB/axsysop" --version | grep -q "axsysop (Astrarch)" || fail "axsysop --version"
for p in axbbs axdaily axleague; do
  "$LIB/$p" --help >"$WORK/help.txt" || fail "$p --help exits non-zero"
  grep -q "^Usage: $p" "$WORK/help.txt" || fail "$p --help prints no usage"
done
DATA="$WORK/data"
if [ "$(id -u)" = 0 ]; then USER_OPT="--user nobody"; else USER_OPT=""; fi
# shellcheck disable=SC2086
"$LIB/axsysop" init "$DATA" $USER_OPT >"$WORK/init.txt" || { cat "$WORK/init.txt"; fail "axsysop init"; }
for f in AXGAMES.DAT AXGUARD.LCK AXMAIN.INS AXGAME.INS AXINFO.DOC BBSNotes.Doc axbbs axdaily; do
  [ -e "$DATA/$f" ] || [ -L "$DATA/$f" ] || fail "init made no $f"
done
[ "$(stat -c %a "$DATA/AXGUARD.LCK")" = 660 ] || fail "AXGUARD.LCK is not 0660"
[ "$(readlink "$DATA/axbbs")" = "$LIB/axbbs" ] || fail "the door is not linked to the package's"
(cd "$DATA" && ./axdaily E) || fail "the night in the new directory"
grep -q "Astrarch Daily Event completed" "$DATA/AXDAILY.LOG" || fail "the night logged no end"
"$LIB/axsysop" --dir "$DATA" check >"$WORK/check.txt" || { cat "$WORK/check.txt"; fail "axsysop check finds problems in a fresh directory"; }
"$LIB/axsysop" --dir "$DATA" --json status | grep -q '"journal_pending":false' || fail "axsysop status"
# A caller plays in the door on its standard input and output.
(cd "$WORK" && { sleep 2; printf 1; sleep 2; printf x; sleep 2; printf q; sleep 3; } |
  timeout 60 "$DATA/axbbs" /C:1 /N:Pat_Package >"$WORK/door.txt" 2>&1) || fail "the door exits non-zero"
grep -q "Pat Package" "$DATA/AXPLAYER.LST" || fail "the door added no caller"
echo "debian_package: 1 passed, 0 failed"
