#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Run after the framework writes the LV2 bundle's descriptions, to mend what it gets wrong:
# - it always declares a plain lv2:Plugin; hosts sort plug-ins by class, so TOLVA is declared a
#   distortion plug-in;
# - it writes empty maintainer links, which hosts would resolve to the file itself;
# - it writes the scale points of a choice as fractions 0..1 although the port runs over the
#   choice's indices (0..4 for "model", 0..3 for "oversampling"), so a host's menu would show the
#   wrong entry and send the wrong index: the k-th point of such a port gets the value k.
# Usage: mend-lv2-metadata.sh path/to/TOLVA.lv2
set -eu
bundle="$1"

for ttl in "$bundle/manifest.ttl" "$bundle/dsp.ttl"; do
    [ -f "$ttl" ] || { echo "no LV2 description at $ttl" >&2; exit 1; }
    awk '
        /^\ta lv2:Plugin ;$/           { print "\ta lv2:Plugin, lv2:DistortionPlugin ;"; next }
        /^\t\tfoaf:(homepage|mbox) <> ;$/ { next }
        /^[^ \t]/                      { maximum = 0; point = 0 }
        /lv2:maximum/                  { maximum = $2 + 0 }
        /rdf:value/ && maximum > 1     { sub (/rdf:value [^ ;]+/, "rdf:value " point++) }
                                       { print }
    ' "$ttl" > "$ttl.tmp"
    mv "$ttl.tmp" "$ttl"
done
