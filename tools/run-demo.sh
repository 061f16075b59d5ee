#!/bin/sh
# The widget working without any account: starts the demo host and opens one widget window of
# each size. Without a display it says so and renders the four sizes to PNG files instead.
#
# usage: tools/run-demo.sh [BUILD_DIR] [OUTPUT_DIR]
#   BUILD_DIR   where the project was built (default: build/release)
#   OUTPUT_DIR  where the PNG files go when there is no display (default: demo-render)
#
# The demo keeps its shared storage in a temporary folder, so it never touches what a real host
# application has stored. What the host and the widget log goes to a file whose path it prints.
# Stop it with Ctrl-C.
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
# Outside the storage folder, so that it is still there to read after the demo.
log=$(mktemp "${TMPDIR:-/tmp}/orvel-demo-log.XXXXXX")
host_pid=
widget_pid=
cleanup() {
    for pid in $widget_pid $host_pid; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "$storage"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
export XDG_CONFIG_HOME="$storage/config" XDG_DATA_HOME="$storage/data"

"$app/orvel-host" demo >>"$log" 2>&1 &
host_pid=$!
# The host writes its first snapshot at once; wait for it (at most 5 s).
tries=0
while ! ls "$XDG_DATA_HOME"/group.*/playback-snapshot.json >/dev/null 2>&1 && [ $tries -lt 50 ]; do
    if ! kill -0 "$host_pid" 2>/dev/null; then
        echo "run-demo: the demo host did not start:" >&2
        tail -n 20 "$log" >&2
        exit 1
    fi
    sleep 0.1
    tries=$((tries + 1))
done

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "run-demo: the widget in four sizes; click its buttons, drag to move, Ctrl-C to stop"
    echo "run-demo: the host's and the widget's log lines go to $log"
    # In the background, so that a signal to this script ends both programs at once (cleanup).
    "$app/orvel-widgets" run --family systemSmall --family systemMedium --family systemLarge \
        --family systemExtraLarge --position 40,40 >>"$log" 2>&1 &
    widget_pid=$!
    wait "$widget_pid" && exit 0
    status=$?
    widget_pid=
    if [ $status -ne 130 ]; then
        echo "run-demo: orvel-widgets run ended with status $status; the end of $log:" >&2
        tail -n 20 "$log" >&2
    fi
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
