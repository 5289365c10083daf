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

# The fuzzers' clang build needs minutes of processor time that the test phases leave idle, as
# their end-to-end tests mostly wait on the network. It runs beside them at the lowest priority,
# so that the tests keep the processors whenever they want them; the fuzzing waits for it.
fuzz_log=$(mktemp)
setsid nice -n 19 ./scripts/fuzz.sh --build-only >"$fuzz_log" 2>&1 &
fuzz_build=$!
# A run that fails early takes the build (its own process group) down with it.
trap 'kill -- "-$fuzz_build" 2>/dev/null || true; rm -f "$fuzz_log"' EXIT
finish_fuzz_build() {
    if ! wait "$fuzz_build"; then
        cat "$fuzz_log"
        echo "the fuzzers could not be built" >&2
        return 1
    fi
}

phase "release tests" ctest --test-dir build --output-on-failure -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Line tables (-g1) are all that the sanitizer reports need for function names, files and lines;
# full debug information would only make this build slower. The console's windows are Qt widgets
# driven by the release build's tests; here the sanitizers watch its connection to the service,
# where its threads are, which keeps the run well within its time.
phase "sanitizer build" ./scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DZENTRANA_SANITIZE=ON \
    -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DZENTRANA_BENCH=OFF -DZENTRANA_CONSOLE_WINDOWS=OFF \
    -DZENTRANA_WERROR=$werror
phase "sanitizer tests" ctest --test-dir build-asan --output-on-failure -j "$jobs"

phase "rest of the fuzzer build" finish_fuzz_build
phase "fuzzing" ./scripts/fuzz.sh --no-build
