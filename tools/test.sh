#!/usr/bin/env bash
# Runs the whole test suite: installs what is missing, checks the format of the tracked C++
# sources (clang-format, where installed), builds build/ and the sanitizer build build-asan/
# (address and undefined behaviour) and runs CTest in both, and builds build-clang/ with clang,
# -Wall -Wextra -Werror (where clang is installed; its tests are built, not run).
#   tools/test.sh            everything
#   tools/test.sh --quick    the format check and build/ only
# Where clang with libFuzzer is installed, the station link's receive paths (the engine's server
# and the station client) are fuzzed for FUZZ_SECONDS (default 60) each, from their seed corpora.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$KESTRO_ROOT" || exit 1

quick=0
[ "${1:-}" = "--quick" ] && quick=1

kestro_ensure_packages || exit 1
# The stations' tests draw into images: no display is needed.
export QT_QPA_PLATFORM=offscreen

status=0
run_suite() {
    local dir="$1"
    shift
    echo "== build $dir"
    if ! kestro_build "$dir" "$@"; then
        echo "== $dir: build failed"
        status=1
        return
    fi
    echo "== test $dir"
    (cd "$dir" && ctest --output-on-failure -j "$(kestro_jobs)" --timeout 600) || status=1
}

# The tracked C++ sources as .clang-format lays them out; a difference fails the run.
check_format() {
    command -v clang-format >/dev/null || { echo "== format: clang-format not installed, skipped"; return; }
    if ! git -C "$KESTRO_ROOT" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        echo "== format: not a git checkout, skipped"
        return
    fi
    echo "== format (clang-format, check only)"
    local unformatted
    unformatted=$(cd "$KESTRO_ROOT" && git ls-files -z '*.cpp' '*.h' '*.c' |
        xargs -0 -n 50 clang-format --dry-run --Werror 2>&1 | grep -o '^[^ :]*:[0-9]*:[0-9]*: error' |
        cut -d: -f1 | sort -u)
    if [ -n "$unformatted" ]; then
        echo "== format: these files differ from clang-format's layout (clang-format -i FILE):"
        echo "$unformatted" | sed 's/^/   /'
        status=1
    fi
}

# Every warning of clang is an error here; the tests are built, not run.
clang_build() {
    command -v clang++ >/dev/null || { echo "== clang: not installed, skipped"; return; }
    echo "== build build-clang (clang, -Wall -Wextra -Werror)"
    if ! CC=clang CXX=clang++ kestro_build build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKESTRO_WERROR=ON; then
        echo "== build-clang: build failed (a warning is an error there)"
        status=1
    fi
}

check_format
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ $quick -eq 0 ]; then
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    export LSAN_OPTIONS="suppressions=$KESTRO_ROOT/tools/lsan.supp"
    run_suite build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRO_SANITIZE=ON -DKESTRO_BENCH=OFF
    clang_build
fi
# A short fuzz run of the link's receive paths and of the model files.
fuzz_link() {
    command -v clang++ >/dev/null || { echo "== fuzz: clang not installed, skipped"; return; }
    echo "== build build-fuzz (clang, libFuzzer)"
    if ! (CC=clang CXX=clang++ cmake -S "$KESTRO_ROOT" -B "$KESTRO_ROOT/build-fuzz" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRO_FUZZ=ON -DKESTRO_TESTS=OFF -DKESTRO_BENCH=OFF \
        >/dev/null && cmake --build "$KESTRO_ROOT/build-fuzz" -j "$(kestro_jobs)" \
        --target fuzz_server fuzz_client fuzz_plant); then
        echo "== fuzz: build failed"
        status=1
        return
    fi
    local work pids=() target
    work=$(mktemp -d)
    # The link's receive paths, and the model files of the demo plant (every family's reader).
    local -A corpus=([server]="$KESTRO_ROOT/link/tests/fuzz/corpus/server"
                     [client]="$KESTRO_ROOT/link/tests/fuzz/corpus/client"
                     [plant]="$KESTRO_ROOT/engine/core/tests/fuzz/corpus/plant")
    for target in server client plant; do
        mkdir -p "$work/$target"
        cp "${corpus[$target]}/"* "$work/$target/"
        "$KESTRO_ROOT/build-fuzz/fuzz/fuzz_$target" "$work/$target" -max_len=16384 -timeout=10 \
            -max_total_time="${FUZZ_SECONDS:-60}" -artifact_prefix="$work/$target-" \
            </dev/null >"$work/$target.log" 2>&1 &
        pids+=($!)
    done
    local i=0 failed=0
    for target in server client plant; do
        if wait "${pids[$i]}"; then
            echo "== fuzz $target: $(grep -o 'Done [0-9]* runs.*' "$work/$target.log" | tail -1)"
        else
            echo "== fuzz $target: FAILED"
            tail -40 "$work/$target.log"
            ls "$work"/$target-* 2>/dev/null
            failed=1
            status=1
        fi
        i=$((i + 1))
    done
    if [ $failed -eq 0 ]; then rm -rf "$work"; else echo "== fuzz inputs kept in $work"; fi
}
[ $quick -eq 0 ] && fuzz_link

exit $status
