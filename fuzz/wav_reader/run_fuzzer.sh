#!/usr/bin/env bash
# Runs a libFuzzer target for BRELVO_FUZZ_SECONDS seconds (default 20) over a copy of its seed
# corpus, so that new inputs never land in the source tree: run_fuzzer.sh TARGET CORPUS_DIR
set -euo pipefail
target=$1 corpus=$2
seconds=${BRELVO_FUZZ_SECONDS:-20}
work=$(mktemp -d /tmp/brelvo-fuzz.XXXXXX)
trap 'rm -rf "$work"' EXIT
artifacts=${BRELVO_ARTIFACTS:-$work}/
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 -artifact_prefix="$artifacts" "$work" "$corpus"
