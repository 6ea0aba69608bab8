// View-factor pair table: an open-addressing table of M entries keyed by an
// ordered pair of signed polygon ids, one pixel count per key, summed over
// all projection directions of a view-factor run.
//
// Storage (members of the shared state, entries 1..M, element 0 unused):
// ia[e], ja[e] the signed ids with |ia| < |ja|, an[e] the pixel count;
// ia[e] = 0 marks an empty entry. The signs are part of the key: the sign of
// each id tells which side of that polygon faces the other one. islot[i] is
// the base of row i, the home area of the pairs whose smaller id is i;
// islot[N] holds N itself, the modulus base of the home position. isc[k]
// counts the pixels in which polygon k met itself.
//
// The direction loops own the fill counter `ifull` (entries created since the
// last periodic dump), the dump number `ifile` and `hashstart` (first entry
// after packing), and pass them in. Before each direction they dump the table
// when dump_due holds, and once more after the last direction.
//
// Routines: `getfun`, `addq`, `compr2`, `dumptables`, `getnhash`, `setnhash`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "state/shared_state.hpp"

namespace pairtab {

// Fills the row slots islot[1..npoly] (islot holds maxpoly + 1 elements) for
// a table of maxcoef entries and prints "  >>slot is <cell>" and
// "  >>slots assigned.".
void getfun(std::span<std::int64_t> islot, std::int32_t npoly, std::int32_t maxpoly, std::int64_t maxcoef);

namespace detail {
// Probes beyond the first short_probes: a search this long is either a very
// crowded table or a full one, so its processor time is measured from here.
inline constexpr std::int64_t short_probes = 4096;
[[noreturn, gnu::cold, gnu::noinline]] inline void too_many_increments() { fail::stop("too many increments"); }

// Adds num pixels to the count of entry h; a count that would pass
// 2^31 - 1 (or shrink) stops the run.
inline void grow_count(state::sharedef& s, std::int64_t h, std::int32_t num) {
  std::int32_t grown;
  if (__builtin_add_overflow(s.an[h], num, &grown) || grown < s.an[h]) too_many_increments();
  s.an[h] = grown;
}

// One probe at entry h (probe number p): a free entry takes the pair, an
// entry holding the pair gets num more pixels; either way true. An entry
// holding another pair gives false.
inline bool take_entry(state::sharedef& s, std::int64_t h, std::int64_t p, std::int32_t i0, std::int32_t j0,
                       std::int32_t num, std::int32_t& ifull) {
  const std::int32_t key = s.ia[h];
  if (key == 0) {
    // free entry: the pair is new
    s.ia[h] = i0;
    s.ja[h] = j0;
    s.an[h] = num;
    ++ifull;
  } else if (key == i0 && s.ja[h] == j0) {
    // the pair is known: its count grows
    grow_count(s, h, num);
  } else {
    return false;
  }
  if (p > s.nhash) s.nhash = static_cast<std::int32_t>(p);
  return true;
}

// The rest of a search that the short probes did not settle: probes
// p + 1..maxhash from entry h on. When every entry has been probed the table
// is full: the count is dropped, the polygon's row is marked full, one line
// is printed and the search's processor time goes to run_time[1]. Returns
// the entry that holds the pair, 0 when the table is full.
[[gnu::cold, gnu::noinline]] inline std::int64_t addq_long(state::sharedef& s, std::int64_t maxhash,
                                                           std::int32_t i0, std::int32_t j0, std::int32_t ihs,
                                                           std::int32_t jhs, std::int32_t num,
                                                           std::int32_t& ifull, std::int64_t h,
                                                           std::int64_t p) {
  const float started = s.cpu_time();
  for (++p; p <= maxhash; ++p) {
    ++h;
    if (h > maxhash || h < 1) h = 1;
    if (take_entry(s, h, p, i0, j0, num, ifull)) return h;
  }
  if (static_cast<std::size_t>(ihs) < s.islotfull.size()) s.islotfull[ihs] = 1;
  const std::int64_t rowlen = s.islot[ihs + 1] - s.islot[ihs];
  textio::console(textio::list(textio::list::style::counted)
                  << "    >>hash tab full at," << ihs << " " << jhs << " " << rowlen << " " << p);
  s.run_time[1] += s.cpu_time() - started;
  return 0;
}
}  // namespace detail

// Adds num pixels to the signed pair (ii0, jj0). maxpoly and jjc are the
// polygon count N, maxhash the capacity M; ids above N in magnitude are
// replica ids of the infinite scene and are folded back N toward zero, sign
// kept (a pair of two replica ids is ignored). A polygon meeting itself adds
// 1 to isc. A new entry raises ifull by 1. A count that would pass 2^31 - 1
// stops the run with "too many increments"; a full table drops the count and
// prints "    >>hash tab full at,". Returns the entry that holds the pair
// after the call, 0 when none does (ignored pair, self view, full table).
//
// This runs once per overlapped pixel of every projection, so the usual
// short probe is inline; long searches continue out of line. The whole
// insertion lives in this header: the rasteriser calls it without linking
// the direction loop's library.
inline std::int64_t addq(state::sharedef& s, std::int32_t maxpoly, std::int64_t maxhash, std::int32_t ii0,
                         std::int32_t jj0, std::int32_t num, std::int32_t& ifull, std::int32_t jjc) {
  std::int32_t a = ii0 < 0 ? -ii0 : ii0;
  std::int32_t b = jj0 < 0 ? -jj0 : jj0;
  // two replica ids: nothing to record
  if (a > jjc && b > jjc) return 0;
  // fold replica ids back onto the scene's polygons, sign kept
  if (a > jjc) {
    a -= jjc;
    ii0 = ii0 > 0 ? ii0 - jjc : ii0 + jjc;
  }
  if (b > jjc) {
    b -= jjc;
    jj0 = jj0 > 0 ? jj0 - jjc : jj0 + jjc;
  }
  // key: the id of smaller magnitude first
  std::int32_t i0, j0, ihs, jhs;
  if (a < b) {
    i0 = ii0, j0 = jj0, ihs = a, jhs = b;
  } else {
    i0 = jj0, j0 = ii0, ihs = b, jhs = a;
  }
  // ids that name no polygon (0, or beyond the replica range) are never stored
  if (ihs < 1 || jhs > maxpoly) return 0;
  // a polygon meeting itself
  if (ihs == jhs) {
    ++s.isc[ihs];
    return 0;
  }
  // home position inside row ihs; probing starts one past it. islot[N]
  // holds N, so the modulus fits 32 bits (a cheaper division on this hot path).
  const std::int32_t modulus = static_cast<std::int32_t>(s.islot[maxpoly]) - ihs;
  std::int64_t h = s.islot[ihs] + jhs % modulus;
  const std::int64_t first = maxhash < detail::short_probes ? maxhash : detail::short_probes;
  for (std::int64_t p = 1; p <= first; ++p) {
    ++h;
    if (h > maxhash || h < 1) h = 1;
    if (detail::take_entry(s, h, p, i0, j0, num, ifull)) return h;
  }
  return detail::addq_long(s, maxhash, i0, j0, ihs, jhs, num, ifull, h, first);
}

// Longest probe since the last reset, as a real (progress lines).
inline float getnhash(const state::sharedef& s) { return static_cast<float>(s.nhash); }
inline void setnhash(state::sharedef& s) { s.nhash = 0; }

// Packs the occupied entries of ia, ja, an (entries 1..maxhash) to the end of
// the arrays, keeping their order; hashstart receives the first occupied
// entry. An empty table becomes the single entry (1, 2, 1) at maxhash.
// Entries below hashstart keep what they held.
void compr2(std::span<std::int32_t> ia, std::span<std::int32_t> ja, std::span<std::int32_t> an, std::int64_t maxhash,
            std::int64_t& hashstart);

// The periodic dump trigger of the direction loops: 2 % of the capacity
// filled since the last periodic dump (single-precision ratio).
inline bool dump_due(std::int32_t ifull, std::int64_t maxhash) {
  return static_cast<float>(ifull) / static_cast<float>(maxhash) >= 0.02f;
}

enum class dump_kind { periodic, final };

// Packs the table and writes it as the table set "table1..3.<ifile + 1>";
// ifile is raised by 1. A periodic dump also empties the table and resets
// ifull; the final dump leaves the table as packed.
void dumptables(state::sharedef& s, std::int64_t maxhash, dump_kind kind, std::int64_t& hashstart,
                std::int32_t& ifile, std::int32_t& ifull);

// The count a view-factor run leaves in "fileno.dat" after ifile dumps:
// without a selector (ndir 0) the dump count; with a selector only the run
// of the last direction (ndir = nn) writes one, holding nn; other runs
// write none.
std::optional<std::int32_t> fileno_count(std::int32_t ndir, std::int32_t nn, std::int32_t ifile);

// Writes "fileno.dat": one free-format record holding n, the number of dump
// sets the merger is to read. The file appears whole (written under its
// working name, then renamed): present, it tells the merger that the dumps
// and the other outputs of the run are complete, so a run writes it last.
void write_fileno(std::int32_t n);

}  // namespace pairtab
