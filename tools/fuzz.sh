#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in a build directory of their own and runs each for SECONDS
# (default 60), all at once, starting from the seeds in fuzz/corpus/. Exits non-zero on any finding.
#   QUORVEL_FUZZ_BUILD_DIR  build directory (default: build-fuzz/ at the top of the tree)
# The growing corpora, the logs and any crashing input stay under <build>/runs/<target>/, so the tree itself is
# never written to and later runs resume from what earlier ones found.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${QUORVEL_FUZZ_BUILD_DIR:-$here/build-fuzz}"
seconds="${1:-60}"
targets=(fuzz_int32 fuzz_record fuzz_settings fuzz_pagetext fuzz_buswire)

# The integer rule reads one short line; the record may be any file, so it gets room for large ones; the
# settings file is read up to its limit of 256 KiB; a story page is 3 to 8 KiB, and the page text's reference
# reading is quadratic, so pages stay about that size; a bus sends a few messages at a time.
max_len() {
    case "$1" in
    fuzz_int32) echo 256 ;;
    fuzz_record) echo 65536 ;;
    fuzz_settings) echo 262144 ;;
    fuzz_pagetext) echo 8192 ;;
    fuzz_buswire) echo 8192 ;;
    esac
}

if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [SECONDS]" >&2
    exit 2
fi

# Debug keeps Qt's own assertions in its inline code; -O1 keeps the runs fast.
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DQUORVEL_FUZZ=ON -DBUILD_TESTING=OFF \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
cmake --build "$build" --target "${targets[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

pids=()
for target in "${targets[@]}"; do
    run="$build/runs/$target"
    rm -rf "$run/artifacts"
    mkdir -p "$run/corpus" "$run/artifacts"
    cp -n "$here/fuzz/corpus/$target/"* "$run/corpus/"
    # An input that takes 20 s is a hang (the slowest reference reading takes under 2 s), a finding like any
    # other rather than a run that outlasts its time by libFuzzer's default 20 minutes.
    "$build/fuzz/$target" "$run/corpus" -max_total_time="$seconds" -max_len="$(max_len "$target")" \
        -timeout=20 -artifact_prefix="$run/artifacts/" -print_final_stats=1 >"$run/log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    run="$build/runs/$target"
    if wait "${pids[$i]}"; then
        echo "$target: $(grep -E '^#[0-9]+[[:space:]]+DONE' "$run/log" | tail -n 1)"
    else
        status=1
        echo "$target: FINDING (log: $run/log)" >&2
        tail -n 60 "$run/log" >&2
        ls "$run/artifacts/" | sed "s|^|$target: reproduce with $build/fuzz/$target $run/artifacts/|" >&2
    fi
done
exit "$status"
