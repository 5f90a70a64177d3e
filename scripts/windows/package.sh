#!/usr/bin/env bash
# Packs the Windows build for users, into build-windows/package/:
#   Vardelle-<version>-setup.exe        the installer (installer.nsi: NSIS, Simplified Chinese)
#   Vardelle-<version>-windows-x64.zip  the same files in a folder Vardelle-<version>, to unpack
#                                       and run anywhere
# from vardelle.exe, vardelle-batch.exe and icon.ico in build-windows/bin/, both programs being
# required. The programs go in without their debug information, which no Windows tool reads and
# which is most of their size. The version is the project's, as CMake configured build-windows/.
#
# Usage: scripts/windows/package.sh [--from FOLDER]
#   --from FOLDER   takes the three files from FOLDER instead: a stand-in vardelle.exe there
#                   tries the installer out before the window is built
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
readonly build="$root/build-windows"
readonly out="$build/package"
readonly files=(vardelle.exe vardelle-batch.exe icon.ico)

say() { echo "== $*" >&2; }
die() {
  echo "error: $*" >&2
  exit 1
}

from="$build/bin"
case "${1:-}" in
  "") ;;
  --from) from="${2:?--from needs a folder}" ;;
  *) die "unknown argument $1 (usage: package.sh [--from FOLDER])" ;;
esac

command -v makensis >/dev/null || die "makensis is missing: apt-get install nsis"
command -v zip >/dev/null || die "zip is missing: apt-get install zip"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt" 2>/dev/null)"
[[ -n $version ]] || die "no project version in $build/CMakeCache.txt: build with build.sh first"
sources=()
for f in "${files[@]}"; do
  [[ -f $from/$f ]] || die "$from/$f is missing"
  sources+=("$from/$f")
done

readonly name="Vardelle-$version"
readonly setup="$out/$name-setup.exe" zip="$out/$name-windows-x64.zip"
# Compressing takes minutes: the packages stand while what they are made from does.
fingerprint="$(
  (echo "$version" && sha256sum "${sources[@]}" "$here/installer.nsi" "${BASH_SOURCE[0]}") |
    cut -d' ' -f1 | sha256sum
)"
if [[ -f $setup && -f $zip && "$(cat "$out/made-from" 2>/dev/null)" == "$fingerprint" ]]; then
  say "$name-setup.exe and $name-windows-x64.zip up to date in $out"
  exit 0
fi

rm -rf "$out"
stage="$out/$name"
mkdir -p "$stage"
for f in "${files[@]}"; do
  if [[ $f == *.exe ]]; then
    x86_64-w64-mingw32-strip -o "$stage/$f" "$from/$f"
  else
    cp "$from/$f" "$stage/$f"
  fi
done

say "making $name-setup.exe"
# -WX: a warning (a file or a page left out, a setting misspelt) fails the package.
nice -n 15 makensis -V2 -WX -DVERSION="$version" -DFILES="$stage" -DOUT_FILE="$setup" \
  "$here/installer.nsi" >&2
say "making $name-windows-x64.zip"
(cd "$out" && zip -q -r -X "$zip" "$name")
rm -rf "$stage"
echo "$fingerprint" >"$out/made-from"
sizes="$(cd "$out" && stat -c '%n %s' "$name-setup.exe" "$name-windows-x64.zip" |
  awk '{ printf "%s%s: %.1f MiB", sep, $1, $2 / 1048576; sep = ", " }')"
say "$sizes"
