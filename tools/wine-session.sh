# Wine prefixes and sessions for the x86_64 build's programs; sourced by tools/wine-run.sh and
# tools/wine-run-tests.sh.
#
# A session is a prefix's server with its desktop process. The first program of a session starts the
# desktop process and waits for it at most 10 seconds; on a busy machine that wait can run out, and that
# program then has no window driver for the rest of its life (every top-level window fails). So no program
# is left to start its session: session_start starts the build's wine_session.exe first, again until it has
# made a window, and leaves it running, which keeps the desktop up until session_stop.

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEARCH=win64
# Wine's report of a missing window driver stays on: a test that cannot make its windows names the cause.
export WINEDEBUG=${WINEDEBUG:--all,err+winediag}
# No Mono or Gecko prompts, no desktop entries made from shortcuts, and no debugger for a program that
# crashes: started on a screen nobody reads, it waited for ever; without it the program ends at once,
# with a failure status and Wine's one-line report of the fault.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe,winedbg.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

wine_tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The settings every prefix gets (tools/wine-*.reg): fonts that cover Chinese text, and KQ's windows
# placed by Wine itself, as there is no window manager here.
wine_settings=$(ls "$wine_tools"/wine-*.reg | sort)
# A prefix made from other settings is made again.
wine_stamp=$(cat $wine_settings | md5sum | cut -d' ' -f1)

# make_prefix DIR: a new prefix in DIR with the settings imported.
make_prefix() {
    (
        export WINEPREFIX=$1
        rm -rf "$WINEPREFIX"
        "$wine" wineboot --init >/dev/null 2>&1
        for file in $wine_settings; do
            # regedit reads non-ASCII names only from UTF-16LE files with a byte-order mark.
            reg="$WINEPREFIX/kq-$(basename "$file")"
            { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$file"; } >"$reg"
            "$wine" regedit /S "$reg" >/dev/null 2>&1
        done
        "$wineserver" -w
    )
}

# ready_prefix DIR [TEMPLATE]: makes DIR once (a copy of TEMPLATE when given), under a lock.
ready_prefix() {
    local dir=$1 template=${2:-}
    [ "$(cat "$dir/.kq-ready" 2>/dev/null)" = "$wine_stamp" ] && return 0
    mkdir -p "$(dirname "$dir")"
    (
        flock 9
        if [ "$(cat "$dir/.kq-ready" 2>/dev/null)" != "$wine_stamp" ]; then
            if [ -n "$template" ]; then
                rm -rf "$dir"
                cp -a "$template" "$dir"
                rm -f "$dir/.kq-session"
            else
                make_prefix "$dir"
            fi
            echo "$wine_stamp" >"$dir/.kq-ready"
        fi
    ) 9>"$dir.lock"
}

# build_tree_of FILE: the build tree (the folder with CMakeCache.txt) FILE lies in, or nothing.
build_tree_of() {
    local d
    d=$(cd "$(dirname "$1")" && pwd)
    while [ "$d" != / ] && [ ! -f "$d/CMakeCache.txt" ]; do d=$(dirname "$d"); done
    [ -f "$d/CMakeCache.txt" ] && echo "$d"
}

# session_up: whether WINEPREFIX's session is held open by its wine_session program.
session_up() {
    local pid
    pid=$(cat "$WINEPREFIX/.kq-session" 2>/dev/null) || return 1
    [ -n "$pid" ] && grep -qa wine_session "/proc/$pid/cmdline" 2>/dev/null
}

# session_start NAME KEEPER: brings WINEPREFIX's session up on DISPLAY, held by KEEPER (the build's
# wine_session.exe), unless it is up already. A start that loses the desktop's race is tried again until
# KQ_WINE_SESSION_SECONDS (300) have passed; then it fails naming NAME, with what Wine said.
session_start() {
    local name=$1 keeper=$2 limit=${KQ_WINE_SESSION_SECONDS:-300} started=$SECONDS tries=0 log pid
    session_up && return 0
    if [ ! -f "$keeper" ]; then
        echo "wine-session: $keeper is missing: build the target wine_session" >&2
        return 1
    fi
    log=$WINEPREFIX/.kq-session.log
    while :; do
        tries=$((tries + 1))
        # Nothing of the caller's stays open in it: CTest waits for its test's output to close.
        "$wine" "$keeper" </dev/null >"$log" 2>&1 &
        pid=$!
        while kill -0 "$pid" 2>/dev/null && ! grep -q '^ready' "$log"; do sleep 0.2; done
        if grep -q '^ready' "$log"; then
            echo "$pid" >"$WINEPREFIX/.kq-session"
            return 0
        fi
        wait "$pid" 2>/dev/null
        if [ $((SECONDS - started)) -ge "$limit" ]; then
            echo "wine-session: the Wine session of $name (prefix $WINEPREFIX, display ${DISPLAY:-none}) did not" \
                "come up in $limit s ($tries tries); the last try said:" >&2
            sed 's/^/    /' "$log" >&2
            "$wineserver" -k >/dev/null 2>&1
            return 1
        fi
        sleep 1
    done
}

# session_stop: ends WINEPREFIX's session and every program in it.
session_stop() {
    "$wineserver" -k >/dev/null 2>&1
    rm -f "$WINEPREFIX/.kq-session"
}
