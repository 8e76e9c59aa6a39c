#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Orvanta and runs the whole test suite: the normal
# build (core, editor window and end-to-end tests, the layer, format and clang-tidy checks), a
# second build of the core tests with AddressSanitizer and UndefinedBehaviorSanitizer, and a
# third one with ThreadSanitizer of the test programs that run the second threads (the arena's
# page faulter, the settings writer). Compiler warnings are errors in every build.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh

jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DORVANTA_SANITIZE=ON -DORVANTA_GUI=OFF -DORVANTA_BENCH=OFF -DORVANTA_WERROR=ON
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

# platform_test drives the page faulter itself, foundation_test a large arena that starts it,
# files_test saves of many blocks, which start the settings writer's thread, session_test the
# search made beside the window.
tsan_tests=(platform_test foundation_test files_test session_test)
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVANTA_TSAN=ON -DORVANTA_GUI=OFF -DORVANTA_BENCH=OFF -DORVANTA_WERROR=ON
cmake --build build-tsan -j "$jobs" --target "${tsan_tests[@]}"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs" \
    -R "^($(IFS='|'; echo "${tsan_tests[*]}"))\\."
