#!/usr/bin/env bash
# The Wine harness run as a person runs it, in a copy of the build tree's prefix made for this test.
# usage: wine_harness_test.sh BUILD-TREE SLEEPER.exe   (wine_sleeper: a window, silence, a sleep)
set -uo pipefail
build=$1 sleeper=$2
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
source "$tools/wine-session.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/kq-harness-test.XXXXXX")
finish() {
    remove_prefix "$work/prefix"
    rm -rf "$work"
}
trap finish EXIT
unset DISPLAY WINEPREFIX KQ_WINE_FRESH CTEST_RESOURCE_GROUP_0_WINE KQ_WINE_STARTED_FILE

failures=0
# check WHAT CONDITION...: reports one expectation.
check() {
    local what=$1
    shift
    if "$@"; then
        echo "ok - $what"
    else
        echo "FAILED - $what"
        failures=$((failures + 1))
    fi
}
said() { grep -qF -- "$1" "$2"; }
# run_case NAME COMMAND...: runs one case with its words in $work/NAME.out (shown); sets status and took.
run_case() {
    local name=$1 started=$SECONDS
    shift
    "$@" >"$work/$name.out" 2>&1
    status=$?
    took=$((SECONDS - started))
    sed 's/^/    /' "$work/$name.out"
}

ready_prefix "$build/wineprefix-template" || exit 1
prefix=$work/prefix
cp -a "$build/wineprefix-template" "$prefix" || exit 1

# --- A keeper that hangs, after an earlier session left "ready" in the prefix's log: the run ends with 2 in
# bounded time, naming the prefix, and the program never starts.
echo "ready" >"$prefix/.kq-session.log"
run_case hung env WINEPREFIX="$prefix" KQ_WINE_KEEPER="$sleeper" KQ_WINE_SESSION_SECONDS=5 \
    KQ_WINE_STARTED_FILE="$work/hung.started" "$tools/wine-run.sh" "$sleeper" 0
check "a hung keeper ends the run with status 2 (got $status)" [ "$status" = 2 ]
check "a hung keeper ends the run within 60 s of a 5 s limit (took $took s)" [ "$took" -lt 60 ]
check "the message names the prefix" said "prefix $prefix" "$work/hung.out"
check "the keeper was ended by its pid" said "neither said \"ready\" nor ended, and was ended (pid" "$work/hung.out"
check "the program did not start" [ ! -e "$work/hung.started" ]
check "no session is left recorded" [ ! -e "$prefix/.kq-session" ]

# --- A program outside any build tree runs in the prefix WINEPREFIX names.
mkdir "$work/outside"
cp "$sleeper" "$work/outside/"
run_case outside env WINEPREFIX="$prefix" "$tools/wine-run.sh" "$work/outside/$(basename "$sleeper")" 0
check "a program outside a build tree runs in a named prefix (status $status)" said "slept 0 ms" "$work/outside.out"

# --- Two runs at once in one prefix: the second waits for the first and says so; neither ends the other's
# session, so both end with their program's status.
WINEPREFIX=$prefix "$tools/wine-run.sh" "$sleeper" 2000 >"$work/first.out" 2>&1 &
first=$!
# The second starts once the first's session is up.
for _ in $(seq 1200); do
    [ -s "$prefix/.kq-session" ] || ! kill -0 "$first" 2>/dev/null && break
    sleep 0.1
done
WINEPREFIX=$prefix "$tools/wine-run.sh" "$sleeper" 6000 >"$work/second.out" 2>&1 &
second=$!
wait "$first"
first_status=$?
wait "$second"
second_status=$?
sed 's/^/    first: /' "$work/first.out"
sed 's/^/    second: /' "$work/second.out"
check "the first of two runs in one prefix ends with 0 (got $first_status)" [ "$first_status" = 0 ]
check "the second of two runs in one prefix ends with 0 (got $second_status)" [ "$second_status" = 0 ]
check "the first run's program ran to its end" said "slept 2000 ms" "$work/first.out"
check "the second run's program ran to its end" said "slept 6000 ms" "$work/second.out"
check "the second run says it waits for the first" said "is in use by another run; waiting for it" "$work/second.out"

# --- No X server: a fresh prefix's session does not come up; the run ends with 2 and leaves no copy. The
# limit leaves a loaded machine time for Wine's first words in a new copy (5 s has cut them off).
mkdir "$work/tmp"
run_case fresh env TMPDIR="$work/tmp" DISPLAY=:999 KQ_WINE_SESSION_SECONDS=30 "$tools/wine-run-fresh.sh" "$sleeper" 0
check "without an X server a fresh run ends with 2 (got $status)" [ "$status" = 2 ]
check "without an X server a fresh run ends within 90 s of a 30 s limit (took $took s)" [ "$took" -lt 90 ]
check "the fresh run quotes Wine" said "no window driver" "$work/fresh.out"
# Wine's own folder for its servers stays (as in /tmp), with nothing of this run's in it.
left=$(find "$work/tmp" -mindepth 1 -maxdepth 2 ! -path "$work/tmp/wine-*" -o -path "$work/tmp/wine-*/*" | tr '\n' ' ')
check "the fresh run leaves nothing in TMPDIR ($left)" [ -z "$left" ]

# --- Wine's shared data has a fixed address, which the kernel may have given the C library's heap by the
# time Wine's loader starts (now and then, with a 1 GB spread): the program must still run. Here a library
# loaded before the loader takes that address, as such a heap would.
occupant=$work/occupant.so
compiler=$(command -v cc || command -v gcc || command -v clang)
printf '%s\n' '#define _GNU_SOURCE' '#include <stdlib.h>' '#include <sys/mman.h>' \
    '__attribute__((constructor)) static void take(void) {' \
    '    if (getenv("WINELOADERNOEXEC"))' \
    '        mmap((void*)0x7ffe0000, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);' \
    '}' >"$work/occupant.c"
check "a library that takes Wine's shared-data address is built" \
    "${compiler:-false}" -shared -fPIC -o "$occupant" "$work/occupant.c"
run_case taken env WINEPREFIX="$prefix" LD_PRELOAD="$occupant" KQ_WINE_SESSION_SECONDS=30 \
    "$tools/wine-run.sh" "$sleeper" 0
check "a program runs though its shared-data address was taken before Wine's loader (status $status)" \
    said "slept 0 ms" "$work/taken.out"

echo "$failures expectations failed"
[ "$failures" = 0 ]
