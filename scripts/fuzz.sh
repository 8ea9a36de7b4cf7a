#!/usr/bin/env bash
# scripts/fuzz.sh [target...]: builds the libFuzzer targets with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer in build-fuzz/ and runs each one (all of fuzz/*_fuzz.cc
# unless named) for a bounded time on a copy of its seed corpus and its regression inputs;
# the committed corpus never grows. Exits non-zero when any target reports a crash, a
# failed check, a leak, a timeout, running out of memory or a sanitizer error; the input
# that did it is kept in build-fuzz/fuzz-artifacts/<target>/ and the log beside it.
#
# Each input may take at most 10 s and the process 512 MB: an input of a few kilobytes
# that costs more is the amplification the readers must not have (a small table padded
# to millions of cells once took gigabytes).
#
#   QEVRA_FUZZ_SECONDS   seconds per target (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${QEVRA_FUZZ_SECONDS:-60}
build=build-fuzz
artifacts=$build/fuzz-artifacts

if [[ $# -gt 0 ]]; then
  targets=("$@")
else
  targets=()
  for source in fuzz/*_fuzz.cc; do
    name=$(basename "$source" _fuzz.cc)
    targets+=("$name")
  done
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQEVRA_BUILD_FUZZ=ON -DQEVRA_BUILD_UI=OFF -DQEVRA_BUILD_TESTS=OFF \
  -DQEVRA_SANITIZE=address,undefined -DQEVRA_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/%/_fuzz}"

work=$(mktemp -d "${TMPDIR:-/tmp}/qevra-fuzz-run-XXXXXX")
trap 'rm -rf "$work"' EXIT
rm -rf "$artifacts"
mkdir -p "$artifacts"

# The targets' own temporary files go into the run's folder too, so that a target that
# crashed leaves nothing behind.
export TMPDIR=$work
# The memory limit is for what a target holds. AddressSanitizer keeps freed memory in a
# quarantine, 256 MiB by default, that would count against it and fail a target whose
# inputs are large but bounded: a smaller quarantine still catches use after free.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:quarantine_size_mb=32
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

failed=()
for name in "${targets[@]}"; do
  corpus=$work/$name/corpus
  mkdir -p "$corpus" "$artifacts/$name"
  cp fuzz/corpus/"$name"/* "$corpus"/
  if [[ -d fuzz/regressions/$name ]]; then
    cp fuzz/regressions/"$name"/* "$corpus"/
  fi
  log=$artifacts/$name/fuzz.log
  printf '=== %s: %s s\n' "$name" "$seconds"
  if "$build"/fuzz/"$name"_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=512 \
      -print_final_stats=1 -artifact_prefix="$artifacts/$name/" "$corpus" >"$log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
    grep -E 'DONE +cov' "$log" | tail -1 || true
  else
    failed+=("$name")
    printf 'FAILED: %s (log and input in %s)\n' "$name" "$artifacts/$name"
    grep -E 'ERROR|SUMMARY|check failed|runtime error|Test unit written' "$log" | head -20 || true
  fi
done

if [[ ${#failed[@]} -gt 0 ]]; then
  printf '\nfuzz targets that failed: %s\n' "${failed[*]}"
  exit 1
fi
printf '\nall fuzz targets ran clean\n'
