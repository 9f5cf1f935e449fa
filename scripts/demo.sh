#!/usr/bin/env bash
# Sets up a fresh machine, builds TOLVA, installs the plug-ins where Linux hosts look for them
# (~/.vst3, ~/.lv2) and the programs into ~/.local/bin, then shows what a host will see.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh
cmake --install build

tolva="$HOME/.local/bin/tolva"
if [ -x "$tolva" ]; then
    "$tolva" info
fi

echo
echo "Installed:"
echo "  VST3        $HOME/.vst3/TOLVA.vst3"
echo "  LV2         $HOME/.lv2/TOLVA.lv2"
echo "  Standalone  $HOME/.local/bin/TOLVA"
[ -x "$tolva" ] && echo "  Tool        $tolva"
exit 0
