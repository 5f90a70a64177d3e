#!/usr/bin/env bash
# Builds Vardelle and runs every test headless. Then builds the engine, the command-line tool and
# their tests once more without the window (proving they need no Qt) under AddressSanitizer and
# UndefinedBehaviorSanitizer, runs those tests and each fuzzer briefly; and runs the threaded
# tests under ThreadSanitizer. Last, the Windows build and its tests under Wine, when this machine
# has built the Windows libraries of these recipes before or VARDELLE_WINDOWS=1 asks for it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh"
(cd "$root/build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)")

sanitize="$root/build-sanitize"
CC=clang CXX=clang++ cmake -S "$root" -B "$sanitize" -G Ninja -DVARDELLE_BUILD_GUI=OFF \
  -DVARDELLE_BUILD_BENCH=OFF -DVARDELLE_SANITIZE=ON >/dev/null
if grep -q '^Qt6_DIR:' "$sanitize/CMakeCache.txt"; then
  echo "error: the build without the window looked for Qt" >&2
  exit 1
fi
cmake --build "$sanitize" -j "$(nproc)"
(cd "$sanitize" && ctest --output-on-failure -j "$(nproc)")

tsan="$root/build-tsan"
cmake -S "$root" -B "$tsan" -G Ninja -DVARDELLE_BUILD_GUI=OFF -DVARDELLE_BUILD_BENCH=OFF \
  -DVARDELLE_TSAN=ON >/dev/null
cmake --build "$tsan" -j "$(nproc)" --target engine_tests rules_tests vardelle-batch
(cd "$tsan" && ctest --output-on-failure -j "$(nproc)" \
  -R 'BatchRun|BatchTool|ConcurrentMupdf|PreviewDocument|PreviewDrawing|SharedSeal|TemporaryFile|ResizeSolid')

# The Windows build, cross-compiled and tested under Wine: two to four minutes more with the
# libraries of the current recipes already in the cache. Their first build takes about an hour
# (most of it Qt), so it runs only when VARDELLE_WINDOWS=1 asks for it: a cache built from other
# recipes does not start it. VARDELLE_WINDOWS=0 leaves the Windows build out.
windows="${VARDELLE_WINDOWS:-}"
if [[ $windows == 0 ]]; then
  echo "Windows build and tests skipped: VARDELLE_WINDOWS=0"
elif [[ $windows != 1 ]] && ! reason="$(bash "$root/scripts/windows/build.sh" --cache-ready)"; then
  echo "Windows build and tests skipped: $reason (VARDELLE_WINDOWS=1 builds them)"
else
  bash "$root/scripts/windows/build.sh" --target engine_tests rules_tests vardelle-batch vardelle \
    window_test settings_column_test preview_pane_test preview_drawing_test run_test
  bash "$root/scripts/windows/test.sh"
fi
