#!/usr/bin/env bash
# Runs the Windows build's tests (build-windows/, made by scripts/windows/build.sh) under Wine, in
# a Wine prefix of their own and without a display: each test program once, all its tests in one
# process (starting Wine for each test, as ctest does, takes ten times as long). Then, when the
# Linux build is there too (build/), vardelle-batch.exe under Wine and vardelle-batch on Linux
# stamp one Chinese-named folder in each mode: their outputs must be the same bytes, and the Linux
# tests check how those render. Arguments go to each test program, e.g. --gtest_filter=BatchTool.*
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

export WINEPREFIX="${WINEPREFIX:-/tmp/vardelle-wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer dialogs: the tests need neither. No debugger either: a program that
# crashes ends with its fault printed, instead of waiting for a debugger no one attends.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe=d}"

# Runs a command under a time limit: a test program that hangs fails after ten minutes rather
# than holding the run, and what it left running in Wine is ended.
limited() {
  timeout 10m "$@" && return 0
  wineserver -k 2>/dev/null || true
  return 1
}

if [[ ! -f $WINEPREFIX/system.reg ]]; then
  echo "== making the Wine prefix $WINEPREFIX" >&2
  wineboot --init >/dev/null 2>&1
fi
# The offscreen platform of the window's tests reads its fonts from a folder, the Noto CJK fonts'
# here. Wine gives programs no QT_ variable of the shell's, but each the variables of the user's
# environment in its registry.
wine reg add 'HKCU\Environment' /v QT_QPA_FONTDIR /d 'Z:\usr\share\fonts\opentype\noto' /f \
  >/dev/null 2>&1

# From the folder of the engine's tests, as ctest runs them: some name files relative to it.
cd "$root/build-windows/tests"
status=0
for program in rules/rules_tests.exe engine_tests.exe; do
  echo "== $program under Wine" >&2
  limited wine "$program" --gtest_brief=1 "$@" </dev/null || status=1
done

# The window's tests, where the window is built: on the offscreen platform with a full HD screen,
# once more the placement test on a 1280 x 720 one. Qt's event loop on Windows makes a hidden
# window of its own, which Wine cannot make without an X display (it aborts): hence Xvfb. Wine
# passes no QT_ variable on to the program, so the platform is an argument, and Qt Test's output
# reaches no terminal through Wine, so it goes to a file, shown when the program fails.
screens="$root/tests/window/screens"
window_test() {
  local program=$1 screen=$2 report
  shift 2
  echo "== $program under Wine, $screen screen" >&2
  report="$(mktemp --suffix=.txt)"
  if ! limited xvfb-run --auto-servernum wine "$program" \
    -platform "offscreen:configfile=$screens/$screen.json" -o "$report,txt" "$@" </dev/null; then
    grep -v '^PASS' "$report" >&2 || true
    status=1
  fi
  rm -f "$report"
}
for program in window/*_test.exe; do
  [[ -f $program ]] && window_test "$program" full_hd
done
[[ -f window/window_test.exe ]] && window_test window/window_test.exe small window_fits_its_screen

linux_tool="$root/build/bin/vardelle-batch"
if [[ -x $linux_tool ]]; then
  echo "== vardelle-batch.exe under Wine against vardelle-batch on Linux" >&2
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  folder="合同 二〇二六"
  python3 "$root/scripts/sample_pdfs.py" "$work/$folder" 3 5
  # A seal file (the sample seal is lettered in the fonts each system has), and settings of their
  # own rather than the user's in either system.
  seal="$root/tests/data/red-seal.gif"
  echo '{}' >"$work/settings.json"
  cd "$work"
  for settings in "--mode first_page" "--mode last_page --size 90 --x-offset -40" \
    "--mode cross_page --position left" "--mode all_pages --rotation 30 --opacity 80" \
    "--mode custom_pages --pages 2,4-5"; do
    rm -rf windows linux
    # Word splitting of $settings is wanted: each is a list of options.
    # shellcheck disable=SC2086
    if ! LANG=C.UTF-8 wine "$root/build-windows/bin/vardelle-batch.exe" --quiet $settings \
      --seal "$seal" --config settings.json --output windows "$folder" </dev/null >/dev/null ||
      ! "$linux_tool" --quiet $settings --seal "$seal" --config settings.json --output linux \
        "$folder" >/dev/null ||
      ! diff -r linux windows; then
      echo "error: the outputs of $settings differ between Windows and Linux" >&2
      status=1
    fi
  done
fi

# The window program end to end, driven through Wine by the Linux end-to-end test, where both
# builds are there: its outputs must be the Linux tool's bytes. VARDELLE_SCREENSHOT, when set,
# names where the screen with a stamped page previewed is saved.
e2e="$root/build/tests/e2e/window_e2e_test"
if [[ -x $e2e && -x $linux_tool && -f $root/build-windows/bin/vardelle.exe ]]; then
  echo "== vardelle.exe end to end under Wine" >&2
  wineserver -k 2>/dev/null || true  # a Wine of its own, nothing left over from the tests before
  VARDELLE_WINDOWS_PROGRAM="$root/build-windows/bin/vardelle.exe" VARDELLE_BATCH="$linux_tool" \
    limited xvfb-run --auto-servernum --server-args="-screen 0 1600x1000x24 -nolisten tcp" \
    "$e2e" --gtest_filter='WindowUnderWine.*' --gtest_brief=1 </dev/null || status=1
fi

# The installer, where package.sh has made it.
for installer in "$root"/build-windows/package/Vardelle-*-setup.exe; do
  if [[ -f $installer ]]; then
    bash "$root/scripts/windows/installer_test.sh" "$installer" || status=1
  fi
done
exit $status
