// Band solution and the table-chunk reader of the merged view-factor table.
//
// The merged table ("table1.000" seen facets, "table2.000" pixel counts) is
// grouped per viewing facet in interleaved order, vfnum entries per group.
// Every pass walks the polygons in order and loads chunks of whole polygons
// (both sides) of at most maxcoef entries into ja/an; when the first chunk of
// the run holds the whole table it stays in memory for every later pass.
//
// Routines: `onecolor`, `facin`.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/table_files.hpp"
#include "solver/solver_state.hpp"

namespace solver {

// Reader state shared by all passes over the merged table.
struct tabwalk {
  bool readall = false;    // the whole table is in the chunk
  std::int32_t iread = 0;  // last polygon whose entries are in the chunk
  std::int32_t irem = 0;   // bytes of "table1.000" not yet read
  std::int64_t ioffs = 0;  // entries of the chunk already consumed
  tables::handleset fd0;   // the open table set

  // Start of a pass: read the table from its beginning (unless readall).
  void reset() {
    irem = 0;
    iread = 0;
    fd0.reset();
  }
};

// Loads the next chunk of whole polygons, from polygon iread + 1 on.
void facin(sharedef& sd, tabwalk& w);

// Solves band ish (1-based) in place in xsol; right holds the source terms
// of every band. eps may be lowered to 0.001 and stays lowered.
void onecolor(sharedef& sd, tabwalk& w, const bandtabs& t, float f, float& eps, int ish,
              unknowns& xsol, const unknowns& right, int maxiter);

}  // namespace solver
