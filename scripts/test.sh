#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up a fresh machine, builds everything and runs every test. Tests that open windows get a
# virtual X server. Last, the Debian package is built and checked (installed and removed again
# where that is allowed); it runs after the tests, since an installed TOLVA.lv2 would shadow the
# bundle the hosted tests load.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh

jobs="${TOLVA_JOBS:-$(nproc)}"
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
    bash scripts/with-window-manager-atoms.sh \
    ctest --test-dir build --output-on-failure --parallel "$jobs"

bash scripts/check-package.sh build
