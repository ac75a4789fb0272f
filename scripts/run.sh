#!/usr/bin/env bash
# Sets up, builds and starts the configurator on its built-in demonstration: a simulated tracker on a
# local TCP relay (see scripts/demo.sh). Arguments go to the configurator.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec bash scripts/demo.sh build "$@"
