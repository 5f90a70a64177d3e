#!/usr/bin/env bash
# Makes docs/screenshot.png, the README's picture of the window: the real program on a virtual
# X display with a window manager, forty sample contracts added through the folder chooser, the
# first one previewed with the seal on it, and a run on all pages half-way through.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" --target vardelle

work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/home"
python3 "$root/scripts/sample_pdfs.py" "$work/contracts"
# Every page stamped, so the run takes long enough to be pictured half-way.
echo '{"stamp_mode": "all_pages"}' > "$work/home/.vardelle_config.json"

export DISPLAY=:$((90 + RANDOM % 100))
Xvfb "$DISPLAY" -screen 0 1600x1000x24 -nolisten tcp &
sleep 1
HOME="$work/home" openbox &
HOME="$work/home" XDG_RUNTIME_DIR="$work/home" QT_QPA_PLATFORM=xcb LANG=C.UTF-8 \
  "$root/build/bin/vardelle" >"$work/vardelle.log" 2>&1 &

# The first visible window whose title matches, waiting up to 20 seconds for it.
window() {
  local id
  for _ in $(seq 100); do
    id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)"
    [[ -n "$id" ]] && { echo "$id"; return; }
    sleep 0.2
  done
  echo "error: no window '$1'" >&2
  exit 1
}
main="$(window '^Vardelle v')"
xdotool windowfocus --sync "$main" key ctrl+shift+o
chooser="$(window '^选择文件夹$')"
xdotool windowfocus --sync "$chooser" type --delay 5 "$work/contracts"
xdotool key Return
added="$(window '^成功$')"
xdotool windowfocus --sync "$added" key Return
# A double-click on the list's first row previews that file.
xdotool mousemove --window "$main" 60 115 click --repeat 2 --delay 80 1
sleep 1
xdotool windowfocus --sync "$main" key ctrl+Return
# Pictured once a third of the files are done.
for _ in $(seq 600); do
  grep -q "合同_14.pdf" "$work/vardelle.log" && break
  sleep 0.05
done
mkdir -p "$root/docs"
import -window root -crop 1400x930+100+35 +repage "$root/docs/screenshot.png"
echo "wrote docs/screenshot.png"
