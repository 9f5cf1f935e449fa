#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Validates LV2 bundles' descriptions with Debian's sord_validate (package sordi) against LV2's own
# vocabularies as lv2-dev installs them: every property must be defined, with a label, and hold only
# what its domain and range allow. Only those vocabularies are read besides each bundle's Turtle (not
# the other plug-ins under /usr/lib/lv2, whose faults are not ours, nor a copy of the bundle itself
# installed there), and each bundle is checked on its own.
# Any error or warning fails, and is shown.
# Usage: validate-lv2.sh path/to/TOLVA.lv2...
set -eu
[ $# -gt 0 ] || { echo "usage: validate-lv2.sh path/to/TOLVA.lv2..." >&2; exit 2; }

command -v sord_validate > /dev/null || { echo "validate-lv2: sord_validate is missing (Debian package sordi)" >&2; exit 1; }
vocabularies=$(dpkg-query --listfiles lv2-dev 2> /dev/null | grep '^/usr/lib/lv2/[^/]*\.lv2/[^/]*\.ttl$' | grep -v '/manifest\.ttl$' || true)
[ -n "$vocabularies" ] || { echo "validate-lv2: the LV2 vocabularies are missing (Debian package lv2-dev)" >&2; exit 1; }

failed=0
for bundle in "$@"; do
    # The vocabularies' paths hold no spaces, so they are split as words; the bundle's are not.
    # shellcheck disable=SC2086
    report=$(sord_validate $vocabularies "$bundle"/*.ttl 2>&1) || true
    if [ "$(printf '%s\n' "$report" | wc -l)" -eq 1 ] \
        && printf '%s\n' "$report" | grep -qx 'Found 0 errors among [0-9]* files (checked [0-9]* restrictions)'; then
        echo "validate-lv2: $bundle: $(printf '%s\n' "$report" | sed 's/^Found //')"
    else
        printf '%s\n' "$report" >&2
        echo "validate-lv2: $bundle does not validate" >&2
        failed=1
    fi
done
exit $failed
