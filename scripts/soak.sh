#!/usr/bin/env bash
# Runs the tests that measure real time (sound as it plays, recordings) many times in a row,
# beside real work it starts and stops itself (busy loops, and video encoders that use memory
# bandwidth and caches as other programs do), and prints every failure; or the whole suite
# that way. A timing test must pass every run, on a loaded machine too.
#
#   scripts/soak.sh                 each real-time test 20 times, beside 2 busy processes a core and 2 x264 encoders
#   scripts/soak.sh --alone         the same with no busy processes and no encoders
#   scripts/soak.sh --suite         5 whole-suite runs (ctest --parallel <cores>) beside the same work
#   scripts/soak.sh --cores 2 ...   everything (tests, busy processes, encoders) held to 2 cores by affinity
#   options: --runs N  --busy N  --encoders N  --build DIR  --tests 'ctest regex'
#
# It builds nothing: build first (scripts/build.sh). Exits 1 when any run failed.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TAVRELLO_BUILD_DIR:-$root/build}"
suite=0
runs=""
busy=""
encoders=""
cores=""
alone=0
# Every test that measures sound or pictures against the clock while they play or are captured
# (taps along with playback, takes as long as the time shown).
tests='^(audio_player_tests|audio_road_tests|audio_layout_road_tests|recording_capture_tests|take_recovery_tests|recording_road_tests|quit_road_tests|portal_road_tests)$'

usage() {
    sed -n '2,14p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
    exit 2
}

# The first N processors this process may run on (from its affinity), as taskset's list.
first_cores() {
    local n="$1" list part parts from to out=()
    list="$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)"
    IFS=',' read -ra parts <<<"$list"
    for part in "${parts[@]}"; do
        from="${part%-*}"
        to="${part#*-}"
        for ((c = from; c <= to && ${#out[@]} < n; c++)); do out+=("$c"); done
    done
    ((${#out[@]} == n)) || return 1
    local IFS=','
    echo "${out[*]}"
}

arguments=("$@")
while [[ $# -gt 0 ]]; do
    case "$1" in
        --suite) suite=1 ;;
        --alone) alone=1 ;;
        --runs) runs="${2:?--runs needs a number}"; shift ;;
        --busy) busy="${2:?--busy needs a number}"; shift ;;
        --encoders) encoders="${2:?--encoders needs a number}"; shift ;;
        --cores) cores="${2:?--cores needs a number}"; shift ;;
        --build) build="${2:?--build needs a folder}"; shift ;;
        --tests) tests="${2:?--tests needs a regex}"; shift ;;
        -h | --help) usage ;;
        *) echo "soak.sh: unknown argument $1" >&2; usage ;;
    esac
    shift
done
# Held to fewer cores: the script runs itself again under that affinity, which every process
# it starts inherits (nproc, ctest's parallel runs and the application's own thread counts
# follow it), as a container's cpuset or a CI runner's limit holds a whole machine's work.
if [[ -n "$cores" && "${TAVRELLO_SOAK_PINNED:-}" != "$cores" ]]; then
    [[ "$cores" =~ ^[1-9][0-9]*$ ]] || { echo "soak.sh: --cores needs a number" >&2; exit 2; }
    list="$(first_cores "$cores")" || { echo "soak.sh: this process may use only $(nproc) cores" >&2; exit 2; }
    TAVRELLO_SOAK_PINNED="$cores" exec taskset -c "$list" "${BASH_SOURCE[0]}" "${arguments[@]}"
fi
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || runs=$((suite ? 5 : 20))
# Two busy loops a core (16 on 8 cores) and two encoders, unless told otherwise.
[[ -n "$busy" ]] || busy=$((alone ? 0 : 2 * $(nproc)))
[[ -n "$encoders" ]] || encoders=$((alone ? 0 : 2))
[[ "$busy" =~ ^[0-9]+$ ]] || { echo "soak.sh: --busy needs a number" >&2; exit 2; }
[[ "$encoders" =~ ^[0-9]+$ ]] || { echo "soak.sh: --encoders needs a number" >&2; exit 2; }
((encoders == 0)) || command -v ffmpeg >/dev/null || { echo "soak.sh: the encoders need ffmpeg" >&2; exit 2; }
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
for ((i = 0; i < encoders; i++)); do
    # A 720p H.264 encode of a moving test pattern that never ends, as fast as it can on one
    # thread (a core's worth, as each busy loop): it streams frames through memory and the
    # caches as a video or build job does, which busy loops never do.
    (exec ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -f lavfi -i testsrc2=size=1280x720:rate=30 \
        -c:v libx264 -preset medium -threads 1 -f null - >/dev/null 2>&1) &
    busy_pids+=("$!")
done

load() { cut -d' ' -f1-3 /proc/loadavg; }
work="$busy busy processes and $encoders encoders"
echo "soak: $(nproc) cores, $work beside the tests, load average $(load)"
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
    echo "soak: $passed/$runs whole-suite runs passed ($(nproc) cores, $work, load $(load))"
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
    echo "soak: ${summary[*]} ($(nproc) cores, $work, load $(load))"
fi
[[ $failures -eq 0 ]] && rmdir "$logs" 2>/dev/null
((failures == 0))
