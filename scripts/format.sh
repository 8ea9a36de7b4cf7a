#!/usr/bin/env bash
# scripts/format.sh check|fix: clang-format over the project's own C++ sources.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-check}
mapfile -t files < <(git ls-files '*.h' '*.cc')
if [[ "$mode" == fix ]]; then
  clang-format -i "${files[@]}"
else
  clang-format --dry-run --Werror "${files[@]}"
fi
