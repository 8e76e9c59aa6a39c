#!/usr/bin/env bash
# The editor started where no window system can be had: a Wayland display that names no socket,
# an X display with no server behind it. Qt must never be started there (it would end the process
# with SIGABRT); the editor says so on standard error and exits with 0.
#
# Usage: no_platform_test.sh ORVANTA EXAMPLES_DIR
set -uo pipefail

orvanta=$1
examples=$2

scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvanta-platform.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime"
: > "$scratch/runtime/not-a-socket"

# An X display number whose socket does not exist, so that no server answers it.
number=4711
while [[ -e /tmp/.X11-unix/X$number ]]; do number=$((number + 1)); done

faults=0
# Each case: its name, then the environment of the run.
cases=(
    "a Wayland display without its socket and no X display|WAYLAND_DISPLAY=wayland-orvanta-missing"
    "a Wayland display without its socket and a dead X display|WAYLAND_DISPLAY=wayland-orvanta-missing DISPLAY=:$number"
    "a Wayland display that names a file that is no socket|WAYLAND_DISPLAY=not-a-socket"
    "a Wayland display by its full path, missing|WAYLAND_DISPLAY=$scratch/runtime/wayland-9"
    "a Wayland display without a runtime folder to hold it|WAYLAND_DISPLAY=wayland-0 XDG_RUNTIME_DIR="
)
for entry in "${cases[@]}"; do
    name=${entry%%|*}
    read -r -a settings <<< "${entry#*|}"
    status=0
    err=$(env -u DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$scratch/runtime" "${settings[@]}" \
        "$orvanta" -si:"$examples/StartUp.ini" -pi:"$examples/Parameters.ini" \
        -vi:"$examples/Values.ini" 2>&1 < /dev/null) || status=$?
    if ((status != 0)) || [[ $err != "orvanta: no display to show the editor on" ]]; then
        echo "FAIL: $name: exit status $status, output: $err" >&2
        faults=$((faults + 1))
    fi
done

if ((faults > 0)); then
    echo "$faults fault(s)" >&2
    exit 1
fi
echo "no-platform test passed: ${#cases[@]} cases"
