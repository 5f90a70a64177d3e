#!/usr/bin/env bash
# Runs every fuzzer for longer than the test run does, one after another, from the sanitizer
# build; what they find goes to build-sanitize/tests/fuzz/corpus/<target>, a crash to the working
# folder as crash-<hash>. Usage: scripts/fuzz.sh [seconds per fuzzer, default 600] [target...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-600}"
shift || true
targets=("$@")
((${#targets[@]})) || targets=(custom_pages config seal_image stamp_pdf)
bash "$root/scripts/setup.sh"
build="$root/build-sanitize"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DVARDELLE_BUILD_GUI=OFF \
  -DVARDELLE_BUILD_BENCH=OFF -DVARDELLE_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/%/_fuzz}"
for target in "${targets[@]}"; do
  echo "== $target: $seconds s"
  "$build/tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 \
    -print_final_stats=1 "$build/tests/fuzz/corpus/$target" "$root/tests/fuzz/seeds/$target"
done
