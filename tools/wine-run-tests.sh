#!/usr/bin/env bash
# Runs the x86_64 build's tests under Wine, several programs at once: CTest gives each running test a
# worker slot (build/win64-test/wine-workers.json), and each slot has a Wine prefix (tools/wine-run.sh)
# and an X server of its own, so real input, focus and screen reads of one test never meet another's.
# Each slot's Wine session is up before the slot's first test and stays up until the tests end
# (tools/wine-session.sh), so no test program is the one that starts its session.
# usage: tools/wine-run-tests.sh [CTEST ARGS...]; exits with CTest's status.
set -uo pipefail
cd "$(dirname "$0")/.."
source tools/wine-session.sh
build=build/win64-test
workers=$(sed -n 's/^KQ_WINE_WORKERS:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)
if [ -z "$workers" ]; then
    echo "wine-run-tests: $build is not configured" >&2
    exit 2
fi

run=$(mktemp -d "${TMPDIR:-/tmp}/kq-wine-tests.XXXXXX")
servers=()
finish() {
    for i in $(seq 0 $((workers - 1))); do
        [ -d "$build/wineprefix-w$i" ] && WINEPREFIX="$PWD/$build/wineprefix-w$i" session_stop
    done
    [ ${#servers[@]} -eq 0 ] || kill "${servers[@]}" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$run"
}
trap finish EXIT

for i in $(seq 0 $((workers - 1))); do
    # The server picks a free display itself and writes its number once it accepts clients.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$run/display-$i" >"$run/xvfb-$i.log" 2>&1 &
    servers+=($!)
done
# A busy machine can keep a server from starting for a while: up to a minute each.
for i in $(seq 0 $((workers - 1))); do
    for _ in $(seq 600); do
        [ -s "$run/display-$i" ] && break
        sleep 0.1
    done
    n=$(head -n 1 "$run/display-$i")
    if [ -z "$n" ]; then
        cat "$run/xvfb-$i.log" >&2
        echo "wine-run-tests: X server $i did not start" >&2
        exit 2
    fi
    export "KQ_DISPLAY_w$i=:$n"
done
unset DISPLAY

# The sessions come up side by side; each slot's prefix is a copy of the build tree's template. A session
# left from a run that was stopped is ended first: its X server is gone.
ready_prefix "$PWD/$build/wineprefix-template"
session_pids=()
for i in $(seq 0 $((workers - 1))); do
    display_var=KQ_DISPLAY_w$i
    WINEPREFIX="$PWD/$build/wineprefix-w$i" DISPLAY=${!display_var} bash -c '
        source tools/wine-session.sh
        ready_prefix "$WINEPREFIX" "$1" && session_stop && session_start "slot w$2" "$3"' session \
        "$PWD/$build/wineprefix-template" "$i" "$PWD/$build/tests/smoke/wine_session.exe" &
    session_pids+=($!)
done
for pid in "${session_pids[@]}"; do
    wait "$pid" || { echo "wine-run-tests: a slot's Wine session did not come up" >&2; exit 2; }
done

status=0
ctest --preset win64-test -j "$workers" "$@" || status=$?
exit $status
