#!/usr/bin/env bash
# Takes the picture of the operator station for the README (docs/overview.png): the demo engine
# runs headless, is started up from cold through the station link, and torq shows the overview
# on a virtual display (Xvfb). Then the trend window (Ctrl+T, docs/trends.png), the alarm
# window (Ctrl+A, docs/alarms.png), the trend window over its whole history with the cursor
# (docs/trends-history.png) and the regulator faceplate of FIC101 (docs/faceplate.png). While
# the station runs, FIC101's set value takes two steps so that the curves move. Needs xvfb,
# xauth, imagemagick (import) and xdotool.
# First, without a display, the station's window test draws the overview at the sizes of a
# laptop (docs/overview-1366x768.png) and of a small display (docs/overview-800x600.png), and a
# faceplate opened beside its valve (docs/faceplate-beside-valve.png).
set -u
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$KESTRO_ROOT" || exit 1
kestro_ensure_packages xvfb xauth imagemagick xdotool || exit 1
build="${KESTRO_BUILD_DIR:-build}"
bin="$KESTRO_ROOT/$build/bin"
port="${SHOT_PORT:-8123}"

shots=$(mktemp -d)
if KESTRO_SCREEN_DUMP="$shots" QT_QPA_PLATFORM=offscreen "$KESTRO_ROOT/$build/tests/torq_screen_window_test" \
    >/dev/null 2>&1; then
    mkdir -p docs
    for f in overview-1366x768.png overview-800x600.png faceplate-beside-valve.png; do
        cp "$shots/$f" "docs/$f" && echo "docs/$f written"
    done
fi
rm -rf "$shots"

run=$(mktemp -d)
mkdir -p "$run/drive-D" "$run/runtime"
chmod 700 "$run/runtime"
cp -r demo/plant/user "$run/user"
cp -r demo/station "$run/station"
export KESTRO_DRIVES="D=$run/drive-D" XDG_RUNTIME_DIR="$run/runtime"

(cd "$run" && exec "$bin/kestro" --headless --quiet D1 "$port") &
engine=$!
ctl() { "$bin/kestro-ctl" --port "$port" "$@" >/dev/null; }
for _ in $(seq 50); do ctl get FIC101 2>/dev/null && break; sleep 0.2; done
# An engine of someone else on the port would answer as well: ours must be the one running.
if ! kill -0 "$engine" 2>/dev/null; then
    echo "the engine did not start (port $port taken? SHOT_PORT chooses another)" >&2
    rm -rf "$run"
    exit 1
fi
ctl cmd 1 1
for s in XS101 XS105; do ctl on $s; done
ctl set HC101 1
for r in FIC101 PIC102 TIC105 LIC103 LIC100 TIC106 PIC108 LIC109; do ctl mode $r auto 2>/dev/null; done
ctl mode FIC104 cas
for m in HC107 HC108 HC109; do ctl set $m 1 2>/dev/null; done
sleep "${SHOT_SETTLE:-20}" # at the fastest speed: simulated hours
ctl cmd 1 7

export DISPLAY="${SHOT_DISPLAY:-:77}"
Xvfb "$DISPLAY" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
(cd "$run/station" && unset QT_QPA_PLATFORM && exec "$bin/torq" localhost "$port") >/dev/null 2>&1 &
torq=$!
# Two steps of the feed's set value while the station records (kmol/h), at 4 times real time.
sv=$("$bin/kestro-ctl" --port "$port" get FIC101.SV 2>/dev/null || echo 50)
( sleep 8; ctl cmd 1 5; ctl set FIC101.SV "$(awk -v v="$sv" 'BEGIN { print v * 0.8 }')"
  sleep 60; ctl set FIC101.SV "$sv" ) &
sleep "${SHOT_WAIT:-6}"
mkdir -p docs
import -window root -trim +repage "docs/overview.png" && echo "docs/overview.png written"
# The trend and alarm windows, each shot alone; the main window carries the exercise's title.
title=$(iconv -f GBK -t UTF-8 < "$run/station/MAP/FaultMenu.def" 2>/dev/null | head -1 | tr -d '\r')
shoot() { # KEY TITLE FILE
    local main win
    # No window manager runs on the virtual display: focus the main window, then the key.
    main=$(xdotool search --onlyvisible --name "$(printf '%s' "$title")" 2>/dev/null | head -1)
    [ -n "$main" ] && xdotool windowfocus --sync "$main" 2>/dev/null && xdotool key "$1"
    sleep "${SHOT_WINDOW_WAIT:-12}"
    win=$(xdotool search --onlyvisible --name "$2" 2>/dev/null | head -1)
    [ -n "$win" ] && import -window "$win" "$3" && echo "$3 written"
}
shoot ctrl+t "趋势组" docs/trends.png
shoot ctrl+a "过程报警" docs/alarms.png
# The whole history with the cursor, once the station has recorded a while (SHOT_HISTORY_WAIT
# seconds since it started, about): the zoom selector follows the group selector in the focus
# order; the pointer rests in the middle of the plot.
sleep "${SHOT_HISTORY_WAIT:-120}"
main=$(xdotool search --onlyvisible --name "$(printf '%s' "$title")" 2>/dev/null | head -1)
win=$(xdotool search --onlyvisible --name "趋势组" 2>/dev/null | head -1)
if [ -n "$win" ]; then
    xdotool windowraise "$win" 2>/dev/null
    xdotool windowfocus --sync "$win" 2>/dev/null && xdotool key Tab End
    sleep 1
    xdotool mousemove --window "$win" "${SHOT_CURSOR_X:-480}" "${SHOT_CURSOR_Y:-250}"
    sleep 3
    import -window "$win" docs/trends-history.png && echo "docs/trends-history.png written"
fi
# The faceplate of FIC101: its tag in the controller strip under the overview.
if [ -n "$main" ]; then
    xdotool windowraise "$main" 2>/dev/null
    xdotool windowfocus --sync "$main" 2>/dev/null
    xdotool mousemove --window "$main" "${SHOT_FACEPLATE_X:-190}" "${SHOT_FACEPLATE_Y:-712}" click 1
    sleep 4
    plate=$(xdotool search --onlyvisible --name "^FIC101$" 2>/dev/null | head -1)
    [ -n "$plate" ] && import -window "$plate" docs/faceplate.png && echo "docs/faceplate.png written"
fi
[ -n "${SHOT_KEEP:-}" ] && sleep 600
kill $torq 2>/dev/null
"$bin/kestro-ctl" close >/dev/null 2>&1
wait $engine
kill $xvfb
rm -rf "$run"
