#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ in build-fuzz (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), replays every committed input of fuzz/regressions/, then fuzzes each
# target for SECONDS (default 60) from the seeds the program's own writers make.
#   scripts/fuzz.sh [SECONDS]    replay, then fuzz
#   scripts/fuzz.sh --replay     replay only
# One line per target; the full output of every run is kept in build-fuzz/logs/. Exits non-zero
# when a replay or a fuzzing run failed, naming the input that did it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

MORVANE_PACKAGES+=(clang libclang-rt-14-dev)
FUZZ_BUILD=$MORVANE_SRC/build-fuzz
REGRESSIONS=$MORVANE_SRC/fuzz/regressions
# An input that takes longer or more memory than this is a finding, not a slow machine.
FUZZ_LIMITS=(-timeout=10 -rss_limit_mb=2048 -close_fd_mask=1)
# A regression input is small and a sound reader is done with it in well under a second, while
# the faults they were kept for took seconds (deep XML) or gigabytes in one allocation. The
# memory is bounded per allocation here: libFuzzer's RSS watcher is a thread, and the alarm
# that times an input out is lost whenever it lands on that thread instead of the reader's.
REPLAY_LIMITS=(-timeout=1 -rss_limit_mb=0 -malloc_limit_mb=2048 -close_fd_mask=1)

replay_only=false
seconds=60
case "${1:-}" in
    --replay) replay_only=true ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    '') ;;
    *[!0-9]*) echo "fuzz.sh: SECONDS must be a number, or --replay (try --help)" >&2; exit 2 ;;
    *) seconds=$1 ;;
esac

install_missing_packages

logs=$FUZZ_BUILD/logs
mkdir -p "$logs"
if [ ! -f "$FUZZ_BUILD/CMakeCache.txt" ]; then
    # Debug keeps assertions (Qt's among them) on; the fuzz option sets its own optimisation.
    CC=clang CXX=clang++ cmake -S "$MORVANE_SRC" -B "$FUZZ_BUILD" -DCMAKE_BUILD_TYPE=Debug \
        -DMORVANE_FUZZ=ON >"$logs/configure.log" 2>&1 \
        || { tail -n 30 "$logs/configure.log"; exit 1; }
fi
echo "Building $FUZZ_BUILD (log: $logs/build.log)"
cmake --build "$FUZZ_BUILD" --parallel "$(nproc)" -- --no-print-directory >"$logs/build.log" 2>&1 \
    || { grep -E 'error|Error' "$logs/build.log" | head -n 30; exit 1; }

# Every target writes each input to a file in a scratch folder of its own under TMPDIR (in memory
# where possible), all removed at the end; the user's Qt settings (the knowledge base's host)
# must not change what a run does.
scratch_base=/dev/shm
[ -d "$scratch_base" ] && [ -w "$scratch_base" ] || scratch_base=${TMPDIR:-/tmp}
scratch=$(mktemp -d "$scratch_base/morvane-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch XDG_CONFIG_HOME=$scratch/config QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=print_stacktrace=1:${UBSAN_OPTIONS:-}
# Entry names of a results list are opened relative to the working folder.
work=$FUZZ_BUILD/work
mkdir -p "$work"
cd "$work"

targets=()
for source in "$MORVANE_SRC"/fuzz/fuzz_*.cpp; do
    name=$(basename "$source" .cpp)
    targets+=("${name#fuzz_}")
done

# What a failed run's log says went wrong, in one line: the sanitizer's or libFuzzer's summary.
failure_of() {
    local summary
    summary=$(grep -m1 -E 'runtime error: |fuzz check failed: |^SUMMARY: ' "$1" || true)
    [ -n "$summary" ] || summary=$(grep -m1 -E '^==[0-9]+== ?ERROR: ' "$1" || true)
    [ -n "$summary" ] || summary="exit status $2, no sanitizer report (see the log)"
    echo "${summary#SUMMARY: }"
}

# Inputs libFuzzer kept in a folder because they crashed, leaked, hung or ran out of memory.
findings() {
    find "$1" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) \
        | wc -l
}

failed=0

# Each regression input runs on its own, so that every failing one is named.
echo "Replaying fuzz/regressions/"
for target in "${targets[@]}"; do
    [ -d "$REGRESSIONS/$target" ] || continue
    for input in "$REGRESSIONS/$target"/*; do
        [ -f "$input" ] || continue
        log=$logs/replay-$target-$(basename "$input").log
        start=$(date +%s%N)
        status=0
        "$FUZZ_BUILD/fuzz/fuzz_$target" "${REPLAY_LIMITS[@]}" "$input" >"$log" 2>&1 || status=$?
        # The input's own time when libFuzzer tells it, else the whole run's.
        elapsed=$(sed -n 's/^Executed .* in \([0-9]*\) ms$/\1/p' "$log")
        elapsed=${elapsed:-$((($(date +%s%N) - start) / 1000000))}
        if [ "$status" -eq 0 ]; then
            printf '  ok      %-15s %-40s %6s ms\n' "$target" "$(basename "$input")" "$elapsed"
        else
            printf '  FAILED  %-15s %-40s %6s ms  %s\n' "$target" "$(basename "$input")" \
                "$elapsed" "$(failure_of "$log" "$status")"
            echo "          input: $input"
            echo "          log:   $log"
            failed=1
        fi
    done
done
if $replay_only; then
    exit $failed
fi

seeds=$FUZZ_BUILD/seeds
rm -rf "$seeds"
"$FUZZ_BUILD/fuzz/make_seeds" "$seeds" >"$logs/make_seeds.log" 2>&1 \
    || { tail -n 20 "$logs/make_seeds.log"; exit 1; }

echo "Fuzzing each target for $seconds s"
for target in "${targets[@]}"; do
    corpus=$FUZZ_BUILD/corpus/$target
    artifacts=$FUZZ_BUILD/artifacts/$target
    log=$logs/fuzz-$target.log
    mkdir -p "$corpus" "$artifacts"
    before=$(findings "$artifacts")
    status=0
    "$FUZZ_BUILD/fuzz/fuzz_$target" "${FUZZ_LIMITS[@]}" -max_total_time="$seconds" \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "$seeds/$target" \
        >"$log" 2>&1 || status=$?
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -n 1 | cut -d' ' -f2)
    ft=$(grep -oE 'ft: [0-9]+' "$log" | tail -n 1 | cut -d' ' -f2)
    found=$(($(findings "$artifacts") - before))
    printf '  %-15s execs %9s  %6s/s  cov %5s  ft %6s  corpus %5s  crashes %s\n' "$target" \
        "${execs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "$(find "$corpus" -type f | wc -l)" \
        "$found"
    if [ "$status" -ne 0 ]; then
        failed=1
        echo "          $(failure_of "$log" "$status")"
        artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
        echo "          input: ${artifact:-none written}"
        echo "          log:   $log"
    fi
done
exit $failed
