#!/usr/bin/env bash
# Shared set-up of the project's scripts: Debian packages, configure and build.
# Sourced by tools/test.sh and tools/demo.sh; its functions can be run by hand as well:
#   source tools/setup.sh; kestro_build build

KESTRO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The stations' windows use Qt 6 Widgets and ship an English translation (Qt's linguist tools
# compile it); the read-outs want a CJK font (WenQuanYi Zen Hei).
KESTRO_PACKAGES=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev qt6-tools-dev qt6-l10n-tools fonts-wqy-zenhei)

# Installs the Debian packages that are missing: apt-get when root, else prints the sudo line.
kestro_ensure_packages() {
    local missing=()
    local p
    for p in "${KESTRO_PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
            DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" || return 1
    else
        echo "Missing Debian packages. Install them with:"
        echo "  sudo apt-get install -y ${missing[*]}"
        return 1
    fi
}

kestro_jobs() {
    local n
    n=$(nproc 2>/dev/null || echo 2)
    [ "$n" -gt 8 ] && n=8
    echo "$n"
}

# kestro_build DIR [cmake options...]: configures (Ninja) and builds everything in DIR.
kestro_build() {
    local dir="$1"
    shift
    cmake -S "$KESTRO_ROOT" -B "$KESTRO_ROOT/$dir" -G Ninja "$@" >/dev/null || return 1
    cmake --build "$KESTRO_ROOT/$dir" -j "$(kestro_jobs)" || return 1
}
