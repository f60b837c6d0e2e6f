#!/usr/bin/env bash
# Writes the MIDI seeds into a fresh folder and runs the fuzz target over them:
# run_midi_fuzzer.sh TARGET MAKE_SEEDS RUN_FUZZER
set -euo pipefail
target=$1 make_seeds=$2 run_fuzzer=$3
seeds=$(mktemp -d /tmp/brelvo-midi-seeds.XXXXXX)
trap 'rm -rf "$seeds"' EXIT
/usr/bin/python3 "$make_seeds" "$seeds"
"$run_fuzzer" "$target" "$seeds"
