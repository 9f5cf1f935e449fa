#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures and builds TOLVA (plug-ins, tool, tests, benchmarks) in ./build.
set -euo pipefail
cd "$(dirname "$0")/.."

build_type="${TOLVA_BUILD_TYPE:-Release}"
jobs="${TOLVA_JOBS:-$(nproc)}"

cmake -S . -B build -DCMAKE_BUILD_TYPE="$build_type" "$@"
cmake --build build --parallel "$jobs"
