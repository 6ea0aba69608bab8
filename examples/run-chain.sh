#!/usr/bin/env bash
# Builds the programs and runs the chain on the bundled example scene in a
# fresh working directory under build/example-run.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$top" -B "$top/build" -G Ninja >/dev/null
cmake --build "$top/build"
run="$top/build/example-run"
rm -rf "$run" && mkdir -p "$run" && cd "$run"
# The chain is not complete yet: show the scanopy banner and help.
"$top/build/apps/scanopy" || true
