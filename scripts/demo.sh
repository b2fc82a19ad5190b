#!/bin/sh
# Builds Astrarch (release, into build/) and plays the daily event on a
# ready-made demo directory, ./demo: four callers in an open game, which the
# first night marks READY and the second starts; fleets are then launched
# between the nights, as callers would launch them in the door, until the
# game is under way with fleets in flight. Shows the daily log and the last
# section of the game's turn log, then opens the door in local mode for the
# sysop, who plays in the game in progress as Ada Lovelace (game 2 is open
# and waiting for players). Without a terminal the door step is skipped.
#
#   scripts/demo.sh            (AXSEED=n picks the run's random draws; NIGHTS=n;
#                               DOOR=0 skips the door)
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${BUILD_DIR:-$ROOT/build}
JOBS=${JOBS:-$(nproc)}
NIGHTS=${NIGHTS:-12}
export AXSEED=${AXSEED:-1}

echo "== building (release) into $BUILD"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
targets="axdaily axbbs axsysop axdemo"
# axleague is built where Nettle and zstd are (its target exists then).
if cmake --build "$BUILD" --target help 2>/dev/null | grep -q '\baxleague\b'; then targets="$targets axleague"; fi
cmake --build "$BUILD" -j"$JOBS" --target $targets

echo "== demo directory $ROOT/demo"
rm -rf "$ROOT/demo"
mkdir -p "$ROOT/demo"
cd "$ROOT/demo"
"$BUILD/tools/axdemo" setup
# The door finds its files in its own directory: link the programs in, as a
# sysop would install them, and add the instruction pages and the notes.
for prog in axbbs axdaily axleague axsysop; do
  if [ -x "$BUILD/$prog" ]; then ln -s "$BUILD/$prog" "$prog"; fi
done
cp "$ROOT/data/AXMAIN.INS" "$ROOT/data/AXGAME.INS" "$ROOT/data/AXINFO.DOC" "$ROOT/data/BBSNotes.Doc" .

night=1
while [ "$night" -le "$NIGHTS" ]; do
  if [ "$night" -gt 2 ]; then
    "$BUILD/tools/axdemo" launch
  fi
  echo "-- night $night: axdaily E"
  AXSEED=$((AXSEED + night)) ./axdaily E
  night=$((night + 1))
done

echo
echo "== AXDAILY.LOG"
tr -d '\r' < AXDAILY.LOG
echo "== AXGAME1.LOG, last turn (as the door's log viewer shows it, without colours)"
# Each markup line is a colour prefix of three characters, the third "1"
# when the screen line ends there.
tr -d '\r' < AXGAME1.LOG | awk '
  /^---/ { section = "Turn " substr($0, 4) "\n"; line = ""; next }
  { line = line substr($0, 4); if (substr($0, 3, 1) == "1") { section = section line "\n"; line = "" } }
  END { printf "%s%s", section, line }'
echo "== axsysop status"
./axsysop status
echo "== files in $ROOT/demo"
ls -l

if [ "${DOOR:-1}" != 0 ] && [ -t 0 ] && [ -t 1 ]; then
  echo
  echo "== the door, in local mode: you are Fleet Admiral Ada Lovelace (Q leaves)"
  printf "Press Enter to start... "
  read -r _
  exec ./axbbs /N:Ada_Lovelace
else
  echo
  echo "To play: cd demo && ./axbbs /N:Ada_Lovelace   (local mode, on a terminal)"
fi
