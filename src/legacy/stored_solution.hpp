// The reader of a stored solution vector that no program calls: fxsol reads
// "xsol.dat" back into per-vertex-slot rows.
//
// Routines: `fxsol`.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "state/shared_state.hpp"

namespace legacy {

// A stored solution vector and its right-hand side, three bands per vertex
// slot 1..nslot ([slot][band 0..2], element 0 unused).
struct stored_solution {
  std::vector<std::array<float, 3>> x;
  std::vector<std::array<float, 3>> rhs;
};

// Reads "xsol.dat" in free format: one record per representative vertex
// slot (zpoint[slot] == slot) in slot order, three solution values then
// three right-hand-side values; every other slot takes the row of its
// representative vertex. A representative outside 1..nslot ends the run.
stored_solution fxsol(const state::sharedef& s, std::int32_t nslot, const std::string& path = "xsol.dat");

}  // namespace legacy
