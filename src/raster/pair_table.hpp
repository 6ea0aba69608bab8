// View-factor pair table: an open-addressing table of M entries keyed by an
// ordered pair of signed polygon ids, one pixel count per key, summed over
// all projection directions of a view-factor run.
//
// Storage (state::pair_store, the shared state's `pairs`; entries 1..M,
// element 0 unused): entry e packs ia, ja, the signed ids with |ia| < |ja|,
// and an, the pixel count; ia = 0 marks an empty entry. The signs are part
// of the key: the sign of each id tells which side of that polygon faces the
// other one. islot[i] is the base of row i, the home area of the pairs whose
// smaller id is i; islot[N] holds N itself, the modulus base of the home
// position. isc[k] (shared state) counts the pixels in which polygon k met
// itself.
//
// The direction loops own the fill counter `ifull` (entries created since the
// last periodic dump), the dump number `ifile` and `hashstart` (first entry
// after packing), and pass them in. Before each direction they dump the table
// when dump_due holds, and once more after the last direction.
//
// Routines: `getfun`, `addq`, `compr2`, `dumptables`, `getnhash`, `setnhash`.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "foundation/run_end.hpp"
#include "foundation/textio.hpp"
#include "state/shared_state.hpp"

namespace pairtab {

// Fills the row slots islot[1..npoly] (islot holds maxpoly + 1 elements) for
// a table of maxcoef entries and prints "  >>slot is <cell>" and
// "  >>slots assigned.".
void getfun(std::span<std::int64_t> islot, std::int32_t npoly, std::int32_t maxpoly, std::int64_t maxcoef);

// One pair table with what its insertions update besides the entries: the
// self-view counts and the processor time of searches that found the table
// full. table_of gives the run's own; a worker may bring its own store and
// counts.
struct table_view {
  state::pair_store& t;
  std::vector<std::int32_t>& isc;  // [k] pixels in which polygon k met itself
  float& full_seconds;             // processor time of searches that found the table full, s
  state::cpu_clock clock;          // source of processor time
};
inline table_view table_of(state::sharedef& s) { return {s.pairs, s.isc, s.run_time[1], s.cpu_time}; }

namespace detail {
// Probes beyond the first short_probes: a search this long is either a very
// crowded table or a full one, so its processor time is measured from here.
inline constexpr std::int64_t short_probes = 4096;
[[noreturn, gnu::cold, gnu::noinline]] inline void too_many_increments() {
  fail::stop("too many increments");
}

// Adds num pixels to the count of entry e. A count that would pass
// 2^31 - 1 (or shrink) is left at 2^31 - 1, the last count that pixel by
// pixel additions reach, and stops the run.
inline void grow_count(state::pair_entry& e, std::int32_t num) {
  std::int32_t grown;
  if (__builtin_add_overflow(e.an, num, &grown) || grown < e.an) {
    if (num > 0) e.an = std::numeric_limits<std::int32_t>::max();
    too_many_increments();
  }
  e.an = grown;
}

// One probe at entry h (probe number p): a free entry takes the pair, an
// entry holding the pair gets num more pixels; either way true. An entry
// holding another pair gives false.
inline bool take_entry(state::pair_store& t, std::int64_t h, std::int64_t p, std::int32_t i0, std::int32_t j0,
                       std::int32_t num, std::int32_t& ifull) {
  state::pair_entry& e = t.entries[h];
  if (e.ia == 0) {
    // free entry: the pair is new
    e = {i0, j0, num};
    ++t.occupied;
    ++ifull;
  } else if (e.ia == i0 && e.ja == j0) {
    // the pair is known: its count grows
    grow_count(e, num);
  } else {
    return false;
  }
  if (p > t.nhash) t.nhash = static_cast<std::int32_t>(p);
  return true;
}

// The rest of a search that the short probes did not settle: probes
// p + 1..maxhash from entry h on. When every entry has been probed the table
// is full: the count is dropped, the polygon's row is marked full, one line
// is printed and the search's processor time is added up. Returns the entry
// that holds the pair, 0 when the table is full.
[[gnu::cold, gnu::noinline]] inline std::int64_t addq_long(const table_view& tv, std::int64_t maxhash,
                                                           std::int32_t i0, std::int32_t j0, std::int32_t ihs,
                                                           std::int32_t jhs, std::int32_t num,
                                                           std::int32_t& ifull, std::int64_t h,
                                                           std::int64_t p) {
  state::pair_store& t = tv.t;
  const float started = tv.clock();
  for (++p; p <= maxhash; ++p) {
    ++h;
    if (h > maxhash || h < 1) h = 1;
    if (take_entry(t, h, p, i0, j0, num, ifull)) return h;
  }
  if (static_cast<std::size_t>(ihs) < t.islotfull.size()) t.islotfull[ihs] = 1;
  const std::int64_t rowlen = t.islot[ihs + 1] - t.islot[ihs];
  textio::console(textio::list(textio::list::style::counted)
                  << "    >>hash tab full at," << ihs << " " << jhs << " " << rowlen << " " << p);
  tv.full_seconds += tv.clock() - started;
  return 0;
}

// A reported pair after folding and ordering: what the table does with it.
enum class pair_kind { ignored, self, stored };
struct folded_pair {
  pair_kind kind = pair_kind::ignored;
  std::int32_t i0 = 0, j0 = 0;    // stored key, |i0| < |j0|
  std::int32_t ihs = 0, jhs = 0;  // |i0|, |j0|
};

// Folds replica ids (above jjc) back onto the scene's polygons, sign kept,
// and orders the pair by magnitude. A pair of two replica ids, or of an id
// that names no polygon, is ignored; a polygon meeting itself is a self view.
inline folded_pair fold_pair(std::int32_t ii0, std::int32_t jj0, std::int32_t maxpoly, std::int32_t jjc) {
  folded_pair f;
  std::int32_t a = ii0 < 0 ? -ii0 : ii0;
  std::int32_t b = jj0 < 0 ? -jj0 : jj0;
  // two replica ids: nothing to record
  if (a > jjc && b > jjc) return f;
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
  if (a < b) {
    f.i0 = ii0, f.j0 = jj0, f.ihs = a, f.jhs = b;
  } else {
    f.i0 = jj0, f.j0 = ii0, f.ihs = b, f.jhs = a;
  }
  // ids that name no polygon (0, or beyond the replica range) are never stored
  if (f.ihs < 1 || f.jhs > maxpoly) return f;
  f.kind = f.ihs == f.jhs ? pair_kind::self : pair_kind::stored;
  return f;
}

// Home position of the pair (ihs, jhs): the row base of ihs plus jhs modulo
// islot[N] - ihs. The remainder comes from the row's cached 64-bit
// reciprocal (exact for every 32-bit dividend and divisor), so an insertion
// costs no division once its row has been seen.
inline std::int64_t home(state::pair_store& t, std::int32_t maxpoly, std::int32_t ihs, std::int32_t jhs) {
  const std::int32_t modulus = static_cast<std::int32_t>(t.islot[maxpoly]) - ihs;
  if (modulus < 1) return t.islot[ihs] + jhs % modulus;  // rows not made by getfun
  if (static_cast<std::size_t>(ihs) >= t.divisors.size())
    t.divisors.resize(std::max(t.islot.size(), static_cast<std::size_t>(ihs) + 1));
  state::row_divisor& d = t.divisors[ihs];
  if (d.modulus != modulus) {
    d.modulus = modulus;
    d.magic = std::numeric_limits<std::uint64_t>::max() / static_cast<std::uint64_t>(modulus) + 1;
  }
  const std::uint64_t low = d.magic * static_cast<std::uint64_t>(jhs);  // the fraction jhs / modulus, wrapped
  const auto rem = static_cast<std::int64_t>(
      (static_cast<unsigned __int128>(low) * static_cast<std::uint64_t>(modulus)) >> 64);
  return t.islot[ihs] + rem;
}

// Adds num pixels to the stored pair (i0, j0): probing starts one past its
// home position h. Returns the entry that holds it, 0 when the table is full.
inline std::int64_t insert_from(const table_view& tv, std::int64_t maxhash, const folded_pair& f,
                                std::int32_t num, std::int32_t& ifull, std::int64_t h) {
  const std::int64_t first = maxhash < short_probes ? maxhash : short_probes;
  for (std::int64_t p = 1; p <= first; ++p) {
    ++h;
    if (h > maxhash || h < 1) h = 1;
    if (take_entry(tv.t, h, p, f.i0, f.j0, num, ifull)) return h;
  }
  return addq_long(tv, maxhash, f.i0, f.j0, f.ihs, f.jhs, num, ifull, h, first);
}
inline std::int64_t insert(const table_view& tv, std::int32_t maxpoly, std::int64_t maxhash,
                           const folded_pair& f, std::int32_t num, std::int32_t& ifull) {
  return insert_from(tv, maxhash, f, num, ifull, home(tv.t, maxpoly, f.ihs, f.jhs));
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
// The whole insertion lives in this header: the rasteriser calls it without
// linking the direction loop's library.
inline std::int64_t addq(const table_view& tv, std::int32_t maxpoly, std::int64_t maxhash, std::int32_t ii0,
                         std::int32_t jj0, std::int32_t num, std::int32_t& ifull, std::int32_t jjc) {
  const detail::folded_pair f = detail::fold_pair(ii0, jj0, maxpoly, jjc);
  if (f.kind == detail::pair_kind::ignored) return 0;
  if (f.kind == detail::pair_kind::self) {
    ++tv.isc[f.ihs];
    return 0;
  }
  return detail::insert(tv, maxpoly, maxhash, f, num, ifull);
}
inline std::int64_t addq(state::sharedef& s, std::int32_t maxpoly, std::int64_t maxhash, std::int32_t ii0,
                         std::int32_t jj0, std::int32_t num, std::int32_t& ifull, std::int32_t jjc) {
  return addq(table_of(s), maxpoly, maxhash, ii0, jj0, num, ifull, jjc);
}

// The pairs of one drawn polygon, one pixel at a time, gathered in the
// table's front before they reach the entries: a polygon over leaves that
// cover leaves meets the same few pairs again and again, and each of them
// then costs one visit to the (large) entries instead of one per pixel.
//
// The gathered pairs go on in the order of their first report, each once
// with its pixel count, when the front is full and when flush is called at
// the end of the polygon. While a polygon is drawn entries are only ever
// created, never removed, so every pair lands in the entry it would take
// pixel by pixel, with the same probe count; the entries, the fill counter,
// the self-view counts and the longest probe come out the same. The front
// is used only while the table has room for all the pairs it can hold;
// nearer to full, pairs go to the entries pixel by pixel as addq takes them,
// so a full table drops and reports each pixel as addq does.
class pair_gatherer {
 public:
  pair_gatherer(const table_view& tv, std::int32_t maxpoly, std::int64_t maxhash, std::int32_t& ifull,
                std::int32_t jjc)
      : tv_(tv), maxpoly_(maxpoly), maxhash_(maxhash), ifull_(ifull), jjc_(jjc) {
    // a front left by a polygon whose drawing was stopped is discarded
    if (tv_.t.front.size != 0) clear_front();
  }
  pair_gatherer(const pair_gatherer&) = delete;
  pair_gatherer& operator=(const pair_gatherer&) = delete;

  // One pixel of the signed pair (ii0, jj0), as addq(..., 1, ...).
  void add(std::int32_t ii0, std::int32_t jj0) {
    // neighbouring pixels mostly report the pair just reported
    if (last_ != nullptr && ii0 == last_ii_ && jj0 == last_jj_) {
      ++*last_;
      return;
    }
    add_other(ii0, jj0);
  }

  // The gathered pairs go on to the entries; the front is empty again.
  void flush() {
    state::pair_front& fr = tv_.t.front;
    // the home positions first, so that the entries of the next few pairs
    // are on their way from memory while a pair is added
    std::array<std::int64_t, state::pair_front::keys> homes;
    for (std::int32_t n = 0; n < fr.size; ++n) {
      const detail::folded_pair f = stored(fr.key[n]);
      homes[n] = detail::home(tv_.t, maxpoly_, f.ihs, f.jhs);
    }
    constexpr std::int32_t ahead = 8;
    for (std::int32_t n = 0; n < std::min(ahead, fr.size); ++n) prefetch(homes[n]);
    for (std::int32_t n = 0; n < fr.size; ++n) {
      if (n + ahead < fr.size) prefetch(homes[n + ahead]);
      const detail::folded_pair f = stored(fr.key[n]);
      std::int64_t rest = fr.count[n];
      while (rest > 0) {
        const auto num =
            static_cast<std::int32_t>(std::min<std::int64_t>(rest, std::numeric_limits<std::int32_t>::max()));
        if (detail::insert_from(tv_, maxhash_, f, num, ifull_, homes[n]) == 0) {
          // a full table (only when the table was filled past this object):
          // each further pixel is reported and dropped as addq does
          for (std::int64_t more = 1; more < rest; ++more)
            detail::insert(tv_, maxpoly_, maxhash_, f, 1, ifull_);
          break;
        }
        rest -= num;
      }
    }
    clear_front();
  }

 private:
  // A pixel of a pair other than the one reported last.
  [[gnu::noinline]] void add_other(std::int32_t ii0, std::int32_t jj0) {
    const detail::folded_pair f = detail::fold_pair(ii0, jj0, maxpoly_, jjc_);
    if (f.kind == detail::pair_kind::ignored) return;
    if (f.kind == detail::pair_kind::self) {
      ++tv_.isc[f.ihs];
      return;
    }
    state::pair_front& fr = tv_.t.front;
    const std::uint64_t key =
        (std::uint64_t{static_cast<std::uint32_t>(f.i0)} << 32) | static_cast<std::uint32_t>(f.j0);
    std::uint32_t at = slot_of(key);
    for (std::uint16_t held; (held = fr.slot[at]) != 0; at = (at + 1) & (state::pair_front::slots - 1)) {
      if (fr.key[held - 1] == key) {
        remember(ii0, jj0, &fr.count[held - 1]);
        ++fr.count[held - 1];
        return;
      }
    }
    // a pair new to the front
    if (fr.size == state::pair_front::keys) {
      flush();
      at = slot_of(key);
    }
    if (fr.size == 0 && tv_.t.occupied + state::pair_front::keys > maxhash_) {
      // too near to full for a front: straight to the entries
      detail::insert(tv_, maxpoly_, maxhash_, f, 1, ifull_);
      return;
    }
    const std::int32_t n = fr.size++;
    fr.slot[at] = static_cast<std::uint16_t>(n + 1);
    fr.at[n] = static_cast<std::uint16_t>(at);
    fr.key[n] = key;
    fr.count[n] = 1;
    remember(ii0, jj0, &fr.count[n]);
  }

  // The stored pair of a front key.
  static detail::folded_pair stored(std::uint64_t key) {
    detail::folded_pair f;
    f.kind = detail::pair_kind::stored;
    f.i0 = static_cast<std::int32_t>(static_cast<std::uint32_t>(key >> 32));
    f.j0 = static_cast<std::int32_t>(static_cast<std::uint32_t>(key));
    f.ihs = f.i0 < 0 ? -f.i0 : f.i0;
    f.jhs = f.j0 < 0 ? -f.j0 : f.j0;
    return f;
  }
  // Asks for the first entry a search from home position h probes.
  void prefetch(std::int64_t h) const {
    ++h;
    if (h > maxhash_ || h < 1) h = 1;
    __builtin_prefetch(&tv_.t.entries[h], 1);
  }
  static std::uint32_t slot_of(std::uint64_t key) {
    return static_cast<std::uint32_t>((key * 0x9E3779B97F4A7C15ull) >> 55) & (state::pair_front::slots - 1);
  }
  void remember(std::int32_t ii0, std::int32_t jj0, std::int64_t* count) {
    last_ii_ = ii0;
    last_jj_ = jj0;
    last_ = count;
  }
  void clear_front() {
    state::pair_front& fr = tv_.t.front;
    for (std::int32_t n = 0; n < fr.size; ++n) fr.slot[fr.at[n]] = 0;
    fr.size = 0;
    last_ = nullptr;
  }

  table_view tv_;
  std::int32_t maxpoly_;
  std::int64_t maxhash_;
  std::int32_t& ifull_;
  std::int32_t jjc_;
  std::int32_t last_ii_ = 0, last_jj_ = 0;  // the raw pair reported last
  std::int64_t* last_ = nullptr;            // its count in the front, null when it has none there
};

// Longest probe since the last reset, as a real (progress lines).
inline float getnhash(const state::sharedef& s) { return static_cast<float>(s.pairs.nhash); }
inline void setnhash(state::sharedef& s) { s.pairs.nhash = 0; }

// Packs the occupied entries 1..maxhash of the table to its end, keeping
// their order; hashstart receives the first occupied entry. An empty table
// becomes the single entry (1, 2, 1) at maxhash. Entries below hashstart
// keep what they held.
void compr2(state::pair_store& t, std::int64_t maxhash, std::int64_t& hashstart);

// The periodic dump trigger of the direction loops: 2 % of the capacity
// filled since the last periodic dump (single-precision ratio).
inline bool dump_due(std::int32_t ifull, std::int64_t maxhash) {
  return static_cast<float>(ifull) / static_cast<float>(maxhash) >= 0.02f;
}

enum class dump_kind { periodic, final };

// Packs the table and writes it as the table set "table1..3.<ifile + 1>";
// ifile is raised by 1. A periodic dump also empties the table and resets
// ifull; the final dump leaves the table as packed.
void dumptables(state::pair_store& t, std::int64_t maxhash, dump_kind kind, std::int64_t& hashstart,
                std::int32_t& ifile, std::int32_t& ifull);
inline void dumptables(state::sharedef& s, std::int64_t maxhash, dump_kind kind, std::int64_t& hashstart,
                       std::int32_t& ifile, std::int32_t& ifull) {
  dumptables(s.pairs, maxhash, kind, hashstart, ifile, ifull);
}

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
