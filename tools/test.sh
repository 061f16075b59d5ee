#!/usr/bin/env bash
# Installs what is needed, builds everything with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-dependencies.sh --tests
build_dir="${ORVEL_TEST_BUILD_DIR:-build/test}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVEL_WARNINGS_AS_ERRORS=ON \
  -DORVEL_BUILD_TESTS=ON -DORVEL_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build_dir" --parallel
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" --timeout 600
