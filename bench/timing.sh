# Helpers of the bench scripts (sourced), for a run timed with
# /usr/bin/time -v whose report went to FILE.

# Elapsed wall-clock time of the run, seconds.
wall_seconds() {
  grep "Elapsed (wall clock)" "$1" | awk '{ print $NF }' | awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }'
}

# Peak resident memory of the run, kB.
peak_kb() {
  grep "Maximum resident set size" "$1" | awk '{ print $NF }'
}

# A view file of N directions, zenith (i x STEP) mod 71 and azimuth
# (i x 37) mod 360 degrees for i = 0..N-1: spread over 0..70 and the full turn.
view_file() {
  awk -v n="$1" -v step="$2" 'BEGIN { print "1.0 0 m"; print n; for (i = 0; i < n; i++) printf "%.2f %.2f\n", (i * step) % 71, (i * 37) % 360 }'
}

# Threads of the parallel runs: THREADS when set, else the CPUs this shell
# may run on (nproc follows the affinity mask, as the programs do).
bench_threads() {
  echo "${THREADS:-$(nproc)}"
}

# Speed-up of a run of B seconds against one of A seconds: A / B, two decimals.
speedup() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'
}
