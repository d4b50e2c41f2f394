#!/usr/bin/env bash
# Checks the Debian package as it would be installed: extracts it into a scratch folder,
# runs the extracted chatvane-cli (accounts, friends, export-html) and the extracted
# chatvane window (offscreen) on the demo data, checks that they found their libraries and
# plutil, wrote nothing into the installed tree and kept the settings in ~/.config, tries
# the bash completion, and runs lintian, appstreamcli validate and desktop-file-validate.
#   scripts/check-package.sh [BUILD_DIR]     (default: build; run scripts/package.sh first)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-${CHATVANE_BUILD_DIR:-$root/build}}" && pwd)"
deb="$(ls -t "$build"/chatvane_*.deb 2>/dev/null | head -n 1 || true)"
[ -n "$deb" ] || { echo "check-package: no chatvane_*.deb in $build (run scripts/package.sh)" >&2; exit 1; }
probe="$build/tests/package_window_probe.so"
fixtures="$build/bin/chatvane-fixtures"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/chatvane-package.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check-package: FAILED: $*" >&2; exit 1; }
step() { echo "check-package: $*"; }

tree="$scratch/root"
dpkg-deb -x "$deb" "$tree"
bin="$tree/usr/bin"
lib="$tree/usr/lib/chatvane"
for f in "$bin/chatvane" "$bin/chatvane-cli" "$bin/chatvane-service" "$lib/libAud.so" \
         "$lib/support/Apple/Apple Application Support/plutil" \
         "$lib/support/Apple/Apple Application Support/libCoreFoundation.so" \
         "$lib/support/Apple/Mobile Device Support/libiTunesMobileDevice.so"; do
  [ -f "$f" ] || fail "the package has no ${f#"$tree"}"
done
for f in fakephone chatvane-fixtures; do
  [ ! -e "$bin/$f" ] || fail "the package carries the test tool $f"
done
installed_before="$(cd "$tree" && find . -printf '%p %s %T@\n' | sort)"

# A user of our own: home, settings and caches in the scratch folder; nothing set that
# would point the programs elsewhere.
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_CACHE_HOME="$scratch/home/.cache"
export XDG_RUNTIME_DIR="$scratch/run" TZ=UTC
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset CommonProgramFiles USBMUXD_SOCKET_ADDRESS
settings="$XDG_CONFIG_HOME/Chatvane/VeskWX.Dat"
data="$scratch/data"
"$fixtures" demo "$data" --remember --settings "$settings" >/dev/null
# No help window on the first start: the probe drives the main window only.
printf '[Global_QQ]\nShowHelp=1\n' >> "$settings"

step "chatvane-cli from the package"
"$bin/chatvane-cli" --version | grep -q '^chatvane-cli (Chatvane) ' || fail "chatvane-cli --version"
accounts="$("$bin/chatvane-cli" accounts "$data" | sort)"
[ -n "$accounts" ] && [ "$accounts" = "$(ls "$data" | grep -E '^[0-9]+$' | sort)" ] || fail "chatvane-cli accounts: $accounts"
qq=356812047
# The window reads first: its friend list cache comes from the installed plutil.
step "the chatvane window from the package, offscreen"
rc=0
probe_out="$(QT_QPA_PLATFORM=offscreen LD_PRELOAD="$probe" timeout 120 "$bin/chatvane" 2>"$scratch/window.err")" || rc=$?
[ "$rc" = 0 ] || { cat "$scratch/window.err" >&2; fail "chatvane did not read the account (exit $rc)"; }
printf '%s\n' "$probe_out" | sed 's/^/  /'
[ -f "$data/contents/$qq/QQFriendList.xms" ] || fail "no friend list converted by plutil"
window_friends="$(printf '%s\n' "$probe_out" | sed -n 's/^friend\t//p')"
[ "$(printf '%s\n' "$probe_out" | sed -n 's/^account\t//p')" = "$qq" ] || fail "the window read another account"
cli_friends="$("$bin/chatvane-cli" friends "$data" "$qq")"
[ -n "$window_friends" ] && [ "$window_friends" = "$(printf '%s\n' "$cli_friends" | cut -f1)" ] \
  || fail "the window's friends differ from chatvane-cli friends:
