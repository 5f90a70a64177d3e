#!/usr/bin/env bash
# Times vardelle-batch on generated folders (50 one-page files, 20 ten-page files, one
# 1000-page file, five files of five scanned pages) in the first-page, all-pages and seam modes
# against a plain MuPDF open+save of the same files, the speed-up of --jobs 2 over --jobs 1, and
# the peak memory of one 1000-page file against 40 copies of it.
#
#   bash bench/batch/batch_bench.sh [BUILD_DIR] [REPEATS]
#
# BUILD_DIR (default: build) must hold the targets vardelle-batch and batch_bench_pdf. Each
# figure is the best of REPEATS (default 5) runs.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
repeats="${2:-5}"
tool="$build/bin/vardelle-batch"
helper="$build/bench/batch/batch_bench_pdf"
for program in "$tool" "$helper"; do
  [[ -x "$program" ]] || { echo "missing $program; build it first" >&2; exit 2; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"  # no user configuration file
mkdir -p "$HOME"

"$helper" make "$work/in/one-page" 50 1
"$helper" make "$work/in/ten-page" 20 10
"$helper" make "$work/in/thousand-page" 1 1000
"$helper" make-scanned "$work/in/scanned" 5 5
"$helper" make "$work/in/eight-thousand-page" 8 1000

now_ms() { date +%s%3N; }

# Best wall time in milliseconds of REPEATS runs of the command; the output folder is emptied
# before each run.
best_ms() {
  local out="$1"
  shift
  local best=""
  for ((i = 0; i < repeats; i++)); do
    rm -rf "$out"
    local start end
    start=$(now_ms)
    "$@" >/dev/null
    end=$(now_ms)
    local ms=$((end - start))
    if [[ -z "$best" || $ms -lt $best ]]; then best=$ms; fi
  done
  echo "$best"
}

bytes() { find "$1" -type f -name '*.pdf' -printf '%s\n' | awk '{s += $1} END {print s + 0}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf (b > 0 ? "%.2f" : "n/a"), (b > 0 ? a / b : 0)}'; }

# Each program's fixed cost (process start, for the tool also drawing and preparing the seal),
# measured on a single one-page file, so the per-document cost can be compared on its own too.
single="$work/in/one-page/doc001.pdf"
tool_start=$(best_ms "$work/out/start" "$tool" --quiet --jobs 1 --output "$work/out/start" \
  "$single")
base_start=$(best_ms "$work/saved/start" "$helper" open-save "$work/saved/start" "$single")
echo "Fixed cost on one one-page file: vardelle-batch ${tool_start} ms, open+save ${base_start} ms"
echo "Inputs: $(bytes "$work/in/one-page") B in one-page, $(bytes "$work/in/ten-page") B in" \
  "ten-page, $(bytes "$work/in/thousand-page") B in thousand-page"
echo
printf '%-14s %-11s %9s %10s %7s %12s %7s %14s\n' folder mode "stamp ms" "open+save" ratio \
  "less fixed" "out/in" "growth/file B"
for corpus in one-page ten-page thousand-page scanned; do
  in="$work/in/$corpus"
  files=("$in"/*.pdf)
  saved="$work/saved/$corpus"
  base=$(best_ms "$saved" "$helper" open-save "$saved" "${files[@]}")
  saved_bytes=$(bytes "$saved")
  in_bytes=$(bytes "$in")
  for mode in first_page all_pages cross_page; do
    out="$work/out/$corpus-$mode"
    ms=$(best_ms "$out" "$tool" --quiet --jobs 1 --mode "$mode" --output "$out" "$in")
    out_bytes=$(bytes "$out")
    growth=$(( (out_bytes - saved_bytes) / ${#files[@]} ))
    printf '%-14s %-11s %9d %10d %7s %12s %7s %14d\n' "$corpus" "$mode" "$ms" "$base" \
      "$(ratio "$ms" "$base")" "$(ratio $((ms - tool_start)) $((base - base_start)))" \
      "$(ratio "$out_bytes" "$in_bytes")" "$growth"
  done
done

echo
speed_up() {
  local label="$1" in="$2" mode="$3"
  local one two
  one=$(best_ms "$work/out/jobs1" "$tool" --quiet --jobs 1 --mode "$mode" \
    --output "$work/out/jobs1" "$in")
  two=$(best_ms "$work/out/jobs2" "$tool" --quiet --jobs 2 --mode "$mode" \
    --output "$work/out/jobs2" "$in")
  echo "$label: --jobs 1 ${one} ms, --jobs 2 ${two} ms, speed-up $(ratio "$one" "$two")x"
}
speed_up "50 one-page files, first page" "$work/in/one-page" first_page
speed_up "20 ten-page files, all pages" "$work/in/ten-page" all_pages
speed_up "5 files of 5 scanned pages, all pages" "$work/in/scanned" all_pages
# One file is stamped by one job: --jobs 2 can only match --jobs 1 here.
speed_up "one 1000-page file, all pages" "$work/in/thousand-page" all_pages
speed_up "eight 1000-page files, all pages" "$work/in/eight-thousand-page" all_pages

# Peak memory must not grow with the number of files: one 1000-page file against 40 copies.
mkdir -p "$work/in/forty"
for i in $(seq -w 1 40); do
  cp "$work/in/thousand-page/"*.pdf "$work/in/forty/copy$i.pdf"
done
peak_kb() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }
one_kb=$(peak_kb "$tool" --quiet --jobs 1 --mode all_pages --output "$work/out/mem1" \
  "$work/in/thousand-page")
forty_kb=$(peak_kb "$tool" --quiet --jobs 1 --mode all_pages --output "$work/out/mem40" \
  "$work/in/forty")
echo "Peak memory, all pages of a 1000-page file, one job: one file ${one_kb} KB," \
  "40 copies ${forty_kb} KB"

echo "Targets: ratio <= 1.2 on one job; speed-up >= 1.7; growth about one deflated seal image per"
echo "file (the sample seal at 150 points: RGB and alpha planes, deflated); the same peak memory"
echo "for 40 files as for one."
