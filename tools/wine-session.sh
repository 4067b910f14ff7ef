# shellcheck shell=bash
# Wine prefixes, sessions and X servers for the x86_64 build's programs; sourced by tools/wine-run.sh,
# tools/wine-run-tests.sh and tools/show-under-wine.sh.
#
# A session is a prefix's server with its desktop process. The first program of a session starts the
# desktop process and waits for it at most 10 seconds; on a busy machine that wait can run out, and that
# program then has no window driver for the rest of its life (every top-level window fails). So no program
# is left to start its session: session_start starts a keeper (the build's wine_session.exe) first, again
# until it has made a window, and leaves it running, which keeps the desktop up until session_stop.
#
# Every wait here has a limit, and every clean-up step runs whatever the step before it did: these
# functions are called from EXIT traps of scripts that run under `set -e`.
#
# Descriptor 8 holds a run's lock on its prefix (lock_prefix); every Wine process is started with it
# closed, so a program or server that outlives its run never keeps the prefix locked.

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
# Without its preloader, Wine claims the fixed address of its shared user data only after the C library's
# heap is placed, and the kernel places that heap anywhere in a 1 GB range above the loader: now and then
# (about one start in ten thousand) it lies over that address, and the program ends before its first
# instruction with status 1 and, with the channels below, no word. The preloader claims it first. Sourced
# at the top of each script, this ends that script (2: set-up failed).
if [ ! -x "$wine-preloader" ]; then
    echo "wine-session: $wine-preloader is missing (Debian package wine64-preloader, which tools/setup.sh" \
        "installs); without it a Wine program now and then ends as it starts, with status 1 and no word" >&2
    exit 2
fi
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

# --- Processes

# proc_id PID: "PID START" for a running process (its start time tells it from a later one given the same
# pid), or nothing.
proc_id() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    # The fields after the program's name, which may hold spaces; the start time is the 22nd field.
    stat=${stat##*) }
    echo "$1 $(cut -d' ' -f20 <<<"$stat")"
}

