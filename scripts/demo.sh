#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up a fresh machine, builds TOLVA, installs the plug-ins where Linux hosts look for them
# (~/.vst3, ~/.lv2) and the programs into ~/.local/bin, then renders a demo through each factory
# preset and takes a snapshot of the editor, all into ./demo.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh
cmake --install build > /dev/null

tolva="$HOME/.local/bin/tolva"
demo="$PWD/demo"
mkdir -p "$demo"

"$tolva" info
echo

"$tolva" demo "$demo/input.wav"
presets=("Warm Toast" "Crispy Tape" "Deep Fry" "Fuzz Pedal" "Bit Burn")
for preset in "${presets[@]}"; do
    name=$(echo "$preset" | tr '[:upper:] ' '[:lower:]-')
    "$tolva" render "$demo/input.wav" "$demo/$name.wav" --preset "$preset"
done
"$tolva" snapshot "$demo/editor.png" --preset "Deep Fry"

echo
echo "Installed:"
echo "  VST3 plug-in     $HOME/.vst3/TOLVA.vst3"
echo "  LV2 plug-in      $HOME/.lv2/TOLVA.lv2"
echo "  Standalone app   $HOME/.local/bin/TOLVA"
echo "  Command line     $tolva"
echo "Demo:"
for file in "$demo"/*; do
    echo "  $file"
done
case ":$PATH:" in
    *":$HOME/.local/bin:"*) ;;
    *) echo "(Add $HOME/.local/bin to your PATH to run TOLVA and tolva by name.)" ;;
esac
