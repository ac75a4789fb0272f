#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: the plain build, then the same suite under
# AddressSanitizer + UndefinedBehaviorSanitizer, the threaded areas under ThreadSanitizer, and a
# bounded fuzz run. VELMORA_QUICK=1 runs the plain build only.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

echo "== plain build"
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd build && ctest --output-on-failure -j "$jobs" --timeout 600)

if [ "${VELMORA_QUICK:-0}" = "1" ]; then exit 0; fi

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug "-DVELMORA_SANITIZE=address;undefined" -DVELMORA_BENCH=OFF
(cd build-asan && ctest --output-on-failure -j "$jobs" --timeout 900)

echo "== ThreadSanitizer (links, engine, simulator, firmware, end to end)"
bash scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=thread -DVELMORA_BENCH=OFF
(cd build-tsan && ctest --output-on-failure -j "$jobs" --timeout 900 -L 'link|engine|sim|firmware|e2e|tsan')

echo "== fuzzing"
bash scripts/fuzz.sh 60
