#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from ./build (configured and built already) and checks it: its file
# list, its control fields and its desktop entry. Where installing is allowed (root, or sudo without
# a password) it also installs the package, finds the plug-in as hosts and users do (lv2ls, tolva
# info), removes it and checks that nothing is left behind. TOLVA_PACKAGE_INSTALL=no skips that part.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build}"
uri="https://quarrin.audio/plugins/tolva"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/tolva_${version}_amd64.deb"

fail() {
    echo "check-package: $*" >&2
    exit 1
}

rm -f "$deb"
cmake --build "$build" --target package > "$build/package.log" 2>&1 || { cat "$build/package.log" >&2; fail "cpack failed"; }
[ -f "$deb" ] || fail "no $deb was made"

# The files: exactly these, nothing outside /usr, the programs and plug-ins executable.
expected_files="./usr/bin/TOLVA
./usr/bin/tolva
./usr/lib/lv2/TOLVA.lv2/dsp.ttl
./usr/lib/lv2/TOLVA.lv2/libTOLVA.so
./usr/lib/lv2/TOLVA.lv2/manifest.ttl
./usr/lib/lv2/TOLVA.lv2/ui.ttl
./usr/lib/vst3/TOLVA.vst3/Contents/x86_64-linux/TOLVA.so
./usr/share/applications/audio.quarrin.tolva.desktop"
listing=$(dpkg-deb --contents "$deb")
files=$(echo "$listing" | awk '$1 !~ /^d/ { print $6 }' | sort)
[ "$files" = "$expected_files" ] || fail "unexpected file list:
$files"
echo "$listing" | awk '{ print $6 }' | grep -v '^\./usr/' && fail "files outside /usr"
for program in ./usr/bin/TOLVA ./usr/bin/tolva ./usr/lib/vst3/TOLVA.vst3/Contents/x86_64-linux/TOLVA.so; do
    echo "$listing" | awk -v f="$program" '$6 == f { print $1 }' | grep -q '^-rwxr-xr-x$' || fail "$program is not 0755"
done

# The control fields: what apt and dpkg show, the dependencies read off the binaries.
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = "tolva" ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version), not $version"
[ "$(field Architecture)" = "amd64" ] || fail "Architecture is $(field Architecture)"
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "no Maintainer or Description"
depends=$(field Depends)
depends_names=$(echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//')
for library in libc6 libstdc++6 libfreetype6 libasound2 libx11-6; do
    echo "$depends_names" | grep -qxF "$library" || fail "Depends lacks $library: $depends"
done
dpkg-deb --info "$deb" > /dev/null || fail "dpkg-deb cannot read its control archive"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb --extract "$deb" "$work/root"
if command -v desktop-file-validate > /dev/null; then
    desktop-file-validate "$work/root/usr/share/applications/audio.quarrin.tolva.desktop" || fail "bad desktop entry"
fi
grep -q '^Exec=TOLVA$' "$work/root/usr/share/applications/audio.quarrin.tolva.desktop" || fail "desktop entry does not start TOLVA"

echo "check-package: $deb: $(echo "$files" | wc -l) files, Depends: $depends"

# Installing, where that is allowed and would not disturb an existing installation.
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo > /dev/null && sudo -n true 2> /dev/null; then
        sudo="sudo -n"
    else
        echo "check-package: not root and no password-less sudo: install check skipped"
        exit 0
    fi
fi
if [ "${TOLVA_PACKAGE_INSTALL:-yes}" = "no" ]; then
    echo "check-package: TOLVA_PACKAGE_INSTALL=no: install check skipped"
    exit 0
fi
if dpkg-query -W -f='${Status}' tolva 2> /dev/null | grep -q "installed"; then
    echo "check-package: a tolva package is installed already; install check skipped to leave it alone"
    exit 0
fi
for path in $expected_files; do
    [ ! -e "${path#.}" ] || { echo "check-package: ${path#.} exists already; install check skipped"; exit 0; }
done

cleanup() {
    $sudo dpkg --purge tolva > /dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

# lv2ls looks only where the package installs: a copy in the user's ~/.lv2 (scripts/demo.sh puts one
# there) is not the package's, and must neither find it nor outlive its removal.
system_lv2ls() { LV2_PATH=/usr/lib/lv2 lv2ls; }

$sudo dpkg --install "$deb" > "$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "dpkg --install failed"; }
system_lv2ls | grep -qxF "$uri" || fail "lv2ls does not list $uri"
/usr/bin/tolva info | head -1 | grep -q "^TOLVA $version by Quarrin Industries" || fail "tolva info does not describe TOLVA $version"
[ -x /usr/bin/TOLVA ] || fail "/usr/bin/TOLVA is not there"

$sudo dpkg --purge tolva > "$work/purge.log" 2>&1 || { cat "$work/purge.log" >&2; fail "dpkg --purge failed"; }
left=""
for path in $expected_files ./usr/lib/vst3/TOLVA.vst3 ./usr/lib/lv2/TOLVA.lv2; do
    [ ! -e "${path#.}" ] || left="$left ${path#.}"
done
[ -z "$left" ] || fail "left behind after removal:$left"
! dpkg-query -W -f='${Status}' tolva 2> /dev/null | grep -q "installed" || fail "dpkg still lists tolva"
system_lv2ls | grep -qxF "$uri" && fail "lv2ls still lists $uri"

echo "check-package: installed, found by lv2ls and tolva info, removed without a trace"
