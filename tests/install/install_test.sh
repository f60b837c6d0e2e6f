#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks what a desktop user gets: every file,
# a valid desktop entry, a manual page that renders without warnings, and the installed
# program starting with a sample sound in "Sound File:".
#     install_test.sh BUILD_DIR PROBE_MODULE
set -uo pipefail
build=$1
probe=$2
dest=$(mktemp -d /tmp/brelvo-install.XXXXXX)
trap 'kill "$program" 2>/dev/null; rm -rf "$dest"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

meson install -C "$build" --no-rebuild --quiet --destdir "$dest" >"$dest.log" 2>&1 \
  || { cat "$dest.log"; rm -f "$dest.log"; echo "FAIL: meson install"; exit 1; }
rm -f "$dest.log"
prefix=$(meson introspect "$build" --buildoptions |
  python3 -c 'import json,sys; print(next(o["value"] for o in json.load(sys.stdin) if o["name"] == "prefix"))')
root="$dest$prefix"

desktop=share/applications/org.example.brelvo.desktop
for f in bin/brelvo "$desktop" share/metainfo/org.example.brelvo.metainfo.xml \
         share/man/man1/brelvo.1 \
         share/icons/hicolor/48x48/apps/brelvo.png share/icons/hicolor/128x128/apps/brelvo.png \
         share/icons/hicolor/scalable/apps/brelvo.svg \
         share/brelvo/sounds/tone-440-8bit-mono.wav share/brelvo/sounds/tone-440-16bit-stereo.wav \
         share/brelvo/sounds/left-right.wav share/brelvo/sounds/melody.mid; do
  [ -s "$root/$f" ] || fail "not installed: $f"
done

desktop-file-validate "$root/$desktop" || fail "desktop entry does not validate"
grep -q '^Exec=brelvo %f$' "$root/$desktop" || fail "Exec does not take %f"

warnings=$(MANWIDTH=80 man --warnings -l "$root/share/man/man1/brelvo.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man page warnings: $warnings"
MANWIDTH=80 man -l "$root/share/man/man1/brelvo.1" 2>/dev/null | grep -q "EXIT STATUS" \
  || fail "man page does not render"

# The sound client is a module of its own that the program loads at its first connection.
modules=$(find "$root" -name brelvo-client.so -path "*/brelvo/*" | wc -l)
[ "$modules" -eq 1 ] || fail "expected one installed brelvo-client.so, found $modules"

sound="$root/share/brelvo/sounds/tone-440-16bit-stereo.wav"
out="$dest/probe.txt"
BRELVO_PROBE_OUT="$out" "$root/bin/brelvo" --gtk-module="$probe" "$sound" >"$dest/program.log" 2>&1 &
program=$!
for _ in $(seq 150); do
  [ -s "$out" ] && break
  sleep 0.1
done
if ! grep -qF "$(printf 'prompt\tSound File:\t%s' "$sound")" "$out" 2>/dev/null; then
  fail "the installed program does not show the sample sound in Sound File:"
  cat "$out" "$dest/program.log" 2>/dev/null
fi
! grep -q "sound client module" "$dest/program.log" \
  || fail "the installed program cannot load its sound client: $(cat "$dest/program.log")"

[ "$failures" -eq 0 ] && echo "install: all checks passed"
exit "$failures"
