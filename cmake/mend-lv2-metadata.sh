#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Run after the framework writes the LV2 bundle's descriptions, to mend what it gets wrong, so that
# they say what TOLVA is and hold nothing the LV2 vocabularies do not allow:
# - it always declares a plain lv2:Plugin; hosts sort plug-ins by class, so TOLVA is declared a
#   distortion plug-in; and it gives the plug-in a maintainer and a release, which only a
#   doap:Project has, so the plug-in is declared one too;
# - it writes empty maintainer links, which hosts would resolve to the file itself;
# - it writes the scale points of a choice as fractions 0..1 although the parameter runs over the
#   choice's indices (0..4 for "model", 0..3 for "oversampling"), so a host's menu would show the
#   wrong entry and send the wrong index: the k-th point of such a parameter gets the value k;
# - it marks the choices and switches among the parameters with lv2:portProperty, which belongs to
#   ports only; no LV2 term says that of a parameter, so the marks go and the scale points stay (the
#   framework's own LV2 host is the one host that reads the marks: without them it shows those four
#   as plain numbers);
# - the UI lists ui:noUserResize, a feature, as extension data, and opts:interface, extension data,
#   as a feature: both go from the list they do not belong to (the editor is resizable, which the
#   UI's own ui:resize says, and it offers opts:interface as extension data already);
# - the factory programs' states hold the plug-in's "Program" key, which the plug-in reads back
#   when a host restores one of them, but nothing defines that key: the manifest defines it, under
#   the same URI, next to the programs.
# Each rule checks that it finds the framework's lines as it knows them: if the framework ever
# writes them in another shape, the build stops here instead of installing half-mended descriptions.
# Usage: mend-lv2-metadata.sh path/to/TOLVA.lv2
set -eu
bundle="$1"

# mend FILE AWK-PROGRAM: runs the rules on FILE and replaces it only when every rule is satisfied.
mend() {
    [ -f "$1" ] || { echo "mend-lv2-metadata: no LV2 description at $1" >&2; exit 1; }
    if ! awk -v file="$1" "$2" "$1" > "$1.tmp"; then
        rm -f "$1.tmp"
        echo "mend-lv2-metadata: $1 is not in the shape the framework used to write; nothing was changed" >&2
        exit 1
    fi
    mv "$1.tmp" "$1"
}

# Shared by the rules below: fail (MESSAGE) reports and makes awk exit non-zero at its end.
common='
    function fail(message) { print file ": " message > "/dev/stderr"; failed = 1 }
'

mend "$bundle/manifest.ttl" "$common"'
    /^@prefix rdfs: /                 { print; print "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> ."; prefixes++; next }
    /^\ta lv2:Plugin ;$/              { print "\ta lv2:Plugin, lv2:DistortionPlugin ;"; plugins++; next }
    /state:state/ {
        if ($0 !~ /^\tstate:state \[ <[^>]*> "[0-9]+"\^\^xsd:int ; \] \.$/) { fail("a program state of another shape: " $0); next }
        key = $0
        sub (/^\tstate:state \[ </, "", key)
        sub (/>.*$/, "", key)
        if (program != "" && key != program) fail("programs with two keys: " program " and " key)
        program = key
        programs++
    }
                                      { print }
    END {
        if (prefixes != 1) fail("expected one rdfs prefix, found " prefixes + 0)
        if (plugins != 1) fail("expected one plug-in declared as a plain lv2:Plugin, found " plugins + 0)
        if (programs < 1) fail("no program states")
        if (failed) exit 1
        print "<" program ">"
        print "\ta rdf:Property ;"
        print "\trdfs:label \"program\" ;"
        print "\trdfs:comment \"The index of the factory program a preset recalls.\" ;"
        print "\trdfs:range xsd:int ."
    }
'

mend "$bundle/dsp.ttl" "$common"'
    /^\ta lv2:Plugin ;$/              { print "\ta lv2:Plugin, lv2:DistortionPlugin, doap:Project ;"; plugins++; next }
    /^\t\tfoaf:(homepage|mbox) <> ;$/ { next }
    /^[^ \t]/                         { subject = $1; maximum = 0; point = 0 }
    /lv2:maximum/                     { maximum = $2 + 0 }
    /rdf:value/ && maximum > 1        { sub (/rdf:value [^ ;]+/, "rdf:value " point++) }
    /lv2:portProperty/ && subject ~ /^plug:/ {
        if ($0 ~ /^\tlv2:portProperty lv2:enumeration (, lv2:toggled )?;$/) { marks++; next }
        fail("a parameter with port properties of another shape: " subject ": " $0)
    }
                                      { print }
    END {
        if (plugins != 1) fail("expected one plug-in declared as a plain lv2:Plugin, found " plugins + 0)
        if (marks < 1) fail("no choices or switches marked among the parameters")
        if (failed) exit 1
    }
'

mend "$bundle/ui.ttl" "$common"'
    /^\t[a-z0-9]+:[a-zA-Z]+$/          { list = $1 }
    /^$/                              { list = "" }
    list == "lv2:extensionData" && /^\t\tui:noUserResize ,$/ { dropped["extension data ui:noUserResize"]++; next }
    list == "lv2:optionalFeature" && /^\t\topts:interface ,$/ { dropped["feature opts:interface"]++; next }
                                      { print }
    END {
        if (dropped["extension data ui:noUserResize"] != 1) fail("ui:noUserResize is not listed once as extension data")
        if (dropped["feature opts:interface"] != 1) fail("opts:interface is not listed once as an optional feature")
        if (failed) exit 1
    }
'
