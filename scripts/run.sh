#!/usr/bin/env bash
# Sets up, builds and starts the configurator on its built-in demonstration: a simulated tracker on a
# local TCP relay (see scripts/demo.sh). Arguments go to the configurator.
set -euo pipefail
cd "$(dirname "$0")/.."
# The configurator is a window: without a display Qt can only abort.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are unset): run it in a desktop session, or as: xvfb-run -a bash scripts/run.sh" >&2
    exit 1
fi
if [ "${VELMORA_RUN_CHECK_ONLY:-0}" = "1" ]; then exit 0; fi
bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec bash scripts/demo.sh build "$@"
