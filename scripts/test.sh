#!/bin/sh
# Builds and runs every test: installs what the tests need, then the release
# build with its tests, then the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then a short run of each fuzz target.
set -eu
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}

need=""
pkg-config --exists vterm 2>/dev/null || need="$need libvterm-dev"
command -v pkg-config >/dev/null || need="$need pkg-config"
command -v tmux >/dev/null || need="$need tmux"
pkg-config --exists nettle 2>/dev/null || need="$need nettle-dev"
[ -f /usr/include/openssl/hmac.h ] || need="$need libssl-dev"
pkg-config --exists libzstd 2>/dev/null || need="$need libzstd-dev"
[ -x /usr/sbin/binkd ] || command -v binkd >/dev/null || need="$need binkd"
# The Debian package's test: lintian, and dpkg-shlibdeps (dpkg-dev) for its dependencies.
command -v lintian >/dev/null || need="$need lintian"
command -v dpkg-shlibdeps >/dev/null || need="$need dpkg-dev"
# The web pages' browser test: Chromium (headless) and Node.js for Playwright.
command -v chromium >/dev/null || need="$need chromium"
command -v node >/dev/null || need="$need nodejs"
command -v npm >/dev/null || need="$need npm"
if [ -n "$need" ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get install -y $need || { apt-get update && apt-get install -y $need; }
  else
    sudo apt-get install -y $need || { sudo apt-get update && sudo apt-get install -y $need; }
  fi
fi

echo "== playwright-core for the browser test (testing/browser)"
(cd testing/browser && npm ci --no-audit --no-fund --loglevel=error)

echo "== release build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$JOBS"
(cd build && ctest --output-on-failure -j"$JOBS")

echo "== the programs without GoogleTest (as on a sysop's machine)"
cmake -S . -B build-nogtest -DCMAKE_BUILD_TYPE=Release -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DAX_BENCH=OFF | grep "the tests are off"
cmake --build build-nogtest -j"$JOBS" --target axbbs axdaily axleague axsysop

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DAX_SANITIZE=ON -DAX_BENCH=OFF >/dev/null
cmake --build build-asan -j"$JOBS"
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j"$JOBS")

if [ -x scripts/fuzz.sh ]; then
  echo "== fuzz targets, short runs"
  scripts/fuzz.sh 20
fi
echo "== all tests passed"
