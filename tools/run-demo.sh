#!/bin/sh
# The widget working without any account: starts the demo host and opens one widget window of
# each size. Without a display it says so and renders the four sizes to PNG files instead.
#
# usage: tools/run-demo.sh [BUILD_DIR] [OUTPUT_DIR]
#   BUILD_DIR   where the project was built (default: build/release)
#   OUTPUT_DIR  where the PNG files go when there is no display (default: demo-render)
#
# The demo keeps its shared storage in a temporary folder, so it never touches what a real host
# application has stored. Stop it with Ctrl-C.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build/release"}
output=${2:-demo-render}
app="$build/src/app"
for program in orvel-host orvel-widgets; do
    if [ ! -x "$app/$program" ]; then
        echo "run-demo: $app/$program is missing; build first: cmake -S . -B $build -G Ninja && cmake --build $build" >&2
        exit 2
    fi
done

# The demo host and the widget meet on a session bus; start a private one when there is none.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ]; then
    exec dbus-run-session -- "$0" "$build" "$output"
fi

storage=$(mktemp -d "${TMPDIR:-/tmp}/orvel-demo.XXXXXX")
host_pid=
cleanup() {
    [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null
    rm -rf "$storage"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
export XDG_CONFIG_HOME="$storage/config" XDG_DATA_HOME="$storage/data"

"$app/orvel-host" demo &
host_pid=$!
# The host writes its first snapshot at once; wait for it (at most 5 s).
tries=0
while ! ls "$XDG_DATA_HOME"/group.*/playback-snapshot.json >/dev/null 2>&1 && [ $tries -lt 50 ]; do
    kill -0 "$host_pid" 2>/dev/null || { echo "run-demo: the demo host did not start" >&2; exit 1; }
    sleep 0.1
    tries=$((tries + 1))
done

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "run-demo: the widget in four sizes; click its buttons, drag to move, Ctrl-C to stop"
    "$app/orvel-widgets" run --family systemSmall --family systemMedium --family systemLarge \
        --family systemExtraLarge --position 40,40 && exit 0
    status=$?
    [ $status -ne 130 ] && echo "run-demo: orvel-widgets run ended with status $status" >&2
    exit $status
fi

echo "run-demo: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); rendering the four sizes instead:"
mkdir -p "$output"
for family in systemSmall systemMedium systemLarge systemExtraLarge; do
    if ! "$app/orvel-widgets" render --family "$family" --output "$output/$family.png" 2>"$storage/render.log"; then
        cat "$storage/render.log" >&2
        exit 1
    fi
    echo "$(cd "$output" && pwd)/$family.png"
done
