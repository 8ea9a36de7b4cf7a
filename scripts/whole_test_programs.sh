#!/usr/bin/env bash
# Runs every GoogleTest program of a build whole: all its cases in one process, in their
# order, as a developer runs it by hand. CTest runs each case in a process of its own, so a
# case that passes only alone (one that depends on what ran before it in the same program)
# passes there and fails here. The programs are the ones CTest runs one case at a time,
# read from the build, so a new test program is run without being named here. Each runs
# `rounds` times in a row (default 1); the programs run side by side. Exits non-zero when
# any run fails, after printing the end of its output.
#
#   whole_test_programs.sh <build folder> [rounds]
set -euo pipefail

build=${1:?usage: whole_test_programs.sh <build folder> [rounds]}
rounds=${2:-1}

# One line per program: the program, the folder CTest runs it in, the environment CTest
# gives it; tab-separated, the environment's entries separated by the unit separator.
listing=$(ctest --test-dir "$build" --show-only=json-v1 | /usr/bin/python3 -c '
import json, sys
seen = {}
for test in json.load(sys.stdin).get("tests", []):
    command = test.get("command") or []
    if not any(arg.startswith("--gtest_filter=") for arg in command[1:]):
        continue
    properties = {p["name"]: p["value"] for p in test.get("properties", [])}
    folder = properties.get("WORKING_DIRECTORY", ".")
    environment = properties.get("ENVIRONMENT", [])
    seen.setdefault(command[0], (folder, "\x1f".join(environment)))
for program, (folder, environment) in sorted(seen.items()):
    print(program + "\t" + folder + "\t" + environment)
')
if [[ -z "$listing" ]]; then
  echo "no GoogleTest programs found in $build" >&2
  exit 1
fi

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

run_rounds() {
  local program=$1 folder=$2 environment=$3 log=$4
  local -a env_entries=()
  if [[ -n "$environment" ]]; then
    IFS=$'\x1f' read -r -a env_entries <<<"$environment"
  fi
  local round
  for ((round = 1; round <= rounds; ++round)); do
    if ! (cd "$folder" && env "${env_entries[@]}" "$program") >"$log" 2>&1; then
      echo "round $round of $rounds failed" >>"$log"
      return 1
    fi
  done
}

declare -A pids=()
while IFS=$'\t' read -r program folder environment; do
  log="$logs/$(basename "$program").log"
  run_rounds "$program" "$folder" "$environment" "$log" &
  pids[$program]=$!
done <<<"$listing"

failed=0
for program in "${!pids[@]}"; do
  if wait "${pids[$program]}"; then
    echo "passed whole, $rounds time(s): $program"
  else
    failed=1
    echo "FAILED whole: $program (the end of its output follows)"
    tail -n 60 "$logs/$(basename "$program").log"
  fi
done
exit "$failed"
