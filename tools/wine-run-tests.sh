#!/usr/bin/env bash
# Runs the x86_64 build's tests under Wine, several programs at once: CTest gives each running test a
# worker slot (build/win64-test/wine-workers.json), and each slot has a Wine prefix (tools/wine-run.sh)
# and an X server of its own, so real input, focus and screen reads of one test never meet another's.
# Each slot's Wine session is up before the slot's first test and stays up until the tests end
# (tools/wine-session.sh), so no test program is the one that starts its session. A slot whose server or
# session does not come up ends the run at once, naming the slot.
# usage: tools/wine-run-tests.sh [CTEST ARGS...]; exits with CTest's status, 2 when the slots did not come up.
set -uo pipefail
cd "$(dirname "$0")/.."
source tools/wine-session.sh
build=build/win64-test
workers=$(sed -n 's/^KQ_WINE_WORKERS:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)
if [ -z "$workers" ]; then
    echo "wine-run-tests: $build is not configured" >&2
    exit 2
fi
keeper=$PWD/$build/tests/smoke/wine_session.exe
if [ ! -f "$keeper" ]; then
    echo "wine-run-tests: $keeper is missing: build $build first" >&2
    exit 2
fi

run=$(mktemp -d "${TMPDIR:-/tmp}/kq-wine-tests.XXXXXX")
servers=()
starters=()
ctest_pid=
# Each step runs whatever the one before it did; the status stays the run's own.
finish() {
    local status=$? owner
    end_pids 30 $ctest_pid
    end_pids 10 "${starters[@]}"
    for i in $(seq 0 $((workers - 1))); do
        export WINEPREFIX=$PWD/$build/wineprefix-w$i
        [ -d "$WINEPREFIX" ] || continue
        # This run's sessions, and what a starter ended in its start left: never another run's.
        owner=$(session_owner) && [ "$owner" != $$ ] || session_stop
    done
    end_pids 5 "${servers[@]}"
    rm -rf "$run"
    exit "$status"
}
trap finish EXIT
end_on_signals

for i in $(seq 0 $((workers - 1))); do
    x_server_start "$run/display-$i"
    servers+=("$x_server_pid")
done
for i in $(seq 0 $((workers - 1))); do
    display=$(x_server_display "$run/display-$i" "${servers[$i]}") || {
        echo "wine-run-tests: the X server of slot w$i did not start" >&2
        exit 2
    }
    export "KQ_DISPLAY_w$i=$display"
done
unset DISPLAY

# The sessions come up side by side, owned by this run; each slot's prefix is a copy of the build tree's
# template. A session left by a run that has ended is ended first (its X server is gone); a slot whose
# session another run still owns is not taken from it.
ready_prefix "$PWD/$build/wineprefix-template" || exit 2
for i in $(seq 0 $((workers - 1))); do
    display_var=KQ_DISPLAY_w$i
    WINEPREFIX="$PWD/$build/wineprefix-w$i" DISPLAY=${!display_var} bash -c '
        source tools/wine-session.sh
        trap "session_stop; exit 143" TERM
        ready_prefix "$WINEPREFIX" "$1" || exit 1
        if owner=$(session_owner); then
            echo "wine-run-tests: slot w$2 ($WINEPREFIX) is in use by the run of pid $owner" >&2
            exit 1
        fi
        session_stop
        session_start "slot w$2" "$3" "$4"' session \
        "$PWD/$build/wineprefix-template" "$i" "$keeper" $$ &
    starters+=($!)
done
# The first slot that fails ends the others' starters at once.
while [ ${#starters[@]} -gt 0 ]; do
    if ! wait -n -p started "${starters[@]}"; then
        echo "wine-run-tests: a slot's Wine session did not come up (above); ending the others" >&2
        exit 2
    fi
    for i in "${!starters[@]}"; do [ "${starters[$i]}" != "$started" ] || unset "starters[$i]"; done
    starters=("${starters[@]}")
done

# In the background, so a signal ends the run at once: CTest, asked to end, ends its tests.
ctest --preset win64-test -j "$workers" "$@" &
ctest_pid=$!
status=0
wait "$ctest_pid" || status=$?
ctest_pid=
exit $status
