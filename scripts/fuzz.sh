#!/usr/bin/env bash
# fuzz.sh [seconds]: builds the libFuzzer targets with clang and runs each for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
if [ ! -d fuzz ] || ! ls fuzz/*.cpp >/dev/null 2>&1; then echo "no fuzz targets"; exit 0; fi
CC=clang CXX=clang++ bash scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=Debug -DVELMORA_FUZZ=ON -DVELMORA_BENCH=OFF
targets=(build-fuzz/bin/fuzz_*)
per=$(( secs / ${#targets[@]} )); [ "$per" -lt 10 ] && per=10
mkdir -p fuzz/artifacts
for t in "${targets[@]}"; do
    name=$(basename "$t")
    corpus=fuzz/corpus/${name#fuzz_}
    work=$(mktemp -d)
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
    echo "-- $name for ${per}s"
    ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp \
        "$t" -max_total_time="$per" -rss_limit_mb=2048 -timeout=10 -artifact_prefix=fuzz/artifacts/ "$work"
    rm -rf "$work"
done
