#!/usr/bin/env bash
# Runs a program of the x86_64 build under 64-bit Wine (32-bit programs cannot start on these machines).
#
# The prefix: WINEPREFIX when set; otherwise the build tree's own. The build tree makes one prefix once
# (<build>/wineprefix-template, with fonts that cover Chinese text) and copies it for each use:
# <build>/wineprefix for runs by hand, <build>/wineprefix-<slot> for the worker slot CTest gives a test
# (CTEST_RESOURCE_GROUP_0_WINE), and a copy made for one run and removed after it when KQ_WINE_FRESH=1
# (tools/wine-run-fresh.sh).
#
# One run at a time in a prefix: a run holds its prefix's lock until it ends. A run by hand that finds
# <build>/wineprefix in use runs in a copy of its own instead; a run in a named WINEPREFIX waits for the
# other run up to KQ_WINE_PREFIX_WAIT (300) seconds, and says so.
#
# The display: a slot runs on the X display KQ_DISPLAY_<slot> names, when set; without any DISPLAY the
# program runs on an Xvfb of its own.
#
# The session (tools/wine-session.sh) is up before the program starts: a slot's is started by
# tools/wine-run-tests.sh and kept for all its tests; otherwise this script starts one for the program,
# held by KQ_WINE_KEEPER or else the build tree's wine_session.exe, and ends it afterwards. A run never
# ends a session it did not start, but for one left behind by a run that has ended.
#
# KQ_WINE_STARTED_FILE, when set, names a file this script writes the prefix into as the program starts.
# Exits with the program's status; 2 when the program could not be started (no prefix, no session).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=${1:?usage: wine-run.sh PROGRAM.exe [ARGS...]}
shift
source "$here/wine-session.sh"

# --- Clean-up: each step runs whatever the one before it did, and the status stays this script's own.
own_session=0
run_dir=
x_file=
x_server_pid=
program_pid=
finish() {
    local status=$?
    set +e
    [ -z "$program_pid" ] || [ "$own_session" = 1 ] || end_pids 10 "$program_pid"
    if [ -n "$run_dir" ]; then
        # Its session ended with it.
        remove_prefix "$run_dir/prefix"
        rm -rf "$run_dir"
    elif [ "$own_session" = 1 ]; then
        session_stop
    fi
    [ -z "$x_server_pid" ] || end_pids 5 "$x_server_pid"
    [ -z "$x_file" ] || rm -f "$x_file" "$x_file.log"
    exit "$status"
}
trap finish EXIT
end_on_signals

fail() {
    echo "wine-run: $*" >&2
    exit 2
}

