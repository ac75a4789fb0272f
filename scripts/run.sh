#!/usr/bin/env bash
# Sets up, builds and starts the configurator on its built-in demonstration.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cd build/bin
exec ./velmora-configurator "$@"
