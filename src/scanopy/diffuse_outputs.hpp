// Diffuse outputs of a view-factor run: the sky pixel sums turned into sky
// fractions and the three files that carry them to the radiosity solver,
// the fd file ("fd.dat", or a numbered one in a direction-selector run),
// "pint.dat" and "vfsc.dat". fluxeq reads them item by item.
#pragma once

#include <cstdint>
#include <string>

#include "state/shared_state.hpp"

namespace scanopy {

// Name of the fd file: "fd.dat" without a selector (ndir = 0); otherwise "fd"
// + ndir as a 2-character integer field (a blank before one digit, "**" when
// it does not fit) + ".dat": "fd 7.dat", "fd12.dat", "fd**.dat".
std::string fd_file_name(std::int32_t ndir);

// Facets 1..2n in order: a pixel total of 0 becomes 1 (its positive sky sum
// 0) and is counted, the sky sum is divided by the pixel total. A sky
// fraction outside 0..1 as the fd file would hold it (not with case0) ends
// the run before any file is written, naming the facet and its polygon (no
// cause is known: it points to a fault); the dumps stay, without
// "fileno.dat". Otherwise the fd file (not with case0) and "pint.dat" get
// one record per facet, written side by side; then the lines
// "   >>pint.dat are created", "<count> pints are zero" when facets had no
// pixels, the file "vfsc.dat" with the self-view counts, and
// "  >>Diffuse part done.". The files are written under working names and
// renamed into place together once all are complete; those of an earlier
// run are removed first (with case0 the fd file is left alone).
void write_diffuse(state::sharedef& s, std::int32_t n, bool case0);

// What a view-factor run removes when it starts, so that a run killed on the
// way leaves nothing that the chain takes for finished:
//   without a selector (ndir 0): "fileno.dat" first (tabjoin refuses a
//     directory without it), then "vfnum.dat" of an earlier tabjoin run
//     (fluxeq refuses one without it), the fd file (not with case0),
//     "pint.dat" and "vfsc.dat", each with its working name, then every dump
//     ("table1.001", ...) and the merged table ("table1.000" to "table3.000");
//   with a selector: "fileno.dat", "fd.dat", its own fd file (not with
//     case0) and every dump ("table1.001", ...; the merged table stays). Its
//     own dump and "pint.dat" and "vfsc.dat" replace those of an earlier run
//     of all directions, whose set is then incomplete: without "fileno.dat"
//     and "fd.dat" tabjoin and fluxeq stop on it instead of taking the
//     pieces of two runs for one. In a directory of its own (the split
//     runs) there is nothing of another run to remove.
// The run writes "fileno.dat" last (after write_diffuse), so its presence
// means a complete set of dumps whose fd, "pint.dat" and "vfsc.dat" are
// those of the same run; of the selector runs only that of the last
// direction writes it.
void clear_earlier_run(std::int32_t ndir, bool case0);

// True for a table file that a view-factor run removes and whose dumps it
// writes: "table1.*" to "table3.*", the merged table ("table1.000" ...)
// only with merged_too (a run without a selector).
bool is_view_factor_table(const std::string& name, bool merged_too);

}  // namespace scanopy
