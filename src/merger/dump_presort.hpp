// Presort of the pair-table dumps: batches of dumps are read into the work
// arrays, edge-on pairs dropped, every pair completed by its reciprocal,
// sorted by (viewing facet, seen facet) and summed. A run whose dumps fit at
// once keeps the result in memory; otherwise every batch is spilled as a
// sorted scratch set for the disk merge.
//
// Routines: `presort`, `compr4`, `compr3`, `isoverflow`.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

#include "foundation/geometry.hpp"
#include "merger/merger_state.hpp"

namespace merger {

// Reads dumps 1..ifile; limit is not used here (the batches keep every count
// above 0). hashlen (out) entries remain in the work arrays;
// disksort (out) is true when the batches were spilled, istore (out) their
// number. eras only announces that the dumps will be deleted: the caller
// deletes them once the merged table and "vfnum.dat" are complete
// (erase_dumps), so a run stopped at any point can be run again.
void presort(sharedef& sd, std::int64_t& hashlen, std::int32_t ifile, std::int32_t limit, bool& disksort,
             std::int32_t& istore, bool eras);

// Deletes the three files of dumps first..last.
void erase_dumps(std::int32_t first, std::int32_t last);

// Bound of the edge-on filter: pairs whose centre line makes less than 5
// degrees with both planes, 2 cos(85 degrees) in single precision.
inline float edge_on_bound() { return 2.0f * std::cos(math::rad(85.0f)); }

// True when the edge-on filter keeps a pair of polygons p and q (1..N):
// |u . n_p| + |u . n_q| reaches bound, u the unit vector from the centre of
// p to that of q, or one of the two is porous. Coincident centres leave u
// zero, and the sum fails the test. The same for (p, q) and (q, p).
inline bool keeps_pair(const sharedef& sd, std::int64_t p, std::int64_t q, float bound) {
  const float* cp = sd.pcenter.data() + 3 * (p - 1);
  const float* cq = sd.pcenter.data() + 3 * (q - 1);
  float u[3] = {cq[0] - cp[0], cq[1] - cp[1], cq[2] - cp[2]};
  math::anorm(u);
  const float pri = math::dot(u, sd.pnorm.data() + 3 * (p - 1));
  const float prj = math::dot(u, sd.pnorm.data() + 3 * (q - 1));
  return std::fabs(pri) + std::fabs(prj) >= bound || sd.plai[p - 1] > 0.0f || sd.plai[q - 1] > 0.0f;
}

// Edge-on filter over count entries starting at ia, ja, an (dump number
// dump, for messages): keeps, in order, the pairs whose centre line is not
// nearly parallel to both polygons, or of which one polygon is porous.
// ielim counts the dropped entries; count becomes the number kept. An entry
// with a polygon id out of range or a pixel count below 0 stops the run
// (check_entry, the first in entry order).
void compr4(const sharedef& sd, std::int32_t* ia, std::int32_t* ja, std::int32_t* an, std::int64_t& ielim,
            std::int64_t& count, std::int32_t dump);

// Pairing: the count entries at position first hold signed polygon ids
// (a, b, c); each becomes (viewing facet of a, seen facet of b, c) and its
// reciprocal (viewing facet of b, seen facet of a, c) goes to first + count.
void add_reciprocals(sharedef& sd, std::int64_t first, std::int64_t count);

// Sums adjacent entries of equal pairs of a sorted run of n entries.
// A sum beyond the 32-bit range, or a negative count added, stops with "overflow".
void sum_pairs(std::int32_t* ia, std::int32_t* ja, std::int32_t* an, std::int64_t& n);
// Keeps, in order, the entries whose count is above limit.
void keep_above(std::int32_t* ia, std::int32_t* ja, std::int32_t* an, std::int64_t& n, std::int32_t limit);
// Both on nthreads threads, in parts joined in order: the same entries; what
// is left beyond the n that remain may differ. sum_pairs stops where the
// first part in order that stops does.
void sum_pairs(std::int32_t* ia, std::int32_t* ja, std::int32_t* an, std::int64_t& n, int nthreads);
void keep_above(std::int32_t* ia, std::int32_t* ja, std::int32_t* an, std::int64_t& n, std::int32_t limit,
                int nthreads);
// Both steps on entries 1..hashlen of the work arrays, in parts side by side
// on sd.threads threads. When a next batch follows (next_batch), the viewing
// facets left beyond the table are those of one thread (its id check reads
// them); otherwise, and for the seen facets and counts, what is left there
// may differ.
void compr3(sharedef& sd, std::int64_t& hashlen, std::int32_t limit0, bool next_batch = true);

// The console lines of the id check when a viewing id exceeds the polygon
// count: the first printed with the id, the second when the check fails.
inline constexpr std::string_view overflow_line = "overfolow : ";
inline constexpr std::string_view unreasonable_line = "err due to unreasonable an";

// 1 when an entry of ia from istart (1-based) over count entries, at most to
// the capacity, holds an id beyond N (printed with "overfolow : "), else 0.
int isoverflow(const sharedef& sd, std::int64_t istart, std::int64_t count);

}  // namespace merger
