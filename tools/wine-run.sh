#!/usr/bin/env bash
# Runs a program of the x86_64 build under 64-bit Wine (32-bit programs cannot start on these machines).
# The prefix is private to the build tree unless WINEPREFIX is set. The build tree makes one prefix once
# (<build>/wineprefix-template, with fonts that cover Chinese text) and copies it for each use:
# <build>/wineprefix for runs by hand, <build>/wineprefix-<slot> for the worker slot CTest gives a test
# (CTEST_RESOURCE_GROUP_0_WINE), and a copy made for one run and removed after it when KQ_WINE_FRESH=1
# (tools/wine-run-fresh.sh). A slot runs on the X display KQ_DISPLAY_<slot> names, when set; without any
# DISPLAY the program runs inside its own Xvfb. The program's session is up before it starts
# (tools/wine-session.sh): a slot's is started by tools/wine-run-tests.sh and kept for all its tests;
# otherwise this script starts one for the program and ends it afterwards.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=${1:?usage: wine-run.sh PROGRAM.exe [ARGS...]}
shift
source "$here/wine-session.sh"

slot=
if [ -n "${CTEST_RESOURCE_GROUP_0_WINE:-}" ]; then
    slot=${CTEST_RESOURCE_GROUP_0_WINE#id:}
    slot=${slot%%,*}
    display_var=KQ_DISPLAY_$slot
    [ -z "${!display_var:-}" ] || export DISPLAY=${!display_var}
fi

# Without a display, the same command again inside an X server of its own.
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$exe" "$@"
fi

build=$(build_tree_of "$exe" || true)
if [ -z "$build" ]; then
    echo "wine-run: $exe is not inside a build tree" >&2
    exit 2
fi
keeper=$build/tests/smoke/wine_session.exe
# A tree built for one program (tools/run-kq.sh, a benchmark) gets the session's program too.
[ -f "$keeper" ] || cmake --build "$build" --target wine_session >/dev/null

fresh=${KQ_WINE_FRESH:-}
template=
if [ -z "${WINEPREFIX:-}" ]; then
    template="$build/wineprefix-template"
    ready_prefix "$template"
    if [ "$fresh" = 1 ]; then
        prefix=
    elif [ -n "$slot" ]; then
        prefix="$build/wineprefix-$slot"
    else
        prefix="$build/wineprefix"
    fi
else
    prefix=$WINEPREFIX
fi

if [ "$fresh" = 1 ]; then
    run=$(mktemp -d "${TMPDIR:-/tmp}/kq-wine.XXXXXX")
    export WINEPREFIX="$run/prefix"
    finish() {
        session_stop
        rm -rf "$run"
    }
    trap finish EXIT
    if [ -n "$template" ]; then cp -a "$template" "$WINEPREFIX"; else make_prefix "$WINEPREFIX"; fi
else
    export WINEPREFIX=$prefix
    ready_prefix "$WINEPREFIX" "$template"
    # A session this run starts is this run's to end.
    session_up || trap session_stop EXIT
fi

session_start "${slot:-$WINEPREFIX}" "$keeper" || exit 2
status=0
"$wine" "$exe" "$@" || status=$?
# A program that dies without a word (killed, or its session ended under it) still leaves its status.
[ "$status" = 0 ] || echo "wine-run: $(basename "$exe") ended with status $status" >&2
exit $status
