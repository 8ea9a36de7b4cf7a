#!/usr/bin/env bash
# fuzz/make_corpus.sh [build folder]: writes the seed corpora under fuzz/corpus/ afresh
# with the program's own encoders (the build folder defaults to build-fuzz-corpus).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz-corpus}
cmake -S . -B "$build" -DQEVRA_BUILD_UI=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target qevra_make_fuzz_corpus
rm -rf fuzz/corpus
"$build"/fuzz/qevra_make_fuzz_corpus fuzz/corpus
du -sh fuzz/corpus/*
