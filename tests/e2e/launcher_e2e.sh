#!/usr/bin/env bash
# Installs the built medium, then starts the station the way a desktop starts its launcher (Exec in
# Path) on a virtual screen inside a private network namespace, and checks that the main window
# comes up with its MIBs loaded and no error box.
set -euo pipefail
installer=$1
medium=$2

if [[ -z "${VIREO_E2E_INNER:-}" ]]; then
  exec unshare -n env VIREO_E2E_INNER=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
ip link set lo up

work=$(mktemp -d /tmp/vireo-e2e.XXXXXX)
station_pid=""
cleanup() {
  [[ -n "$station_pid" ]] && kill "$station_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/target" "$work/desktop" "$work/root/usr"

"$installer" "$medium" "$work/target" "$work/desktop" "$work/root" | tee "$work/install.log"
grep -qx "info: Installation succeeded." "$work/install.log"

launcher="$work/desktop/Vireo-NMS.desktop"
desktop-file-validate "$launcher"
grep -qx "Type=Application" "$launcher"
path=$(sed -n 's/^Path=//p' "$launcher")
path=${path%/} # the folder part keeps its trailing separator
exec_line=$(sed -n 's/^Exec=//p' "$launcher")
[[ "$path" == "$work/target/Vireo-NMS" ]] || { echo "unexpected Path=$path"; exit 1; }
# The Exec value is one quoted program path without arguments.
program=$(eval "printf '%s' $exec_line")
[[ "$program" == "$work/target/Vireo-NMS/Vireo-NMS" ]] || { echo "unexpected Exec=$exec_line"; exit 1; }

(cd "$path" && exec "$program") &
station_pid=$!

for _ in $(seq 1 100); do
  if xwininfo -root -tree | grep -q '"Vireo Network Management Station"'; then
    break
  fi
  sleep 0.1
done
xwininfo -root -tree | grep -q '"Vireo Network Management Station"' || { echo "the main window did not come up"; exit 1; }
sleep 1
# Message boxes carry the title "Vireo NMS".
if xwininfo -root -tree | grep '"Vireo NMS"' | grep -vq ' 1x1+'; then
  echo "a message box is open at start:"
  xwininfo -root -tree | grep '"Vireo'
  exit 1
fi
kill -0 "$station_pid"
echo "station started from its launcher with its MIBs loaded and no message box"
