#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# What an LV2 host reads from the bundle's descriptions: TOLVA is a distortion plug-in of this
# release's version, the menus of "model" and "oversampling" offer each entry at its own index, and
# the descriptions validate against the LV2 vocabularies (scripts/validate-lv2.sh).
# Usage: check-lv2-metadata.sh path/to/TOLVA.lv2 VERSION
set -eu
here=$(dirname "$0")
dsp="$1/dsp.ttl"
version="$2"
failed=0

expect() {
    if [ "$2" != "$3" ]; then
        echo "FAILED: $1: expected '$3', got '$2'"
        failed=1
    else
        echo "ok: $1"
    fi
}

points() {
    awk -v id="plug:$1" '
        /^[^ \t]/  { inside = ($1 == id) }
        inside && /rdf:value/ { gsub (/[^0-9.]/, "", $2); printf "%s ", $2 }
    ' "$dsp"
}

expect "plug-in class" "$(grep -c 'a lv2:Plugin, lv2:DistortionPlugin[ ,]' "$dsp")" "1"
expect "release" "$(sed -n 's/^\t\tdoap:revision "\(.*\)" ;$/\1/p' "$dsp")" "$version"
# LV2 versions a plug-in by its minor and micro numbers: 1.1.0 is 1 and 0.
expect "minor and micro version" "$(sed -n 's/^\tlv2:\(minor\|micro\)Version \([0-9]*\) ;$/\2/p' "$dsp" | tr '\n' .)" \
    "$(echo "$version" | cut -d. -f2-3)."
expect "no empty maintainer links" "$(grep -c '<> ;' "$dsp" || true)" "0"
expect "model scale points" "$(points model)" "0 1 2 3 4 "
expect "oversampling scale points" "$(points oversampling)" "0 1 2 3 "
expect "bypass scale points" "$(points bypass)" "0 1 "
if sh "$here/../../scripts/validate-lv2.sh" "$1"; then
    echo "ok: no validation error"
else
    echo "FAILED: the descriptions do not validate"
    failed=1
fi
exit $failed
