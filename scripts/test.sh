#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: the plain build, then the same suite under
# AddressSanitizer + UndefinedBehaviorSanitizer, the threaded areas and the engine and end-to-end tests
# that drive them under ThreadSanitizer, and a bounded fuzz run. VELMORA_QUICK=1 runs the plain build
# only. Each stage prints its time.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage.sh
bash scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

plain() {
    bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    (cd build && ctest --output-on-failure -j "$jobs")
}
stage "plain build and suite" plain

if [ "${VELMORA_QUICK:-0}" = "1" ]; then exit 0; fi

# Sanitizer builds scale every test's time-out (cmake/VelmoraTest.cmake); the checks make sure they do.
asan() {
    bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug "-DVELMORA_SANITIZE=address;undefined" \
        -DVELMORA_BENCH=OFF
    check_selection build-asan '.' 900
    (cd build-asan && ctest --output-on-failure -j "$jobs")
}
stage "AddressSanitizer + UndefinedBehaviorSanitizer" asan

tsan_labels='link|sim|firmware|engine|e2e'
tsan() {
    if [ ! -f build-tsan/build.ninja ]; then
        cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=thread -DVELMORA_BENCH=OFF
    fi
    check_selection build-tsan "$tsan_labels" 1500
    # Only what this stage runs: the selected tests' targets (test name = target name) and what they need.
    local targets
    # Script checks (no target of their own) need nothing built.
    local known
    known=$(ninja -C build-tsan -t targets all | sed -n 's/^\([^:]*\): .*/\1/p')
    targets=$(cd build-tsan && ctest -N -L "$tsan_labels" | sed -n 's/^ *Test *#[0-9]*: *//p' | grep -Fx "$known")
    # shellcheck disable=SC2086
    cmake --build build-tsan -j "$jobs" --target $targets
    (cd build-tsan && ctest --output-on-failure -j "$jobs" -L "$tsan_labels")
}
stage "ThreadSanitizer (links, simulator, firmware, engine, end to end)" tsan

stage "fuzzing" bash scripts/fuzz.sh 60
