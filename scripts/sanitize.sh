#!/usr/bin/env bash
# Builds the whole project with clang, AddressSanitizer and UndefinedBehaviorSanitizer into
# build-sanitize/ and runs every test there. Any sanitizer report stops its process and fails
# the test; reports from third-party libraries that are not ours to mend are suppressed in
# scripts/sanitize-suppressions/ (each line says why).
# Usage: scripts/sanitize.sh [ctest arguments...]   e.g. scripts/sanitize.sh -R canvas
# TAVRELLO_SANITIZE_JOBS sets the build and test parallelism (default: every core).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
build="${TAVRELLO_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
jobs="${TAVRELLO_SANITIZE_JOBS:-$(nproc)}"
supp="$root/scripts/sanitize-suppressions"

generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
flags="-fsanitize=address,undefined -fno-omit-frame-pointer"
# Warnings stay warnings here: the warnings gate is the GCC build that CI runs, and clang's
# -Wall -Wextra set differs from GCC's; this run is about memory and undefined behaviour.
cmake -S "$root" -B "$build" "${generator[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DTAVRELLO_TEST_TIMEOUT_FACTOR=4 \
  -DTAVRELLO_WERROR=OFF \
  -DTAVRELLO_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --parallel "$jobs"

symbolizer="$(command -v llvm-symbolizer || command -v llvm-symbolizer-14 || true)"
export ASAN_SYMBOLIZER_PATH="$symbolizer"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:suppressions=$supp/asan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:report_error_type=1:suppressions=$supp/ubsan.supp"

cd "$build"
status=0
ctest --output-on-failure --parallel "$jobs" "$@" || status=$?

# A report from a child process (the application started by a road test) may not fail the
# test that started it; the log of the whole run must hold none either.
log="$build/Testing/Temporary/LastTest.log"
if [ -f "$log" ] && grep -E "ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: (Address|Leak|UndefinedBehavior)Sanitizer" "$log" >/dev/null; then
  echo "sanitize: sanitizer reports in $log:" >&2
  grep -E "ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: " "$log" | sort | uniq -c >&2
  [ "$status" -ne 0 ] || status=1
else
  echo "sanitize: no sanitizer report in the run"
fi
exit "$status"
