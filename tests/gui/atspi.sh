#!/usr/bin/env bash
# The editor read through AT-SPI: runs the built program on a scratch copy of examples/ with a
# session bus of its own (which starts the accessibility bus when Qt asks for it) and has
# atspi_check.py read the window. Runs on an X server of the test's own (xvfb-run).
#
# Usage: atspi.sh ORVANTA EXAMPLES_DIR
# Exit status 77 (skipped) when the machine lacks the session bus or Python's AT-SPI bindings.
set -uo pipefail

orvanta=$1
examples=$2
here=$(cd "$(dirname "$0")" && pwd)

# Debian's Python holds the bindings; another python3 first on the PATH may not.
python=""
for candidate in /usr/bin/python3 python3; do
    if "$candidate" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null; then
        python=$candidate
        break
    fi
done
if [ -z "$python" ] || ! command -v dbus-run-session >/dev/null; then
    echo "SKIP: needs dbus-run-session and python3-gi with gir1.2-atspi-2.0" >&2
    exit 77
fi

if [ -z "${ORVANTA_ATSPI_BUS:-}" ]; then
    ORVANTA_ATSPI_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi

scratch=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

cp "$examples"/*.ini "$scratch/"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$orvanta" -si:"$scratch/StartUp.ini" \
    -pi:"$scratch/Parameters.ini" -vi:"$scratch/Values.ini" -di:"$scratch/Descriptions.ini" &
pid=$!
"$python" "$here/atspi_check.py" "$pid"
