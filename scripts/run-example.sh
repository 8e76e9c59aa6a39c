#!/usr/bin/env bash
# Builds Orvanta and opens the editor on a scratch copy of examples/, so the real files stay as
# they are. With a display the window simply opens. Without one ($DISPLAY empty) the editor runs
# on a virtual X server: the script takes a screenshot of the window, prints the PNG's path and
# closes the window. The editor runs under the Russian locale (ru_RU.UTF-8, which ICU and Qt take
# without glibc's locale data), as its users run it. A build folder that exists already is built
# as it is configured (ORVANTA_BUILD_DIR names another one).
#
# Usage: scripts/run-example.sh [extra editor options...]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh

build=${ORVANTA_BUILD_DIR:-$root/build}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j 2 --target orvanta

scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvanta-example.XXXXXX")
cp examples/*.ini "$scratch/"
echo "Scratch copy of the example files: $scratch"

options=(-si:"$scratch/StartUp.ini" -pi:"$scratch/Parameters.ini" -vi:"$scratch/Values.ini"
         -di:"$scratch/Descriptions.ini" "$@")

if [ -n "${DISPLAY:-}" ]; then
    exec env LC_ALL=ru_RU.UTF-8 "$build/gui/orvanta" "${options[@]}"
fi

# No display: a virtual screen, a screenshot of it, and the window closed again.
shot="$scratch/orvanta.png"
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp -noreset" bash -s -- "$build/gui/orvanta" "$shot" \
    "${options[@]}" <<'INNER'
set -euo pipefail
program=$1
shot=$2
shift 2
env LC_ALL=ru_RU.UTF-8 "$program" "$@" &
pid=$!
window=""
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "The editor window did not appear" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
fi
sleep 1
import -window "$window" "$shot"
# "Отмена" closes the window without saving: the middle of the button is 72 pixels left of the
# window's right edge and 21 pixels above its bottom edge.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove "$((X + WIDTH - 72))" "$((Y + HEIGHT - 21))" click 1
for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill "$pid" 2>/dev/null || true
wait "$pid" || true
INNER
echo "Screenshot: $shot"
