#!/usr/bin/env bash
# Runs the Windows build's tests (build-windows/, made by scripts/windows/build.sh) under Wine,
# in a Wine prefix of their own and without a display. Arguments go to ctest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

export WINEPREFIX="${WINEPREFIX:-/tmp/vardelle-wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer dialogs: the tests need neither.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

if [[ ! -f $WINEPREFIX/system.reg ]]; then
  echo "== making the Wine prefix $WINEPREFIX" >&2
  wineboot --init >/dev/null 2>&1
fi
cd "$root/build-windows"
ctest --output-on-failure --timeout 600 "$@"
