#!/usr/bin/env bash
# Checks the formatting, builds everything and runs every test, then runs them again in an ASan+UBSan build, then
# fuzzes the readers of outside input for a few seconds each (their build runs beside the tests).
set -euo pipefail
cd "$(dirname "$0")/.."

# Runs one phase and says how long it took, so that a CI log shows where the time goes.
phase() {
    local name=$1 started=$SECONDS
    shift
    "$@"
    echo "== $name took $((SECONDS - started)) s"
}

phase "dependencies" ./scripts/install-deps.sh
phase "format check" ./scripts/check-format.sh
phase "layer check" ./scripts/check-layers.sh

# The paging tests receive multicast on the loopback interface.
if [ "$(id -u)" -eq 0 ]; then
    ip link set lo multicast on 2>/dev/null || true
    ip route replace 224.0.0.0/4 dev lo 2>/dev/null || true
fi

werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
jobs=$(nproc)

# Line tables (-g1) give a failure's stack trace its functions, files and lines; the full debug
# information of RelWithDebInfo costs this build minutes and no test reads it.
phase "release build" ./scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DZENTRANA_WERROR=$werror

# The release tests mostly wait on the network and leave the processors idle, and so do the
# sanitizer tests. The other builds use that time: they start beside the release tests at a low
# priority, so that the tests keep the processors whenever they want them, and the sanitizer build
# before the fuzzers' build, since the sanitizer tests wait for it and the fuzzing comes last.
# Each build is a session of its own, which a run that fails early takes down with it; the kernel
# shares the processors between sessions before it looks at niceness inside one, so the
# session's scheduling group gets the build's niceness as well.
background_pids=()
background_logs=()
trap 'for pid in "${background_pids[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
      rm -f "${background_logs[@]}"' EXIT
start_in_background() {
    local niceness=$1 log
    shift
    log=$(mktemp)
    setsid bash -c 'echo "$0" >/proc/self/autogroup 2>/dev/null || true; exec nice -n "$0" "$@"' \
        "$niceness" "$@" >"$log" 2>&1 &
    background_pids+=("$!")
    background_logs+=("$log")
}
# Waits for the background job with that index; prints its output when it failed.
finish_background() {
    local index=$1 what=$2
    if ! wait "${background_pids[$index]}"; then
        cat "${background_logs[$index]}"
        echo "$what failed" >&2
        return 1
    fi
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Line tables (-g1) are all that the sanitizer reports need for function names, files and lines;
# full debug information would only make this build slower. The console's windows are Qt widgets
# driven by the release build's tests; here the sanitizers watch its connection to the service,
# where its threads are, which keeps the run well within its time.
start_in_background 10 ./scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DZENTRANA_SANITIZE=ON \
    -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DZENTRANA_CONSOLE_WINDOWS=OFF -DZENTRANA_WERROR=$werror
start_in_background 19 ./scripts/fuzz.sh --build-only

phase "release tests" ctest --test-dir build --output-on-failure -j "$jobs"
phase "rest of the sanitizer build" finish_background 0 "the sanitizer build"
phase "sanitizer tests" ctest --test-dir build-asan --output-on-failure -j "$jobs"
phase "rest of the fuzzer build" finish_background 1 "the fuzzers' build"
phase "fuzzing" ./scripts/fuzz.sh --no-build
