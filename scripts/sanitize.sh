#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds TOLVA with sanitizers and runs its tests under them; too slow for CI, run it by hand.
#
#   bash scripts/sanitize.sh          # both, one after the other
#   bash scripts/sanitize.sh asan     # AddressSanitizer + UndefinedBehaviorSanitizer, every test,
#                                     # the hosted ones too (build-asan)
#   bash scripts/sanitize.sh tsan     # ThreadSanitizer, the unit and tool tests (build-tsan)
#
# Any report fails the test it happens in, a leak too. TOLVA_JOBS sets the parallel jobs (default:
# all cores); TOLVA_SANITIZE_LEAKS=0 turns the leak check off. Extra arguments go to ctest (-R, -E, ...).
set -euo pipefail
cd "$(dirname "$0")/.."

what="${1:-all}"
[ $# -gt 0 ] && shift
jobs="${TOLVA_JOBS:-$(nproc)}"
passed=()
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

configure_and_build () {
    local dir="$1" sanitizers="$2" extra="$3"
    shift 3
    local flags="-fsanitize=$sanitizers -fno-omit-frame-pointer${extra:+ $extra}"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVA_BUILD_BENCH=OFF "${launcher[@]}" \
        "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" \
        "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=$sanitizers" "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=$sanitizers" \
        "-DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=$sanitizers"
    cmake --build "$dir" --parallel "$jobs" "$@"
}

run_tests () {
    local dir="$1"
    shift
    xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" bash scripts/with-window-manager-atoms.sh \
        ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" "$@"
}

# float-cast-overflow is undefined behaviour that -fsanitize=undefined leaves out in GCC.
if [ "$what" = all ] || [ "$what" = asan ]; then
    configure_and_build build-asan address,undefined,float-cast-overflow \
        "-fno-sanitize-recover=undefined,float-cast-overflow"
    # No leak is suppressed: the hosted LV2 tests scan once, so the LV2 host library inside the
    # framework neither loads the machine's plug-in classes twice nor replaces its search path.
    ASAN_OPTIONS="detect_leaks=${TOLVA_SANITIZE_LEAKS:-1}" \
    UBSAN_OPTIONS="print_stacktrace=1" \
        run_tests build-asan "$@"
    passed+=("AddressSanitizer + UndefinedBehaviorSanitizer")
fi

if [ "$what" = all ] || [ "$what" = tsan ]; then
    configure_and_build build-tsan thread "" --target tolva_tests tolva_tool_tests tolva
    # The standalone app's own tests drive it at a person's pace, which the app slowed down by
    # ThreadSanitizer cannot always keep up with (a menu misses a click); the AddressSanitizer run
    # drives it, and its signal handling is tested here in QuitSignals. ThreadSanitizer also holds a
    # signal back until the thread it was sent to next calls into its runtime, so a signal sent to a
    # thread of the tool that is busy rendering arrives seconds late: the tool's own signal test runs in
    # the AddressSanitizer half, and the scope's rules are tested here in InterruptScope's other tests.
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
        run_tests build-tsan -E "tolva_host_tests|LV2Metadata|Standalone[.]|InterruptScope[.]EveryCommandEnds" "$@"
    passed+=("ThreadSanitizer")
fi

# The closing note: what passed, and on a machine with which other LV2 plug-ins, since the hosted
# tests must not depend on them.
others=$(for folder in "$HOME/.lv2" /usr/local/lib/lv2 /usr/lib/lv2 /usr/lib64/lv2 /usr/local/lib64/lv2; do
             ls -d "$folder"/*.lv2 2> /dev/null || true
         done | { grep -v '/TOLVA\.lv2$' || true; } | xargs -r -n1 basename | sort -u | tr '\n' ' ' | sed 's/ $//')
echo "sanitize: passed: $(IFS=,; echo "${passed[*]}" | sed 's/,/, /g'); other LV2 bundles on this machine: ${others:-none}"
