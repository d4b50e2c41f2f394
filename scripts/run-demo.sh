#!/usr/bin/env bash
# The README's run command: installs what Chatvane needs, builds it, writes the demo data
# folder and starts Chatvane with that folder and its first account remembered, so a new
# user only presses "读取该用户记录".
# --with-phone also lays out a demo phone image in demo/phone, serves it with fakephone on
# loopback for the one-key transfer, and sends transfers to demo/QQRecList.
# --modern-phone does the same with a phone as current ones are: the iOS 8+ layout (app data
# in its own container), the lockdown session and the file service over TLS, and no jailbreak
# (the one-key transfer goes through a backup of the phone).
set -euo pipefail
# --with-backup also writes an encrypted demo backup (password demo1234, in the form iOS 10 on
# writes: Manifest.db in journal mode WAL) to demo/backups and
# lists it in the "从备份导入" window, with imports going to demo/QQRecList.
with_phone=0
with_backup=0
phone_layout=()
phone_switches=()
for arg in "$@"; do
  case "$arg" in
    --with-phone) with_phone=1 ;;
    --modern-phone) with_phone=1; phone_layout=(--containers); phone_switches=(--containers --tls --service-tls --no-afc2) ;;
    --with-backup) with_backup=1 ;;
    *) echo "usage: bash scripts/run-demo.sh [--with-phone | --modern-phone] [--with-backup]" >&2; exit 2 ;;
  esac
done
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${CHATVANE_BUILD_DIR:-$root/build}"
bin="$build/bin"
demo="$root/demo/data"

# Only what building and running needs; the tests are built too when this build folder
# already builds them (the test command made it).
bash "$root/scripts/setup.sh" run
testing=OFF
grep -qs '^BUILD_TESTING:BOOL=ON' "$build/CMakeCache.txt" && testing=ON
bash "$root/scripts/build.sh" -DBUILD_TESTING=$testing

# A fresh demo folder on every run (Chatvane writes its friend list cache into it), and
# Dirver_QQ/Path and LastID in the settings file beside the program.
rm -rf -- "$demo"
if [ "$with_phone" = 1 ]; then
  # Global/RecD too, so the one-key transfer writes into demo/QQRecList.
  "$bin/chatvane-fixtures" demo "$demo" --remember --recd "$root/demo/"
  rm -rf -- "$root/demo/phone"
  "$bin/chatvane-fixtures" phone "$root/demo/phone" ${phone_layout[@]+"${phone_layout[@]}"}
elif [ "$with_backup" = 1 ]; then
  "$bin/chatvane-fixtures" demo "$demo" --remember --recd "$root/demo/"
else
  "$bin/chatvane-fixtures" demo "$demo" --remember
fi
if [ "$with_backup" = 1 ]; then
  rm -rf -- "$root/demo/backups"
  "$bin/chatvane-fixtures" backup "$root/demo/backups/00008030-001A2B3C4D5E6F70" --form db \
    --password demo1234 --real --remember
fi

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
# With --with-phone, fakephone serves the demo phone; it prints its port on its first line,
# and libusbmuxd in Chatvane reaches it through USBMUXD_SOCKET_ADDRESS.
phone_pid=""
if [ "$with_phone" = 1 ]; then
  "$bin/fakephone" --port 0 --phone "$root/demo/phone" ${phone_switches[@]+"${phone_switches[@]}"} < /dev/null > "$root/demo/phone.port" 2> "$root/demo/phone.log" &
  phone_pid=$!
  port=""
  for _ in $(seq 50); do
    port="$(head -n 1 "$root/demo/phone.port" 2>/dev/null || true)"
    [ -n "$port" ] && break
    kill -0 "$phone_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$port" ]; then
    echo "run-demo: fakephone did not start; see $root/demo/phone.log" >&2
    kill "$phone_pid" 2>/dev/null || true
    phone_pid=""
  else
    export USBMUXD_SOCKET_ADDRESS="127.0.0.1:$port"
    echo "run-demo: fakephone serves $root/demo/phone on $USBMUXD_SOCKET_ADDRESS; transfers go to $root/demo/QQRecList"
  fi
fi
stop_service() {
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null
  [ -n "$phone_pid" ] && kill "$phone_pid" 2>/dev/null
  wait 2>/dev/null || true
}
trap stop_service EXIT INT TERM

echo "run-demo: starting Chatvane on $demo (web service log: $root/demo/service.log)"
"$bin/chatvane"
