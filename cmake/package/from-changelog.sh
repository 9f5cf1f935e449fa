#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes what the package says about its releases out of CHANGELOG.md, so the changelog is written
# once. CHANGELOG.md holds one "## VERSION (YYYY-MM-DD)" heading per release, newest first, each
# followed by items that start with "- " and go on over lines indented by two spaces.
#
#   from-changelog.sh debian CHANGELOG.md VERSION "NAME <ADDRESS>" OUT
#       the Debian changelog of a native package (not compressed)
#   from-changelog.sh appstream CHANGELOG.md VERSION TEMPLATE OUT
#       the AppStream metainfo TEMPLATE with its line "@RELEASES@" replaced by the release list and
#       its lines starting with "#" (the template's own comments) left out
#
# Either fails when the newest release in CHANGELOG.md is not VERSION.
set -eu
format="$1" changelog="$2" version="$3" extra="$4" out="$5"

awk -v format="$format" -v version="$version" -v maintainer="$extra" '
    function flush() { if (text != "") { items[count, ++length_of[count]] = text; text = "" } }
    function xml(s) {
        gsub(/&/, "\\&amp;", s); gsub(/</, "\\&lt;", s); gsub(/>/, "\\&gt;", s); gsub(/"/, "\\&quot;", s)
        return s
    }
    # The text in lines of at most 80 columns, the first after "  * ", the others indented by four.
    function wrapped(s,    words, n, i, line, result) {
        n = split(s, words, " ")
        line = "  *"
        for (i = 1; i <= n; i++) {
            if (length(line) + 1 + length(words[i]) > 80 && line != "  *" && line != "   ") {
                result = result line "\n"
                line = "   "
            }
            line = line " " words[i]
        }
        return result line "\n"
    }
    /^## / {
        flush()
        if (!match($0, /^## [0-9][0-9.]* \([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\)$/)) {
            print "CHANGELOG.md: a release heading must read \"## VERSION (YYYY-MM-DD)\": " $0 > "/dev/stderr"
            exit 1
        }
        count++
        versions[count] = $2
        dates[count] = substr($3, 2, 10)
        next
    }
    count == 0 { next }
    /^- / { flush(); text = substr($0, 3); next }
    /^  [^ ]/ && text != "" { sub(/^ +/, ""); text = text " " $0; next }
    /^$/ { flush(); next }
    { print "CHANGELOG.md: not an item of release " versions[count] ": " $0 > "/dev/stderr"; exit 1 }
    END {
        flush()
        if (count == 0 || versions[1] != version) {
            print "CHANGELOG.md: the newest release is \"" versions[1] "\", not " version > "/dev/stderr"
            exit 1
        }
        # A Debian entry is signed at a time of day, each one later than the one before: noon UTC of
        # its date, or an hour after the release before when that came out the same day.
        for (r = count; r >= 1; r--) {
            command = "date -u -d \"" dates[r] " 12:00\" +%s"
            command | getline epoch
            close(command)
            if (r < count && epoch <= epochs[r + 1])
                epoch = epochs[r + 1] + 3600
            epochs[r] = epoch
        }
        for (r = 1; r <= count; r++) {
            if (format == "debian") {
                command = "LC_ALL=C date -u -R -d @" epochs[r]
                command | getline stamp
                close(command)
                printf "tolva (%s) unstable; urgency=medium\n\n", versions[r]
                for (i = 1; i <= length_of[r]; i++)
                    printf "%s", wrapped(items[r, i])
                printf "\n -- %s  %s\n", maintainer, stamp
                if (r < count)
                    printf "\n"
            } else {
                printf "    <release version=\"%s\" date=\"%s\">\n", versions[r], dates[r]
                printf "      <description>\n        <ul>\n"
                for (i = 1; i <= length_of[r]; i++)
                    printf "          <li>%s</li>\n", xml(items[r, i])
                printf "        </ul>\n      </description>\n    </release>\n"
            }
        }
    }
' "$changelog" > "$out.releases"

if [ "$format" = debian ]; then
    mv "$out.releases" "$out"
else
    awk -v releases="$out.releases" '
        /^#/ { next }
        $0 == "@RELEASES@" { while ((getline line < releases) > 0) print line; next }
        { print }
    ' "$extra" > "$out"
    rm -f "$out.releases"
fi
