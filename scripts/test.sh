#!/usr/bin/env bash
# Builds Vardelle and runs every test headless; then builds the engine, the command-line tool and
# their tests once more without the window, proving they need no Qt, and runs those tests.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh"
(cd "$root/build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)")

engine="$root/build-engine"
cmake -S "$root" -B "$engine" -G Ninja -DVARDELLE_BUILD_GUI=OFF >/dev/null
if grep -q '^Qt6_DIR:' "$engine/CMakeCache.txt"; then
  echo "error: the build without the window looked for Qt" >&2
  exit 1
fi
cmake --build "$engine" -j "$(nproc)"
(cd "$engine" && ctest --output-on-failure -j "$(nproc)")
