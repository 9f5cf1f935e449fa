#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A bare Xvfb has no window manager, so the WM_STATE and WM_PROTOCOLS atoms that JUCE's windows
# look up do not exist yet; setting them once on the root window creates them. Then runs "$@".
set -euo pipefail
if [ -n "${DISPLAY:-}" ] && command -v xprop >/dev/null; then
    xprop -root -f WM_STATE 32c -set WM_STATE 0 >/dev/null 2>&1 || true
    xprop -root -f WM_PROTOCOLS 32a -set WM_PROTOCOLS WM_DELETE_WINDOW >/dev/null 2>&1 || true
fi
exec "$@"