# proc_alive "PID START": whether that very process still runs.
proc_alive() {
    local id
    read -r -a id <<<"$1"
    [ ${#id[@]} = 2 ] && [ "$(proc_id "${id[0]}")" = "$1" ]
}

# end_pids SECONDS PID...: asks the processes to end, waits up to SECONDS for them, then kills them.
end_pids() {
    local seconds=$1 pid left
    shift
    [ $# -gt 0 ] || return 0
    kill "$@" 2>/dev/null
    for _ in $(seq $((seconds * 10))); do
        left=0
        for pid in "$@"; do kill -0 "$pid" 2>/dev/null && left=1; done
        [ $left = 1 ] || break
        sleep 0.1
    done
    kill -9 "$@" 2>/dev/null
    # Reaps the ones that are this shell's children.
    for pid in "$@"; do wait "$pid" 2>/dev/null; done
    return 0
}

# end_on_signals: a hang-up, interrupt or termination ends the script through its EXIT trap, with the
# status the signal would have given.
end_on_signals() {
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

# --- X servers

# x_server_start FILE: starts an Xvfb, which picks a free display itself and writes its number to FILE
# once it accepts clients (its own words go to FILE.log); x_server_pid names it.
x_server_start() {
    : >"$1"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$1" >"$1.log" 2>&1 8>&- </dev/null &
    x_server_pid=$!
}

# x_server_display FILE PID: prints the display (":N") of the server x_server_start started with FILE,
# waiting up to KQ_X_SECONDS (60: a busy machine can keep a server from starting a while); fails, quoting
# the server, when it ends or does not come up in that time.
x_server_display() {
    local file=$1 pid=$2 limit=${KQ_X_SECONDS:-60} started=$SECONDS n
    while [ $((SECONDS - started)) -lt "$limit" ] && kill -0 "$pid" 2>/dev/null && [ ! -s "$file" ]; do
        sleep 0.1
    done
    n=$(head -n 1 "$file" 2>/dev/null)
    if [ -z "$n" ]; then
        echo "wine-session: the X server (pid $pid) did not come up in $limit s; it said:" >&2
        sed 's/^/    /' "$file.log" >&2
        return 1
    fi
    echo ":$n"
}

# --- Prefixes

# make_prefix DIR: a new prefix in DIR with the settings imported.
make_prefix() {
    (
        export WINEPREFIX=$1
        rm -rf "$WINEPREFIX"
        if ! timeout 300 "$wine" wineboot --init >"$WINEPREFIX.boot.log" 2>&1 8>&-; then
            echo "wine-session: making the prefix $WINEPREFIX failed; Wine said:" >&2
            sed 's/^/    /' "$WINEPREFIX.boot.log" >&2
            rm -f "$WINEPREFIX.boot.log"
            timeout 30 "$wineserver" -k >/dev/null 2>&1
            exit 1
        fi
        rm -f "$WINEPREFIX.boot.log"
        for file in $wine_settings; do
            # regedit reads non-ASCII names only from UTF-16LE files with a byte-order mark.
            reg="$WINEPREFIX/kq-$(basename "$file")"
            { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$file"; } >"$reg" || exit 1
            timeout 120 "$wine" regedit /S "$reg" >/dev/null 2>&1 8>&- || {
                echo "wine-session: importing $file into $WINEPREFIX failed" >&2
                timeout 30 "$wineserver" -k >/dev/null 2>&1
                exit 1
            }
        done
        # The registry is written when the server ends; -w also waits for the background services, so
        # it is bounded, and past that the server is ended.
        timeout 120 "$wineserver" -w || timeout 30 "$wineserver" -k >/dev/null 2>&1
        true
    )
}

# ready_prefix DIR [TEMPLATE]: makes DIR once (a copy of TEMPLATE when given), under a lock; fails, saying
# why, when it cannot.
ready_prefix() {
    local dir=$1 template=${2:-}
    [ "$(cat "$dir/.kq-ready" 2>/dev/null)" = "$wine_stamp" ] && return 0
    mkdir -p "$(dirname "$dir")" || return 1
    (
        # Another run may be making it: wineboot takes a while on a busy machine, but not for ever.
        if ! flock -w 600 9; then
            echo "wine-session: $dir has been made by another run for 600 s; giving up" >&2
            exit 1
        fi
        if [ "$(cat "$dir/.kq-ready" 2>/dev/null)" != "$wine_stamp" ]; then
            if [ -n "$template" ]; then
                rm -rf "$dir"
                # A copy cut short (a full disk) must not pass for a prefix.
                if ! cp -a "$template" "$dir"; then
                    rm -rf "$dir"
                    echo "wine-session: copying $template to $dir failed" >&2
                    exit 1
                fi
                rm -f "$dir/.kq-session" "$dir/.kq-session.log"
            else
                make_prefix "$dir" || exit 1
            fi
            echo "$wine_stamp" >"$dir/.kq-ready" || exit 1
        fi
    ) 9>"$dir.lock" 8>&-
}

# remove_prefix DIR: ends DIR's session and removes DIR, with the folder Wine's server kept for it (named
# after the prefix's device and inode, so removed while DIR still holds that inode).
remove_prefix() {
    local dir=$1 id server=
    id=$(stat -c '%d %i' "$dir" 2>/dev/null) && server=$(printf 'server-%x-%x' $id)
    WINEPREFIX=$dir session_stop
    [ -z "$server" ] || rm -rf "${TMPDIR:-/tmp}"/wine-*/"$server" "/tmp/.wine-$(id -u)/$server"
    rm -rf "$dir"
}

# lock_prefix DIR SECONDS: takes the lock of the run that uses DIR, on descriptor 8, for the rest of this
# shell's life; waits up to SECONDS for another run to let it go (0: not at all). Fails when it is held.
lock_prefix() {
    exec 8>"$1.run-lock" || return 1
    if [ "$2" = 0 ]; then flock -n 8; else flock -w "$2" 8; fi
}

# build_tree_of FILE: the build tree (the folder with CMakeCache.txt) FILE lies in, or nothing.
build_tree_of() {
    local d
    d=$(cd "$(dirname "$1")" && pwd)
    while [ "$d" != / ] && [ ! -f "$d/CMakeCache.txt" ]; do d=$(dirname "$d"); done
    [ -f "$d/CMakeCache.txt" ] && echo "$d"
}

# --- Sessions
#
# WINEPREFIX/.kq-session holds "KEEPER-PID START OWNER-PID START": the keeper that holds the session and
# the run that started it (tools/wine-run.sh, or tools/wine-run-tests.sh for its slots).

# session_recorded FIELD: the pid of the keeper (FIELD 0) or the owner (FIELD 2) recorded for WINEPREFIX's
# session, while that very process runs; fails otherwise.
session_recorded() {
    local record
    read -r -a record 2>/dev/null <"$WINEPREFIX/.kq-session" || return 1
    [ ${#record[@]} = 4 ] && proc_alive "${record[$1]} ${record[$1 + 1]}" && echo "${record[$1]}"
}

# session_up: whether WINEPREFIX's session is held open by its keeper.
session_up() { session_recorded 0 >/dev/null; }

# session_owner: the pid of the run that started WINEPREFIX's session while that run goes on; fails once
# it has ended (a session it left behind is nobody's).
session_owner() { session_recorded 2; }

# session_start NAME KEEPER [OWNER-PID]: brings WINEPREFIX's session up on DISPLAY, held by KEEPER and owned
# by OWNER-PID (this shell by default). A try whose keeper ends without "ready" (it lost the desktop's race)
# is made again until KQ_WINE_SESSION_SECONDS (300) have passed; a keeper that neither says "ready" nor
# ends by then is ended. Then it fails naming NAME and quoting the last try.
session_start() {
    local name=$1 keeper=$2 owner=${3:-$$} limit=${KQ_WINE_SESSION_SECONDS:-300} started=$SECONDS tries=0
    local log=$WINEPREFIX/.kq-session.log pid end ended='' ended_said='' owner_id
    if [ ! -f "$keeper" ]; then
        echo "wine-session: the session's keeper $keeper is missing: build the target wine_session" >&2
        return 1
    fi
    owner_id=$(proc_id "$owner") || return 1
    while :; do
        tries=$((tries + 1))
        # Emptied here, before the keeper starts: the keeper's own redirection happens only after the
        # fork, and until then an earlier session's "ready" would pass for this try's.
        rm -f "$log"
        : >"$log" || return 1
        # Nothing of the caller's stays open in it: CTest waits for its test's output to close.
        "$wine" "$keeper" </dev/null >>"$log" 2>&1 8>&- &
        pid=$!
        session_keeper=$pid
        while kill -0 "$pid" 2>/dev/null && ! grep -q '^ready' "$log" && [ $((SECONDS - started)) -lt "$limit" ]; do
            sleep 0.2
        done
        if grep -q '^ready' "$log" && kill -0 "$pid" 2>/dev/null; then
            echo "$(proc_id "$pid") $owner_id" >"$WINEPREFIX/.kq-session"
            session_keeper=
            return 0
        fi
        if kill -0 "$pid" 2>/dev/null; then
            end="neither said \"ready\" nor ended, and was ended (pid $pid)"
            end_pids 5 "$pid"
        else
            wait "$pid" 2>/dev/null
            end="ended with status $?"
            # Kept for when the limit cuts the next try short: that try may not have said anything yet.
            ended=$end
            ended_said=$(<"$log")
        fi
        session_keeper=
        if [ $((SECONDS - started)) -ge "$limit" ]; then
            echo "wine-session: the Wine session of $name (prefix $WINEPREFIX, display ${DISPLAY:-none}) did not" \
                "come up in $limit s ($tries tries); the last try's keeper $end, and it said:" >&2
            if [ -s "$log" ]; then sed 's/^/    /' "$log" >&2; else echo "    (nothing)" >&2; fi
            if [ -n "$ended" ] && [ "$end" != "$ended" ]; then
                echo "  The last try that ended (its keeper $ended) said:" >&2
                sed 's/^/    /' <<<"$ended_said" >&2
            fi
            timeout 30 "$wineserver" -k >/dev/null 2>&1
            return 1
        fi
        sleep 1
    done
}

# session_stop: ends WINEPREFIX's session and every program in it, a keeper this shell is still starting
# included; never fails.
session_stop() {
    [ -z "${session_keeper:-}" ] || end_pids 5 "$session_keeper"
    session_keeper=
    if timeout 30 "$wineserver" -k >/dev/null 2>&1; then
        # Gone before the prefix is used again or removed.
        timeout 30 "$wineserver" -w >/dev/null 2>&1
    fi
    rm -f "$WINEPREFIX/.kq-session"
    return 0
}
