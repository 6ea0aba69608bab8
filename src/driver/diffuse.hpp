// Diffuse outputs of a view-factor run: the sky pixel sums turned into sky
// fractions and the three files that carry them to the radiosity solver,
// the fd file ("fd.dat", or a numbered one in a direction-selector run),
// "pint.dat" and "vfsc.dat". fluxeq reads them item by item.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/sharedef.hpp"

namespace driver {

// Name of the fd file: "fd.dat" without a selector (ndir = 0); otherwise "fd"
// + ndir as a 2-character integer field (a blank before one digit, "**" when
// it does not fit) + ".dat": "fd 7.dat", "fd12.dat", "fd**.dat".
std::string fd_file_name(std::int32_t ndir);

// Facets 1..2n in order: a pixel total of 0 becomes 1 (its positive sky sum
// 0) and is counted, the sky sum is divided by the pixel total; the fd file
// (not with case0) and "pint.dat" get one record per facet, written side by
// side; then the lines "   >>pint.dat are created", "<count> pints are zero"
// when facets had no pixels, the file "vfsc.dat" with the self-view counts,
// and "  >>Diffuse part done.". The files are written under working names
// and renamed into place together once all are complete; those of an
// earlier run are removed first (with case0 the fd file is left alone).
void write_diffuse(state::sharedef& s, std::int32_t n, bool case0);

}  // namespace driver
