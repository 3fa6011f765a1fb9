#!/usr/bin/env bash
# Runs the whole test suite: installs what is missing, builds build/ and the sanitizer build
# build-asan/ (address and undefined behaviour), and runs CTest in both.
#   tools/test.sh            both configurations
#   tools/test.sh --quick    build/ only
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

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ $quick -eq 0 ]; then
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    run_suite build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRO_SANITIZE=ON -DKESTRO_BENCH=OFF
fi
exit $status
