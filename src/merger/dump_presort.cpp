// Presort of the pair-table dumps in batches, with the compression of sorted pairs. Routines:
// `presort`, `compr4`, `compr3`, `isoverflow`.

#include "merger/dump_presort.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/run_end.hpp"
#include "foundation/table_files.hpp"
#include "foundation/textio.hpp"
#include "foundation/workers.hpp"
#include "merger/dump_set.hpp"
#include "merger/pair_sort.hpp"

namespace merger {

namespace {

using textio::console;
using textio::list;

constexpr std::int64_t max_chunk = 1 << 30;               // largest byte count of one zero-fill
constexpr std::int64_t min_part = std::int64_t{1} << 16;  // fewest entries worth a thread of their own
constexpr std::int64_t page_entries = 4096 / 4;           // 32-bit entries of one memory page

// Parts of count entries for the threads of sd: one below 2 x min_part
// entries, else up to four per thread, each of at least min_part.
std::int64_t parts_for(int threads, std::int64_t count) {
  if (threads <= 1) return 1;
  return std::clamp<std::int64_t>(count / min_part, 1, std::int64_t{4} * threads);
}
std::int64_t parts_for(const sharedef& sd, std::int64_t count) { return parts_for(sd.threads, count); }

// Bounds of part i of parts over count entries.
std::int64_t part_start(std::int64_t count, std::int64_t parts, std::int64_t i) { return count * i / parts; }

// Touches, on the threads of sd, the pages of the work arrays that the batch
// of dumps from `first` on may fill, beyond what has been written: the
// kernel then clears those fresh pages on every thread at once instead of one
// page at a time as the dumps are read. Entries there are zero and stay zero.
void prefault(sharedef& sd, std::int32_t first, std::int32_t ifile) {
  if (sd.threads <= 1) return;
  std::int64_t entries = 0;
  for (std::int32_t i = first; i <= ifile; ++i) {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(tables::tablename(kind_table, 1, i, "presort"), ec);
    if (!ec) entries += static_cast<std::int64_t>(bytes / 4);
  }
  // every entry is stored twice: as read and as its reciprocal
  const std::int64_t from = std::max(sd.written, sd.prefaulted);
  const std::int64_t to = std::min(sd.maxhash, 2 * entries);
  if (to <= from) return;
  const std::int64_t count = to - from;
  const std::int64_t parts = parts_for(sd, count);
  workers::for_each(parts, sd.threads, [&](std::int64_t i, int) {
    const std::int64_t a = from + part_start(count, parts, i), b = from + part_start(count, parts, i + 1);
    for (std::int32_t* v : {sd.ia.data(), sd.ja.data(), sd.an.data()})
      for (std::int64_t p = a; p < b; p += page_entries) v[p] = 0;
  });
  sd.prefaulted = to;
}

// Bounds of parts of the sorted entries 0..n-1, each beginning where the
// pair changes, so that no run of equal pairs is split: parts + 1 values.
std::vector<std::int64_t> pair_parts(const std::int32_t* ia, const std::int32_t* ja, std::int64_t n,
                                     std::int64_t parts) {
  std::vector<std::int64_t> start(static_cast<std::size_t>(parts) + 1);
  start[parts] = n;
  for (std::int64_t i = 1; i < parts; ++i) {
    std::int64_t b = std::max(part_start(n, parts, i), start[i - 1]);
    while (b > 0 && b < n && ia[b] == ia[b - 1] && ja[b] == ja[b - 1]) ++b;
    start[i] = b;
  }
  return start;
}

// Joins parts filtered in place: part i kept kept[i] entries from start(i)
// on, moved in order behind those of the parts before it. Returns the total.
template <class Start>
std::int64_t join_parts(std::int32_t* ia, std::int32_t* ja, std::int32_t* an,
                        const std::vector<std::int64_t>& kept, Start start) {
  std::int64_t at = kept[0];
  for (std::size_t i = 1; i < kept.size(); ++i) {
    const std::int64_t from = start(static_cast<std::int64_t>(i));
    for (std::int32_t* v : {ia, ja, an})
      std::memmove(v + at, v + from, static_cast<std::size_t>(kept[i]) * 4);
    at += kept[i];
  }
  return at;
}

// Clears n bytes of the marker array in chunks the helper can take.
void clear_markers(std::uint8_t* m, std::int64_t n) {
  for (std::int64_t done = 0; done < n; done += max_chunk)
    tables::zerobytes(m + done, static_cast<std::int32_t>(std::min(max_chunk, n - done)));
}

// Reads tables 2 and 3 of dump i behind table 1; all three must have its size.
void read_companions(sharedef& sd, std::int64_t at, std::int64_t maxbytes, std::int32_t i, std::int64_t ib) {
  for (int t = 2; t <= 3; ++t) {
    std::int64_t size = 0;
    bool toobig = false;
    std::int32_t* dest = (t == 2 ? sd.ja.data() : sd.an.data()) + at;
    tables::readfi(dest, maxbytes, kind_table, t, i, size, toobig, true);
    if (toobig || size != ib) stop_unequal_dump(i, t, ib, size);
  }
}

// Sorts entries 1..hashlen by viewing facet, then inside each run of equal
// viewing facets by seen facet; equal pairs end up next to each other in
// no particular order, and the sum that follows adds them up.
void sort_batch(sharedef& sd, std::int64_t hashlen) {
  std::uint8_t* marker = sd.marker.data();
  const std::int64_t parts = parts_for(sd, hashlen);
  std::vector<char> zero_count(static_cast<std::size_t>(parts));
  const std::int32_t* an = sd.an.data();
  workers::for_each(parts, sd.threads, [&](std::int64_t i, int) {
    const std::int64_t a = part_start(hashlen, parts, i), b = part_start(hashlen, parts, i + 1);
    clear_markers(marker + a, b - a);
    zero_count[static_cast<std::size_t>(i)] = std::find(an + a, an + b, 0) != an + b;
  });
  marker[0] = '1';
  marker[hashlen] = '1';
  for (std::int64_t i = 0; i < parts; ++i) {
    if (!zero_count[static_cast<std::size_t>(i)]) continue;
    const std::int64_t b = part_start(hashlen, parts, i + 1);
    for (std::int64_t k = part_start(hashlen, parts, i); k < b; ++k)
      if (an[k] == 0) console(list() << "bad factor!!!!" << k + 1);
  }
  console(list() << "hashlen = " << hashlen);
  console(list() << "sorting " << hashlen << " elements...");
  if (hashlen < 1) return;
  // the lines, keys and marks of two radix passes, on ia then on ja
  sort_pairs(sd.ia.data(), sd.ja.data(), sd.an.data(), marker, hashlen, sd.threads);
}

}  // namespace

void erase_dumps(std::int32_t first, std::int32_t last) {
  for (std::int32_t i = first; i <= last; ++i)
    for (int t = 1; t <= 3; ++t) tables::erasef(kind_table, t, i);
}

void presort(sharedef& sd, std::int64_t& hashlen, std::int32_t ifile, std::int32_t limit, bool& disksort,
             std::int32_t& istore, bool eras) {
  console(list() << "will merge " << ifile << " tables:");
  if (eras) console(list() << "will delete these tables after merging.");
  disksort = false;
  std::int32_t ifirst = 1;
  istore = 0;
  std::int64_t ielim = 0;

  for (;;) {
    // one batch: dumps ifirst.. as long as they fit with their reciprocals
    hashlen = 0;
    prefault(sd, ifirst, ifile);
    bool locdisk = false;
    std::int32_t i = ifirst;
    for (; i <= ifile; ++i) {
      const std::int64_t msize = (sd.maxhash - hashlen) * 4;
      console(list() << "siz of vacation = " << msize);
      std::int64_t ib = 0;
      bool itoobig = false;
      tables::readfi(sd.ia.data() + hashlen, msize / 2, kind_table, 1, i, ib, itoobig, false);
      // a partial last word counts as written
      if (!itoobig) sd.written = std::max(sd.written, hashlen + (ib + 3) / 4);
      // the id check is given the vacancy's byte count as its entry count; it
      // stops at the capacity and at the entries ever written
      if (isoverflow(sd, hashlen + 1, msize) == 1) console(list() << unreasonable_line);
      if (itoobig) {
        if (i == ifirst) fail::stop("cannot read even 1 table.");
        console(list() << "read " << i - ifirst << " files, up to " << i - 1);
        disksort = true;
        locdisk = true;
        break;
      }
      read_companions(sd, hashlen, msize / 2, i, ib);
      console(list() << "read ia ja an done");

      std::int64_t iclen = ib / 4;
      if (placeholder_dump(sd.maxpoly, iclen, sd.ia[hashlen], sd.ja[hashlen], sd.an[hashlen])) {
        console(list() << "empty table: its placeholder entry (1, 2, 1) is no pair");
        iclen = 0;
      }
      compr4(sd, sd.ia.data() + hashlen, sd.ja.data() + hashlen, sd.an.data() + hashlen, ielim, iclen, i);
      console(list() << "compr4 done" << iclen);
      add_reciprocals(sd, hashlen, iclen);
      hashlen += 2 * iclen;
      sd.written = std::max(sd.written, hashlen);
    }
    if (!locdisk && !disksort) console(list() << "managed to read all " << ifile << " files at once");

    sort_batch(sd, hashlen);
    compr3(sd, hashlen, 0, locdisk);
    console(list() << "hashlen = " << hashlen);
    if (disksort) {
      // spill the batch
      ++istore;
      tables::dumpf(sd.ia.data(), hashlen * 4, kind_temp, 1, istore);
      tables::dumpf(sd.ja.data(), hashlen * 4, kind_temp, 2, istore);
      tables::dumpf(sd.an.data(), hashlen * 4, kind_temp, 3, istore);
    }
    if (!locdisk) {
      console(list() << ielim << " view factors eliminated");
      return;
    }
    ifirst = i;
  }
}

void compr4(const sharedef& sd, std::int32_t* ia, std::int32_t* ja, std::int32_t* an, std::int64_t& ielim,
            std::int64_t& count, std::int32_t dump) {
  const float bound = edge_on_bound();
  console(list() << count);
  const std::int32_t npoly = sd.maxpoly;
  // Filters entries first..last-1 in place toward first; returns how many
  // stay. The first bad entry in entry order stops the run.
  const auto filter = [&](std::int64_t first, std::int64_t last) {
    std::int64_t kept = first;
    for (std::int64_t k = first; k < last; ++k) {
      const std::int32_t a = ia[k];
      const std::int32_t b = ja[k];
      check_entry(npoly, dump, k + 1, a, b, an[k]);
      if (keeps_pair(sd, std::llabs(a), std::llabs(b), bound)) {
        ia[kept] = a;
        ja[kept] = b;
        an[kept] = an[k];
        ++kept;
      }
    }
    return kept - first;
  };
  // parts filtered side by side, then joined in order
  const std::int64_t parts = parts_for(sd, count);
  std::vector<std::int64_t> kept(static_cast<std::size_t>(parts));
  workers::for_each(parts, sd.threads, [&](std::int64_t i, int) {
    kept[static_cast<std::size_t>(i)] = filter(part_start(count, parts, i), part_start(count, parts, i + 1));
  });
  const std::int64_t at =
      join_parts(ia, ja, an, kept, [&](std::int64_t i) { return part_start(count, parts, i); });
  ielim += count - at;
  count = at;
  console(list() << "after compression " << count);
}

void add_reciprocals(sharedef& sd, std::int64_t first, std::int64_t count) {
  const std::int32_t npoly = sd.maxpoly;
  std::int32_t* ia = sd.ia.data() + first;
  std::int32_t* ja = sd.ja.data() + first;
  std::int32_t* an = sd.an.data() + first;
  // +p: side 1 (interleaved 2p-1, facet p); -p: side 2 (interleaved 2p, facet N+p)
  const std::int64_t parts = parts_for(sd, count);
  workers::for_each(parts, sd.threads, [&](std::int64_t i, int) {
    const std::int64_t last = part_start(count, parts, i + 1);
    for (std::int64_t j = part_start(count, parts, i); j < last; ++j) {
      const std::int32_t a = ia[j];
      const std::int32_t b = ja[j];
      ia[j] = a > 0 ? 2 * a - 1 : -2 * a;
      ja[j] = b > 0 ? b : npoly - b;
      ia[j + count] = b > 0 ? 2 * b - 1 : -2 * b;
      ja[j + count] = a > 0 ? a : npoly - a;
      an[j + count] = an[j];
    }
  });
}

void sum_pairs(std::int32_t* ia, std::int32_t* ja, std::int32_t* an, std::int64_t& n) {
  if (n <= 0) return;
  std::int64_t j = 0;
  for (std::int64_t k = 1; k < n; ++k) {
    if (ia[k] == ia[j] && ja[k] == ja[j]) {
      const std::int64_t sum = static_cast<std::int64_t>(an[j]) + an[k];
      if (an[k] < 0 || sum > INT32_MAX) fail::stop("overflow");
      an[j] = static_cast<std::int32_t>(sum);
    } else {
      ++j;
      ia[j] = ia[k];
      ja[j] = ja[k];
      an[j] = an[k];
    }
  }
  n = j + 1;
}

void keep_above(std::int32_t* ia, std::int32_t* ja, std::int32_t* an, std::int64_t& n, std::int32_t limit) {
  std::int64_t j = 0;
  for (std::int64_t k = 0; k < n; ++k) {
    if (an[k] > limit) {
      ia[j] = ia[k];
      ja[j] = ja[k];
      an[j] = an[k];
      ++j;
    }
  }
  n = j;
}

void sum_pairs(std::int32_t* ia, std::int32_t* ja, std::int32_t* an, std::int64_t& n, int nthreads) {
  const std::int64_t parts = parts_for(nthreads, n);
  if (parts == 1) return sum_pairs(ia, ja, an, n);
  const std::vector<std::int64_t> start = pair_parts(ia, ja, n, parts);
  std::vector<std::int64_t> kept(static_cast<std::size_t>(parts));
  workers::for_each(parts, nthreads, [&](std::int64_t i, int) {
    std::int64_t len = start[i + 1] - start[i];
    if (len > 0) sum_pairs(ia + start[i], ja + start[i], an + start[i], len);
    kept[static_cast<std::size_t>(i)] = len;
  });
  n = join_parts(ia, ja, an, kept, [&](std::int64_t i) { return start[i]; });
}

void keep_above(std::int32_t* ia, std::int32_t* ja, std::int32_t* an, std::int64_t& n, std::int32_t limit,
                int nthreads) {
  const std::int64_t parts = parts_for(nthreads, n);
  if (parts == 1) return keep_above(ia, ja, an, n, limit);
  const std::int64_t count = n;
  std::vector<std::int64_t> kept(static_cast<std::size_t>(parts));
  workers::for_each(parts, nthreads, [&](std::int64_t i, int) {
    const std::int64_t from = part_start(count, parts, i);
    std::int64_t len = part_start(count, parts, i + 1) - from;
    keep_above(ia + from, ja + from, an + from, len, limit);
    kept[static_cast<std::size_t>(i)] = len;
  });
  n = join_parts(ia, ja, an, kept, [&](std::int64_t i) { return part_start(count, parts, i); });
}

namespace {

// Viewing facets of a stretch of entries as runs of equal values: the
// entries of each run and the pairs (runs of equal pairs) that begin in it.
struct facet_run {
  std::int32_t ia;
  std::int64_t entries;
  std::int64_t pairs;
};

void add_run(std::vector<facet_run>& runs, const facet_run& r) {
  if (!runs.empty() && runs.back().ia == r.ia) {
    runs.back().entries += r.entries;
    runs.back().pairs += r.pairs;
  } else {
    runs.push_back(r);
  }
}

// Writes to ia[from..to-1] what a run of one thread leaves there: position p
// of the entries (by_pairs false) or of the pairs (true) the runs describe.
void fill_facets(const std::vector<facet_run>& runs, bool by_pairs, std::int32_t* ia, std::int64_t from,
                 std::int64_t to) {
  std::int64_t at = 0;
  for (const facet_run& r : runs) {
    if (from >= to) return;
    const std::int64_t end = at + (by_pairs ? r.pairs : r.entries);
    if (end > from) {
      const std::int64_t stop = std::min(end, to);
      std::fill(ia + from, ia + stop, r.ia);
      from = stop;
    }
    at = end;
  }
}

}  // namespace

void compr3(sharedef& sd, std::int64_t& hashlen, std::int32_t limit0, bool next_batch) {
  if (hashlen == 0) return;
  std::int32_t* ia = sd.ia.data();
  std::int32_t* ja = sd.ja.data();
  std::int32_t* an = sd.an.data();
  const std::int64_t parts = parts_for(sd, hashlen);
  if (parts == 1) {
    sum_pairs(ia, ja, an, hashlen);
    keep_above(ia, ja, an, hashlen, limit0);
    return;
  }
  // parts that split no run of equal pairs, each summed and filtered on its
  // own, then joined in order
  const std::vector<std::int64_t> start = pair_parts(ia, ja, hashlen, parts);
  // The viewing facets that one thread leaves beyond the table are read
  // again by the id check of the next batch: when one follows, what it
  // leaves there is noted first (the summed pairs that the limit drops, then
  // the sorted entries beyond the last summed pair) and written back after
  // the join.
  std::vector<std::vector<facet_run>> runs(static_cast<std::size_t>(parts));
  std::vector<std::int64_t> pairs(static_cast<std::size_t>(parts)), kept(pairs.size());
  workers::for_each(parts, sd.threads, [&](std::int64_t i, int) {
    const std::int64_t from = start[i];
    if (next_batch) {
      std::vector<facet_run>& r = runs[static_cast<std::size_t>(i)];
      for (std::int64_t p = from; p < start[i + 1]; ++p) {
        const bool first = p == from || ia[p] != ia[p - 1] || ja[p] != ja[p - 1];
        add_run(r, {ia[p], 1, first ? 1 : 0});
      }
    }
    std::int64_t n = start[i + 1] - from;
    if (n > 0) {
      sum_pairs(ia + from, ja + from, an + from, n);
      pairs[static_cast<std::size_t>(i)] = n;  // the part's pairs, summed
      keep_above(ia + from, ja + from, an + from, n, limit0);
    }
    kept[static_cast<std::size_t>(i)] = n;
  });
  hashlen = join_parts(ia, ja, an, kept, [&](std::int64_t i) { return start[i]; });
  if (!next_batch) return;
  std::vector<facet_run> all;
  std::int64_t summed = 0;
  for (std::int64_t i = 0; i < parts; ++i) {
    for (const facet_run& r : runs[static_cast<std::size_t>(i)]) add_run(all, r);
    summed += pairs[static_cast<std::size_t>(i)];
  }
  // item 0: the dropped pairs; item i: what part i - 1 wrote beyond them
  workers::for_each(parts + 1, sd.threads, [&](std::int64_t i, int) {
    if (i == 0) return fill_facets(all, true, ia, hashlen, summed);
    const std::int64_t from = start[i - 1];
    fill_facets(all, false, ia, std::max(summed, from), from + pairs[static_cast<std::size_t>(i - 1)]);
  });
}

int isoverflow(const sharedef& sd, std::int64_t istart, std::int64_t count) {
  const std::int64_t imax = std::min(istart + count - 1, sd.maxhash);
  // entries the run never wrote are 0 and cannot exceed N
  const std::int64_t iend = std::min(imax, sd.written);
  const std::int32_t* ia = sd.ia.data();
  for (std::int64_t i = istart; i <= iend; ++i) {
    if (std::llabs(ia[i - 1]) > sd.maxpoly) {
      console(list() << overflow_line << ia[i - 1]);
      return 1;
    }
  }
  return 0;
}

}  // namespace merger
