#!/usr/bin/env bash
# Runs the tests that measure real time (sound as it plays, recordings) many times in a row,
# beside busy processes it starts and stops itself, and prints every failure; or the whole
# suite that way. A timing test must pass every run, on a loaded machine too.
#
#   scripts/soak.sh                 each real-time test 20 times, beside 16 busy processes
#   scripts/soak.sh --alone         the same with no busy processes
#   scripts/soak.sh --suite         5 whole-suite runs (ctest --parallel $(nproc)) beside 16 busy processes
#   options: --runs N  --busy N  --build DIR  --tests 'ctest regex'
#
# It builds nothing: build first (scripts/build.sh). Exits 1 when any run failed.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TAVRELLO_BUILD_DIR:-$root/build}"
suite=0
runs=""
busy=16
# Every test that measures sound or pictures against the clock while they play or are captured
# (taps along with playback, takes as long as the time shown).
tests='^(audio_player_tests|audio_road_tests|audio_layout_road_tests|recording_capture_tests|recording_road_tests|portal_road_tests)$'

usage() {
    sed -n '2,12p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
    exit 2
}

while [[ $# -gt 0 ]]; do
    case "$1" in
        --suite) suite=1 ;;
        --alone) busy=0 ;;
        --runs) runs="${2:?--runs needs a number}"; shift ;;
        --busy) busy="${2:?--busy needs a number}"; shift ;;
        --build) build="${2:?--build needs a folder}"; shift ;;
        --tests) tests="${2:?--tests needs a regex}"; shift ;;
        -h | --help) usage ;;
        *) echo "soak.sh: unknown argument $1" >&2; usage ;;
    esac
    shift
done
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || runs=$((suite ? 5 : 20))
[[ "$busy" =~ ^[0-9]+$ ]] || { echo "soak.sh: --busy needs a number" >&2; exit 2; }
[[ -f "$build/CTestTestfile.cmake" ]] || { echo "soak.sh: no build in $build (run scripts/build.sh)" >&2; exit 2; }

logs="$(mktemp -d "${TMPDIR:-/tmp}/tavrello-soak.XXXXXX")"
busy_pids=()
stop_busy() {
    for pid in "${busy_pids[@]}"; do
        kill "$pid" 2>/dev/null
    done
    for pid in "${busy_pids[@]}"; do
        wait "$pid" 2>/dev/null
    done
    busy_pids=()
}
trap stop_busy EXIT
trap 'exit 130' INT TERM

for ((i = 0; i < busy; i++)); do
    # A process that never sleeps: one core's worth of load each.
    (exec yes >/dev/null) &
    busy_pids+=("$!")
done

load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "soak: $(nproc) cores, $busy busy processes beside the tests, load average $(load)"
echo "soak: logs in $logs"

failures=0
# Runs one ctest command; on failure prints its failing lines and keeps its whole output.
run_once() {
    local label="$1" log="$2"
    shift 2
    local start=$SECONDS
    if (cd "$build" && ctest --output-on-failure "$@") >"$log" 2>&1; then
        rm -f "$log"
        return 0
    fi
    failures=$((failures + 1))
    echo "FAIL $label after $((SECONDS - start)) s, load $(load) (whole output: $log)"
    # Each failed check with the lines that explain it, and the tests that failed.
    grep -E -A5 'Failure$' "$log" | grep -v '^--$' | head -60 | sed 's/^/    /'
    grep -E '\[  FAILED  \] [A-Za-z]|\*\*\*(Failed|Timeout|Exception)' "$log" | sort -u | sed 's/^/    /'
    return 1
}

if ((suite)); then
    passed=0
    for ((run = 1; run <= runs; run++)); do
        if run_once "suite run $run" "$logs/suite-$run.log" --parallel "$(nproc)"; then
            passed=$((passed + 1))
            echo "pass suite run $run, load $(load)"
        fi
    done
    echo "soak: $passed/$runs whole-suite runs passed ($(nproc) cores, $busy busy processes, load $(load))"
else
    mapfile -t names < <(cd "$build" && ctest -N -R "$tests" | sed -n 's/^ *Test *#[0-9]*: //p')
    [[ ${#names[@]} -gt 0 ]] || { echo "soak.sh: no test matches $tests in $build" >&2; exit 2; }
    summary=()
    for name in "${names[@]}"; do
        passed=0
        for ((run = 1; run <= runs; run++)); do
            if run_once "$name run $run" "$logs/$name-$run.log" -R "^${name}\$"; then
                passed=$((passed + 1))
            fi
        done
        echo "$name: $passed/$runs passed"
        summary+=("$name $passed/$runs")
    done
    echo "soak: ${summary[*]} ($(nproc) cores, $busy busy processes, load $(load))"
fi
[[ $failures -eq 0 ]] && rmdir "$logs" 2>/dev/null
((failures == 0))
