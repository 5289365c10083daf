#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang into build-fuzz/ and runs each for a few seconds
# (default 10) on a copy of its starting corpus, so that the corpus in the repository never grows.
# Fails when a harness finds a crash; its input is kept in build-fuzz/fuzz-crashes/.
#   fuzz.sh [--build-only | --no-build] [seconds per harness]
set -euo pipefail
cd "$(dirname "$0")/.."

build=yes
run=yes
case "${1:-}" in
    --build-only) run=no; shift ;;
    --no-build) build=no; shift ;;
esac
seconds=${1:-10}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [--build-only | --no-build] [seconds per harness, default 10]" >&2
    exit 2
fi
if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz.sh: clang++ is not installed; fuzzing needs clang and libFuzzer, skipped."
    exit 0
fi

werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
build_dir=build-fuzz
# Line tables are all that a crash report needs.
if [ "$build" = yes ]; then
    CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
        -DZENTRANA_FUZZ=ON -DZENTRANA_TESTS=OFF -DZENTRANA_BENCH=OFF -DZENTRANA_WERROR=$werror >/dev/null
    ninja -C "$build_dir" zentrana_fuzzers
fi
if [ "$run" = no ]; then
    exit 0
fi

crashes="$build_dir/fuzz-crashes"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Runs one harness on a copy of its corpus; says how it went and keeps a crash's input.
fuzz_one() {
    local inputs=$1 harness run
    harness=$(basename "$inputs")
    run="$work/$harness"
    mkdir -p "$run/corpus" "$run/artifacts"
    cp "$inputs"* "$run/corpus/"
    local options=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10
                   -artifact_prefix="$run/artifacts/")
    if [ -f "tests/fuzz/$harness.dict" ]; then
        options+=(-dict="tests/fuzz/$harness.dict")
    fi
    if "$build_dir/bin/$harness" "${options[@]}" "$run/corpus" >"$run/log" 2>&1; then
        echo "$harness: passed ($(grep -oE '^Done [0-9]+ runs' "$run/log" | cut -d' ' -f2) runs)"
    else
        tail -n 60 "$run/log"
        mkdir -p "$crashes"
        cp "$run/artifacts/"* "$crashes/" 2>/dev/null || true
        echo "$harness: FAILED; reproduce with $build_dir/bin/$harness $crashes/<file>"
        return 1
    fi
}

# A harness is one process on one processor: as many run at once as there are processors, each
# for its full time. Their reports are printed whole, in the order of the harnesses.
harnesses=(tests/fuzz/corpus/*/)
pids=()
for inputs in "${harnesses[@]}"; do
    while (($(jobs -rp | wc -l) >= $(nproc))); do
        wait -n || true
    done
    fuzz_one "$inputs" >"$work/$(basename "$inputs").report" 2>&1 &
    pids+=("$!")
done
failed=0
for i in "${!harnesses[@]}"; do
    wait "${pids[$i]}" || failed=$((failed + 1))
    cat "$work/$(basename "${harnesses[$i]}").report"
done

echo "fuzzing: ${#harnesses[@]} harnesses, $failed of them found a crash"
[ "$failed" -eq 0 ]
