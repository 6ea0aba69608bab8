#!/usr/bin/env bash
# Builds the programs and runs the chain on the bundled example scene
# (examples/simple) in a fresh working directory under build/example-run.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$top" -B "$top/build" -G Ninja >/dev/null
cmake --build "$top/build"
run="$top/build/example-run"
rm -rf "$run" && mkdir -p "$run" && cp "$top"/examples/simple/* "$run"/ && cd "$run"
# Step 1 of the chain: view factors of the scene. scanopy's modes are not
# built yet, so this run prepares the scene and stops with a message.
"$top/build/apps/scanopy" -size 200 || echo "(scanopy stopped with status $?; see the README's Status)"
