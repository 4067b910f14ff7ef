#!/usr/bin/env bash
# Starts a built program under 64-bit Wine from its own folder. On a desktop it runs until its window is
# closed. Headless it runs on a virtual screen of its own; once the program has been up for SECONDS the
# screen is saved as a picture and the program is closed, as a person would close it.
# usage: tools/show-under-wine.sh FOLDER PROGRAM.exe PICTURE SECONDS; exits with the program's status.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1 exe=$2 shot=$3 seconds=$4
if [ -n "${DISPLAY:-}" ]; then
    cd "$dir" && exec "$root/tools/wine-run.sh" "./$exe"
fi
source "$root/tools/wine-session.sh"

run=$(mktemp -d "${TMPDIR:-/tmp}/kq-show.XXXXXX")
x_server_pid=
app=
finish() {
    local status=$?
    end_pids 30 $app
    end_pids 5 $x_server_pid
    rm -rf "$run"
    exit "$status"
}
trap finish EXIT
end_on_signals

x_server_start "$run/display"
DISPLAY=$(x_server_display "$run/display" "$x_server_pid") || exit 2
export DISPLAY

# wine-run.sh names the prefix it runs the program in once the session is up and the program starts.
(cd "$dir" && KQ_WINE_STARTED_FILE="$run/started" exec "$root/tools/wine-run.sh" "./$exe") &
app=$!
while kill -0 "$app" 2>/dev/null && [ ! -s "$run/started" ]; do sleep 0.2; done
if [ ! -s "$run/started" ]; then
    wait "$app"
    exit $?
fi
sleep "$seconds"
timeout 60 xwd -root -silent | convert xwd:- "png:$shot" && echo "the screen is in $shot"
# Closed as a person would: its windows are asked to close, in the prefix it runs in.
WINEPREFIX=$(cat "$run/started") WINEDEBUG=-all timeout 60 "$wine" taskkill /im "$exe" >/dev/null 2>&1
for _ in $(seq 600); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$app" 2>/dev/null; then
    echo "show-under-wine: $exe did not end within 60 s of being asked to close; ending it" >&2
    end_pids 30 "$app"
    app=
    exit 1
fi
wait "$app"
status=$?
app=
exit $status
