#!/usr/bin/env bash
# The main job: a training exercise on the demo plant.
# Builds the engine, lays out a run folder (demo/run) with the demo model and a private working
# disk, starts the engine headless on station D1, drives it through its command file as a station
# would (fast run, state save, freeze and resume, state restore) and closes it.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$KESTRO_ROOT" || exit 1

kestro_ensure_packages || exit 1
echo "== build"
kestro_build "${KESTRO_BUILD_DIR:-build}" -DCMAKE_BUILD_TYPE=RelWithDebInfo || exit 1

run="$KESTRO_ROOT/demo/run"
rm -rf "$run"
mkdir -p "$run/drive-D" "$run/runtime"
chmod 700 "$run/runtime"
cp -r "$KESTRO_ROOT/demo/plant/user" "$run/user"
export KESTRO_DRIVES="D=$run/drive-D"
export XDG_RUNTIME_DIR="$run/runtime"

bin="$KESTRO_ROOT/${KESTRO_BUILD_DIR:-build}/bin"
ctl() { (cd "$run" && "$bin/kestro-ctl" --disk D1 "$@"); }

echo "== exercise: demo plant, station D1, port 8000"
echo "   (the operator station, the trainee station and the scoring are not built yet:"
echo "    this exercise runs the engine alone and gives its commands from this script)"
(cd "$run" && exec "$bin/kestro" --headless D1 8000) &
engine=$!

for _ in $(seq 50); do ctl running && break; sleep 0.1; done
if ! ctl running; then
    wait $engine
    echo "== the engine did not start (status $?)"
    exit 1
fi

# The engine measures its speed over its first ticks and then chooses speed level 8 itself
# through its own command file; give it that second before the first command.
sleep 1

step() { echo "-- $1"; shift; ctl "$@" || echo "   (command failed)"; sleep "${PAUSE:-3}"; }
step "speed level 1: as fast as the machine allows" command 1 1
step "save the state into state file 1" command 3 1
step "speed level 7: real time" command 1 7
step "freeze the model (score request)" command 6 2
step "resume" command 6 3
step "restore state file 1" command 4 1
step "close the engine" close

wait $engine
status=$?
echo "== engine ended with status $status"
echo "== listings in $run/user: pmpm.out, strm.out"
exit $status
