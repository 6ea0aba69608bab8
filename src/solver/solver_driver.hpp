// Driver of fluxeq: command words, sizes and allocation of the shared state,
// banner and memory estimate, the inputs, then the solver; the run ends with
// "Solving done.".
//
// Routines: `shellso`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "solver/solver_state.hpp"

namespace solver {

// Sets the switches and the command-line sun zenith from the words
// "vf", "old", "-sza" <zenith> and "skip" (whole words, case-sensitive). Any
// zenith given is used; one outside 0 to below 90 degrees stops the run.
// "-h" or "--help" prints the usage text and ends the run quietly; any other
// word stops the run with the usage text, before a file is read.
void parse_words(sharedef& sd, const std::vector<std::string>& words);

// Sizes maxcoef and maxp6 (in 64 bits) for N = sd.maxpoly polygons and
// sd.maxband bands; maxcoef_override > 0 replaces 2000 x N.
void set_sizes(sharedef& sd, std::int64_t maxcoef_override = 0);

// Allocates every array of the sized state, zero-filled; an allocation that
// cannot be made ends the run naming its bytes and the file that set them.
void allocate_state(sharedef& sd);

// Both steps.
void size_state(sharedef& sd, std::int64_t maxcoef_override = 0);

// Memory estimate in bytes of the sized state.
std::int64_t memory_bytes(const sharedef& sd);

// Everything before the solver: words, sizes, banner, inputs, irradiances.
void setup(sharedef& sd, bandtabs& t, const std::vector<std::string>& words,
           std::int64_t maxcoef_override = 0);

// The whole run; ends with "Solving done." (fail::stop_normal).
[[noreturn]] void shellso(const std::vector<std::string>& words, std::int64_t maxcoef_override = 0);

}  // namespace solver
