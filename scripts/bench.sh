#!/usr/bin/env bash
# Builds and runs every benchmark. Each prints ratios against a baseline measured in the same run, so
# the figures mean the same on a busy machine as on a quiet one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
export QT_QPA_PLATFORM=offscreen
cd build/bin
for b in bench_*; do
    [ -x "$b" ] || continue
    echo "== $b"
    "./$b"
done
