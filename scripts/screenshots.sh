#!/usr/bin/env bash
# Pictures of the window without hardware: builds velmora-screenshots and runs it under Xvfb against the
# simulated tracker. Usage: scripts/screenshots.sh [folder] [ru|en ...]   (default folder: screenshots/)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${BUILD_DIR:-$ROOT/build}"
OUT="$(realpath -m "${1:-$ROOT/screenshots}")"
shift || true
if [ ! -f "$BUILD/build.ninja" ] && [ ! -f "$BUILD/Makefile" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$BUILD" --target velmora-screenshots -j2
mkdir -p "$OUT"
cd "$BUILD/bin"
QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="*.debug=false" xvfb-run -a -s "-screen 0 1280x1024x24" ./velmora-screenshots "$OUT" "$@"
echo "Screenshots in $OUT"
