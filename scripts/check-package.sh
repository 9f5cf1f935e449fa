#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from ./build (configured and built already) and checks it: its file
# list, its control fields, Debian's own checker (lintian: no error and no warning), its desktop
# entry, its software-centre entry, its manual pages and its LV2 descriptions (sord_validate
# against the LV2 vocabularies: no error). Where installing is allowed (root, or sudo without a
# password) it also installs the package, finds the plug-in and the pages as hosts and users do
# (lv2ls, tolva info, man), validates the installed LV2 descriptions, removes the package and checks
# that nothing is left behind.
# TOLVA_PACKAGE_INSTALL=no skips that part.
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
./usr/share/applications/audio.quarrin.tolva.desktop
./usr/share/doc/tolva/changelog.gz
./usr/share/doc/tolva/copyright
./usr/share/icons/hicolor/128x128/apps/audio.quarrin.tolva.png
./usr/share/icons/hicolor/256x256/apps/audio.quarrin.tolva.png
./usr/share/icons/hicolor/48x48/apps/audio.quarrin.tolva.png
./usr/share/man/man1/TOLVA.1.gz
./usr/share/man/man1/tolva.1.gz
./usr/share/metainfo/audio.quarrin.tolva.metainfo.xml"
listing=$(dpkg-deb --contents "$deb")
files=$(echo "$listing" | awk '$1 !~ /^d/ { print $6 }' | sort)
[ "$files" = "$expected_files" ] || fail "unexpected file list:
$files"
echo "$listing" | awk '{ print $6 }' | grep -v -e '^\./usr/' -e '^\./$' && fail "files outside /usr"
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
built_using=$(dpkg-query --show --showformat='${source:Package} (= ${source:Version})' juce-modules-source)
[ "$(field Built-Using)" = "$built_using" ] || fail "Built-Using is '$(field Built-Using)', not the JUCE it was built from, $built_using"
dpkg-deb --info "$deb" > /dev/null || fail "dpkg-deb cannot read its control archive"

# Debian's checker: errors and warnings fail, pedantic and informational tags are shown. It says
# "running with root privileges is not recommended" when run as root; that is all it says then.
lintian_log="$build/lintian.log"
lintian --pedantic --display-info --fail-on error,warning "$deb" > "$lintian_log" 2>&1 \
    || { cat "$lintian_log" >&2; fail "lintian finds errors or warnings"; }
grep -q '^[EW]: ' "$lintian_log" && { cat "$lintian_log" >&2; fail "lintian finds errors or warnings"; }
lintian_tags=$(grep -c '^[IPX]: ' "$lintian_log" || true)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb --extract "$deb" "$work/root"
share="$work/root/usr/share"
desktop-file-validate "$share/applications/audio.quarrin.tolva.desktop" || fail "bad desktop entry"
grep -q '^Exec=TOLVA$' "$share/applications/audio.quarrin.tolva.desktop" || fail "desktop entry does not start TOLVA"
grep -q '^Icon=audio.quarrin.tolva$' "$share/applications/audio.quarrin.tolva.desktop" || fail "desktop entry names no icon"
appstreamcli validate --no-net "$share/metainfo/audio.quarrin.tolva.metainfo.xml" > "$work/appstream.log" 2>&1 \
    || { cat "$work/appstream.log" >&2; fail "appstreamcli finds errors or warnings in the metainfo"; }
grep -q "<release version=\"$version\"" "$share/metainfo/audio.quarrin.tolva.metainfo.xml" \
    || fail "the metainfo does not list release $version"
zcat "$share/doc/tolva/changelog.gz" | head -1 | grep -q "^tolva ($version) " || fail "the changelog does not begin with $version"
head -1 "$share/doc/tolva/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
    || fail "the copyright file is not in the machine-readable format"
missing=$(grep -v '^#' cmake/package/copyright.in | grep -v '@' | grep -vxF -f "$share/doc/tolva/copyright" || true)
[ -z "$missing" ] || fail "the copyright file lacks lines of its template:
$missing"

# Both manual pages render without a single warning, and tolva's names every command of its help.
for page in tolva TOLVA; do
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$share/man/man1/$page.1.gz" > "$work/$page.txt" 2> "$work/$page.warnings" \
        || fail "man cannot render $page(1)"
    [ ! -s "$work/$page.warnings" ] || { cat "$work/$page.warnings" >&2; fail "man warns about $page(1)"; }
done
for text in 'XDG_DATA_HOME/TOLVA/Presets' 'Exit status:' '130' 'EXAMPLES'; do
    grep -qF -- "$text" "$work/tolva.txt" || fail "tolva(1) does not mention $text"
done
for command in $("$build/tools/tolva" --help | sed -n '/^Commands:$/,/^$/s/^  \([a-z]\{1,\}\) .*/\1/p' | sort -u); do
    grep -Eq "^       $command( |\$)" "$work/tolva.txt" || fail "tolva(1) does not describe the command $command"
done

# The LV2 descriptions as packaged validate against the LV2 vocabularies.
bash scripts/validate-lv2.sh "$work/root/usr/lib/lv2/TOLVA.lv2" > "$work/validate.log" \
    || fail "the packaged LV2 descriptions do not validate"

echo "check-package: $deb: $(echo "$files" | wc -l) files, $(du -k "$deb" | cut -f1) KiB, Depends: $depends"
echo "check-package: lintian: no errors or warnings ($lintian_tags informational or pedantic tags, in $lintian_log)"
echo "check-package: LV2 descriptions: $(sed 's/^validate-lv2: [^ ]*: //' "$work/validate.log")"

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
bash scripts/validate-lv2.sh /usr/lib/lv2/TOLVA.lv2 > "$work/validate-installed.log" \
    || fail "the installed LV2 descriptions do not validate"
/usr/bin/tolva info | head -1 | grep -q "^TOLVA $version by Quarrin Industries" || fail "tolva info does not describe TOLVA $version"
[ -x /usr/bin/TOLVA ] || fail "/usr/bin/TOLVA is not there"
# A machine can tell dpkg to leave manual pages out (slim container images do); elsewhere man finds them.
if [ -e /usr/share/man/man1/tolva.1.gz ]; then
    for page in tolva TOLVA; do
        [ "$(man -w "$page" 2> /dev/null)" = "/usr/share/man/man1/$page.1.gz" ] || fail "man does not find $page(1)"
    done
else
    echo "check-package: dpkg leaves manual pages out on this machine; man not asked"
fi

$sudo dpkg --purge tolva > "$work/purge.log" 2>&1 || { cat "$work/purge.log" >&2; fail "dpkg --purge failed"; }
left=""
for path in $expected_files ./usr/lib/vst3/TOLVA.vst3 ./usr/lib/lv2/TOLVA.lv2 ./usr/share/doc/tolva; do
    [ ! -e "${path#.}" ] || left="$left ${path#.}"
done
[ -z "$left" ] || fail "left behind after removal:$left"
! dpkg-query -W -f='${Status}' tolva 2> /dev/null | grep -q "installed" || fail "dpkg still lists tolva"
system_lv2ls | grep -qxF "$uri" && fail "lv2ls still lists $uri"

echo "check-package: installed, found by lv2ls, tolva info and man, its LV2 descriptions valid, removed without a trace"
