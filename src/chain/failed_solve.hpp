// The mark of a failed solve, "fluxfail.dat": fluxeq writes its bands of a
// solve that ended with status 1 (abandoned, diverging or stalled bands, the
// sweep limit reached) for inspection, and the reflectance run must not take
// them for a finished product. The mark holds the lines of fluxeq's stop,
// one a record:
//
//    bands 1, 2: not converged within the sweep limit of ref.in record 6: raise the sweep limit there
//
// fluxeq writes it (under another name, then renamed) before the first of
// its radiosity files appears under its name, and removes it right after it
// has removed the radiosities of an earlier run, so that radiosities without
// the mark are those of a solve that passed (or of an earlier version), even
// after a run killed at any moment.
#pragma once

#include <string>
#include <string_view>

namespace chain {

inline const std::string failed_solve_file = "fluxfail.dat";

// Writes the mark with the lines of the solver's stop (separated by line
// ends).
void mark_failed_solve(std::string_view lines);

// Removes the mark of an earlier solve; a missing mark is no error.
void clear_failed_solve();

// Stops a reflectance run whose radiosity file radiosities ("radflux.dat",
// "selfflux.dat"), when present, was written by a solve that failed: the
// lines of the mark, the first after "<radiosities> is of a failed solve
// (fluxeq ended with status 1): ", the last followed by ", then run fluxeq
// again" (with the "-sza" of the chain's direct sun). A mark that is no
// plain file (a directory, a FIFO, a link to nothing) marks them as well:
// the stop names what it is and says to move it away with the radiosity
// files there before fluxeq runs again, so that moving the mark alone never
// lets them pass. Without the file or without the mark it returns.
void require_solved(const std::string& radiosities);

}  // namespace chain
