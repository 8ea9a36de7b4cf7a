#!/usr/bin/env bash
# Sets up, builds and runs every test of Qevra: the normal build with all tests (each case
# alone, then each GoogleTest program whole), the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the worker loops under ThreadSanitizer, the fuzzers for a
# bounded time, the end-to-end test of the real program under Xvfb, its window-manager test
# under Xvfb with openbox, its screen-reader test through AT-SPI, its Wayland test under
# mutter, LibreOffice opening the workbooks the jobs write, and the Windows build under Wine
# when its sysroot archive is at hand. Exits non-zero when anything fails.
#
#   QEVRA_FUZZ_SECONDS   seconds per fuzz target (default 60)
#   QEVRA_QUICK=1        the normal build and its tests only
#   QEVRA_WIN64_SYSROOT  the Windows sysroot archive (default
#                        ../shared/win64/qevra-win64-sysroot.tar.xz beside the clone)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1

step() { printf '\n=== %s\n' "$*"; }

step "format check"
bash scripts/format.sh check

step "build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEVRA_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build -j"$jobs" --timeout 300

step "every GoogleTest program run whole, its cases in one process"
bash scripts/whole_test_programs.sh build

if [[ "${QEVRA_QUICK:-0}" == 1 ]]; then
  exit 0
fi

step "LibreOffice opens every an_ and fu_ workbook"
bash tests/jobs/xlsx_libreoffice_check.sh build

step "LibreOffice Impress opens every an_ and fu_ deck; decks from pptxgenjs and Impress go through both jobs"
bash tests/formats/pptx_libreoffice_check.sh build

step "end-to-end test of the real program under Xvfb"
bash tests/e2e/e2e_test.sh build/ui/qevra build/e2e-screens

step "window-manager test"
bash tests/e2e/wm_test.sh build/ui/qevra build/wm-screens

step "screen-reader test through AT-SPI"
bash tests/e2e/atspi_test.sh build/ui/qevra

step "Wayland test under GNOME's compositor"
bash tests/e2e/mutter_test.sh build/ui/qevra

step "the Debian package: build, install, start, remove"
bash scripts/package_test.sh

step "the Windows build under Wine"
windows_sysroot=${QEVRA_WIN64_SYSROOT:-../shared/win64/qevra-win64-sysroot.tar.xz}
if [[ -f "$windows_sysroot" ]]; then
  bash scripts/windows/test.sh "$windows_sysroot"
else
  echo "Windows step skipped: no sysroot archive at $windows_sysroot (set QEVRA_WIN64_SYSROOT)"
fi

step "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQEVRA_WERROR=ON \
  -DQEVRA_SANITIZE=address,undefined >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j"$jobs" --timeout 600

step "worker loops under ThreadSanitizer"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DQEVRA_WERROR=ON -DQEVRA_BUILD_UI=OFF \
  -DQEVRA_SANITIZE=thread >/dev/null
cmake --build build-tsan -j"$jobs" --target jobs_test
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -j"$jobs" --timeout 600 -R 'Batch'

step "fuzzers, ${QEVRA_FUZZ_SECONDS:-60} s each"
bash scripts/fuzz.sh

step "all passed"