$window_friends
--
$cli_friends"
grep -Eq "^LastID *= *$qq\$" "$settings" || fail "the window did not keep the account in $settings"

step "chatvane-cli export-html from the package, with chatvane-service from the package"
"$bin/chatvane-service" --bind 127.0.0.1 --port 0 >"$scratch/service.log" 2>&1 &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null; rm -rf "$scratch"' EXIT
base=""
for _ in $(seq 100); do
  base="$(sed -n 's/^chatvane-service listening on //p' "$scratch/service.log")"
  [ -n "$base" ] || ! kill -0 "$service_pid" 2>/dev/null && break
  sleep 0.1
done
[ -n "$base" ] || { cat "$scratch/service.log" >&2; fail "chatvane-service did not start"; }
printf '[Online]\nServer1=%s/\nServer2=%s/\nServer3=%s/\nServer4=%s/\nServer5=%s/\n' \
  "${base%/}" "${base%/}" "${base%/}" "${base%/}" "${base%/}" >> "$settings"
out="$scratch/export"
mkdir -p "$out"
while IFS=$'\t' read -r name _ number; do
  "$bin/chatvane-cli" export-html "$data" "$qq" --friend "$number" --out "$out/$number.html" >/dev/null \
    || fail "export-html of $name"
  [ -s "$out/$number.html" ] || fail "export-html wrote no $number.html"
done <<<"$cli_friends"
# Voice clips are decoded by the installed libAud.so.
[ -n "$(find "$out" -path '*Audio*' -type f -size +44c | head -n 1)" ] || fail "export-html decoded no voice clip"

step "nothing written into the installed tree"
[ "$(cd "$tree" && find . -printf '%p %s %T@\n' | sort)" = "$installed_before" ] \
  || fail "the programs wrote into the installed tree"

step "bash completion"
completion="$tree/usr/share/bash-completion/completions/chatvane-cli"
complete_words() {
  bash -c 'source /usr/share/bash-completion/bash_completion; source "$1"; shift
           COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
           _chatvane_cli; printf "%s\n" "${COMPREPLY[@]}"' complete "$completion" "$@" | sort | tr '\n' ' '
}
exports="$("$bin/chatvane-cli" --help | sed -n 's/^  \(export-[a-z-]*\) .*/\1/p' | sort | tr '\n' ' ')"
case "$exports" in *export-html*) ;; *) fail "chatvane-cli --help lists no export-html" ;; esac
[ "$(complete_words "$bin/chatvane-cli" export-)" = "$exports" ] || fail "completion of commands"
[ "$(complete_words "$bin/chatvane-cli" friends "$data" "")" = "$(printf '%s ' $accounts)" ] \
  || fail "completion of QQ numbers: $(complete_words "$bin/chatvane-cli" friends "$data" "")"
[ "$(complete_words "$bin/chatvane-cli" search "$data" "$qq" --k)" = "--keyword " ] || fail "completion of options"

step "manual pages"
for page in chatvane chatvane-cli chatvane-service; do
  man_file="$tree/usr/share/man/man1/$page.1.gz"
  [ -f "$man_file" ] || fail "no manual page $page.1"
  warnings="$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z "$man_file" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "man $page: $warnings"
done
zcat "$tree/usr/share/man/man1/chatvane-cli.1.gz" | grep -q 'export\\-html' || fail "chatvane-cli.1 lacks its commands"

step "desktop entry and AppStream metadata"
desktop-file-validate "$tree"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$tree"/usr/share/metainfo/*.metainfo.xml

step "lintian"
lintian --fail-on error "$deb"
step "passed: $(basename "$deb")"