slot=
if [ -n "${CTEST_RESOURCE_GROUP_0_WINE:-}" ]; then
    slot=${CTEST_RESOURCE_GROUP_0_WINE#id:}
    slot=${slot%%,*}
    display_var=KQ_DISPLAY_$slot
    [ -z "${!display_var:-}" ] || export DISPLAY=${!display_var}
fi

build=$(build_tree_of "$exe" || true)
if [ -z "$build" ] && [ -z "${WINEPREFIX:-}" ]; then
    fail "$exe is not inside a build tree; set WINEPREFIX to run it in a prefix of your own"
fi
# The program that holds the session, built with the tests (and with each Windows benchmark).
keeper=${KQ_WINE_KEEPER:-}
if [ -z "$keeper" ]; then
    keeper=${build:-$(cd "$here/.." && pwd)/build/win64-test}/tests/smoke/wine_session.exe
fi

template=
[ -z "$build" ] || template="$build/wineprefix-template"
prefix_wait=${KQ_WINE_PREFIX_WAIT:-300}
fresh=${KQ_WINE_FRESH:-}

# from_template WHAT: makes WINEPREFIX a copy of the build tree's template once, or fails naming WHAT.
from_template() {
    ready_prefix "$template" && ready_prefix "$WINEPREFIX" "$template" || fail "$1 could not be made"
}

# A copy of the template (or, without one, a new prefix) for this run alone, removed after it.
fresh_prefix() {
    run_dir=$(mktemp -d "${TMPDIR:-/tmp}/kq-wine.XXXXXX")
    export WINEPREFIX="$run_dir/prefix"
    if [ -n "$template" ]; then
        from_template "a copy of $template in $WINEPREFIX"
    else
        make_prefix "$WINEPREFIX" || fail "a prefix in $WINEPREFIX could not be made"
    fi
}

# claim_prefix: with this run's lock held, a session left up in WINEPREFIX is either another live run's
# (the prefix is busy: fails) or left behind by a run that ended (ended here).
claim_prefix() {
    session_up || return 0
    local owner
    if owner=$(session_owner); then
        echo "$owner"
        return 1
    fi
    session_stop
}

if [ "$fresh" = 1 ]; then
    fresh_prefix
elif [ -n "$slot" ] && [ -z "${WINEPREFIX:-}" ]; then
    export WINEPREFIX="$build/wineprefix-$slot"
    from_template "the prefix of slot $slot ($WINEPREFIX)"
    # The harness's session of the slot: used, never ended here. One its run left behind is ended.
    if ! session_up || ! session_owner >/dev/null; then
        lock_prefix "$WINEPREFIX" "$prefix_wait" ||
            fail "the prefix of slot $slot ($WINEPREFIX) has been in use by another run for $prefix_wait s"
        owner=$(claim_prefix) || fail "the prefix of slot $slot ($WINEPREFIX) is in use by the run of pid $owner"
    fi
elif [ -z "${WINEPREFIX:-}" ]; then
    export WINEPREFIX="$build/wineprefix"
    if lock_prefix "$WINEPREFIX" 0 && owner=$(claim_prefix); then
        from_template "the prefix $WINEPREFIX"
    else
        exec 8>&-
        echo "wine-run: $WINEPREFIX is in use by another run; this run has a copy of its own" >&2
        fresh_prefix
    fi
else
    # A prefix of the user's own (not made by this harness) is used as it is: never made again over it.
    made_here=0
    [ -d "$WINEPREFIX" ] && [ ! -f "$WINEPREFIX/.kq-ready" ] || made_here=1
    [ $made_here = 0 ] || [ -n "$template" ] || [ -d "$WINEPREFIX" ] || fail "the prefix $WINEPREFIX does not exist"
    if ! lock_prefix "$WINEPREFIX" 0; then
        echo "wine-run: $WINEPREFIX is in use by another run; waiting for it (up to $prefix_wait s)" >&2
        lock_prefix "$WINEPREFIX" "$prefix_wait" ||
            fail "$WINEPREFIX has been in use by another run for $prefix_wait s; giving up"
    fi
    waited=0
    while ! owner=$(claim_prefix); do
        [ $waited = 0 ] &&
            echo "wine-run: $WINEPREFIX holds a session of the run of pid $owner; waiting for it (up to $prefix_wait s)" >&2
        [ $waited -lt $((prefix_wait * 10)) ] ||
            fail "$WINEPREFIX has held a session of the run of pid $owner for $prefix_wait s; giving up"
        sleep 0.1
        waited=$((waited + 1))
    done
    [ $made_here = 0 ] || [ -z "$template" ] || from_template "the prefix $WINEPREFIX"
fi

# Without a display, an X server of this run's own, ended after the session.
if [ -z "${DISPLAY:-}" ]; then
    x_file=$(mktemp "${TMPDIR:-/tmp}/kq-x.XXXXXX")
    x_server_start "$x_file"
    display=$(x_server_display "$x_file" "$x_server_pid") || fail "no X server for $exe"
    export DISPLAY=$display
fi

if ! session_up; then
    own_session=1
    session_start "${slot:+slot }${slot:-$(basename "$exe")}" "$keeper" || exit 2
fi
[ -z "${KQ_WINE_STARTED_FILE:-}" ] || echo "$WINEPREFIX" >"$KQ_WINE_STARTED_FILE"
# In the background, so a signal ends the run at once, through the clean-up above; with this run's input.
"$wine" "$exe" "$@" 0<&0 8>&- &
program_pid=$!
status=0
wait "$program_pid" || status=$?
program_pid=
# A program that dies without a word (killed, or its session ended under it) still leaves its status.
[ "$status" = 0 ] || echo "wine-run: $(basename "$exe") ended with status $status" >&2
exit $status
