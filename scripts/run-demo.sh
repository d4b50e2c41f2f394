#!/usr/bin/env bash
# The README's run command: installs what Chatvane needs, builds it, writes the demo data
# folder and starts Chatvane with that folder and its first account remembered, so a new
# user only presses "读取该用户记录".
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${CHATVANE_BUILD_DIR:-$root/build}"
bin="$build/bin"
demo="$root/demo/data"

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

# A fresh demo folder on every run (Chatvane writes its friend list cache into it), and
# Dirver_QQ/Path and LastID in the settings file beside the program.
rm -rf -- "$demo"
"$bin/chatvane-fixtures" demo "$demo" --remember

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<MSG
run-demo: no display: neither DISPLAY nor WAYLAND_DISPLAY is set, so Chatvane cannot open its window.
Chatvane is built and the demo data is ready in $demo.
Run this command again from a desktop session, or on a virtual display:
    xvfb-run -a -s "-screen 0 1280x800x24" bash scripts/run-demo.sh
MSG
  exit 1
fi

if [ ! -x "$bin/chatvane" ]; then
  echo "run-demo: $bin/chatvane was not built; see the build output above." >&2
  exit 1
fi
# The web service on loopback, for the update check (unlocked buttons, banner) and the
# page headers of the HTML export; stopped when Chatvane exits.
service_pid=""
if "$bin/chatvane-service" --bind 127.0.0.1 > "$root/demo/service.log" 2>&1 &
then
  service_pid=$!
fi
stop_service() { [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null; wait 2>/dev/null || true; }
trap stop_service EXIT INT TERM

echo "run-demo: starting Chatvane on $demo (web service log: $root/demo/service.log)"
"$bin/chatvane"
