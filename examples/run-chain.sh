#!/usr/bin/env bash
# Builds the programs and runs the chain on the bundled example scene
# (examples/simple) in a fresh working directory under build/example-run.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$top" -B "$top/build" -G Ninja >/dev/null
cmake --build "$top/build"
run="$top/build/example-run"
rm -rf "$run" && mkdir -p "$run" && cp "$top"/examples/simple/* "$run"/ && cd "$run"
# Step 1 of the chain: view factors of the scene (pair-table dumps,
# "fileno.dat", "fd.dat", "pint.dat", "vfsc.dat").
"$top/build/apps/scanopy" -size 200 || echo "(scanopy stopped with status $?; see the README's Status)"
# Step 4: the dumps merged into "table1.000", "table2.000" and "vfnum.dat".
"$top/build/apps/tabjoin" || echo "(tabjoin stopped with status $?)"
# Step 2, the solar-direct run that fluxeq needs ("darea.dat"), is not built yet.
"$top/build/apps/scanopy" spec -size 200 || echo "(scanopy spec stopped with status $?; see the README's Status)"
