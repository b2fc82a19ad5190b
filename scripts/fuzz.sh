#!/bin/sh
# Builds the libFuzzer targets (fuzz/*_fuzz.cc) with clang in build-fuzz
# (or $FUZZ_BUILD_DIR) and runs each for the given number of seconds (default
# 60), starting from the seeds in fuzz/seeds/<target>. New inputs found
# are kept in build-fuzz/corpus/<target>; a crash, or an input that takes
# over 10 seconds, leaves its input in build-fuzz and makes the script fail.
# Installs nothing: without clang it says so and succeeds.
set -eu
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
JOBS=${JOBS:-$(nproc)}
B=${FUZZ_BUILD_DIR:-build-fuzz}

if ! command -v clang++ >/dev/null 2>&1 || ! command -v clang >/dev/null 2>&1; then
  echo "fuzz: clang is not installed; the fuzz targets were not run"
  exit 0
fi

CC=clang CXX=clang++ cmake -S . -B "$B" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DAX_FUZZ=ON -DAX_TESTS=OFF -DAX_BENCH=OFF >/dev/null

targets=""
for src in fuzz/*_fuzz.cc; do
  targets="$targets $(basename "$src" .cc)"
done
cmake --build "$B" -j"$JOBS" --target $targets
B=$(cd "$B" && pwd)  # the targets work in a directory of their own

for t in $targets; do
  echo "== fuzz $t for ${SECONDS_EACH}s"
  corpus=$B/corpus/$t
  mkdir -p "$corpus"
  seeds=""
  [ -d "fuzz/seeds/$t" ] && seeds="$(pwd)/fuzz/seeds/$t"
  log=$B/$t.log
  if ! (cd "$B" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "./$t" -max_total_time="$SECONDS_EACH" -print_final_stats=1 -max_len=4096 \
          -timeout=10 -artifact_prefix="$B/" \
          "$corpus" ${seeds:+"$seeds"}) >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz: $t failed; its input is in $B (see $log)"
    exit 1
  fi
  grep -E "^stat::number_of_executed_units|^Done" "$log" || tail -n 3 "$log"
done
echo "== fuzz targets passed"
