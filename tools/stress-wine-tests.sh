#!/usr/bin/env bash
# Runs the x86_64 build's Wine tests (tools/wine-run-tests.sh) a number of rounds on a few cores while busy
# loops load those same cores, as a busy CI machine would: a test that depends on timing or on how soon
# Wine comes up fails here first. Each round's log is kept; a line a round and a total are printed.
# usage: tools/stress-wine-tests.sh [ROUNDS] [CORES] [LOOPS PER CORE]   (defaults: 5, 0,1 and 2)
# The tree build/win64-test must be built; its worker slots are the ones it was configured with
# (tools/test-all.sh gives two cores four).
set -uo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5} cores=${2:-0,1} loops=${3:-2}
logs=build/win64-test/stress
mkdir -p "$logs"

source tools/wine-session.sh

busy=()
harness=
stop_loops() {
    local status=$?
    # The round under way ends its tests and sessions itself.
    end_pids 60 $harness
    end_pids 5 "${busy[@]}"
    exit $status
}
trap stop_loops EXIT
end_on_signals
for core in ${cores//,/ }; do
    for _ in $(seq "$loops"); do
        taskset -c "$core" sh -c 'while :; do :; done' &
        busy+=($!)
    done
done

failed_rounds=0
echo "stress: $rounds rounds on cores $cores, $loops busy loops a core; logs in $logs"
for round in $(seq "$rounds"); do
    log=$logs/round-$round.log
    started=$SECONDS
    taskset -c "$cores" tools/wine-run-tests.sh >"$log" 2>&1 &
    harness=$!
    wait "$harness"
    status=$?
    harness=
    summary=$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1)
    failures=$(sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) (.*/\1/p' "$log" | tr '\n' ' ')
    [ "$status" = 0 ] || failed_rounds=$((failed_rounds + 1))
    printf 'round %d: exit %d, %d s, %s%s; load average %s\n' "$round" "$status" $((SECONDS - started)) \
        "${summary:-no summary}" "${failures:+; failed: $failures}" "$(cut -d' ' -f1-3 /proc/loadavg)"
    # The failed cases by name, from the failing programs' output.
    grep -E '^\[  FAILED  \] [A-Za-z_]+\.[A-Za-z_]' "$log" | sort -u | sed 's/^/    /'
done
echo "stress: $failed_rounds of $rounds rounds failed"
[ "$failed_rounds" = 0 ]
