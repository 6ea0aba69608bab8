// Whether the view-factor files that fluxeq reads are those of one run of
// all directions.
//
// Routines: `require_all_directions`.
#pragma once

namespace solver {

// Stops the run (status 1) when "pint.dat" stands without "fd.dat": the
// view factors of the directory are those of a direction selector run
// (which writes a numbered fd file, and removes "fd.dat" of an earlier run
// of all directions), or of a run with "case0" in a directory without
// "fd.dat", or "fd.dat" was removed after its run; the stop names the
// cause from the record of the view-factor run ("runwords.dat") and says to
// run the view factors of all directions, then tabjoin again. Made before the age checks, so that
// the cause is named rather than a merged table older than "pint.dat".
void require_all_directions();

}  // namespace solver
