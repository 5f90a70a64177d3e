#!/usr/bin/env bash
# Tries the Windows installer out under Wine, in a Wine prefix of its own, made afresh and removed
# afterwards, whose user already has a settings file:
#   1. a silent install into a folder other than the default one, with a space and Chinese in its
#      name (so that /D is seen to take);
#   2. the files, the shortcuts and the uninstall entry it leaves;
#   3. the installed vardelle-batch.exe stamping a Chinese-named PDF;
#   4. a silent uninstall: the folder, the shortcuts and the entry must be gone, the settings file
#      and the stamped PDF as they were.
#
# Usage: scripts/windows/installer_test.sh [INSTALLER]
#   (by default the Vardelle-<version>-setup.exe that package.sh made in build-windows/package/)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
readonly install_dir='C:\Program Files\Vardelle 盖章'
readonly uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vardelle'
readonly files=(vardelle.exe vardelle-batch.exe icon.ico)

say() { echo "== $*" >&2; }
die() {
  echo "error: $*" >&2
  exit 1
}

if (($#)); then
  installer=$1
else
  installers=("$root"/build-windows/package/Vardelle-*-setup.exe)
  if ((${#installers[@]} != 1)) || [[ ! -f ${installers[0]} ]]; then
    die "no single installer in build-windows/package/: run scripts/windows/package.sh"
  fi
  installer=${installers[0]}
fi
[[ -f $installer ]] || die "$installer: no such file"
version="$(basename "$installer")"
version="${version#Vardelle-}"
version="${version%-setup.exe}"

work="$(mktemp -d)"
export WINEPREFIX="$work/wine"
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs, and no menu entries on the Linux desktop for the shortcuts
# the installer makes.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Chinese in command lines and paths.
export LANG=C.UTF-8
trap '(wineserver -k || true) 2>/dev/null; rm -rf "$work"' EXIT

say "making a fresh Wine prefix"
wineboot --init >/dev/null 2>&1
# Wine 8 says Windows 7 by default, which the installer refuses.
wine winecfg /v win10 </dev/null

unix_path() { winepath -u "$1" 2>/dev/null; }
# A variable of the Windows environment, such as USERPROFILE.
windows_variable() { wine cmd /c "echo %$1%" </dev/null | tr -d '\r'; }

profile="$(unix_path "$(windows_variable USERPROFILE)")"
installed="$(unix_path "$install_dir")"
start_menu="$(unix_path "$(windows_variable ProgramData)")/Microsoft/Windows/Start Menu/Programs"
desktop="$(unix_path "$(windows_variable PUBLIC)")/Desktop"
config="$profile/.vardelle_config.json"
printf '{\r\n  "stamp_size": 60,\r\n  "stamp_mode": "all_pages",\r\n  "output_dir": "%s"\r\n}\r\n' \
  'C:\\Users\\Public\\盖章PDF' >"$config"
config_sum="$(sha256sum <"$config")"

say "installing silently into $install_dir"
cp "$installer" "$work/"
# Through cmd, which hands the program its command line as written: NSIS takes /D= only last and
# unquoted, and Wine would quote an argument with a space.
wine cmd /c "$(winepath -w "$work/$(basename "$installer")") /S /D=$install_dir" </dev/null ||
  die "the installer failed"

say "checking the installed files, shortcuts and uninstall entry"
# A folder's entries on one line, by name.
listing() {
  find "$1" -mindepth 1 -maxdepth 1 -printf '%P\n' 2>/dev/null | sort | tr '\n' ' '
}
expected="$(printf '%s\n' "${files[@]}" uninstall.exe | sort | tr '\n' ' ')"
[[ "$(listing "$installed")" == "$expected" ]] ||
  die "$installed holds [$(listing "$installed")], not [$expected]"
cmp -s "$root/assets/icon.ico" "$installed/icon.ico" || die "the installed icon.ico differs"
for shortcut in "$start_menu/Vardelle.lnk" "$desktop/Vardelle.lnk"; do
  [[ -f $shortcut ]] || die "no shortcut $shortcut"
  # The target's path is among the shortcut's UTF-16 strings, at an odd or even offset.
  text="$( (iconv -f UTF-16LE -t UTF-8 -c <"$shortcut"
    tail -c +2 "$shortcut" | iconv -f UTF-16LE -t UTF-8 -c) 2>/dev/null | tr -d '\0' || true)"
  [[ $text == *"$install_dir\\vardelle.exe"* ]] ||
    die "$shortcut does not start $install_dir\\vardelle.exe"
done

# The uninstall entry as name=value lines, the values unquoted.
uninstall_entry() {
  rm -f "$work/entry.reg"
  wine reg export "$uninstall_key" "$(winepath -w "$work/entry.reg")" /y </dev/null \
    >/dev/null 2>&1 || return 0
  iconv -f UTF-16LE -t UTF-8 "$work/entry.reg" | tr -d '\r' |
    sed -n 's/^"\([^"]*\)"="\(.*\)"$/\1=\2/p; s/^"\([^"]*\)"=\(dword:.*\)$/\1=\2/p' |
    sed 's/\\\\/\\/g; s/\\"/"/g'
}
entry="$(uninstall_entry)"
[[ -n $entry ]] || die "no uninstall entry $uninstall_key"
for line in "DisplayName=Vardelle" "DisplayVersion=$version" "Publisher=Holtmere" \
  "DisplayIcon=$install_dir\\vardelle.exe" "InstallLocation=$install_dir" \
  "UninstallString=\"$install_dir\\uninstall.exe\"" \
  "QuietUninstallString=\"$install_dir\\uninstall.exe\" /S" \
  "NoModify=dword:00000001" "NoRepair=dword:00000001"; do
  grep -qxF "$line" <<<"$entry" || die "the uninstall entry lacks $line; it holds:
$entry"
done
# In KiB, each file's size rounded up.
[[ $entry =~ EstimatedSize=dword:([0-9a-f]{8}) ]] || die "the uninstall entry lacks EstimatedSize"
estimated=$((16#${BASH_REMATCH[1]}))
actual=$(( ($(cd "$installed" && stat -c %s "${files[@]}" | paste -sd+)) / 1024 ))
((estimated >= actual && estimated <= actual + ${#files[@]})) ||
  die "EstimatedSize is $estimated KiB, the files take $actual KiB"

say "stamping a Chinese-named PDF with the installed vardelle-batch.exe"
python3 "$root/scripts/sample_pdfs.py" "$profile/合同 样本" 1 2
if ! (cd "$profile" && wine "$install_dir\\vardelle-batch.exe" --quiet --output 盖章输出 "合同 样本" \
  </dev/null >"$work/batch.log" 2>&1); then
  cat "$work/batch.log" >&2
  die "the installed vardelle-batch.exe failed"
fi
output="$profile/盖章输出/stamped_合同_01.pdf"
[[ "$(head -c 5 "$output" 2>/dev/null)" == %PDF- ]] || die "no PDF at $output"
output_sum="$(sha256sum <"$output")"

say "uninstalling silently"
wine "$installed/uninstall.exe" /S </dev/null || die "the uninstaller failed"
# The uninstaller runs on from a copy of itself in the temporary folder, so as to remove its own
# file: the uninstall is over when every program of the Wine prefix has ended.
timeout 120 wineserver -w || die "the uninstaller did not end within two minutes"

say "checking that the uninstall took away what the install made, and only that"
[[ ! -e $installed ]] || die "$installed is still there, holding [$(listing "$installed")]"
for shortcut in "$start_menu/Vardelle.lnk" "$desktop/Vardelle.lnk"; do
  [[ ! -e $shortcut ]] || die "the shortcut $shortcut is still there"
done
[[ -z "$(uninstall_entry)" ]] || die "the uninstall entry $uninstall_key is still there"
[[ -f $config && "$(sha256sum <"$config")" == "$config_sum" ]] ||
  die "the user's settings file $config changed or went"
[[ -f $output && "$(sha256sum <"$output")" == "$output_sum" ]] ||
  die "the stamped PDF $output changed or went"
say "installer: install, stamping and uninstall under Wine passed"
