#!/usr/bin/env bash
# The main job: a training exercise on the demo plant.
# Builds everything and lays out a run folder (demo/run) as a trainee's machine holds it: the
# trainee station's exercise list tray.ini, bin/ (the programs), the engine's folder with the model
# (user/), the operator station's folder (station/) and a private working disk.
# - With a display: the trainee station starts exercise 0 (the engine hidden, the operator station
#   on its screens); the tray icon (or its window) stops the exercise and fetches the score sheet.
# - Without a display: the engine runs headless, this script plays the exercise's reference
#   start-up (user/startup.ctl) through the station link and prints the live values once a second.
# Settings: KESTRO_BUILD_DIR (default build), DEMO_PORT (default 8000), DEMO_SECONDS (without a
# display: stop after this many seconds; default: until Ctrl-C).
set -u
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$KESTRO_ROOT" || exit 1

kestro_ensure_packages || exit 1
build="${KESTRO_BUILD_DIR:-build}"
echo "== build"
kestro_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo || exit 1

port="${DEMO_PORT:-8000}"
run="$KESTRO_ROOT/demo/run"
rm -rf "$run"
mkdir -p "$run/drive-D" "$run/runtime" "$run/fieldview"
chmod 700 "$run/runtime"
cp -r "$KESTRO_ROOT/demo/plant/user" "$run/user"
cp -r "$KESTRO_ROOT/demo/station" "$run/station"
# The second exercise, the fired heater: its engine folder (model in user/) and station folder.
cp -r "$KESTRO_ROOT/demo/furnace" "$run/furnace"
# The third exercise, the methanol-water column: its engine folder and station folder.
cp -r "$KESTRO_ROOT/demo/column" "$run/column"
sed "s/ 8000/ $port/g" "$KESTRO_ROOT/demo/tray.ini" > "$run/tray.ini"
ln -s "$KESTRO_ROOT/$build/bin" "$run/bin"
export KESTRO_DRIVES="D=$run/drive-D"
export XDG_RUNTIME_DIR="$run/runtime"
cd "$run" || exit 1

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "== exercise 0 on the demo plant: the trainee station starts the engine and the operator"
    echo "   station. Stop it from the tray icon's menu (or the trainee station's window)."
    exec bin/vorlanta --start 0
fi

ctl() { bin/kestro-ctl --port "$port" "$@"; }

echo "== no display: the engine runs headless on port $port; the plant is started up from here"
bin/kestro --headless --quiet D1 "$port" &
engine=$!
player=
stop() {
    echo
    [ -n "$player" ] && kill "$player" 2>/dev/null
    echo "== closing the engine"
    bin/kestro-ctl close >/dev/null 2>&1
    wait "$engine"
    local status=$?
    echo "== engine ended with status $status; listings and the score sheet are in $run/user"
    exit "$status"
}
trap stop INT TERM

for _ in $(seq 100); do bin/kestro-ctl running && break; sleep 0.1; done
ok=0
for _ in $(seq 50); do ctl get FIC101 >/dev/null 2>&1 && ok=1 && break; sleep 0.2; done
if [ $ok -eq 0 ]; then
    echo "== the engine did not answer on port $port"
    kill "$engine" 2>/dev/null
    wait "$engine"
    exit 1
fi

# The exercise's reference start-up (user/startup.ctl, the commands of kestro-ctl with simulated
# waits): as fast as possible until the feed flows, then at real time.
echo "== the reference start-up from cold plays in the background: user/startup.ctl (its"
echo "   progress in $run/startup.log)"
ctl play user/startup.ctl >"$run/startup.log" 2>&1 &
player=$!

echo "== live values once a second (Ctrl-C stops the exercise)"
if [ -n "${DEMO_SECONDS:-}" ]; then
    ctl watch --count "$DEMO_SECONDS"
    stop
fi
ctl watch
stop
